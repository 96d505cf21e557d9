#pragma once

#include "app/HotkeyCombo.h"

#include <functional>
#include <optional>

namespace vesko {

class GlobalHotkeys;
class UserDefaults;

// Keeps exactly one global hot key registered and runs onTrigger on every press.
class HotkeyManager {
public:
    explicit HotkeyManager(GlobalHotkeys& hotkeys);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Makes `combo` the one registered hot key, releasing the previous one first. A combination
    // the desktop refuses (another client holds it) is not reported; it simply never fires.
    void registerHotkey(const HotkeyCombo& combo);

    // While suspended nothing is grabbed, so every key reaches the window with the focus (the
    // settings window records the hot key in force). A combination registered meanwhile is
    // grabbed when the suspension ends; so is the last one registered before.
    void setSuspended(bool suspended);

    bool hasRegisteredHotkey() const { return m_hotKeyRegistered; }

    // Set by the application delegate; run on the main thread for every press.
    std::function<void()> onTrigger;

private:
    void installHandlerIfNeeded();

    GlobalHotkeys& m_hotkeys;
    std::optional<HotkeyCombo> m_combo;
    bool m_hotKeyRegistered = false;
    bool m_handlerInstalled = false;
    bool m_suspended = false;
};

// Stores a new combination from the settings window and registers it. The delegate keeps it as
// its current combination and relabels the lookup menu item.
void applyCombo(const HotkeyCombo& combo, UserDefaults& defaults, HotkeyManager& manager);

} // namespace vesko
