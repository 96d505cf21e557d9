#include "ui/UiEngine.h"

#include <QUrl>

// Generated with the module; the module's library is static, so nothing else would pull the
// registration in.
extern void qml_register_types_Vesko_Ui();

namespace vesko {

UiEngine::UiEngine(Localization& localization, QObject* parent)
    : QQmlEngine(parent), m_localization(localization) {
    static const bool registered = [] {
        qml_register_types_Vesko_Ui();
        return true;
    }();
    (void)registered;
    // Qt 6.4 does not look there by itself.
    addImportPath(QStringLiteral("qrc:/qt/qml"));
}

QUrl UiEngine::moduleFile(const QString& module, const QString& file) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Vesko/%1/%2").arg(module, file));
}

} // namespace vesko
