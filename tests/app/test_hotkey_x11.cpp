// The hot key through a real X server: registration grabs the combination on the root window,
// a press reaches onTrigger once, re-registration leaves only the new grab, and a read started
// from the hot key copies even while the hot key's letter is still held.
#include "app/HotkeyConfig.h"
#include "app/HotkeyManager.h"
#include "app/SelectionReader.h"

#include "platform/Platform.h"

#include "../support/LogCapture.h"
#include "TestClient.h"
#include "XTestKeyboard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace vesko {
namespace {

constexpr unsigned x11Alt = 0x08, x11Control = 0x04, x11Super = 0x40;

void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <typename Done> bool waitFor(Done done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(HotkeyX11, RegisterTriggersOnceAndReRegisterLeavesOnlyTheNewGrab) {
    PlatformServices platform = createNativePlatform();
    test::XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.connected());
    HotkeyManager manager(*platform.hotkeys);
    int triggers = 0;
    manager.onTrigger = [&] { ++triggers; };

    manager.registerHotkey(HotkeyCombo::defaultCombo()); // ⌥D
    ASSERT_TRUE(manager.hasRegisteredHotkey());
    keyboard.tap({"Alt_L", "d"});
    ASSERT_TRUE(waitFor([&] { return triggers > 0; }));
    settle(200);
    EXPECT_EQ(triggers, 1);

    // Control+Alt+F1 would be the server's own console switch; ⌃⌘Space is a plain combination.
    manager.registerHotkey({49, 0x1100}); // ⌃⌘Space
    ASSERT_TRUE(manager.hasRegisteredHotkey());
    keyboard.tap({"Alt_L", "d"});
    settle(300);
    EXPECT_EQ(triggers, 1);
    keyboard.tap({"Control_L", "Super_L", "space"});
    ASSERT_TRUE(waitFor([&] { return triggers > 1; }));
    EXPECT_EQ(triggers, 2);

    // Another client finds ⌥D free again and ⌃⌘Space taken.
    EXPECT_TRUE(keyboard.canGrabKey("d", x11Alt));
    EXPECT_FALSE(keyboard.canGrabKey("space", x11Control | x11Super));
}

TEST(HotkeyX11, CombinationHeldByAnotherClientNeverFires) {
    PlatformServices platform = createNativePlatform();
    test::XTestKeyboard other;
    ASSERT_TRUE(other.grabKey("d", x11Alt));
    HotkeyManager manager(*platform.hotkeys);
    int triggers = 0;
    manager.onTrigger = [&] { ++triggers; };

    {
        // The refusal is logged (with vesko.hotkey on) by the combination and the reason.
        test::LogCapture capture(QStringLiteral("vesko.hotkey=true"));
        manager.registerHotkey(HotkeyCombo::defaultCombo());
        const auto lines = capture.lines("vesko.hotkey");
        ASSERT_EQ(lines.size(), 1u) << capture.text();
        EXPECT_EQ(lines[0].text, std::string("key 2 (modifiers 0x800) not grabbed: the X "
                                             "server refused it (error 10, another "
                                             "client holds it)"));
    }
    EXPECT_FALSE(manager.hasRegisteredHotkey());
    other.tap({"Alt_L", "d"});
    settle(300);
    EXPECT_EQ(triggers, 0);

    // Once the other application lets go, registering again takes it.
    other.ungrabKey("d", x11Alt);
    manager.registerHotkey(HotkeyCombo::defaultCombo());
    EXPECT_TRUE(manager.hasRegisteredHotkey());
    other.tap({"Alt_L", "d"});
    EXPECT_TRUE(waitFor([&] { return triggers == 1; }));
}

// How the read that a press starts gets the text: from a highlight, which leaves the keyboard
// alone, or with the copy chord, which lets go of the keyboard while the hot key's letter may
// still be down, so that its release goes to the window in front.
enum class ReadPath { none, highlight, copy };

struct Reading {
    PlatformServices platform = createNativePlatform();
    test::TestClient field;
    SelectionReader reader{*platform.primarySelection, *platform.clipboard, *platform.keys,
                           *platform.modifiers, *platform.runLoop};
    HotkeyManager manager{*platform.hotkeys};
    int triggers = 0;
    int reads = 0;

