#pragma once
// Owns the one floating panel that shows lookup results and status messages beside the mouse
// pointer: builds the card, measures off-screen copies of it so that the panel opens at its
// final size, clamps and places the panel, and closes it on Esc, on focus loss, on the close
// button and after the readings are copied. It also writes what the cards copy to the
// clipboard.
//
// The panel's window and its stroke-order web view are made once and kept: every opening puts a
// new card into the same window, and closing hides the window and drops the card.
//
// A card of many characters is made over several turns of the event loop, so that the program
// goes on drawing and answering meanwhile; the open panel keeps its card until the new one is
// ready, and a later result drops a card still being made.
//
// The cards are made in the application's one QML engine; they use Qt WebEngine (see
// UiEngine.h for what the program does first).

#include "core/LookupResult.h"
#include "popup/KeyablePanel.h"
#include "popup/PopupModel.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlComponent;

namespace vesko {

class Clipboard;
class TurnIncubation;
class UiEngine;

class PopupController : public QObject {
    Q_OBJECT

public:
    using SaveReading = std::function<void(const QString& character, const QString& text)>;

    // A lookup card of this many characters or more is made over several turns: each measuring
    // copy and the card itself are built in steps of a few milliseconds (QML incubation), and
    // the copies' layout and the card's get turns of their own.
    static constexpr std::size_t madeOverTurnsFrom = 16;

    // The engine and the clipboard must outlive the controller.
    PopupController(UiEngine& engine, Clipboard& clipboard, QObject* parent = nullptr);
    ~PopupController() override;

    // Shows the lookup card for `result` (a lookup or the message form). A card made over
    // several turns is dropped unmade when `current`, if given, turns false meanwhile.
    void show(const PhraseLookup& result, SaveReading onSaveReading = {},
              PopupModel::TranslateHandler onAITranslate = {},
              std::function<void()> onAddToStudy = {}, std::function<bool()> current = {});
    // Shows the reverse-lookup card.
    void showReverse(const ReverseLookup& result);
    // A card is being made over several turns and is not in the panel yet.
    bool isMakingCard() const { return m_making != nullptr; }
    // Closes the open panel, if any: the window hides and its card is dropped.
    void close();

    // Makes the panel's window, its stroke-order web view and the cards' components ahead of
    // the first opening, which then costs what every later one does. For when the
    // application is idle.
    void prepare();

    // The open panel, or null.
    KeyablePanel* panel() const { return m_open ? m_window.data() : nullptr; }
    // The panel's window, open or not; null before the first opening or prepare().
    KeyablePanel* panelWindow() const { return m_window; }
    // The card shown in the open panel, or null.
    QQuickItem* card() const { return m_card; }
    // The natural sizes of the off-screen copies the last opening measured (heights at the
    // panel's width), in the order they were measured. A copy that already fills the largest
    // panel ends the measuring.
    const std::vector<QSizeF>& lastMeasuredSizes() const { return m_lastMeasured; }

    // The panel's size for a card of natural size `natural`: at most 640 wide and 0.72 of the
    // main screen's visible height high (648 without a screen), then at least 360 × 200.
    static QSizeF clampedSize(QSizeF natural, std::optional<QRectF> mainVisibleFrame);

    // A screen as the panel sees it: its whole frame and the part that windows may use.
    struct ScreenArea {
        QRectF frame;
        QRectF visible;
    };
    // The panel's top-left corner: 12 right of and 12 below the pointer, kept 8 inside the
    // visible frame of the screen under the pointer (else of the main screen); when the panel
    // does not fit, its right and top edges stay inside. Without any screen: the pointer.
    static QPointF positionAtMouse(QPointF pointer, QSizeF size,
                                   const std::vector<ScreenArea>& screens,
                                   std::optional<std::size_t> mainScreen);

    // Supplies the pointer position (tests); the default reads QCursor::pos().
    std::function<QPointF()> pointerPosition;

signals:
    // The panel has been placed and shown.
    void panelShown();
    void panelClosed();

private:
    struct Making;

    QQmlComponent& popupComponent();
    QQmlComponent& reverseComponent();
    // Lays each copy out off screen and returns the largest natural width, and the largest
    // natural height at the width the panel will have (or the largest panel's, once reached).
    QSizeF measure(QQmlComponent& component, const std::vector<QObject*>& models,
                   std::optional<QRectF> mainVisibleFrame);
    void present(QQmlComponent& component, QObject* model, const std::vector<QObject*>& copies);
    // Puts a made card into the window, in place of the open one, at `size`, and places and
    // shows the window unless it is `placed` already.
    void putIn(QQuickItem* card, QObject* model, QSize size, bool placed = false);
    // The window at `size` beside the pointer, shown, with no card in it yet.
    void openEmpty(QSize size);
    // Places the window for `size` beside the pointer, shows it and asks for the focus.
    void showAt(QSize size);
    // Where a window of `size` goes beside the pointer.
    QRect placement(QSize size) const;
    // The steps of a card made over several turns, each in a turn of its own.
    void makeLater();
    void makeStep();
    void stopMaking();
    KeyablePanel& window();
    // Drops the card on screen; it is deleted later, as the close may come from inside it.
    void dropCard();
    // Draws the window once, out of sight, so that its first opening costs what a later does.
    void drawOnce();
    // Hides the window drawOnce() drew and drops its sample card.
    void endWarmUp();
    void copyText(const QString& text);

    UiEngine& m_engine;
    Clipboard& m_clipboard;
    QQmlComponent* m_popupComponent = nullptr;
    QQmlComponent* m_reverseComponent = nullptr;
    QPointer<KeyablePanel> m_window;
    bool m_open = false;
    // The window had the keyboard focus since it was opened: losing it now closes the panel.
    bool m_wasActive = false;
    QPointer<QQuickItem> m_card;
    // Holds the card and its model, in that order, so the card goes before the model it uses.
    QPointer<QObject> m_cardHolder;
    // The sample card of the frames drawOnce() draws, while they are drawn.
    QPointer<QObject> m_warmCard;
    std::vector<QSizeF> m_lastMeasured;
    // Spreads the engine's incubations over turns of the event loop.
    std::unique_ptr<TurnIncubation> m_incubation;
    // The card being made over several turns, if any.
    std::unique_ptr<Making> m_making;
};

} // namespace vesko
