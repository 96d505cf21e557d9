#pragma once
// How the windows are hosted: one QML view per window in the application's one engine, with a
// fixed content size, a title, a close button and no other window controls, centred on the
// screen when created. Closing a window only hides it.

#include <QQuickView>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>

namespace vesko {

class UiEngine;

class WindowHost {
public:
    // A view of the QML file `source` in `engine`, whose root gets `model` as its "model"
    // property. What keeps the file from loading goes to vesko.windows as a critical line,
    // which shows without any logging rule.
    static std::unique_ptr<QQuickView> create(UiEngine& engine, const QUrl& source, QObject* model,
                                              const QString& title, QSize contentSize);

    // Activates the application and brings `window` to the front as the key window.
    static void present(QQuickView& window);

    // Moves `window` to the middle of its screen's available area.
    static void centre(QQuickView& window);
};

} // namespace vesko
