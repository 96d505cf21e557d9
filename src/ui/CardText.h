#pragma once
// Picks a card's texts among their three literals by the UI language current when the card
// builds them (the language is read once per build, not observed).

#include "ui/AppLanguage.h"
#include "ui/Localization.h"

#include <QString>

namespace vesko {

class CardText {
public:
    CardText() : m_lang(Localization::shared().lang()) {}
    explicit CardText(AppLanguage lang) : m_lang(lang) {}

    QString operator()(const char* vi, const char* zh, const char* en) const {
        switch (m_lang) {
        case AppLanguage::zh:
            return QString::fromUtf8(zh);
        case AppLanguage::en:
            return QString::fromUtf8(en);
        case AppLanguage::vi:
            break;
        }
        return QString::fromUtf8(vi);
    }

private:
    AppLanguage m_lang;
};

} // namespace vesko
