// The X11 facilities against a real X server (Xvfb) and the test's own XTEST keyboard.
#include "platform/Platform.h"

#include "X11TestMain.h"
#include "XTestKeyboard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

namespace vesko {
namespace {

// Switches the layout with the setxkbmap program. execute() waits for it to finish and returns a
// negative number if it cannot start or crashes, so just a normal exit with 0 counts as success.
bool setLayout(const QString& layout) {
    return QProcess::execute(
               "setxkbmap", {"-display", QString::fromStdString(test::testDisplay()), layout}) == 0;
}

TEST(PlatformX11, TrustedWithXTest) {
    PlatformServices platform = createNativePlatform();
    EXPECT_TRUE(platform.trust->isTrusted());
}

TEST(PlatformX11, HeldModifiersFollowTheKeyboard) {
    PlatformServices platform = createNativePlatform();
    test::XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.connected());
    EXPECT_EQ(platform.modifiers->heldCarbonModifiers(), 0u);

    struct Row {
        std::vector<std::string> keys;
        std::uint32_t carbon;
    };
    const Row rows[] = {
        {{"Alt_L"}, 0x800},
        {{"Shift_L"}, 0x200},
        {{"Control_R"}, 0x1000},
        {{"Super_L"}, 0x100},
        {{"Control_L", "Alt_L"}, 0x1800},
        {{"d"}, 0},
        {{"Caps_Lock"}, 0},
    };
    // The keys of a row are held together while the mask is read, so Control_L and Alt_L give
    // 0x1000 + 0x800 = 0x1800.
    for (const Row& row : rows) {
        for (const auto& key : row.keys)
            keyboard.press(key);
        EXPECT_EQ(platform.modifiers->heldCarbonModifiers(), row.carbon) << row.keys.front();
        for (const auto& key : row.keys)
            keyboard.release(key);
        // Holds after Caps_Lock too, whose lock stays on when the key is released: a lock is not a
        // held modifier.
        EXPECT_EQ(platform.modifiers->heldCarbonModifiers(), 0u);
    }
    keyboard.tap({"Caps_Lock"}); // leave Caps Lock off again
}

TEST(PlatformX11, CharactersFollowTheLayoutInForce) {
    PlatformServices platform = createNativePlatform();
    ASSERT_TRUE(setLayout("us"));
    EXPECT_EQ(platform.keyboardLayout->character(0), QString("a"));
    EXPECT_EQ(platform.keyboardLayout->character(12), QString("q"));
    EXPECT_EQ(platform.keyboardLayout->character(18), QString("1"));
    EXPECT_EQ(platform.keyboardLayout->character(41), QString(";"));
    // Keys that type no printable character have none.
    EXPECT_EQ(platform.keyboardLayout->character(36), std::nullopt);   // Return
    EXPECT_EQ(platform.keyboardLayout->character(122), std::nullopt);  // F1
    EXPECT_EQ(platform.keyboardLayout->character(0x3F), std::nullopt); // Fn: no X11 key

    // AZERTY swaps A and Q; the same instance must notice the change.
    ASSERT_TRUE(setLayout("fr"));
    EXPECT_EQ(platform.keyboardLayout->character(0), QString("q"));
    EXPECT_EQ(platform.keyboardLayout->character(12), QString("a"));
    // The way back is tested as well, and the us layout stays in force for later tests on this
    // display.
    ASSERT_TRUE(setLayout("us"));
    EXPECT_EQ(platform.keyboardLayout->character(0), QString("a"));
}

TEST(PlatformX11, GrabbedCombinationReachesTheHandlerOnly) {
    PlatformServices platform = createNativePlatform();
    test::XTestKeyboard keyboard;
    int presses = 0;
    ASSERT_TRUE(platform.hotkeys->installHandler([&] { ++presses; }));
    ASSERT_TRUE(platform.hotkeys->registerHotKey(2, 0x800)); // ⌥D

    // Handles events for the full time instead of stopping at the first press, so a second,
    // unwanted call of the handler is counted too.
    auto settle = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    keyboard.tap({"Alt_L", "d"});
    settle(300);
    EXPECT_EQ(presses, 1);

    // Caps Lock on does not hide the combination; other modifiers make another combination.
    keyboard.tap({"Caps_Lock"});
    // The X state now carries the Lock bit besides Alt, and a passive grab matches modifiers
    // exactly, so a grab with 0x08 alone would miss this press.
    keyboard.tap({"Alt_L", "d"});
    settle(300);
    keyboard.tap({"Caps_Lock"});
    EXPECT_EQ(presses, 2);
    keyboard.tap({"Control_L", "Alt_L", "d"});
    keyboard.tap({"d"});
    settle(300);
    EXPECT_EQ(presses, 2);

    platform.hotkeys->unregisterHotKey();
    // X refuses a passive grab that another client holds, so success here means that the
    // registration is gone. 0x08 is the X11 mask for Alt, which was registered as 0x800.
    EXPECT_TRUE(keyboard.canGrabKey("d", 0x08));
}

} // namespace
} // namespace vesko

int main(int argc, char** argv) {
    return vesko::test::runTestsOnXvfb(argc, argv);
}
