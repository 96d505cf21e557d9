#pragma once

#include <Qt>

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace vesko::MacKeyCodes {

// Hot keys are stored as macOS virtual key codes (positions on the ANSI keyboard) and Carbon
// masks; these map them to X11 and back. X11 keycodes are evdev codes plus 8, also positions.

inline constexpr std::uint32_t carbonCommand = 0x100;
inline constexpr std::uint32_t carbonShift = 0x200;
inline constexpr std::uint32_t carbonOption = 0x800;
inline constexpr std::uint32_t carbonControl = 0x1000;
inline constexpr std::uint32_t carbonModifierBits =
    carbonCommand | carbonShift | carbonOption | carbonControl;

std::optional<std::uint32_t> toX11(std::uint32_t macKeyCode);
std::optional<std::uint32_t> fromX11(std::uint32_t x11KeyCode);

// For key events without a hardware code (offscreen and other platforms): the key's position
// on a US keyboard, the keypad when Qt flags it.
std::optional<std::uint32_t> fromQtKey(int qtKey, Qt::KeyboardModifiers modifiers);
// The key event's position: its X11 keycode on xcb, else its Qt key.
std::optional<std::uint32_t> fromKeyEvent(const QKeyEvent& event);

// Option <-> Alt (Mod1), command <-> Super (Mod4), control <-> Control, shift <-> Shift.
std::uint32_t carbonFromQt(Qt::KeyboardModifiers modifiers);
std::uint32_t x11FromCarbon(std::uint32_t carbonModifiers);
std::uint32_t carbonFromX11(std::uint32_t x11Modifiers);

} // namespace vesko::MacKeyCodes
