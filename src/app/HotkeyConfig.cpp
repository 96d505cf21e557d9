#include "app/HotkeyConfig.h"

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

const std::array<std::pair<std::uint32_t, const char16_t*>, 22> namedKeys{{
    {49, u"Space"}, {36, u"↩"},    {48, u"⇥"},    {53, u"⎋"},    {51, u"⌫"},   {117, u"⌦"},
    {123, u"←"},    {124, u"→"},   {126, u"↑"},   {125, u"↓"},   {122, u"F1"}, {120, u"F2"},
    {99, u"F3"},    {118, u"F4"},  {96, u"F5"},   {97, u"F6"},   {98, u"F7"},  {100, u"F8"},
    {101, u"F9"},   {109, u"F10"}, {103, u"F11"}, {111, u"F12"},
}};

} // namespace

HotkeyCombo load(const UserDefaults& defaults) {
    if (!defaults.contains(keyCodeKey)) return HotkeyCombo::defaultCombo();
    const std::optional<std::int64_t> keyCode = defaults.integer(keyCodeKey);
    const std::optional<std::int64_t> mask =
        defaults.contains(modifiersKey) ? defaults.integer(modifiersKey) : std::int64_t{0};
    if (!keyCode || !mask || *keyCode < 0 || *keyCode > maxKeyCode || *mask < 0 ||
        *mask > std::numeric_limits<std::uint32_t>::max())
        return HotkeyCombo::defaultCombo();
    const auto carbon = static_cast<std::uint32_t>(*mask);
    // A mask without any of the four modifiers would grab a plain key from every application.
    if ((carbon & MacKeyCodes::carbonModifierBits) == 0) return HotkeyCombo::defaultCombo();
    return {static_cast<std::uint32_t>(*keyCode), carbon};
}

void save(const HotkeyCombo& combo, UserDefaults& defaults) {
    defaults.setInteger(keyCodeKey, combo.keyCode);
    defaults.setInteger(modifiersKey, combo.carbonModifiers);
}

QString symbols(std::uint32_t carbonModifiers) {
    QString glyphs;
    if (carbonModifiers & MacKeyCodes::carbonControl) glyphs += u'⌃';
    if (carbonModifiers & MacKeyCodes::carbonOption) glyphs += u'⌥';
    if (carbonModifiers & MacKeyCodes::carbonShift) glyphs += u'⇧';
    if (carbonModifiers & MacKeyCodes::carbonCommand) glyphs += u'⌘';
    return glyphs;
}

QString keyName(std::uint32_t keyCode, KeyboardLayout& layout) {
    for (const auto& [code, label] : namedKeys)
        if (code == keyCode) return QString::fromUtf16(label);
    if (keyCode <= maxKeyCode) {
        if (std::optional<QString> character = layout.character(keyCode))
            return character->toUpper();
    }
    return QStringLiteral("Key") + QString::number(keyCode);
}

std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers) {
    return MacKeyCodes::carbonFromQt(modifiers);
}

} // namespace vesko::HotkeyConfig
