#pragma once
// The QML module "Vesko.Popup": the two cards and their C++ types.

namespace vesko {

// Registers the module's C++ types with QML. Idempotent; call it before the first engine loads
// a file that imports Vesko.Popup (PopupController does it itself).
void registerPopupQmlTypes();

} // namespace vesko
