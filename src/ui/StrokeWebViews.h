#pragma once
// The web views that the stroke-order views show their pages in. A web view is costly to make
// (tens of milliseconds on the main thread, and the first one starts the web engine), so each
// window gets one, made once and kept for the window's life: the stroke-order view on screen
// borrows it and gives it back when it goes. All of them share the engine's one profile.

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <map>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace vesko {

class StrokeWebSlot;

class StrokeWebViews : public QObject {
    Q_OBJECT

public:
    // Views are made in `engine`, which must outlive this object.
    explicit StrokeWebViews(QQmlEngine& engine, QObject* parent = nullptr);
    ~StrokeWebViews() override;

    // The pool of the engine `engine` is a UiEngine; null otherwise.
    static StrokeWebViews* of(QQmlEngine* engine);

    // Lends `window`'s web view to `slot`, making it on first use. A slot that held it loses it:
    // the newest stroke view of a window is the one on screen. Null when no view can be made.
    QQuickItem* lend(StrokeWebSlot& slot, QQuickWindow& window);
    // Takes the view back from `slot`, if it holds one, and keeps it hidden in its window.
    void giveBack(StrokeWebSlot& slot);

    // Makes `window`'s web view now, hidden, and starts its page process, so that the first
    // stroke view shown there does not wait for either. `loaded` runs once the view has
    // loaded its first page (or gave up on it).
    void prepare(QQuickWindow& window, std::function<void()> loaded = {});

    // Shows `window`'s view over `area` of the window while no stroke view holds it, or hides
    // it again: for drawing a window once before its first use.
    void showParked(QQuickWindow& window, bool shown, const QRectF& area = {});

    // How many web views exist (one per window that has shown a stroke view or was prepared).
    int viewCount() const { return static_cast<int>(m_views.size()); }

private:
    struct Entry {
        QPointer<QQuickItem> view;
        QPointer<StrokeWebSlot> holder;
    };

    Entry* entryFor(QQuickWindow& window);
    void park(QQuickWindow& window, Entry& entry);

    QQmlEngine& m_engine;
    QQmlComponent* m_component = nullptr;
    std::map<QQuickWindow*, Entry> m_views;
};

} // namespace vesko
