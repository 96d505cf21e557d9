#pragma once
// State and actions of the reverse-lookup card (ReversePopupView.qml): the Hán candidates of
// every syllable, and the character copied last.

#include "core/LookupResult.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vesko {

class Localization;

class ReversePopupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the panel controller")

    Q_PROPERTY(QString queryDisplay READ queryDisplay CONSTANT)
    Q_PROPERTY(QString topHan READ topHan CONSTANT)
    Q_PROPERTY(bool hasNoMatch READ hasNoMatch CONSTANT)
    Q_PROPERTY(bool singleSyllable READ singleSyllable CONSTANT)
    Q_PROPERTY(QVariantList spine READ spine CONSTANT)
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(bool scrollable READ scrollable CONSTANT)
    Q_PROPERTY(QString copied READ copied NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

public:
    struct Handlers {
        std::function<void(const QString& character)> onCopyChar;
        std::function<void()> onClose;
    };

    // The texts are read from `localization`, which must outlive the model.
    ReversePopupModel(const Localization& localization, ReverseLookup result, Handlers handlers,
                      bool scrollable, QObject* parent = nullptr);

    const ReverseLookup& result() const { return result_; }

    // Every syllable with its first character upper-cased, joined by single spaces.
    QString queryDisplay() const { return queryDisplay_; }
    // The best candidate of every syllable that has one, concatenated.
    QString topHan() const { return topHan_; }
    bool hasNoMatch() const { return result_.hasNoMatch(); }
    bool singleSyllable() const { return result_.syllables.size() == 1; }
    // One entry per syllable: text, and isHan (its best candidate) or not (the syllable).
    QVariantList spine() const { return spine_; }
    // One map per syllable: title, candidates (maps of character, key, readingsText, gloss).
    // `key` is the character's canonical form, the one `copied` holds.
    QVariantList sections() const { return sections_; }
    bool scrollable() const { return scrollable_; }
    // The canonical form of the character copied last; empty before any copy.
    QString copied() const { return copied_; }
    QVariantMap texts() const;

    // Copies the character and marks it as the one copied.
    Q_INVOKABLE void copyChar(const QString& character);
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    const Localization& localization_;
    ReverseLookup result_;
    Handlers handlers_;
    bool scrollable_;
    QString queryDisplay_;
    QString topHan_;
    QVariantList spine_;
    QVariantList sections_;
    QString copied_;
};

} // namespace vesko
