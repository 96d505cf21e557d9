/*
 * Makes keyboard and mouse input through the XTEST extension and probes grabs, focus and the
 * primary selection, all on one X connection of its own. Key presses and releases go through fake,
 * which looks up the keycode and waits for the server to take the event. The two key-grab methods
 * share an error counter, because the server reports a refused XGrabKey only as an asynchronous
 * error.
 */
#include "XTestKeyboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace vesko::test {
namespace {

int g_errors = 0;
// Stands in for Xlib's default handler, which would end the process on a refused grab. Xlib keeps
// one handler per process, so the callers put the previous one back.
int countError(Display*, XErrorEvent*) {
    ++g_errors;
    return 0;
}

} // namespace

XTestKeyboard::XTestKeyboard(const std::string& display)
    : m_display(XOpenDisplay(display.empty() ? nullptr : display.c_str())) {}

XTestKeyboard::~XTestKeyboard() {
    if (m_display) XCloseDisplay(m_display);
}

// Gives 0 when the keyboard mapping has no key for the keysym.
std::uint8_t XTestKeyboard::keycode(const std::string& keysym) {
    return XKeysymToKeycode(m_display, XStringToKeysym(keysym.c_str()));
}

void XTestKeyboard::fake(const std::string& keysym, bool down) {
    XTestFakeKeyEvent(m_display, keycode(keysym), down ? True : False, CurrentTime);
    XSync(m_display, False);
}

void XTestKeyboard::press(const std::string& keysym) {
    fake(keysym, true);
}
void XTestKeyboard::release(const std::string& keysym) {
    fake(keysym, false);
}

// Releases in reverse order, so modifiers stay down around the key: Control_L, q becomes Control_L
// down, q down, q up, Control_L up.
void XTestKeyboard::tap(const std::vector<std::string>& keysyms) {
    for (const auto& k : keysyms)
        press(k);
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it)
        release(*it);
}

bool XTestKeyboard::canGrabKey(const std::string& keysym, unsigned modifiers) {
    // Brings in errors of earlier requests while the previous handler is still set, so they are
    // not counted against this grab.
    XSync(m_display, False);
    auto previous = XSetErrorHandler(countError);
    g_errors = 0;
    const Window root = DefaultRootWindow(m_display);
    XGrabKey(m_display, keycode(keysym), modifiers, root, False, GrabModeAsync, GrabModeAsync);
    // XGrabKey has no reply; only after this round trip is a refusal, such as another client
    // holding the same combination, sure to have been counted.
    XSync(m_display, False);
    const bool granted = g_errors == 0;
    if (granted) XUngrabKey(m_display, keycode(keysym), modifiers, root);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return granted;
}

// Unlike canGrabKey, keeps a granted combination until ungrabKey is called or the connection
// closes.
bool XTestKeyboard::grabKey(const std::string& keysym, unsigned modifiers) {
    XSync(m_display, False);
    auto previous = XSetErrorHandler(countError);
    g_errors = 0;
    XGrabKey(m_display, keycode(keysym), modifiers, DefaultRootWindow(m_display), False,
             GrabModeAsync, GrabModeAsync);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return g_errors == 0;
}

void XTestKeyboard::ungrabKey(const std::string& keysym, unsigned modifiers) {
    XUngrabKey(m_display, keycode(keysym), modifiers, DefaultRootWindow(m_display));
    XSync(m_display, False);
}

void XTestKeyboard::click(unsigned long window, int x, int y, int count) {
    int rootX = 0, rootY = 0;
    Window child = None;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &rootX, &rootY,
                          &child);
    // XTEST moves the pointer in root coordinates, hence the translation above; screen -1 means
    // the one the pointer is on.
    XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
    for (int i = 0; i < count; ++i) {
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
        // Well inside any double-click time, yet two clicks rather than one.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
}

std::pair<int, int> XTestKeyboard::windowSize(unsigned long window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, window, &attributes)) return {0, 0};
    return {attributes.width, attributes.height};
}

void XTestKeyboard::focus(unsigned long window) {
    XSetInputFocus(m_display, window, RevertToPointerRoot, CurrentTime);
    XSync(m_display, False);
}

// The owner window is never mapped, and no method here reads events from this connection, so a
// client asking for the primary selection gets no reply and has to run into its own timeout.
void XTestKeyboard::holdPrimaryWithoutAnswering() {
    const Window owner =
        XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_display, XA_PRIMARY, owner, CurrentTime);
    XSync(m_display, False);
}

void XTestKeyboard::disownPrimary() {
    XSetSelectionOwner(m_display, XA_PRIMARY, None, CurrentTime);
    XSync(m_display, False);
}

bool XTestKeyboard::primaryHasOwner() {
    return XGetSelectionOwner(m_display, XA_PRIMARY) != None;
}

bool XTestKeyboard::canGrabKeyboard() {
    // XGrabKeyboard does return a status, so no error handler is needed here. A granted grab is
    // given back at once, or other clients would stop receiving keys.
    const int status = XGrabKeyboard(m_display, DefaultRootWindow(m_display), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    if (status == GrabSuccess) XUngrabKeyboard(m_display, CurrentTime);
    XSync(m_display, False);
    return status == GrabSuccess;
}

} // namespace vesko::test
