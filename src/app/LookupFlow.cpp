#include "app/LookupFlow.h"

#include "app/InputAccessTexts.h"
#include "app/LookupPanel.h"
#include "app/SelectionReader.h"
#include "core/HanTextParser.h"
#include "core/LookupService.h"
#include "platform/InputTrust.h"
#include "study/StudyStore.h"
#include "ui/Localization.h"

#include <QPointer>

namespace vesko {

namespace {

LocalizedText unreadableSelection() {
    return {QStringLiteral("Không đọc được vùng chọn. Thử lại."),
            QStringLiteral("無法讀取選取範圍，請再試一次。"),
            QStringLiteral("Couldn't read the selection. Try again.")};
}

LocalizedText nothingToLookUp() {
    return {QStringLiteral("Không có chữ Hán trong vùng chọn."),
            QStringLiteral("選取範圍中沒有漢字。"),
            QStringLiteral("No Hán characters in the selection.")};
}

} // namespace

LookupFlow::LookupFlow(LookupPanel& panel, SelectionReader& selection, InputTrust& trust,
                       const Localization& localization, LookupReporting& reporting,
                       Translate translate, QObject* parent)
    : QObject(parent), m_panel(panel), m_selection(selection), m_trust(trust),
      m_localization(localization), m_reporting(reporting), m_translate(std::move(translate)) {}

void LookupFlow::showMessage(const LocalizedText& text) {
    PhraseLookup message;
    message.phrase = m_localization.text(text).toStdString();
    m_panel.show(message, [](const QString&, const QString&) {}, {}, {});
}

void LookupFlow::handleHotkey() {
    if (!m_lookup) return;
    // Presses that arrive while a read is turning the event loop are dropped: reads never nest.
    if (m_selection.isReading()) return;
    if (!m_trust.isTrusted()) {
        showMessage(inputAccessPanelMessage());
        return;
    }
    SelectionResult read = m_selection.readSelection(0.6);
    if (!read.ok()) {
        showMessage(unreadableSelection());
        return;
    }
    const std::string text = read.text().toStdString();

    std::vector<std::string> chars = HanTextParser::hanCharacters(text, maxLookupCharacters);
    if (!chars.empty()) {
        showLookup(chars);
        return;
    }
    // The parser gives up on its own after 60 syllables, so a long text costs one walk at most.
    if (auto syllables = HanTextParser::vietSyllables(text)) {
        handleReverse(*syllables);
        return;
    }
    showMessage(nothingToLookUp());
}

void LookupFlow::showLookup(const std::vector<std::string>& chars) {
    if (!m_lookup) return;
    m_lastChars = chars;
    PhraseLookup result = m_lookup->analyze(chars);

    if (!result.amString().empty() && result.nghia && !result.nghia->empty()) {
        m_reporting.lookupStatistic(QString::fromStdString(result.phrase));
        m_reporting.feature(QStringLiteral("lookup"));
        if (m_studyStore) m_studyStore->recordLookup(result.phrase, result.phrase);
    }

    QPointer<LookupFlow> self(this);
    auto onSaveReading = [self](const QString& character, const QString& edited) {
        if (!self || !self->m_lookup) return;
        self->m_lookup->setReading(edited.toStdString(), character.toStdString());
        self->showLookup(self->m_lastChars);
    };
    auto onTranslate = [self](const QString& zh, TMService::Completion done) {
        if (!self) return;
        self->m_reporting.feature(QStringLiteral("translate"));
        if (self->m_translate) self->m_translate(zh, std::move(done));
    };
    std::function<void()> onAddToStudy;
    if (m_studyStore && !result.amString().empty()) {
        onAddToStudy = [self, result] {
            if (self) self->addLookupToStudy(result);
        };
    }
    m_panel.show(result, onSaveReading, onTranslate, onAddToStudy);
}

void LookupFlow::addLookupToStudy(const PhraseLookup& result) {
    if (!m_studyStore) return;
    const bool single = result.chars.size() == 1;
    const std::string uid =
        single ? "char:" + result.chars.front().character : "phrase:" + result.phrase;
    std::string gloss;
    if (result.nghia)
        gloss = *result.nghia;
    else if (single && result.chars.front().gloss)
        gloss = *result.chars.front().gloss;
    m_studyStore->addLookupCard(uid, result.phrase, result.amString(), gloss);
    m_reporting.feature(QStringLiteral("study_add"));
    if (onCardAdded) onCardAdded();
}

void LookupFlow::handleReverse(const std::vector<std::string>& syllables) {
    if (!m_lookup) return;
    m_reporting.feature(QStringLiteral("reverse"));
    m_panel.showReverse(m_lookup->reverse(syllables));
}

} // namespace vesko