    // True when the field is up and the highlight as the path needs it.
    bool start(ReadPath path) {
        if (path != ReadPath::none) {
            if (!field.start() || !field.showField(QString::fromUtf8("學"))) return false;
            if (path == ReadPath::highlight &&
                !field.command(QString::fromUtf8("primary 學"), "owned"))
                return false;
            if (path == ReadPath::copy) test::XTestKeyboard().disownPrimary();
        }
        manager.onTrigger = [this, path] {
            ++triggers;
            if (path != ReadPath::none && reader.readSelection(0.6).ok()) ++reads;
        };
        manager.registerHotkey(HotkeyCombo::defaultCombo());
        return manager.hasRegisteredHotkey();
    }
};

TEST(HotkeyX11, HoldingTheComboTriggersOnce) {
    for (ReadPath path : {ReadPath::none, ReadPath::highlight, ReadPath::copy}) {
        SCOPED_TRACE(int(path));
        Reading r;
        ASSERT_TRUE(r.start(path));
        test::XTestKeyboard keyboard;
        keyboard.press("Alt_L");
        keyboard.press("d");
        settle(1500); // past the server's autorepeat delay
        keyboard.release("d");
        keyboard.release("Alt_L");
        settle(200);
        EXPECT_EQ(r.triggers, 1);
        // (A copy with Alt still held copies nothing; that read's outcome is not the point.)
        if (path == ReadPath::highlight) {
            EXPECT_EQ(r.reads, 1);
        }
    }
}

// Presses 0.3 s apart are each deliberate, whichever key the user lets go of first and however
// the read before went; the keys are let go while that read runs.
TEST(HotkeyX11, PressesAFewTenthsOfASecondApartEachAct) {
    struct Case {
        ReadPath path;
        bool altFirst;
    };
    for (const Case& c : {Case{ReadPath::none, true}, Case{ReadPath::highlight, false},
                          Case{ReadPath::highlight, true}, Case{ReadPath::copy, false},
                          Case{ReadPath::copy, true}}) {
        SCOPED_TRACE(::testing::Message()
                     << "path " << int(c.path) << ", alt first " << c.altFirst);
        Reading r;
        ASSERT_TRUE(r.start(c.path));
        test::XTestKeyboard keyboard;
        const std::string first = c.altFirst ? "Alt_L" : "d";
        const std::string second = c.altFirst ? "d" : "Alt_L";
        constexpr int presses = 4;
        for (int i = 0; i < presses; ++i) {
            QElapsedTimer clock;
            clock.start();
            keyboard.press("Alt_L");
            keyboard.press("d");
            QTimer::singleShot(60, [&] { keyboard.release(first); });
            QTimer::singleShot(120, [&] { keyboard.release(second); });
            settle(300 - int(clock.elapsed()));
        }
        settle(1000);
        EXPECT_EQ(r.triggers, presses);
        EXPECT_EQ(r.reads, c.path == ReadPath::none ? 0 : presses);
    }
}

TEST(HotkeyX11, KeyNameOfKeyZeroOnUsLayoutIsA) {
    PlatformServices platform = createNativePlatform();
    EXPECT_EQ(HotkeyConfig::keyName(0, *platform.keyboardLayout), QString("A"));
    EXPECT_EQ(HotkeyConfig::keyName(2, *platform.keyboardLayout), QString("D"));
    EXPECT_EQ(HotkeyConfig::keyName(49, *platform.keyboardLayout), QString("Space"));
    EXPECT_EQ(HotkeyConfig::keyName(0x3F, *platform.keyboardLayout), QString("Key63"));
}

TEST(HotkeyX11, ReadFromTheHotKeyCopiesWhileItsLetterIsStillHeld) {
    PlatformServices platform = createNativePlatform();
    test::TestClient field;
    ASSERT_TRUE(field.start());
    ASSERT_TRUE(field.showField(QString::fromUtf8("學")));
    SelectionReader reader(*platform.primarySelection, *platform.clipboard, *platform.keys,
                           *platform.modifiers, *platform.runLoop);
    HotkeyManager manager(*platform.hotkeys);
    std::optional<SelectionResult> result;
    manager.onTrigger = [&] { result = reader.readSelection(0.6); };
    manager.registerHotkey(HotkeyCombo::defaultCombo());

    test::XTestKeyboard keyboard;
    keyboard.press("Alt_L");
    keyboard.press("d");
    keyboard.release("Alt_L"); // D stays down, and with it the grab it started
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    keyboard.release("d");
    ASSERT_TRUE(result->ok()) << int(result->error());
    EXPECT_EQ(result->text(), QString::fromUtf8("學"));
    // Nobody keeps the keyboard grabbed afterwards.
    EXPECT_TRUE(keyboard.canGrabKeyboard());
}

} // namespace
} // namespace vesko
