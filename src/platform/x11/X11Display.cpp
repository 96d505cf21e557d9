/*
 * Opens the Xlib connection on first use and remembers both that outcome and the XTest answer. The
 * error trap replaces Xlib's process-wide error handler by one that only counts.
 */
#include "platform/x11/X11Display.h"

#include <QtGlobal>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vesko {
namespace {

int g_trappedErrors = 0;

int countError(Display*, XErrorEvent*) {
    ++g_trappedErrors;
    return 0;
}

} // namespace

X11Display::~X11Display() {
    if (m_display) XCloseDisplay(m_display);
}

Display* X11Display::get() {
    if (!m_tried) {
        m_tried = true;
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) m_display = XOpenDisplay(nullptr);
    }
    return m_display;
}

bool X11Display::hasXTest() {
    if (m_xtest < 0) {
        int event = 0, error = 0, major = 0, minor = 0;
        Display* display = get();
        m_xtest = display && XTestQueryExtension(display, &event, &error, &major, &minor) ? 1 : 0;
    }
    return m_xtest == 1;
}

X11ErrorTrap::X11ErrorTrap(Display* display)
    : m_display(display), m_previous(reinterpret_cast<void*>(XSetErrorHandler(countError))) {
    // Errors of requests made before the trap arrive during this sync and are wiped by the reset
    // that follows.
    XSync(m_display, False);
    g_trappedErrors = 0;
}

X11ErrorTrap::~X11ErrorTrap() {
    // Late errors must come in while the counting handler is still installed.
    XSync(m_display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
}

bool X11ErrorTrap::failed() {
    XSync(m_display, False);
    return g_trappedErrors != 0;
}

} // namespace vesko
