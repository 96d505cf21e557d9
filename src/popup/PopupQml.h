#pragma once
// The QML module "Vesko.Popup": the two cards and their C++ types.
//
// The cards show the stroke-order view of Vesko.Ui, which uses Qt WebEngine: see UiQml.h for
// what a program that shows them does first.

namespace vesko {

// Registers the module's C++ types with QML. Idempotent; call it before the first engine loads
// a file that imports Vesko.Popup (PopupController does it itself).
void registerPopupQmlTypes();

} // namespace vesko
