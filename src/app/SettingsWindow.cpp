#include "app/SettingsWindow.h"

#include "app/SettingsModel.h"
#include "platform/Activation.h"
#include "ui/Localization.h"
#include "ui/Theme.h"

#include <QGuiApplication>
#include <QQmlError>
#include <QQuickView>
#include <QScreen>
#include <QVariantMap>
#include <QtQml/QQmlExtensionPlugin>

// The view is compiled into the program as the static QML module Vesko.Settings.
Q_IMPORT_QML_PLUGIN(Vesko_SettingsPlugin)

namespace vesko {
namespace {

constexpr QSize contentSize(460, 420);

const QUrl viewSource(QStringLiteral("qrc:/qt/qml/Vesko/Settings/SettingsView.qml"));

// The palette and the installed serif family, for the view.
QVariantMap theme() {
    return {
        {QStringLiteral("paper"), Palette::paper()},
        {QStringLiteral("card"), Palette::card()},
        {QStringLiteral("ink"), Palette::ink()},
        {QStringLiteral("muted"), Palette::muted()},
        {QStringLiteral("line"), Palette::line()},
        {QStringLiteral("seal"), Palette::seal()},
        {QStringLiteral("jade"), Palette::jade()},
        {QStringLiteral("serif"), Theme::family(QStringLiteral("Georgia"))},
        {QStringLiteral("serifBold"), Theme::family(QStringLiteral("Georgia-Bold"))},
    };
}

void centre(QWindow& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    window.setPosition(area.x() + (area.width() - window.width()) / 2,
                       area.y() + (area.height() - window.height()) / 2);
}

} // namespace

SettingsWindowController::SettingsWindowController(KeyMonitor& keys, KeyboardLayout& layout,
                                                   KeySynthesizer& synthetic,
                                                   Localization& localization)
    : m_keys(keys), m_layout(layout), m_synthetic(synthetic), m_localization(localization) {}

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
    activateWindow(*m_window);
}

void SettingsWindowController::create(const HotkeyCombo& current) {
    m_model =
        std::make_unique<SettingsModel>(current, m_keys, m_layout, m_synthetic, m_localization);
    // The controller owns the model, so the model never calls a controller that is gone.
    m_model->onChange = [this](const HotkeyCombo& combo) {
        if (onComboChange) onComboChange(combo);
    };
    QObject::connect(m_model.get(), &SettingsModel::recordingChanged, m_model.get(), [this] {
        if (onRecordingChange) onRecordingChange(m_model->recording());
    });

    m_window = std::make_unique<QQuickView>();
    m_window->setInitialProperties({
        {QStringLiteral("model"), QVariant::fromValue<QObject*>(m_model.get())},
        {QStringLiteral("loc"), QVariant::fromValue<QObject*>(&m_localization)},
        {QStringLiteral("theme"), theme()},
    });
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    m_window->setColor(Palette::paper());
    m_window->setSource(viewSource);
    for (const QQmlError& error : m_window->errors())
        qWarning("settings view: %s", qPrintable(error.toString()));
    // Titled and closable only: no minimise or maximise button, and a fixed size.
    m_window->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
    m_window->setTitle(m_localization.text(QStringLiteral("Vesko — Cài đặt"),
                                           QStringLiteral("Vesko — 設定"),
                                           QStringLiteral("Vesko — Settings")));
    m_window->resize(contentSize);
    m_window->setMinimumSize(contentSize);
    m_window->setMaximumSize(contentSize);
    centre(*m_window);

    // A recording must not go on consuming the application's keys behind a hidden window.
    SettingsModel* model = m_model.get();
    QObject::connect(m_window.get(), &QWindow::visibleChanged, model, [model](bool visible) {
        if (!visible) model->stopRecording();
    });
}

} // namespace vesko
