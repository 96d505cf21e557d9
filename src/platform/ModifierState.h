#pragma once

#include <cstdint>

namespace vesko {

// The modifier keys physically held down right now, whichever window has the focus.
class ModifierState {
public:
    virtual ~ModifierState() = default;

    // A Carbon mask of the held keys among Shift 0x200, Control 0x1000, Alt 0x800 and Super
    // 0x100; 0 when none is held or the keyboard cannot be queried.
    virtual std::uint32_t heldCarbonModifiers() = 0;
};

} // namespace vesko
