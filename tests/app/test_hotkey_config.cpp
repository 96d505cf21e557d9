/*
 * Checks how a hot key is stored, read back and put into words, mostly through tables of cases run
 * over fake defaults, a fake keyboard layout and a fake key synthesizer. A combination is a key
 * code and a mask in which 0x1000 is Ctrl, 0x800 Alt, 0x200 Shift and 0x100 Super. Saving writes
 * the two as separate integers; loading validates them together and falls back to key 2 with 0x800
 * when either is unusable or the pair is the copy chord. The naming tests check the key and
 * modifier names by themselves, then the whole text, and compare the names with Qt's own.
 */
#include "app/HotkeyConfig.h"

#include "platform/fake/FakeInput.h"
#include "platform/fake/FakeUserDefaults.h"

#include <QKeySequence>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesko {
namespace {

TEST(HotkeyConfig, LoadGivesTheSavedCombinationOrTheDefault) {
    struct Case {
        std::string name;
        // An empty optional means the entry is absent from the defaults, which is a different case
        // from a stored 0.
        std::optional<QVariant> keyCode;
        std::optional<QVariant> mask;
        HotkeyCombo expected;
    };
    const HotkeyCombo optionD{2, 0x800};
    // The two halves stand or fall together: a bad mask discards a good key as well, so key 49
    // with mask 0 gives {2, 0x800} and not {49, 0x800}. Key code 0 is valid and must not be taken
    // for a missing one. 0x100000800 cut to 32 bits would be 0x800, a good mask, so the range has
    // to be checked before the value is narrowed.
    const std::vector<Case> cases{
        {"nothing saved", std::nullopt, std::nullopt, optionD},
        {"only a mask saved", std::nullopt, QVariant(0x1100), optionD},
        {"key without mask", QVariant(49), std::nullopt, optionD},
        {"mask 0 ignores the key", QVariant(49), QVariant(0), optionD},
        {"control command space", QVariant(49), QVariant(0x1100), {49, 0x1100}},
        {"option command F1", QVariant(122), QVariant(0x900), {122, 0x900}},
        {"saved as text, as an INI file holds it", QVariant("0"), QVariant("4096"), {0, 0x1000}},
        {"not a number", QVariant("abc"), QVariant(0x800), optionD},
        {"negative key", QVariant(-1), QVariant(0x800), optionD},
        {"key above 65535", QVariant(70000), QVariant(0x800), optionD},
        {"mask above 32 bits", QVariant(2), QVariant(qlonglong(0x100000800)), optionD},
        {"mask without any modifier bit", QVariant(2), QVariant(0x1), optionD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each row, or the rows that leave an entry out would find the value of the row
        // before.
        FakeUserDefaults defaults;
        FakeKeySynthesizer keys;
        // Written raw because text, negative and oversized values have to reach load() as they
        // are.
        if (c.keyCode) defaults.setRaw("hotkey.keyCode", *c.keyCode);
        if (c.mask) defaults.setRaw("hotkey.carbonModifiers", *c.mask);
        EXPECT_EQ(HotkeyConfig::load(defaults, keys), c.expected);
    }
}

TEST(HotkeyConfig, ASavedCopyChordLoadsAsTheDefault) {
    struct Case {
        std::string name;
        std::uint32_t copyKey; // where the layout types "c"
        HotkeyCombo saved;
        HotkeyCombo loaded;
    };
    // The comparison is with Ctrl plus the key that types "c" in the current layout, not with a
    // fixed position. With "c" on key 34, {8, 0x1000} is kept while {34, 0x1000} becomes the
    // default. The mask must match exactly: 0x1200 has Shift as well and is kept.
    const std::vector<Case> cases{
        {"control C", 8, {8, 0x1000}, {2, 0x800}},
        {"control shift C is another combination", 8, {8, 0x1200}, {8, 0x1200}},
        {"control on the C position where it types j", 34, {8, 0x1000}, {8, 0x1000}},
        {"control on the key that types c", 34, {34, 0x1000}, {2, 0x800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUserDefaults defaults;
        FakeKeySynthesizer keys;
        keys.copyKeyCode = c.copyKey;
        // save() is given the copy chord too; it is load() that replaces it, using the layout as
        // it is at that time.
        HotkeyConfig::save(c.saved, defaults);
        EXPECT_EQ(HotkeyConfig::load(defaults, keys), c.loaded);
        EXPECT_EQ(HotkeyConfig::copyChord(keys), (HotkeyCombo{c.copyKey, 0x1000}));
    }
}

TEST(HotkeyConfig, SaveThenLoadRoundTrips) {
    FakeUserDefaults defaults;
    FakeKeySynthesizer keys;
    HotkeyConfig::save({49, 0x1100}, defaults);
    // The entries are also read by name, because a round trip alone would still pass if save() and
    // load() both moved to new names, and combinations users had already saved would be lost.
    EXPECT_EQ(defaults.integer("hotkey.keyCode"), 49);
    EXPECT_EQ(defaults.integer("hotkey.carbonModifiers"), 0x1100);
    EXPECT_EQ(HotkeyConfig::load(defaults, keys), (HotkeyCombo{49, 0x1100}));
}

TEST(HotkeyConfig, SymbolsInFixedOrder) {
    struct Row {
        std::uint32_t mask;
        const char* symbols;
    };
    // The order is Control, Option, Shift, Command, whatever the mask: 0x1A00 is 0x1000 + 0x800 +
    // 0x200 and gives the first three. 0x400, 0x10000 and 0x1 belong to none of them and add
    // nothing.
    const Row rows[] = {
        {0, ""},       {0x800, "⌥"},    {0x1100, "⌃⌘"},   {0x900, "⌥⌘"},
        {0x300, "⇧⌘"}, {0x1A00, "⌃⌥⇧"}, {0x1B00, "⌃⌥⇧⌘"}, {0x1B00 | 0x10000 | 0x1, "⌃⌥⇧⌘"},
        {0x400, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HotkeyConfig::symbols(row.mask), QString::fromUtf8(row.symbols)) << row.mask;
}

TEST(HotkeyConfig, KeyNameFallsBackFromTableToLayoutToNumber) {
    FakeKeyboardLayout layout;
    // Keys 49 and 122 have layout characters on purpose: the table must win, giving "Space" and
    // "F1" instead of a blank and "?".
    layout.characters = {{0, "a"}, {2, "d"}, {49, " "}, {122, "?"}, {41, "ß"}, {50, "`"}};
    struct Row {
        std::uint32_t keyCode;
        const char* name;
    };
    // Layout characters are upper-cased as text, so "ß" becomes the two letters "SS" and "`" stays
    // as it is. Keys 7 and 63 are in neither the table nor the layout and fall through to "Key"
    // and the number.
    const Row rows[] = {
        {49, "Space"}, {36, "Return"}, {48, "Tab"},     {53, "Esc"},  {51, "Backspace"},
        {117, "Del"},  {123, "Left"},  {124, "Right"},  {126, "Up"},  {125, "Down"},
        {122, "F1"},   {120, "F2"},    {99, "F3"},      {118, "F4"},  {96, "F5"},
        {97, "F6"},    {98, "F7"},     {100, "F8"},     {101, "F9"},  {109, "F10"},
        {103, "F11"},  {111, "F12"},   {105, "F13"},    {90, "F20"},  {115, "Home"},
        {119, "End"},  {116, "PgUp"},  {121, "PgDown"}, {114, "Ins"}, {76, "Enter"},
        {0, "A"},      {2, "D"},       {41, "SS"},      {50, "`"},    {7, "Key7"},
        {63, "Key63"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HotkeyConfig::keyName(row.keyCode, layout), QString::fromUtf8(row.name))
            << row.keyCode;
}

TEST(HotkeyConfig, DisplayTextUsesLinuxNamesInAFixedOrder) {
    FakeKeyboardLayout layout;
    layout.characters = {{2, "d"}, {40, "k"}, {0, "a"}, {43, ","}};
    struct Row {
        HotkeyCombo combo;
        const char* text;
    };
    // Modifiers come as Ctrl, Alt, Shift, Super and the key last, joined by "+". Key 50 has no
    // character in this layout, so {50, 0x1800} ends in "Key50".
    const Row rows[] = {
        {{2, 0x800}, "Alt+D"},
        {{49, 0x1100}, "Ctrl+Super+Space"},
        {{122, 0x900}, "Alt+Super+F1"},
        {{40, 0x1B00}, "Ctrl+Alt+Shift+Super+K"},
        {{40, 0x0300}, "Shift+Super+K"},
        {{0, 0x1A00}, "Ctrl+Alt+Shift+A"},
        {{43, 0x1000}, "Ctrl+,"},
        {{53, 0x800}, "Alt+Esc"},
        {{36, 0x1200}, "Ctrl+Shift+Return"},
        {{123, 0x100}, "Super+Left"},
        {{50, 0x1800}, "Ctrl+Alt+Key50"},
        // Bits that are no modifier are not named.
        {{2, 0x800 | 0x10000 | 0x1}, "Alt+D"},
    };
    for (const Row& row : rows) {
        const QString text = HotkeyConfig::displayText(row.combo, layout);
        EXPECT_EQ(text, QString::fromUtf8(row.text)) << row.combo.keyCode;
        for (QChar glyph : {u'⌘', u'⌥', u'⌃', u'⇧'})
            EXPECT_FALSE(text.contains(glyph)) << text.toStdString();
    }
}

// The names are the ones Qt's own shortcut texts use on Linux (the tray menu's Ctrl+, and
// Ctrl+Q come from Qt), with Super for Qt's Meta.
TEST(HotkeyConfig, NamesMatchQtNativeShortcutText) {
    // Builds the expected text with Qt itself, so the names here are not typed out a second time.
    auto native = [](QKeyCombination combination) {
        return QKeySequence(combination)
            .toString(QKeySequence::NativeText)
            .replace(QStringLiteral("Meta"), QStringLiteral("Super"));
    };
    FakeKeyboardLayout layout;
    const std::pair<std::uint32_t, Qt::Key> keys[] = {
        {49, Qt::Key_Space},   {36, Qt::Key_Return},    {48, Qt::Key_Tab},
        {53, Qt::Key_Escape},  {51, Qt::Key_Backspace}, {117, Qt::Key_Delete},
        {123, Qt::Key_Left},   {124, Qt::Key_Right},    {126, Qt::Key_Up},
        {125, Qt::Key_Down},   {122, Qt::Key_F1},       {111, Qt::Key_F12},
        {105, Qt::Key_F13},    {90, Qt::Key_F20},       {115, Qt::Key_Home},
        {119, Qt::Key_End},    {116, Qt::Key_PageUp},   {121, Qt::Key_PageDown},
        {114, Qt::Key_Insert}, {76, Qt::Key_Enter},
    };
    for (const auto& [code, key] : keys)
        EXPECT_EQ(HotkeyConfig::keyName(code, layout), native(key)) << code;
    const std::pair<std::uint32_t, Qt::KeyboardModifier> modifiers[] = {
        {0x1000, Qt::ControlModifier},
        {0x800, Qt::AltModifier},
        {0x200, Qt::ShiftModifier},
        {0x100, Qt::MetaModifier},
    };
    // modifierNames() ends in a "+", so adding a key completes it: 0x1000 gives "Ctrl+" and then
    // "Ctrl+K". The K is needed on both sides to compare whole shortcuts.
    for (const auto& [mask, modifier] : modifiers)
        EXPECT_EQ(HotkeyConfig::modifierNames(mask) + QStringLiteral("K"),
                  native(modifier | Qt::Key_K))
            << mask;
}

TEST(HotkeyConfig, KeyCodesAbove65535AreNeverLookedUp) {
    FakeKeyboardLayout layout;
    // The layout does know these codes, so an "x" or "y" in the result would show that it was
    // asked. Cut to 16 bits, 65536 would become 0, another key altogether.
    layout.characters = {{65536, "x"}, {70000, "y"}};
    EXPECT_EQ(HotkeyConfig::keyName(65536, layout), QString("Key65536"));
    EXPECT_EQ(HotkeyConfig::keyName(70000, layout), QString("Key70000"));
    // The names alone do not prove that the layout was left alone; the count of its queries does.
    EXPECT_EQ(layout.queries, 0);
}

TEST(HotkeyConfig, CarbonModifiersFromQtModifiers) {
    using HotkeyConfig::carbonModifiers;
    EXPECT_EQ(carbonModifiers(Qt::AltModifier), 0x800u);
    // 0x100 for Meta and 0x200 for Shift.
    EXPECT_EQ(carbonModifiers(Qt::MetaModifier | Qt::ShiftModifier), 0x300u);
    EXPECT_EQ(carbonModifiers(Qt::ControlModifier | Qt::KeypadModifier), 0x1000u);
    // Modifiers without a bit of their own are dropped. If none is left the mask is 0, which
    // load() does not accept as a saved hot key.
    EXPECT_EQ(carbonModifiers(Qt::KeypadModifier | Qt::GroupSwitchModifier), 0u);
}

} // namespace
} // namespace vesko
