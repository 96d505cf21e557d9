/*
 * Stands between the chosen combination and the desktop's global key grabs. The handler is
 * installed once and stays through changes of combination, while each registration releases the
 * old grab before making the new one. The last combination is remembered even when nothing is
 * grabbed, which lets the end of a suspension restore it.
 */
#include "app/HotkeyManager.h"

#include "app/HotkeyConfig.h"
#include "platform/GlobalHotkeys.h"

namespace vesko {

HotkeyManager::HotkeyManager(GlobalHotkeys& hotkeys) : m_hotkeys(hotkeys) {}

HotkeyManager::~HotkeyManager() {
    if (m_hotKeyRegistered) m_hotkeys.unregisterHotKey();
    if (m_handlerInstalled) m_hotkeys.removeHandler();
}

void HotkeyManager::installHandlerIfNeeded() {
    if (m_handlerInstalled) return;
    // A false result leaves the flag clear, so the next registration tries again. onTrigger is
    // looked up at each press, so it may be set or replaced later.
    m_handlerInstalled = m_hotkeys.installHandler([this] {
        if (onTrigger) onTrigger();
    });
}

void HotkeyManager::registerHotkey(const HotkeyCombo& combo) {
    installHandlerIfNeeded();
    m_combo = combo;
    if (m_hotKeyRegistered) {
        m_hotkeys.unregisterHotKey();
        m_hotKeyRegistered = false;
    }
    if (m_suspended) return;
    m_hotKeyRegistered = m_hotkeys.registerHotKey(combo.keyCode, combo.carbonModifiers);
}

void HotkeyManager::setSuspended(bool suspended) {
    if (suspended == m_suspended) return;
    m_suspended = suspended;
    if (suspended) {
        if (m_hotKeyRegistered) m_hotkeys.unregisterHotKey();
        m_hotKeyRegistered = false;
    } else if (m_combo) {
        registerHotkey(*m_combo);
    }
}

void applyCombo(const HotkeyCombo& combo, UserDefaults& defaults, HotkeyManager& manager) {
    HotkeyConfig::save(combo, defaults);
    manager.registerHotkey(combo);
}

} // namespace vesko
