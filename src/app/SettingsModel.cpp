#include "app/SettingsModel.h"

#include "app/HotkeyConfig.h"
#include "ui/Localization.h"

#include <QPointer>

namespace vesko {
namespace {

constexpr std::uint32_t escapeKeyCode = 53;

} // namespace

SettingsModel::SettingsModel(HotkeyCombo combo, KeyMonitor& keys, KeyboardLayout& layout,
                             KeySynthesizer& synthetic, const Localization& localization,
                             QObject* parent)
    : QObject(parent), m_combo(combo), m_keys(keys), m_layout(layout), m_synthetic(synthetic),
      m_localization(localization) {}

SettingsModel::~SettingsModel() = default;

void SettingsModel::setCombo(HotkeyCombo combo) {
    if (combo == m_combo) return;
    m_combo = combo;
    emit comboChanged();
}

QString SettingsModel::comboText() const {
    return HotkeyConfig::displayText(m_combo, m_layout);
}

void SettingsModel::startRecording() {
    if (m_recording) return;
    setRecording(true);
    setWarning(std::nullopt);
    // The key never reaches a window while recording, whatever handle makes of it.
    QPointer<SettingsModel> self(this);
    m_monitor = m_keys.addLocalKeyDownMonitor([self](const KeyDown& key) {
        if (self) self->handle(key);
        return true;
    });
}

void SettingsModel::handle(const KeyDown& key) {
    const std::uint32_t modifiers = HotkeyConfig::carbonModifiers(key.modifiers);
    if (modifiers == 0) {
        if (key.keyCode == escapeKeyCode) {
            stopRecording();
            return;
        }
        setWarning(m_localization.text(
            QStringLiteral("Cần ít nhất 1 phím bổ trợ: Ctrl, Alt, Shift, Super"),
            QStringLiteral("需至少一個輔助鍵：Ctrl、Alt、Shift、Super"),
            QStringLiteral("Need at least one modifier: Ctrl, Alt, Shift, Super")));
        return;
    }
    // A key outside the position table cannot be stored or grabbed; the recording goes on.
    if (!key.keyCode) return;
    const HotkeyCombo recorded{*key.keyCode, modifiers};
    // The reader posts this chord to copy; as the hot key, every copy would press it again and
    // no application would get it any more. The recording goes on.
    if (recorded == HotkeyConfig::copyChord(m_synthetic)) {
        setWarning(m_localization.text(
            QStringLiteral("Không dùng được Ctrl+C: Vesko gửi tổ hợp này để sao chép vùng chọn."),
            QStringLiteral("不能使用 Ctrl+C：Vesko 用這組按鍵複製選取範圍。"),
            QStringLiteral("Ctrl+C can't be used: Vesko sends it to copy the selection.")));
        return;
    }
    setCombo(recorded);
    report(recorded);
    stopRecording();
}

void SettingsModel::stopRecording() {
    // Removing the monitor may happen inside its own handler; the platform allows it.
    m_monitor.reset();
    setRecording(false);
}

void SettingsModel::changeShortcut() {
    if (m_recording)
        stopRecording();
    else
        startRecording();
}

void SettingsModel::restoreDefault() {
    stopRecording();
    const HotkeyCombo standard = HotkeyCombo::defaultCombo();
    setCombo(standard);
    setWarning(std::nullopt);
    report(standard);
}

void SettingsModel::setRecording(bool recording) {
    if (recording == m_recording) return;
    m_recording = recording;
    emit recordingChanged();
}

void SettingsModel::setWarning(std::optional<QString> warning) {
    if (warning == m_warning) return;
    m_warning = std::move(warning);
    emit warningChanged();
}

void SettingsModel::report(const HotkeyCombo& combo) {
    if (onChange) onChange(combo);
}

} // namespace vesko
