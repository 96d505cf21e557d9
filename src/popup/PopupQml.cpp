#include "popup/PopupQml.h"

// Generated with the module; the module's library is static, so nothing else would pull the
// registration in.
extern void qml_register_types_Vesko_Popup();

namespace vesko {

void registerPopupQmlTypes() {
    static const bool registered = [] {
        qml_register_types_Vesko_Popup();
        return true;
    }();
    (void)registered;
}

} // namespace vesko
