#pragma once

#include "app/HotkeyCombo.h"
#include "platform/KeyMonitor.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesko {

class KeySynthesizer;
class KeyboardLayout;
class Localization;

// The settings window's state: the combination in the recorder box, whether a new one is being
// recorded, and the warning after a key without modifier or the copy chord (which is refused).
// Recording installs an application-wide key monitor that consumes every key-down until it ends.
class SettingsModel final : public QObject {
    Q_OBJECT
    // The combination as the recorder box shows it: modifier names, then the key's name.
    Q_PROPERTY(QString comboText READ comboText NOTIFY comboChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(bool hasWarning READ hasWarning NOTIFY warningChanged)
    Q_PROPERTY(QString warning READ warningText NOTIFY warningChanged)

public:
    // The monitor, layout, synthesizer (which names the copy chord) and language must outlive
    // the model.
    SettingsModel(HotkeyCombo combo, KeyMonitor& keys, KeyboardLayout& layout,
                  KeySynthesizer& synthetic, const Localization& localization,
                  QObject* parent = nullptr);
    ~SettingsModel() override;

    HotkeyCombo combo() const { return m_combo; }
    void setCombo(HotkeyCombo combo);
    QString comboText() const;

    bool recording() const { return m_recording; }

    const std::optional<QString>& warning() const { return m_warning; }
    bool hasWarning() const { return m_warning.has_value(); }
    QString warningText() const { return m_warning.value_or(QString()); }

    // Also when the platform gives no monitor: the recording state shows and the change button
    // ends it.
    void startRecording();
    void handle(const KeyDown& key);
    void stopRecording();

    // The change button: cancels a recording, else starts one.
    Q_INVOKABLE void changeShortcut();
    // The default button: ends any recording and reports Alt+D, also when it is in force already.
    Q_INVOKABLE void restoreDefault();

    // Told of every recorded combination and of the default, also one equal to the last.
    std::function<void(const HotkeyCombo&)> onChange;

signals:
    void comboChanged();
    void recordingChanged();
    void warningChanged();

private:
    void setRecording(bool recording);
    void setWarning(std::optional<QString> warning);
    void report(const HotkeyCombo& combo);

    HotkeyCombo m_combo;
    bool m_recording = false;
    std::optional<QString> m_warning;
    KeyMonitor& m_keys;
    KeyboardLayout& m_layout;
    KeySynthesizer& m_synthetic;
    const Localization& m_localization;
    std::unique_ptr<KeyMonitor::Handle> m_monitor;
};

} // namespace vesko
