#pragma once

#include "ui/AppLanguage.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QJSEngine;
class QQmlEngine;

namespace vesko {

class UserDefaults;

// The UI language of the whole application, remembered under "app.language", and the one way
// a text that follows it is chosen: text(vi, zh, en) gives the literal of the language in force.
// The application delegate sets the one `onChange` listener.
//
// QML sees the same object as the singleton `Localization` of Vesko.Ui (the instance the
// UiEngine was built over):
//   - `lang`: the raw value of the language ("vi", "zh", "en"), readable and writable;
//   - `t(vi, zh, en)`: text() for bindings that follow the language: a binding that calls it is
//     evaluated again whenever the language changes (the settings window does so).
// The lookup cards do not follow it: their texts are built in C++ by text(), in the language
// current when the card builds them.
class Localization final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString lang READ langRaw WRITE setLangRaw NOTIFY langChanged)
    // A property rather than a method, so that reading it ties a binding to the language.
    Q_PROPERTY(QJSValue t READ textFunction NOTIFY langChanged)

public:
    // The process's instance, over the user's real defaults; created on first use.
    static Localization& shared();

    // An instance over the given defaults, which must outlive it (composition root, tests).
    explicit Localization(UserDefaults& defaults, QObject* parent = nullptr);

    // The QML singleton of an engine: the Localization a UiEngine was built over; an engine of
    // another kind sees the process's instance.
    static Localization* create(QQmlEngine* qml, QJSEngine* js);

    AppLanguage lang() const { return m_lang; }
    // Every assignment counts, also of the language in force: it is stored, observers are told
    // and onChange runs.
    void setLang(AppLanguage language);

    QString langRaw() const { return rawValue(m_lang); }
    // Ignores anything but the three raw values.
    void setLangRaw(const QString& raw);

    // The literal of the current language, read at the moment of the call.
    Q_INVOKABLE QString text(const QString& vi, const QString& zh, const QString& en) const;
    const QString& text(const LocalizedText& texts) const;

    std::function<void()> onChange;

signals:
    void langChanged();

private:
    // `text`, as a function of the engine this object is exposed in.
    QJSValue textFunction() const;

    UserDefaults& m_defaults;
    AppLanguage m_lang;
};

} // namespace vesko
