#pragma once
// Every desktop facility as a fake, so the whole application (the delegate included) runs
// without a display, a clipboard owner or a keyboard: the test plays the user and the
// application in front through the fakes.

#include "platform/Platform.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeInput.h"
#include "platform/fake/FakeKeyMonitor.h"
#include "platform/fake/FakePrimarySelection.h"
#include "platform/fake/FakeRunLoop.h"
#include "platform/fake/FakeUserDefaults.h"

#include <QString>

#include <chrono>
#include <optional>

namespace vesko {

class FakePlatform {
public:
    FakePlatform();

    // What the composition root is handed; it owns the fakes below.
    PlatformServices& services() { return m_services; }

    FakeClipboard& clipboard() { return static_cast<FakeClipboard&>(*m_services.clipboard); }
    // Nobody holds a highlight unless a test gives it an owner.
    FakePrimarySelection& primarySelection() {
        return static_cast<FakePrimarySelection&>(*m_services.primarySelection);
    }
    FakeKeySynthesizer& keys() { return static_cast<FakeKeySynthesizer&>(*m_services.keys); }
    FakeModifierState& modifiers() {
        return static_cast<FakeModifierState&>(*m_services.modifiers);
    }
    FakeGlobalHotkeys& hotkeys() { return static_cast<FakeGlobalHotkeys&>(*m_services.hotkeys); }
    FakeKeyboardLayout& keyboardLayout() {
        return static_cast<FakeKeyboardLayout&>(*m_services.keyboardLayout);
    }
    FakeInputTrust& trust() { return static_cast<FakeInputTrust&>(*m_services.trust); }
    FakeRunLoop& runLoop() { return static_cast<FakeRunLoop&>(*m_services.runLoop); }
    FakeUserDefaults& defaults() { return static_cast<FakeUserDefaults&>(*m_services.defaults); }
    FakeKeyMonitor& keyMonitor() { return static_cast<FakeKeyMonitor&>(*m_services.keyMonitor); }

    // Plays the application in front: it answers the copy chord `delay` later (on the fake run
    // loop's time) by putting `selected` on the clipboard as plain text; none: it ignores the
    // chord, as when nothing is selected.
    void frontApplicationSelects(std::optional<QString> selected,
                                 std::chrono::milliseconds delay = std::chrono::milliseconds(20));

private:
    PlatformServices m_services;
};

} // namespace vesko
