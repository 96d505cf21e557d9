#pragma once

#include <cstdint>

namespace vesko {

// Posts synthetic key events as if the user typed them.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;

    // The copy chord of the desktop (Control down, C down, C up, Control up), sent to whatever
    // window has the keyboard focus. False when synthetic input is unavailable.
    virtual bool postCopyChord() = 0;
    // The chord's key as a stored hot key names it: the macOS key code of the key that types
    // "c" in the layout in force (the C position when none does). With Control alone it is a
    // combination that must never be a hot key, or every copy would press the hot key again.
    virtual std::uint32_t copyChordKeyCode() = 0;
};

} // namespace vesko
