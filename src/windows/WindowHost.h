#pragma once
// How the study windows are hosted: one QML view per window, sharing one QML engine, with a
// fixed content size, a title, a close button and no other window controls, centred on the
// screen when created. Closing a window only hides it.

#include <QQuickView>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>

class QQmlEngine;

namespace vesko {

class WindowHost {
public:
    // The engine that every study window's view runs in (created on first use).
    static QQmlEngine& engine();

    // A view of the QML file `source` whose root gets `model` as its "model" property.
    static std::unique_ptr<QQuickView> create(const QUrl& source, QObject* model,
                                              const QString& title, QSize contentSize);

    // Activates the application and brings `window` to the front as the key window.
    static void present(QQuickView& window);

    // Moves `window` to the middle of its screen's available area.
    static void centre(QQuickView& window);
};

} // namespace vesko
