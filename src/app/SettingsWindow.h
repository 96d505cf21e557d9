#pragma once

#include "app/HotkeyCombo.h"

#include <functional>
#include <memory>

class QQuickView;

namespace vesko {

class KeyMonitor;
class KeySynthesizer;
class KeyboardLayout;
class SettingsModel;
class UiEngine;

// The settings window: created on the first show, then kept for the life of the process;
// closing it only hides it (and ends a recording in progress).
class SettingsWindowController {
public:
    // The window is made in `engine` and follows the engine's language. The engine, the
    // monitor, the layout and the synthesizer (which names the copy chord) must outlive the
    // controller.
    SettingsWindowController(UiEngine& engine, KeyMonitor& keys, KeyboardLayout& layout,
                             KeySynthesizer& synthetic);
    ~SettingsWindowController();

    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    // Opens the window with `current` in the recorder box, or brings it back to the front.
    // A window already shown keeps its recording and warning.
    void show(const HotkeyCombo& current);

    // Receives every combination the model reports.
    std::function<void(const HotkeyCombo&)> onComboChange;
    // Told when a recording starts (true) and when it ends, however it ends.
    std::function<void(bool recording)> onRecordingChange;

    // None until the first show.
    QQuickView* window() const { return m_window.get(); }
    SettingsModel* model() const { return m_model.get(); }

private:
    void create(const HotkeyCombo& current);

    UiEngine& m_engine;
    KeyMonitor& m_keys;
    KeyboardLayout& m_layout;
    KeySynthesizer& m_synthetic;
    std::unique_ptr<QQuickView> m_window;
    std::unique_ptr<SettingsModel> m_model;
};

} // namespace vesko
