#include "platform/Activation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace vesko {

void activateWindow(QWidget& window) {
    if (window.isMinimized()) window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}

void activateWindow(QWindow& window) {
    if (window.windowStates().testFlag(Qt::WindowMinimized)) window.showNormal();
    window.show();
    window.raise();
    window.requestActivate();
}

bool hasInputFocus(const QWindow& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window.handle()) return window.isActive();
    xcb_connection_t* connection = x11->connection();
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply) return window.isActive();
    const bool focused = reply->focus == static_cast<xcb_window_t>(window.winId());
    std::free(reply);
    return focused;
}

} // namespace vesko
