/*
 * Drives the hot key manager over a fake desktop that records its calls, so that the order and
 * number of grabs can be checked as well as the final state. A registration installs the handler
 * if there is none yet, releases the combination held and grabs the new one; a press then runs the
 * handler, which calls onTrigger if it is set. Suspending gives up the grab but keeps the
 * combination for later. applyCombo joins this to the stored settings: it saves a combination and
 * registers it.
 */
#include "app/HotkeyManager.h"

#include "app/HotkeyConfig.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakeUserDefaults.h"

#include <gtest/gtest.h>

#include <string>

namespace vesko {
namespace {

using Combination = FakeGlobalHotkeys::Combination;

TEST(HotkeyManager, OneHandlerAndOneKeyTheOldOneReleasedFirst) {
    FakeGlobalHotkeys hotkeys;
    int triggers = 0;
    {
        HotkeyManager manager(hotkeys);
        manager.onTrigger = [&] { ++triggers; };
        manager.registerHotkey({2, 0x800});
        manager.registerHotkey({49, 0x1100});
        manager.registerHotkey({122, 0x900});

        EXPECT_EQ(hotkeys.installs, 1);
        EXPECT_EQ(hotkeys.registered, (std::vector<Combination>{{122, 0x900}}));
        const std::vector<std::string> calls(hotkeys.calls.begin(), hotkeys.calls.end());
        // Each release stands before the next grab, so two combinations are never held at once.
        // The last grab has no release yet because the manager is still alive.
        EXPECT_EQ(calls, (std::vector<std::string>{"register", "unregister", "register",
                                                   "unregister", "register"}));
        EXPECT_TRUE(hotkeys.press());
        EXPECT_TRUE(hotkeys.press());
        EXPECT_EQ(triggers, 2);
    }
    // Released with the manager.
    EXPECT_TRUE(hotkeys.registered.empty());
    EXPECT_EQ(hotkeys.removals, 1);
}

TEST(HotkeyManager, PressWithoutTriggerDoesNothing) {
    FakeGlobalHotkeys hotkeys;
    HotkeyManager manager(hotkeys);
    manager.registerHotkey({2, 0x800});
    EXPECT_TRUE(hotkeys.press()); // runs the handler, which finds no onTrigger
}

TEST(HotkeyManager, RefusedCombinationIsNotReleasedLater) {
    FakeGlobalHotkeys hotkeys;
    HotkeyManager manager(hotkeys);
    hotkeys.refuseAll = true;
    manager.registerHotkey({2, 0x800});
    // After a refusal the manager must count itself as holding nothing. Otherwise the next
    // registration would first release a combination it never got, and an "unregister" would stand
    // between the two calls below.
    EXPECT_FALSE(manager.hasRegisteredHotkey());
    hotkeys.refuseAll = false;
    manager.registerHotkey({49, 0x1100});
    const std::vector<std::string> calls(hotkeys.calls.begin(), hotkeys.calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"register", "register"}));
    EXPECT_TRUE(manager.hasRegisteredHotkey());
}

TEST(HotkeyManager, NoDesktopSupportMeansNothingRegisteredAndNoCrash) {
    FakeGlobalHotkeys hotkeys;
    hotkeys.available = false;
    int triggers = 0;
    HotkeyManager manager(hotkeys);
    manager.onTrigger = [&] { ++triggers; };
    manager.registerHotkey({2, 0x800});
    // The same combination again: it must not be skipped as a repeat, since the first attempt
    // failed.
    manager.registerHotkey({2, 0x800});
    EXPECT_FALSE(manager.hasRegisteredHotkey());
    EXPECT_FALSE(hotkeys.press());
    EXPECT_EQ(triggers, 0);
    // Installing is tried again with each registration until the desktop accepts it.
    EXPECT_EQ(hotkeys.installs, 2);
}

TEST(HotkeyManager, SuspendedNothingIsGrabbedAndTheLatestComboIsGrabbedAfter) {
    FakeGlobalHotkeys hotkeys;
    HotkeyManager manager(hotkeys);
    int triggers = 0;
    manager.onTrigger = [&] { ++triggers; };
    manager.registerHotkey({2, 0x800});

    manager.setSuspended(true);
    EXPECT_FALSE(manager.hasRegisteredHotkey());
    EXPECT_TRUE(hotkeys.registered.empty());
    EXPECT_FALSE(hotkeys.press());
    // No new registration is needed: the manager remembers {2, 0x800} and grabs it again.
    manager.setSuspended(false);
    EXPECT_EQ(hotkeys.registered, (std::vector<Combination>{{2, 0x800}}));

    // A combination registered while suspended waits for the end of the suspension.
    manager.setSuspended(true);
    // Replaces the remembered combination without a grab, so {2, 0x800} does not come back when
    // the suspension ends.
    manager.registerHotkey({40, 0x900});
    EXPECT_TRUE(hotkeys.registered.empty());
    manager.setSuspended(false);
    // Ending a suspension twice must change nothing: one combination stays registered and one
    // press gives one trigger.
    manager.setSuspended(false);
    EXPECT_EQ(hotkeys.registered, (std::vector<Combination>{{40, 0x900}}));
    EXPECT_TRUE(hotkeys.press());
    EXPECT_EQ(triggers, 1);
}

TEST(ApplyCombo, StoresThenRegisters) {
    FakeGlobalHotkeys hotkeys;
    FakeUserDefaults defaults;
    FakeKeySynthesizer keys;
    HotkeyManager manager(hotkeys);
    // Nothing is stored yet, so this registers the default, which the first applyCombo below has
    // to replace.
    manager.registerHotkey(HotkeyConfig::load(defaults, keys));

    applyCombo({49, 0x1100}, defaults, manager);
    applyCombo({122, 0x900}, defaults, manager);

    // The store and the desktop must agree on the last combination applied, or the next start
    // would bring back a different hot key.
    EXPECT_EQ(HotkeyConfig::load(defaults, keys), (HotkeyCombo{122, 0x900}));
    EXPECT_EQ(hotkeys.registered, (std::vector<Combination>{{122, 0x900}}));
    EXPECT_EQ(hotkeys.installs, 1);
}

} // namespace
} // namespace vesko
