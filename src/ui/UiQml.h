#pragma once
// The QML module "Vesko.Ui": the controls shared by the panel and the windows.
//
// Its stroke-order view uses Qt WebEngine, so a program that shows it calls
// QtWebEngineQuick::initialize() before it creates its QGuiApplication / QApplication, and,
// when it runs as root, sets QTWEBENGINE_DISABLE_SANDBOX=1 (Chromium refuses its sandbox then).

namespace vesko {

// Registers the module's C++ types with QML. Idempotent; call it before the first engine loads
// a file that imports Vesko.Ui.
void registerUiQmlTypes();

} // namespace vesko
