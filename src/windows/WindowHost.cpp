/*
 * Builds and places the QML windows that display a model, all on one lazily made engine. Creation
 * hands the model over, loads the source, fixes the size and then centres the view; presenting is
 * a separate step, so a caller can attach observers or key handling in between.
 */
#include "windows/WindowHost.h"

#include "platform/Activation.h"
#include "ui/UiQml.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <QtQml/QQmlExtensionPlugin>

// The views are compiled into this program as the static QML module Vesko.Windows.
Q_IMPORT_QML_PLUGIN(Vesko_WindowsPlugin)

namespace vesko {

QQmlEngine& WindowHost::engine() {
    // Deliberately never destroyed: the windows live until the process ends.
    static QQmlEngine* shared = [] {
        registerUiQmlTypes(); // the study card shows the stroke-order view
        auto* e = new QQmlEngine(QGuiApplication::instance());
        e->addImportPath(QStringLiteral("qrc:/qt/qml"));
        return e;
    }();
    return *shared;
}

std::unique_ptr<QQuickView> WindowHost::create(const QUrl& source, QObject* model,
                                               const QString& title, QSize contentSize) {
    auto view = std::make_unique<QQuickView>(&engine(), nullptr);
    // Set before the source, because loading it instantiates the root object, whose bindings may
    // already read the model.
    view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setColor(Qt::transparent);
    view->setSource(source);
    view->setTitle(title);
    view->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    view->resize(contentSize);
    // Equal minimum and maximum sizes keep the window from being resized.
    view->setMinimumSize(contentSize);
    view->setMaximumSize(contentSize);
    // Centring reads the window's width and height, so it follows the resize.
    centre(*view);
    return view;
}

void WindowHost::centre(QQuickView& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Half the spare space goes before the window: an area at x 0, 1920 wide, puts a 460-wide
    // window at x 730. Adding the area's origin keeps it clear of panels and right on a second
    // screen.
    window.setPosition(area.x() + (area.width() - window.width()) / 2,
                       area.y() + (area.height() - window.height()) / 2);
}

void WindowHost::present(QQuickView& window) {
    activateWindow(window);
}

} // namespace vesko
