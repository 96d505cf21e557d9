/*
 * Checks the conversions between mac key codes, X11 keycodes, Qt keys and the modifier masks of
 * each system. Key codes are tried in both directions, and a code without a counterpart must come
 * back as nullopt, while a modifier without one adds no bits to the mask. The functions are called
 * directly and need no application object.
 */
#include "platform/MacKeyCodes.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

#include <set>

namespace vesko {
namespace {

using namespace MacKeyCodes;

// X11 keycodes are evdev codes plus 8: D is 32 in evdev, so mac 2 gives 40, and 40 must lead back
// to 2.
TEST(MacKeyCodes, KnownPositionsMapToEvdevPlusEight) {
    struct Row {
        std::uint32_t mac;
        std::uint32_t x11;
    };
    // A, D, C, Q, 1, Space, Return, Esc, F1, F12, Left, Up, keypad 7, forward delete.
    const Row rows[] = {{0, 38},    {2, 40},    {8, 54},  {12, 24},  {18, 10},
                        {49, 65},   {36, 36},   {53, 9},  {122, 67}, {111, 96},
                        {123, 113}, {126, 111}, {89, 79}, {117, 119}};
    for (const Row& row : rows) {
        EXPECT_EQ(toX11(row.mac), row.x11) << "mac " << row.mac;
        EXPECT_EQ(fromX11(row.x11), row.mac) << "x11 " << row.x11;
    }
}

TEST(MacKeyCodes, TableIsOneToOneBothWays) {
    std::set<std::uint32_t> x11Codes;
    int mapped = 0;
    for (std::uint32_t mac = 0; mac < 128; ++mac) {
        const auto x11 = toX11(mac);
        if (!x11) continue;
        ++mapped;
        // insert() reports false for a value already present; fromX11 could then give back just
        // one of the two mac codes.
        EXPECT_TRUE(x11Codes.insert(*x11).second) << "two keys on x11 " << *x11;
        EXPECT_EQ(fromX11(*x11), mac);
        EXPECT_GE(*x11, 8u);
        EXPECT_LE(*x11, 255u);
    }
    // Unmapped codes are skipped above, so without this count an empty table would pass.
    EXPECT_GT(mapped, 110);
}

TEST(MacKeyCodes, UnknownCodesHaveNoPosition) {
    EXPECT_EQ(toX11(0x3F), std::nullopt); // Fn has no evdev key
    EXPECT_EQ(toX11(200), std::nullopt);
    EXPECT_EQ(toX11(70000), std::nullopt);
    EXPECT_EQ(fromX11(0), std::nullopt);
    EXPECT_EQ(fromX11(255), std::nullopt);
}

// A key is placed where a US board types it, so Key_Exclam and Key_1 both give 18. The keypad
// modifier picks the other position: Key_1 with it gives 83.
TEST(MacKeyCodes, QtKeysTakeTheirUsPosition) {
    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::uint32_t> mac;
    };
    const Row rows[] = {
        {Qt::Key_D, Qt::NoModifier, 2},
        {Qt::Key_A, Qt::ShiftModifier, 0},
        {Qt::Key_Exclam, Qt::ShiftModifier, 18}, // Shift+1 on a US board
        {Qt::Key_1, Qt::NoModifier, 18},
        {Qt::Key_1, Qt::KeypadModifier, 83},
        {Qt::Key_Enter, Qt::KeypadModifier, 76},
        {Qt::Key_Return, Qt::NoModifier, 36},
        {Qt::Key_Space, Qt::NoModifier, 49},
        {Qt::Key_Escape, Qt::NoModifier, 53},
        {Qt::Key_F1, Qt::NoModifier, 122},
        {Qt::Key_F5, Qt::NoModifier, 96},
        {Qt::Key_F20, Qt::NoModifier, 90},
        {Qt::Key_Delete, Qt::NoModifier, 117},
        {Qt::Key_Backspace, Qt::NoModifier, 51},
        {Qt::Key_Up, Qt::NoModifier, 126},
        {Qt::Key_Launch0, Qt::NoModifier, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(fromQtKey(row.key, row.modifiers), row.mac) << row.key;
}

TEST(MacKeyCodes, KeyEventWithoutNativeCodeFallsBackToQtKey) {
    // No application here: the event is judged by its Qt key.
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_D, Qt::AltModifier, 40, 0, 0);
    // 2 is the mac code of D, so the scan code 40 is not handed through as it stands.
    EXPECT_EQ(fromKeyEvent(event), 2u);
}

TEST(MacKeyCodes, ModifierMasksMapBothWays) {
    struct Row {
        Qt::KeyboardModifiers qt;
        std::uint32_t carbon;
        std::uint32_t x11;
    };
    // Combined masks are the sum of their single bits: Control and Meta give 0x1000 + 0x100 =
    // 0x1100 for Carbon and 0x04 + 0x40 = 0x44 for X11. The modifiers of the last row have no
    // Carbon bit and give 0.
    const Row rows[] = {
        {Qt::AltModifier, 0x800, 0x08},
        {Qt::MetaModifier, 0x100, 0x40},
        {Qt::ControlModifier, 0x1000, 0x04},
        {Qt::ShiftModifier, 0x200, 0x01},
        {Qt::ControlModifier | Qt::MetaModifier, 0x1100, 0x44},
        {Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier | Qt::ControlModifier, 0x1B00,
         0x4D},
        {Qt::KeypadModifier | Qt::GroupSwitchModifier, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(carbonFromQt(row.qt), row.carbon);
        EXPECT_EQ(x11FromCarbon(row.carbon), row.x11);
        EXPECT_EQ(carbonFromX11(row.x11), row.carbon);
    }
    // Caps Lock (Lock), Num Lock (Mod2) and AltGr (Mod5) are no Carbon modifier.
    EXPECT_EQ(carbonFromX11(0x02 | 0x10 | 0x80), 0u);
    EXPECT_EQ(x11FromCarbon(0x1 | 0x10000), 0u);
}

} // namespace
} // namespace vesko
