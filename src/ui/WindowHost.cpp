/*
 * Builds fixed-size QML windows on a shared engine and places them on their screen. create() loads
 * the source, logs load errors, pins the size and centres the view, which the caller then owns,
 * still hidden and returned even if loading failed. present() passes a finished window to
 * activateWindow().
 */
#include "ui/WindowHost.h"

#include "platform/Activation.h"
#include "platform/Logging.h"
#include "ui/Theme.h"
#include "ui/UiEngine.h"

#include <QGuiApplication>
#include <QQmlError>
#include <QScreen>

namespace vesko {

std::unique_ptr<QQuickView> WindowHost::create(UiEngine& engine, const QUrl& source, QObject* model,
                                               const QString& title, QSize contentSize) {
    auto view = std::make_unique<QQuickView>(&engine, nullptr);
    // Set before setSource(), because initial properties apply only while the root object is being
    // created.
    view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    // The pages are paper-coloured; so is the window before its first frame.
    view->setColor(Palette::paper());
    view->setSource(source);
    // A view that does not load is a broken build, not a passing state: shown by default.
    for (const QQmlError& error : view->errors())
        qCCritical(lcWindows, "%s: %s", qPrintable(source.fileName()),
                   qPrintable(error.toString()));
    view->setTitle(title);
    view->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    view->resize(contentSize);
    view->setMinimumSize(contentSize);
    view->setMaximumSize(contentSize);
    // Comes after resize(), since centring uses the window's size.
    centre(*view);
    return view;
}

void WindowHost::centre(QQuickView& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // With an area 1920 wide starting at 0 and a window of 800, x is (1920 - 800) / 2 = 560.
    window.setPosition(area.x() + (area.width() - window.width()) / 2,
                       area.y() + (area.height() - window.height()) / 2);
}

void WindowHost::present(QQuickView& window) {
    activateWindow(window);
}

} // namespace vesko
