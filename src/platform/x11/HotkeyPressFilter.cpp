#include "platform/x11/HotkeyPressFilter.h"

#include <algorithm>

namespace vesko {
namespace {

// Server time wraps after about 49 days; compare the way the protocol does.
bool later(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

// More releases of the key than a user types between two presses of the hot key.
constexpr std::size_t keptReleases = 64;

} // namespace

bool HotkeyPressFilter::press(std::uint32_t time) {
    const bool repeatPair = m_released && time == m_lastRelease;
    // A raw release between the last press and this one: the key went up in between. One made
    // after this press belongs to it, not to the one before.
    const bool releasedBetween =
        std::any_of(m_elsewhere.begin(), m_elsewhere.end(),
                    [&](std::uint32_t up) { return !later(m_lastPress, up) && !later(up, time); });
    const bool heldRepeat = m_down && !releasedBetween && time - m_lastPress < repeatWindowMs;
    m_down = true;
    m_released = false;
    m_lastPress = time;
    std::erase_if(m_elsewhere, [&](std::uint32_t up) { return later(time, up); });
    return !repeatPair && !heldRepeat;
}

void HotkeyPressFilter::release(std::uint32_t time) {
    m_down = false;
    m_released = true;
    m_lastRelease = time;
}

void HotkeyPressFilter::releasedElsewhere(std::uint32_t time) {
    if (m_down && later(m_lastPress, time)) return; // before the last press: tells nothing new
    m_elsewhere.push_back(time);
    if (m_elsewhere.size() > keptReleases) m_elsewhere.erase(m_elsewhere.begin());
}

} // namespace vesko
