/*
 * Decides whether the desktop composites by asking the X server, over Qt's own connection, whether
 * anyone owns the compositing manager's selection for the default screen. Without such a
 * connection it answers true and asks nothing.
 */
#include "platform/Compositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

namespace vesko {

bool desktopComposites() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return true;

    // The selection is named after the X screen (not a monitor): Qt's connection opened the
    // display's default one.
    Display* display = x11->display();
    const int screen = display ? DefaultScreen(display) : 0;
    // Screen 0 gives "_NET_WM_CM_S0".
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S") + QByteArray::number(screen);

    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
            nullptr),
        &std::free);
    // The atom is created when it does not exist yet, so a missing reply means that the request
    // failed, not that no compositor runs.
    if (!atom) return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace vesko
