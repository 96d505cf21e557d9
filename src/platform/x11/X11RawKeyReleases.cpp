/*
 * Reports raw key releases from the root window to one handler. start() checks the extension,
 * selects the events and installs a socket notifier; after that drain() runs when the socket has
 * data or when catchUp() asks. m_notifier doubles as the started flag, so a start() that fails can
 * be tried again and one after a success keeps the first handler.
 */
#include "platform/x11/X11RawKeyReleases.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>

namespace vesko {

X11RawKeyReleases::X11RawKeyReleases() = default;

X11RawKeyReleases::~X11RawKeyReleases() = default;

bool X11RawKeyReleases::start(Handler handler) {
    if (m_notifier) return true;
    Display* display = m_display.get();
    if (!display) return false;
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &m_opcode, &event, &error)) return false;
    // In goes the version this client speaks, out comes the server's: 2.0 is turned down, 2.1 and
    // later pass.
    int major = 2, minor = 1;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 1))
        return false;

    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyRelease);
    XIEventMask mask{XIAllDevices, static_cast<int>(bits.size()), bits.data()};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XFlush(display);

    m_handler = std::move(handler);
    m_notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
    return true;
}

void X11RawKeyReleases::catchUp() {
    if (!m_notifier) return;
    // The reply comes after every event the server had made for this connection.
    XSync(m_display.get(), False);
    // XSync may have moved events into Xlib's queue, where the socket notifier no longer sees
    // them.
    drain();
}

void X11RawKeyReleases::drain() {
    Display* display = m_display.get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie& cookie = event.xcookie;
        // XGetEventData stands last so that it runs only for this extension's events, and what it
        // fetched is freed below.
        if (cookie.type != GenericEvent || cookie.extension != m_opcode ||
            !XGetEventData(display, &cookie))
            continue;
        if (cookie.evtype == XI_RawKeyRelease) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
            if (m_handler)
                m_handler(static_cast<std::uint8_t>(raw->detail),
                          static_cast<std::uint32_t>(raw->time));
        }
        XFreeEventData(display, &cookie);
    }
}

} // namespace vesko
