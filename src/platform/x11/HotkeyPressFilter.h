#pragma once

#include <cstdint>

namespace vesko {

// Tells a fresh press of the grabbed key from the server's autorepeat, so that holding the
// combination triggers once. Times are X server timestamps in milliseconds.
//  - With detectable autorepeat a held key sends presses without releases in between.
//  - Without it each repeat is a release and a press with the same timestamp.
//  - A release can go missing (the grab was dropped while the key was held so that synthetic input
//    reaches the focused window); a press long after the last one is then fresh again.
class HotkeyPressFilter {
public:
    static constexpr std::uint32_t repeatWindowMs = 1000;

    // True when the press should trigger.
    bool press(std::uint32_t time);
    void release(std::uint32_t time);

private:
    bool m_down = false;
    bool m_released = false;
    std::uint32_t m_lastPress = 0;
    std::uint32_t m_lastRelease = 0;
};

} // namespace vesko
