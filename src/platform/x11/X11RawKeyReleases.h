#pragma once

#include "platform/x11/X11Display.h"

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace vesko {

// Every physical key release on the display, from XInput 2 raw events on a connection of its
// own. They reach this client whoever holds the keyboard and whichever window has the focus,
// so a release that went to another window is still seen; autorepeat makes none.
class X11RawKeyReleases {
public:
    using Handler = std::function<void(std::uint8_t keycode, std::uint32_t serverTime)>;

    X11RawKeyReleases();
    ~X11RawKeyReleases();
    X11RawKeyReleases(const X11RawKeyReleases&) = delete;
    X11RawKeyReleases& operator=(const X11RawKeyReleases&) = delete;

    // Starts reporting releases to `handler` as they arrive, on the main thread. False when the
    // server has no XInput 2.1 (raw events during grabs) or there is no display.
    bool start(Handler handler);
    bool started() const { return m_notifier != nullptr; }
    // Reports at once every release the server made before this call.
    void catchUp();

private:
    void drain();

    X11Display m_display;
    int m_opcode = 0;
    Handler m_handler;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace vesko
