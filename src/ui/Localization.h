#pragma once

#include "ui/AppLanguage.h"

#include <QObject>

#include <functional>

namespace vesko {

class UserDefaults;

// The UI language of the whole application, remembered under "app.language". Views observe the
// `lang` property (its raw value); the application delegate sets the one `onChange` listener.
class Localization final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lang READ langRaw WRITE setLangRaw NOTIFY langChanged)

public:
    // The process's instance, over the user's real defaults; created on first use.
    static Localization& shared();

    // An instance over the given defaults, which must outlive it (composition root, tests).
    explicit Localization(UserDefaults& defaults, QObject* parent = nullptr);

    AppLanguage lang() const { return m_lang; }
    // Every assignment counts, also of the language in force: it is stored, observers are told
    // and onChange runs.
    void setLang(AppLanguage language);

    QString langRaw() const { return rawValue(m_lang); }
    // Ignores anything but the three raw values.
    void setLangRaw(const QString& raw);

    // The literal of the current language.
    const QString& text(const LocalizedText& texts) const { return texts.in(m_lang); }
    QString text(const QString& vi, const QString& zh, const QString& en) const;

    std::function<void()> onChange;

signals:
    void langChanged();

private:
    UserDefaults& m_defaults;
    AppLanguage m_lang;
};

} // namespace vesko
