#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vesko {

// What keys type in the keyboard layout in force.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The character the key (a macOS virtual key code) types without modifiers in the current
    // layout and group; none for keys without a printable character.
    virtual std::optional<QString> character(std::uint32_t keyCode) = 0;
};

} // namespace vesko
