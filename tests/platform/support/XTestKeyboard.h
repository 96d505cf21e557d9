#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;

namespace vesko::test {

// The test's own X connection: plays the user's keyboard and mouse through XTEST, and probes
// grabs and selections the way another application would.
class XTestKeyboard {
public:
    // On DISPLAY, or on the display named.
    explicit XTestKeyboard(const std::string& display = {});
    ~XTestKeyboard();
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool connected() const { return m_display != nullptr; }

    // Keysym names as in X11/keysymdef.h without the XK_ prefix: "Alt_L", "d", "F1".
    void press(const std::string& keysym);
    void release(const std::string& keysym);
    // Presses the keys in order, then releases them in reverse order.
    void tap(const std::vector<std::string>& keysyms);

    // Whether a passive grab of the key with exactly these X modifiers succeeds for this
    // client; a grab that succeeds is released again at once.
    bool canGrabKey(const std::string& keysym, unsigned modifiers);
    // Holds a passive grab of the key as another application would, until ungrabKey().
    bool grabKey(const std::string& keysym, unsigned modifiers);
    void ungrabKey(const std::string& keysym, unsigned modifiers);
    // Whether this client could grab the whole keyboard now (nobody holds an active grab).
    bool canGrabKeyboard();

    std::uint8_t keycode(const std::string& keysym);

    // Clicks the left button `count` times in quick succession at (x, y) of `window`.
    void click(unsigned long window, int x, int y, int count);
    // The size of a window; {0, 0} when it cannot be asked.
    std::pair<int, int> windowSize(unsigned long window);
    // Gives the keyboard focus to a window, as a window manager would on a click.
    void focus(unsigned long window);

    // Takes the PRIMARY selection and, since this connection reads no events, never answers a
    // request for it: an application that hangs with text highlighted.
    void holdPrimaryWithoutAnswering();
    // Leaves the PRIMARY selection without an owner.
    void disownPrimary();
    bool primaryHasOwner();

private:
    void fake(const std::string& keysym, bool down);
    _XDisplay* m_display = nullptr;
};

} // namespace vesko::test
