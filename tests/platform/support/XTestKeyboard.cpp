#include "XTestKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vesko::testing {
namespace {

int g_errors = 0;
int countError(Display*, XErrorEvent*) {
    ++g_errors;
    return 0;
}

} // namespace

XTestKeyboard::XTestKeyboard() : m_display(XOpenDisplay(nullptr)) {}

XTestKeyboard::~XTestKeyboard() {
    if (m_display) XCloseDisplay(m_display);
}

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

void XTestKeyboard::tap(const std::vector<std::string>& keysyms) {
    for (const auto& k : keysyms)
        press(k);
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it)
        release(*it);
}

bool XTestKeyboard::canGrabKey(const std::string& keysym, unsigned modifiers) {
    XSync(m_display, False);
    auto previous = XSetErrorHandler(countError);
    g_errors = 0;
    const Window root = DefaultRootWindow(m_display);
    XGrabKey(m_display, keycode(keysym), modifiers, root, False, GrabModeAsync, GrabModeAsync);
    XSync(m_display, False);
    const bool granted = g_errors == 0;
    if (granted) XUngrabKey(m_display, keycode(keysym), modifiers, root);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return granted;
}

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

bool XTestKeyboard::canGrabKeyboard() {
    const int status = XGrabKeyboard(m_display, DefaultRootWindow(m_display), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    if (status == GrabSuccess) XUngrabKeyboard(m_display, CurrentTime);
    XSync(m_display, False);
    return status == GrabSuccess;
}

} // namespace vesko::testing
