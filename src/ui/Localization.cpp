#include "ui/Localization.h"

#include "platform/UserDefaults.h"
#include "platform/qt/QSettingsDefaults.h"

namespace vesko {
namespace {

const QString languageKey = QStringLiteral("app.language");

} // namespace

Localization& Localization::shared() {
    static QSettingsDefaults defaults;
    static Localization instance(defaults);
    return instance;
}

Localization::Localization(UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults),
      m_lang(appLanguageFromRaw(defaults.string(languageKey).value_or(QString()))
                 .value_or(AppLanguage::vi)) {}

void Localization::setLang(AppLanguage language) {
    m_lang = language;
    m_defaults.setString(languageKey, rawValue(language));
    emit langChanged();
    if (onChange) onChange();
}

void Localization::setLangRaw(const QString& raw) {
    if (auto language = appLanguageFromRaw(raw)) setLang(*language);
}

QString Localization::text(const QString& vi, const QString& zh, const QString& en) const {
    return LocalizedText{vi, zh, en}.in(m_lang);
}

} // namespace vesko
