#pragma once

#include "app/HotkeyCombo.h"

#include <QString>
#include <Qt>

namespace vesko {

class KeySynthesizer;
class KeyboardLayout;
class UserDefaults;

// Storage and display of the hot key; no state of its own.
namespace HotkeyConfig {

// The copy chord that the selection reader posts (Control and the key that types "c"), as a
// combination. It is never a hot key: every copy would press the hot key again.
HotkeyCombo copyChord(KeySynthesizer& keys);

// The saved combination ("hotkey.keyCode", "hotkey.carbonModifiers"), or the default Alt+D when
// nothing is saved, the saved mask holds no modifier, a saved value is not a valid code, or the
// saved combination is the copy chord.
HotkeyCombo load(const UserDefaults& defaults, KeySynthesizer& keys);
void save(const HotkeyCombo& combo, UserDefaults& defaults);

// The macOS modifier glyphs in the fixed order ⌃⌥⇧⌘; other bits are ignored. Never shown on
// screen: Linux users read modifier names (displayText).
QString symbols(std::uint32_t carbonModifiers);

// The Linux names of the modifiers, each followed by "+", in the fixed order
// "Ctrl+Alt+Shift+Super+" (Super is the key that stands in for command); other bits are ignored.
QString modifierNames(std::uint32_t carbonModifiers);

// The label of a named key (Qt's names: "Space", "Return", "Esc", "Left", "F1"…), else the
// character the key types in the current layout upper-cased, else "Key" and the code (Key50).
QString keyName(std::uint32_t keyCode, KeyboardLayout& layout);

// The combination as every on-screen text shows it: "Alt+D", "Ctrl+Super+Space".
QString displayText(const HotkeyCombo& combo, KeyboardLayout& layout);

// The Carbon mask of a Qt event's modifiers; Caps Lock, keypad and the others do not count.
std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers);

} // namespace HotkeyConfig
} // namespace vesko
