#pragma once
// The QML module "Vesko.Popup": the cards, the stroke-order view and their C++ types.
//
// Its views use Qt WebEngine, so a program that shows them calls
// QtWebEngineQuick::initialize() before it creates its QGuiApplication / QApplication, and,
// when it runs as root, sets QTWEBENGINE_DISABLE_SANDBOX=1 (Chromium refuses its sandbox then).

namespace vesko {

// Registers the module's C++ types with QML. Idempotent; call it before the first engine loads
// a file that imports Vesko.Popup (PopupController does it itself).
void registerPopupQmlTypes();

} // namespace vesko
