#pragma once

#include "platform/InputTrust.h"
#include "platform/KeySynthesizer.h"
#include "platform/KeyboardLayout.h"
#include "platform/ModifierState.h"

#include <memory>

namespace vesko {

class X11Display;

// XTEST: the copy chord as Control down, C down, C up, Control up.
class X11KeySynthesizer final : public KeySynthesizer {
public:
    explicit X11KeySynthesizer(std::shared_ptr<X11Display> display);
    bool postCopyChord() override;
    std::uint32_t copyChordKeyCode() override;

private:
    std::shared_ptr<X11Display> m_display;
};

// XQueryKeymap over the keycodes that the modifier map binds to Shift, Control, Mod1 and Mod4.
class X11ModifierState final : public ModifierState {
public:
    explicit X11ModifierState(std::shared_ptr<X11Display> display);
    std::uint32_t heldCarbonModifiers() override;

private:
    std::shared_ptr<X11Display> m_display;
};

// XKB: the keysym at level 0 of the key in the current group, as its character.
class X11KeyboardLayout final : public KeyboardLayout {
public:
    explicit X11KeyboardLayout(std::shared_ptr<X11Display> display);
    std::optional<QString> character(std::uint32_t keyCode) override;

private:
    std::shared_ptr<X11Display> m_display;
};

class X11InputTrust final : public InputTrust {
public:
    explicit X11InputTrust(std::shared_ptr<X11Display> display);
    bool isTrusted() override;

private:
    std::shared_ptr<X11Display> m_display;
};

} // namespace vesko
