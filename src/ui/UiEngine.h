#pragma once
// The one QML engine of the application: the lookup panel, the study windows and the settings
// window all run in it. It finds the Vesko modules among the resources (qrc:/qt/qml) and gives
// QML the shared controls, the palette and typefaces (`Style`) and the UI language
// (`Localization`, the very object the engine is built over) of Vesko.Ui.
//
// The stroke-order view of Vesko.Ui uses Qt WebEngine, so a program that shows it calls
// StrokeDataScheme::registerScheme() and QtWebEngineQuick::initialize() before it creates its
// QGuiApplication / QApplication, and, when it runs as root, sets QTWEBENGINE_DISABLE_SANDBOX=1
// (Chromium refuses its sandbox then).

#include <QQmlEngine>

namespace vesko {

class Localization;

class UiEngine final : public QQmlEngine {
    Q_OBJECT

public:
    // The language must outlive the engine. The engine must outlive every view made in it.
    explicit UiEngine(Localization& localization, QObject* parent = nullptr);

    Localization& localization() const { return m_localization; }

    // Where the Vesko modules lie among the resources: a file of module M is
    // qrc:/qt/qml/Vesko/M/<file>.
    static QUrl moduleFile(const QString& module, const QString& file);

private:
    Localization& m_localization;
};

} // namespace vesko
