#include "platform/x11/HotkeyPressFilter.h"

namespace vesko {

bool HotkeyPressFilter::press(std::uint32_t time) {
    const bool repeatPair = m_released && time == m_lastRelease;
    const bool heldRepeat = m_down && time - m_lastPress < repeatWindowMs;
    m_down = true;
    m_released = false;
    m_lastPress = time;
    return !repeatPair && !heldRepeat;
}

void HotkeyPressFilter::release(std::uint32_t time) {
    m_down = false;
    m_released = true;
    m_lastRelease = time;
}

} // namespace vesko
