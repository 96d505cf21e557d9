/*
 * Grabs one key combination on the root window through Qt's X11 connection and runs a handler when
 * it is freshly pressed. Registering makes the grab and sets what the native event filter compares
 * events with; the filter hands key times to the press filter, which tells a new press from
 * autorepeat. Raw releases feed the same press filter, for those that the grab does not deliver.
 * Handler and grab are set up separately, and the handler runs only when both are in place.
 */
#include "platform/x11/X11GlobalHotkeys.h"

#include "platform/Logging.h"
#include "platform/MacKeyCodes.h"
#include "platform/x11/X11Display.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

namespace vesko {
namespace {

// Either both fields are set or neither is, so callers test the connection alone.
struct QtX11 {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

// Qt's connection, present only when Qt runs on the xcb platform.
QtX11 qtX11() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return {};
    xcb_connection_t* connection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) return {};
    return {connection, screens.data->root};
}

} // namespace

X11GlobalHotkeys::X11GlobalHotkeys(std::shared_ptr<X11Display> display)
    : m_display(std::move(display)) {}

X11GlobalHotkeys::~X11GlobalHotkeys() {
    unregisterHotKey();
    removeHandler();
}

bool X11GlobalHotkeys::installHandler(std::function<void()> handler) {
    if (!qtX11().connection) {
        qCWarning(lcHotkey, "no global keys: the application does not run on X11");
        return false;
    }
    m_handler = std::move(handler);
    // A second call only replaces the handler; the filter is installed once.
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
}

void X11GlobalHotkeys::removeHandler() {
    m_handler = nullptr;
    // The application object may already be gone when this runs from the destructor.
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    m_filterInstalled = false;
}

// Finds which modifier bit Num Lock has in the current keyboard mapping. The map holds eight rows
// of max_keypermod key codes, one row for each modifier; Num Lock found in row 4 gives 1 << 4 =
// 0x10, which is Mod2. Mod2 is also the answer when there is no display or no row holds the key.
std::uint16_t X11GlobalHotkeys::numLockMask() {
    Display* display = m_display->get();
    if (!display) return Mod2Mask;
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    std::uint16_t mask = 0;
    if (map && numLock != 0) {
        for (int index = 0; index < 8; ++index)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[index * map->max_keypermod + k] == numLock)
                    mask = static_cast<std::uint16_t>(1u << index);
    }
    if (map) XFreeModifiermap(map);
    return mask ? mask : static_cast<std::uint16_t>(Mod2Mask);
}

bool X11GlobalHotkeys::registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    // The old grab goes first, so after any failure below no hot key is registered.
    unregisterHotKey();
    const QtX11 x11 = qtX11();
    const auto code = MacKeyCodes::toX11(keyCode);
    if (!x11.connection) {
        qCWarning(lcHotkey, "key %u (modifiers 0x%x) not grabbed: no X11 connection", keyCode,
                  carbonModifiers);
        return false;
    }
    // X key codes are a single byte.
    if (!code || *code > 255) {
        qCWarning(lcHotkey, "key %u (modifiers 0x%x) not grabbed: it has no X11 key", keyCode,
                  carbonModifiers);
        return false;
    }

    const auto keycode = static_cast<std::uint8_t>(*code);
    const auto modifiers = static_cast<std::uint16_t>(MacKeyCodes::x11FromCarbon(carbonModifiers));
    // Kept in a member because ungrab() and the event filter must use the same mask as the grab.
    m_numLock = numLockMask();
    // A grab matches the modifier state exactly, so Caps Lock or Num Lock would defeat a single
    // one. For Ctrl+Shift (0x05) with Num Lock at 0x10 the four grabs are 0x05, 0x07, 0x15 and
    // 0x17.
    const std::array<std::uint16_t, 4> locks{
        0, XCB_MOD_MASK_LOCK, m_numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | m_numLock)};
    int refusal = 0; // the X error of a grab the server refused
    for (std::uint16_t lock : locks) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(x11.connection, 0, x11.root, modifiers | lock, keycode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(x11.connection, cookie)) {
            refusal = error->error_code; // BadAccess (10): another client holds this combination
            std::free(error);
        }
    }
    if (refusal) {
        qCWarning(lcHotkey,
                  "key %u (modifiers 0x%x) not grabbed: the X server refused it (error %d%s)",
                  keyCode, carbonModifiers, refusal,
                  refusal == XCB_ACCESS ? ", another client holds it" : "");
        // Some of the four may have been granted before or after the refused one; all are
        // released, so that no partial grab stays behind.
        ungrab(keycode, modifiers);
        return false;
    }
    m_grabbed = true;
    // Times and releases of the previous key must not influence the first press of the new one.
    m_presses = {};
    m_keycode = keycode;
    m_modifiers = modifiers;
    // Started once and kept across registrations: the callback reads m_keycode when a release
    // arrives, so it follows a later change of key.
    if (!m_rawReleases.started() &&
        !m_rawReleases.start([this](std::uint8_t released, std::uint32_t time) {
            if (m_grabbed && released == m_keycode) m_presses.releasedElsewhere(time);
        }))
        qCInfo(lcHotkey, "no XInput 2.1: a release that another window takes is not seen");
    return true;
}

void X11GlobalHotkeys::ungrab(std::uint8_t keycode, std::uint16_t modifiers) {
    const QtX11 x11 = qtX11();
    if (!x11.connection) return;
    const std::array<std::uint16_t, 4> locks{
        0, XCB_MOD_MASK_LOCK, m_numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | m_numLock)};
    for (std::uint16_t lock : locks)
        xcb_ungrab_key(x11.connection, keycode, x11.root, modifiers | lock);
    // A round trip: once this returns, other clients find the combination free.
    std::free(
        xcb_get_input_focus_reply(x11.connection, xcb_get_input_focus(x11.connection), nullptr));
}

void X11GlobalHotkeys::unregisterHotKey() {
    if (!m_grabbed) return;
    ungrab(m_keycode, m_modifiers);
    m_grabbed = false;
}

bool X11GlobalHotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_grabbed || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client: 0x82 and 0x02 are both a key press.
    const auto type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // The low eight bits of the state are the modifiers, the higher ones the mouse buttons. Taking
    // out the lock bits turns 0x15 into 0x05 when Num Lock is 0x10, so the comparison works
    // whatever the locks are.
    const auto ignored = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | m_numLock);
    const auto state = static_cast<std::uint16_t>(key->state & 0xff & ~ignored);
    if (key->detail != m_keycode) return false;
    if (type == XCB_KEY_RELEASE) {
        // The letter let go of after the modifier comes without it; it ends the press all the
        // same, but is no event of the combination to take away from its window.
        m_presses.release(key->time);
        return state == m_modifiers;
    }
    // The same key with other modifiers is not the hot key and goes on to Qt.
    if (state != m_modifiers) return false;
    // A release that reached another window may not have been taken in yet.
    m_rawReleases.catchUp();
    // An autorepeat press triggers nothing but is still swallowed below, so that Qt does not see
    // it as typing.
    if (m_presses.press(key->time)) {
        // Run after the filter returns: the handler may turn the event loop itself.
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                // Looked up when the queued call runs: removeHandler() may have cleared it since
                // the press.
                if (m_handler) m_handler();
            },
            Qt::QueuedConnection);
    }
    return true;
}

} // namespace vesko
