#pragma once

#include "app/HotkeyCombo.h"

#include <QString>
#include <Qt>

namespace vesko {

class KeyboardLayout;
class UserDefaults;

// Storage and display of the hot key; no state of its own.
namespace HotkeyConfig {

// The saved combination ("hotkey.keyCode", "hotkey.carbonModifiers"), or the default ⌥D when
// nothing is saved, the saved mask holds no modifier, or a saved value is not a valid code.
HotkeyCombo load(const UserDefaults& defaults);
void save(const HotkeyCombo& combo, UserDefaults& defaults);

// The modifier glyphs in the fixed order ⌃⌥⇧⌘; other bits are ignored.
QString symbols(std::uint32_t carbonModifiers);

// The label of one of the 22 named keys, else the character the key types in the current
// layout upper-cased, else "Key" and the code (Key50).
QString keyName(std::uint32_t keyCode, KeyboardLayout& layout);

// The Carbon mask of a Qt event's modifiers; Caps Lock, keypad and the others do not count.
std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers);

} // namespace HotkeyConfig
} // namespace vesko
