#include "app/SettingsWindow.h"

#include "app/SettingsModel.h"
#include "ui/Localization.h"
#include "ui/UiEngine.h"
#include "ui/WindowHost.h"

#include <QQuickView>

namespace vesko {

SettingsWindowController::SettingsWindowController(UiEngine& engine, KeyMonitor& keys,
                                                   KeyboardLayout& layout,
                                                   KeySynthesizer& synthetic)
    : m_engine(engine), m_keys(keys), m_layout(layout), m_synthetic(synthetic) {}

SettingsWindowController::~SettingsWindowController() {
    // The view's bindings read the model until the view is gone.
    m_window.reset();
    m_model.reset();
}

void SettingsWindowController::show(const HotkeyCombo& current) {
    if (m_window && m_model)
        m_model->setCombo(current);
    else
        create(current);
    WindowHost::present(*m_window);
}

void SettingsWindowController::create(const HotkeyCombo& current) {
    const Localization& loc = m_engine.localization();
    m_model = std::make_unique<SettingsModel>(current, m_keys, m_layout, m_synthetic, loc);
    // The controller owns the model, so the model never calls a controller that is gone.
    m_model->onChange = [this](const HotkeyCombo& combo) {
        if (onComboChange) onComboChange(combo);
    };
    QObject::connect(m_model.get(), &SettingsModel::recordingChanged, m_model.get(), [this] {
        if (onRecordingChange) onRecordingChange(m_model->recording());
    });

    m_window = WindowHost::create(
        m_engine,
        UiEngine::moduleFile(QStringLiteral("Settings"), QStringLiteral("SettingsView.qml")),
        m_model.get(),
        loc.text(QStringLiteral("Vesko — Cài đặt"), QStringLiteral("Vesko — 設定"),
                 QStringLiteral("Vesko — Settings")),
        QSize(460, 420));

    // A recording must not go on consuming the application's keys behind a hidden window.
    SettingsModel* model = m_model.get();
    QObject::connect(m_window.get(), &QWindow::visibleChanged, model, [model](bool visible) {
        if (!visible) model->stopRecording();
    });
}

} // namespace vesko
