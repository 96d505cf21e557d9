#pragma once

namespace vesko {

// Posts synthetic key events as if the user typed them.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;

    // The copy chord of the desktop (Control down, C down, C up, Control up), sent to whatever
    // window has the keyboard focus. False when synthetic input is unavailable.
    virtual bool postCopyChord() = 0;
};

} // namespace vesko
