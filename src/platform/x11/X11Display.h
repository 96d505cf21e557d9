#pragma once

struct _XDisplay;

namespace vesko {

// The platform layer's own Xlib connection to the display named by DISPLAY, used for synthetic
// input and for keyboard queries. Opened on first use; a failed open is not retried, so that an
// unreachable display costs one attempt only.
class X11Display {
public:
    X11Display() = default;
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // Null when there is no X server to talk to (no DISPLAY, pure Wayland, server unreachable).
    _XDisplay* get();
    bool hasXTest();

private:
    _XDisplay* m_display = nullptr;
    bool m_tried = false;
    int m_xtest = -1; // unknown until asked
};

// Collects the X errors of the requests made during its life instead of letting Xlib's default
// handler end the process.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(_XDisplay* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to process every request so far; true when one of them failed.
    bool failed();

private:
    _XDisplay* m_display;
    void* m_previous;
};

} // namespace vesko
