/*
 * Converts a UI language to its stored text and back; the reverse compares against rawValue for
 * each language, so the two directions cannot drift apart.
 */
#include "ui/AppLanguage.h"

namespace vesko {

QString rawValue(AppLanguage language) {
    switch (language) {
    case AppLanguage::zh:
        return QStringLiteral("zh");
    case AppLanguage::en:
        return QStringLiteral("en");
    case AppLanguage::vi:
        break;
    }
    return QStringLiteral("vi");
}

std::optional<AppLanguage> appLanguageFromRaw(QStringView raw) {
    for (AppLanguage language : allAppLanguages)
        if (raw == rawValue(language)) return language;
    return std::nullopt;
}

} // namespace vesko
