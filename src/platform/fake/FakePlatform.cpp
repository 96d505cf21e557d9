/*
 * Fills every service with its fake. The accessors in the header downcast without a check, so each
 * type created here must match the cast there.
 */
#include "platform/fake/FakePlatform.h"

namespace vesko {

FakePlatform::FakePlatform() {
    m_services.clipboard = std::make_unique<FakeClipboard>();
    m_services.primarySelection = std::make_unique<FakePrimarySelection>();
    m_services.keys = std::make_unique<FakeKeySynthesizer>();
    m_services.modifiers = std::make_unique<FakeModifierState>();
    m_services.hotkeys = std::make_unique<FakeGlobalHotkeys>();
    m_services.keyboardLayout = std::make_unique<FakeKeyboardLayout>();
    m_services.trust = std::make_unique<FakeInputTrust>();
    m_services.runLoop = std::make_unique<FakeRunLoop>();
    m_services.defaults = std::make_unique<FakeUserDefaults>();
    m_services.keyMonitor = std::make_unique<FakeKeyMonitor>();
}

void FakePlatform::frontApplicationSelects(std::optional<QString> selected,
                                           std::chrono::milliseconds delay) {
    if (!selected) {
        keys().onCopyChord = nullptr;
        return;
    }
    // Nothing is written yet: the chord only schedules the write, which lands once the fake run
    // loop reaches the delay. The text is captured by value because both callbacks outlive this
    // call.
    keys().onCopyChord = [this, text = *selected, delay] {
        runLoop().schedule(delay, [this, text] { clipboard().setText(text); });
    };
}

} // namespace vesko
