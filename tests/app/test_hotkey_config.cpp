#include "app/HotkeyConfig.h"

#include "platform/fake/FakeInput.h"
#include "platform/fake/FakeUserDefaults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesko {
namespace {

TEST(HotkeyConfig, LoadGivesTheSavedCombinationOrTheDefault) {
    struct Case {
        std::string name;
        std::optional<QVariant> keyCode;
        std::optional<QVariant> mask;
        HotkeyCombo expected;
    };
    const HotkeyCombo optionD{2, 0x800};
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
        FakeUserDefaults defaults;
        if (c.keyCode) defaults.setRaw("hotkey.keyCode", *c.keyCode);
        if (c.mask) defaults.setRaw("hotkey.carbonModifiers", *c.mask);
        EXPECT_EQ(HotkeyConfig::load(defaults), c.expected);
    }
}

TEST(HotkeyConfig, SaveThenLoadRoundTrips) {
    FakeUserDefaults defaults;
    HotkeyConfig::save({49, 0x1100}, defaults);
    EXPECT_EQ(defaults.integer("hotkey.keyCode"), 49);
    EXPECT_EQ(defaults.integer("hotkey.carbonModifiers"), 0x1100);
    EXPECT_EQ(HotkeyConfig::load(defaults), (HotkeyCombo{49, 0x1100}));
}

TEST(HotkeyConfig, SymbolsInFixedOrder) {
    struct Row {
        std::uint32_t mask;
        const char* symbols;
    };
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
    layout.characters = {{0, "a"}, {2, "d"}, {49, " "}, {122, "?"}, {41, "ß"}, {50, "`"}};
    struct Row {
        std::uint32_t keyCode;
        const char* name;
    };
    const Row rows[] = {
        {49, "Space"}, {36, "↩"},    {48, "⇥"},    {53, "⎋"},       {51, "⌫"},   {117, "⌦"},
        {123, "←"},    {124, "→"},   {126, "↑"},   {125, "↓"},      {122, "F1"}, {120, "F2"},
        {99, "F3"},    {118, "F4"},  {96, "F5"},   {97, "F6"},      {98, "F7"},  {100, "F8"},
        {101, "F9"},   {109, "F10"}, {103, "F11"}, {111, "F12"},    {0, "A"},    {2, "D"},
        {41, "SS"},    {50, "`"},    {7, "Key7"},  {105, "Key105"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HotkeyConfig::keyName(row.keyCode, layout), QString::fromUtf8(row.name))
            << row.keyCode;
}

TEST(HotkeyConfig, KeyCodesAbove65535AreNeverLookedUp) {
    FakeKeyboardLayout layout;
    layout.characters = {{65536, "x"}, {70000, "y"}};
    EXPECT_EQ(HotkeyConfig::keyName(65536, layout), QString("Key65536"));
    EXPECT_EQ(HotkeyConfig::keyName(70000, layout), QString("Key70000"));
    EXPECT_EQ(layout.queries, 0);
}

TEST(HotkeyConfig, CarbonModifiersFromQtModifiers) {
    using HotkeyConfig::carbonModifiers;
    EXPECT_EQ(carbonModifiers(Qt::AltModifier), 0x800u);
    EXPECT_EQ(carbonModifiers(Qt::MetaModifier | Qt::ShiftModifier), 0x300u);
    EXPECT_EQ(carbonModifiers(Qt::ControlModifier | Qt::KeypadModifier), 0x1000u);
    EXPECT_EQ(carbonModifiers(Qt::KeypadModifier | Qt::GroupSwitchModifier), 0u);
}

} // namespace
} // namespace vesko
