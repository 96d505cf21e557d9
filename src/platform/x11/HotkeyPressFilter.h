#pragma once

#include <cstdint>
#include <vector>

namespace vesko {

// Tells a fresh press of the grabbed key from the server's autorepeat, so that holding the
// combination triggers once and every deliberate press triggers. Times are X server timestamps
// in milliseconds.
//  - With detectable autorepeat a held key sends presses without releases in between.
//  - Without it each repeat is a release and a press with the same timestamp.
//  - A release can miss the grab: the grab is dropped while the key is held so that synthetic
//    input reaches the focused window, and the release goes there. Raw input still reports it,
//    but on another connection, so in any order with the presses: only its time counts.
//  - Where nothing reports the release (no raw input on the server), a press long after the
//    last one is fresh again.
class HotkeyPressFilter {
public:
    static constexpr std::uint32_t repeatWindowMs = 1000;

    // True when the press should trigger.
    bool press(std::uint32_t time);
    // A release delivered with the grab, in order with the presses.
    void release(std::uint32_t time);
    // A release seen by raw input, wherever it went.
    void releasedElsewhere(std::uint32_t time);

private:
    bool m_down = false;
    bool m_released = false;
    std::uint32_t m_lastPress = 0;
    std::uint32_t m_lastRelease = 0;
    // Raw releases not before the last press, kept until a press comes after them.
    std::vector<std::uint32_t> m_elsewhere;
};

} // namespace vesko
