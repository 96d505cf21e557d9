#include "platform/x11/X11Input.h"

#include "platform/MacKeyCodes.h"
#include "platform/x11/X11Display.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>
#include <utility>

namespace vesko {
namespace {

// Evdev position of C plus 8, for layouts whose core map has no plain "c" keysym.
constexpr KeyCode cPosition = 54;

// Keeps the connection's event queue from growing: nothing is selected on it, but the server
// still sends it MappingNotify on every keyboard change.
void drainEvents(Display* display) {
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    }
}

// While the hot key is still held, the key grab it started keeps the keyboard with this
// application and the copy chord would come back here. Only the hot key can hold such a grab when
// a copy is posted, so letting go of any keyboard grab of Qt's connection is safe.
void releaseOwnKeyboardGrab() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    // A round trip, so that the server has let go before the chord arrives on the other
    // connection.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

bool validKeycode(Display* display, KeyCode code) {
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    return code != 0 && code >= minCode && code <= maxCode;
}

// The key that types "c" in the layout in force.
KeyCode copyKey(Display* display) {
    const KeyCode c = XKeysymToKeycode(display, XK_c);
    return c != 0 ? c : cPosition;
}

} // namespace

X11KeySynthesizer::X11KeySynthesizer(std::shared_ptr<X11Display> display)
    : m_display(std::move(display)) {}

bool X11KeySynthesizer::postCopyChord() {
    Display* display = m_display->get();
    if (!display || !m_display->hasXTest()) return false;
    drainEvents(display);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode c = copyKey(display);
    if (!validKeycode(display, control) || !validKeycode(display, c)) return false;

    releaseOwnKeyboardGrab();
    X11ErrorTrap trap(display);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, c, True, CurrentTime);
    XTestFakeKeyEvent(display, c, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    return !trap.failed();
}

std::uint32_t X11KeySynthesizer::copyChordKeyCode() {
    constexpr std::uint32_t cKeyCode = 8;
    Display* display = m_display->get();
    if (!display) return cKeyCode;
    drainEvents(display);
    return MacKeyCodes::fromX11(copyKey(display)).value_or(cKeyCode);
}

X11ModifierState::X11ModifierState(std::shared_ptr<X11Display> display)
    : m_display(std::move(display)) {}

std::uint32_t X11ModifierState::heldCarbonModifiers() {
    Display* display = m_display->get();
    if (!display) return 0;
    drainEvents(display);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return 0;
    std::array<char, 32> keys{};
    XQueryKeymap(display, keys.data());

    constexpr std::array<std::pair<int, std::uint32_t>, 4> rows{{
        {ShiftMapIndex, MacKeyCodes::carbonShift},
        {ControlMapIndex, MacKeyCodes::carbonControl},
        {Mod1MapIndex, MacKeyCodes::carbonOption},
        {Mod4MapIndex, MacKeyCodes::carbonCommand},
    }};
    std::uint32_t held = 0;
    const int perModifier = map->max_keypermod;
    for (const auto& [index, bit] : rows) {
        for (int k = 0; k < perModifier; ++k) {
            const unsigned code = map->modifiermap[index * perModifier + k];
            if (code == 0) continue;
            const auto byte = static_cast<unsigned char>(keys[code / 8]);
            if (byte & (1u << (code % 8))) held |= bit;
        }
    }
    XFreeModifiermap(map);
    return held;
}

X11KeyboardLayout::X11KeyboardLayout(std::shared_ptr<X11Display> display)
    : m_display(std::move(display)) {}

std::optional<QString> X11KeyboardLayout::character(std::uint32_t keyCode) {
    const auto x11Code = MacKeyCodes::toX11(keyCode);
    Display* display = x11Code ? m_display->get() : nullptr;
    if (!display) return std::nullopt;
    drainEvents(display);

    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return std::nullopt;
    // Read afresh each time: the user may have switched layouts since the last question.
    XkbDescPtr keyboard = XkbGetMap(display, XkbKeySymsMask | XkbKeyTypesMask, XkbUseCoreKbd);
    if (!keyboard) return std::nullopt;

    KeySym keysym = NoSymbol;
    const auto code = static_cast<KeyCode>(*x11Code);
    if (code >= keyboard->min_key_code && code <= keyboard->max_key_code) {
        const int groups = XkbKeyNumGroups(keyboard, code);
        if (groups > 0) keysym = XkbKeySymEntry(keyboard, code, 0, state.group % groups);
    }
    XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True);
    if (keysym == NoSymbol) return std::nullopt;

    std::array<char, 16> utf8{};
    const int written =
        xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(keysym), utf8.data(), utf8.size());
    if (written <= 1) return std::nullopt; // counts the terminating NUL; 0 means no character
    const QString text = QString::fromUtf8(utf8.data());
    // Return, Escape and the like have control characters, which no label should show.
    if (text.isEmpty() || !text.front().isPrint()) return std::nullopt;
    return text;
}

X11InputTrust::X11InputTrust(std::shared_ptr<X11Display> display) : m_display(std::move(display)) {}

bool X11InputTrust::isTrusted() {
    return m_display->get() != nullptr && m_display->hasXTest();
}

} // namespace vesko
