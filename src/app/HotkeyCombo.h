#pragma once

#include <cstdint>

namespace vesko {

// The global hot key as stored: a macOS virtual key code and a Carbon modifier mask
// (command 0x100, shift 0x200, option 0x800, control 0x1000).
struct HotkeyCombo {
    std::uint32_t keyCode = 2;             // D
    std::uint32_t carbonModifiers = 0x800; // option

    static constexpr HotkeyCombo defaultCombo() { return {}; }
    bool operator==(const HotkeyCombo&) const = default;
};

} // namespace vesko
