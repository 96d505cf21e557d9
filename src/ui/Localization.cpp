/*
 * Holds the current UI language, loads it from the user defaults at construction and writes it
 * back on change. C++ callers get a literal through text(); QML reaches the same method as a
 * function value fetched from a property, so the change signal makes its bindings run again.
 */
#include "ui/Localization.h"

#include "platform/UserDefaults.h"
#include "platform/qt/QSettingsDefaults.h"
#include "ui/UiEngine.h"

#include <QJSEngine>

namespace vesko {
namespace {

const QString languageKey = QStringLiteral("app.language");

} // namespace

Localization& Localization::shared() {
    // Declared before the instance, so it is destroyed after it and outlives the reference the
    // instance keeps.
    static QSettingsDefaults defaults;
    static Localization instance(defaults);
    return instance;
}

// A missing or unrecognised stored value both end as Vietnamese.
Localization::Localization(UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults),
      m_lang(appLanguageFromRaw(defaults.string(languageKey).value_or(QString()))
                 .value_or(AppLanguage::vi)) {}

Localization* Localization::create(QQmlEngine* qml, QJSEngine*) {
    auto* ui = qobject_cast<UiEngine*>(qml);
    Localization* instance = ui ? &ui->localization() : &shared();
    // The engine only borrows it.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

// The new value is in place before the signal, because bindings and listeners read it while being
// notified.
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
    return text(LocalizedText{vi, zh, en});
}

const QString& Localization::text(const LocalizedText& texts) const {
    switch (m_lang) {
    case AppLanguage::zh:
        return texts.zh;
    case AppLanguage::en:
        return texts.en;
    case AppLanguage::vi:
        break;
    }
    return texts.vi;
}

QJSValue Localization::textFunction() const {
    // Null until the object has been exposed to a JavaScript engine; the result is then undefined.
    QJSEngine* engine = qjsEngine(this);
    if (!engine) return {};
    return engine->toScriptValue(const_cast<Localization*>(this)).property(QStringLiteral("text"));
}

} // namespace vesko
