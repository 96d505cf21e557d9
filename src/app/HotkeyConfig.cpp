/*
 * Moves the hot key between its two stored integers, the combination the program registers and the
 * text shown on screen. Loading rejects any saved pair that could not serve as a hot key and falls
 * back to the default; saving writes the pair unchecked, so those checks act only at the next
 * load. For display, the modifier names and the key's label are built separately and joined.
 */
#include "app/HotkeyConfig.h"

#include "platform/KeySynthesizer.h"
#include "platform/KeyboardLayout.h"
#include "platform/MacKeyCodes.h"
#include "platform/UserDefaults.h"

#include <array>
#include <limits>
#include <utility>

namespace vesko::HotkeyConfig {
namespace {

const QString keyCodeKey = QStringLiteral("hotkey.keyCode");
const QString modifiersKey = QStringLiteral("hotkey.carbonModifiers");

// The key-translation API of the layout takes 16-bit codes; anything above is no key.
constexpr std::int64_t maxKeyCode = 0xFFFF;

// Keys shown by name, the names Qt's native key sequence text gives them on Linux.
constexpr auto namedKeys = std::to_array<std::pair<std::uint32_t, const char*>>({
    {49, "Space"}, {36, "Return"}, {48, "Tab"},   {53, "Esc"},     {51, "Backspace"}, {117, "Del"},
    {123, "Left"}, {124, "Right"}, {126, "Up"},   {125, "Down"},   {122, "F1"},       {120, "F2"},
    {99, "F3"},    {118, "F4"},    {96, "F5"},    {97, "F6"},      {98, "F7"},        {100, "F8"},
    {101, "F9"},   {109, "F10"},   {103, "F11"},  {111, "F12"},    {105, "F13"},      {107, "F14"},
    {113, "F15"},  {106, "F16"},   {64, "F17"},   {79, "F18"},     {80, "F19"},       {90, "F20"},
    {115, "Home"}, {119, "End"},   {116, "PgUp"}, {121, "PgDown"}, {114, "Ins"},      {76, "Enter"},
});

} // namespace

HotkeyCombo copyChord(KeySynthesizer& keys) {
    return {keys.copyChordKeyCode(), MacKeyCodes::carbonControl};
}

HotkeyCombo load(const UserDefaults& defaults, KeySynthesizer& keys) {
    if (!defaults.contains(keyCodeKey)) return HotkeyCombo::defaultCombo();
    const std::optional<std::int64_t> keyCode = defaults.integer(keyCodeKey);
    // A missing mask counts as 0, which passes the range check but fails the modifier test further
    // down, so a key code saved alone yields the default. A mask that is present but gives no
    // integer stays empty and is refused at once.
    const std::optional<std::int64_t> mask =
        defaults.contains(modifiersKey) ? defaults.integer(modifiersKey) : std::int64_t{0};
    // The ranges are checked on the 64-bit values, before the casts: a stored key code of
    // 4294967298 would otherwise narrow to 2 and pass for the D key.
    if (!keyCode || !mask || *keyCode < 0 || *keyCode > maxKeyCode || *mask < 0 ||
        *mask > std::numeric_limits<std::uint32_t>::max())
        return HotkeyCombo::defaultCombo();
    const auto carbon = static_cast<std::uint32_t>(*mask);
    // A mask without any of the four modifiers would grab a plain key from every application.
    if ((carbon & MacKeyCodes::carbonModifierBits) == 0) return HotkeyCombo::defaultCombo();
    const HotkeyCombo saved{static_cast<std::uint32_t>(*keyCode), carbon};
    // Saved before such a combination was refused; grabbed, it would take every copy.
    if (saved == copyChord(keys)) return HotkeyCombo::defaultCombo();
    return saved;
}

void save(const HotkeyCombo& combo, UserDefaults& defaults) {
    defaults.setInteger(keyCodeKey, combo.keyCode);
    defaults.setInteger(modifiersKey, combo.carbonModifiers);
}

QString symbols(std::uint32_t carbonModifiers) {
    // Each bit is tested on its own, so the order of the tests fixes the order of the glyphs:
    // 0x1800 gives ⌃⌥.
    QString glyphs;
    if (carbonModifiers & MacKeyCodes::carbonControl) glyphs += u'⌃';
    if (carbonModifiers & MacKeyCodes::carbonOption) glyphs += u'⌥';
    if (carbonModifiers & MacKeyCodes::carbonShift) glyphs += u'⇧';
    if (carbonModifiers & MacKeyCodes::carbonCommand) glyphs += u'⌘';
    return glyphs;
}

QString modifierNames(std::uint32_t carbonModifiers) {
    QString names;
    if (carbonModifiers & MacKeyCodes::carbonControl) names += QStringLiteral("Ctrl+");
    if (carbonModifiers & MacKeyCodes::carbonOption) names += QStringLiteral("Alt+");
    if (carbonModifiers & MacKeyCodes::carbonShift) names += QStringLiteral("Shift+");
    if (carbonModifiers & MacKeyCodes::carbonCommand) names += QStringLiteral("Super+");
    return names;
}

QString keyName(std::uint32_t keyCode, KeyboardLayout& layout) {
    // Searched before the layout is asked, so a key in the table keeps its name whatever the
    // layout would type for it.
    for (const auto& [code, label] : namedKeys)
        if (code == keyCode) return QString::fromLatin1(label);
    // Codes above 16 bits must not reach the layout; they drop to the numbered label, so 70000
    // reads Key70000.
    if (keyCode <= maxKeyCode) {
        if (std::optional<QString> character = layout.character(keyCode))
            return character->toUpper();
    }
    return QStringLiteral("Key") + QString::number(keyCode);
}

// For key code 2 with mask 0x800 the parts are "Alt+" and, as 2 is not in the table, the layout's
// character: "Alt+D" where that key types d.
QString displayText(const HotkeyCombo& combo, KeyboardLayout& layout) {
    return modifierNames(combo.carbonModifiers) + keyName(combo.keyCode, layout);
}

std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers) {
    return MacKeyCodes::carbonFromQt(modifiers);
}

} // namespace vesko::HotkeyConfig
