#include "ui/UiQml.h"

// Generated with the module; the module's library is static, so nothing else would pull the
// registration in.
extern void qml_register_types_Vesko_Ui();

namespace vesko {

void registerUiQmlTypes() {
    static const bool registered = [] {
        qml_register_types_Vesko_Ui();
        return true;
    }();
    (void)registered;
}

} // namespace vesko
