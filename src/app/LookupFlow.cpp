// From a press of the hot key to the panel: the checks, the selection, forward or reverse lookup,
// the status messages, the recording of a lookup and the panel's handlers.

#include "app/AppDelegate.h"

#include "app/AnalyticsService.h"
#include "app/InputAccessTexts.h"
#include "app/StatsService.h"
#include "core/HanTextParser.h"
#include "core/LookupService.h"
#include "popup/PopupController.h"
#include "popup/TMService.h"
#include "study/StudyStore.h"
#include "ui/Localization.h"

namespace vesko {

namespace {

// A selection longer than this is not parsed whole: the panel could not show it, and parsing
// and looking up a huge text would freeze the application. The head of the text is used.
constexpr qsizetype kMaxSelectionUnits = 1024;

} // namespace

void AppDelegate::showMessage(const QString& text) {
    PhraseLookup message;
    message.phrase = text.toStdString();
    m_popup->show(message, [](const QString&, const QString&) {});
}

void AppDelegate::handleHotkey() {
    if (!m_lookup) return;
    // Presses that arrive while a read is turning the event loop are dropped: reads never nest.
    if (m_selection.isReading()) return;
    const Localization& loc = Localization::shared();
    if (!m_platform.trust->isTrusted()) {
        showMessage(loc.text(inputAccessPanelMessage()));
        return;
    }
    SelectionResult read = m_selection.readSelection(0.6);
    if (!read.ok()) {
        showMessage(loc.text(QStringLiteral("Không đọc được vùng chọn. Thử lại."),
                             QStringLiteral("無法讀取選取範圍，請再試一次。"),
                             QStringLiteral("Couldn't read the selection. Try again.")));
        return;
    }
    QString copied = read.text();
    if (copied.size() > kMaxSelectionUnits) copied.truncate(kMaxSelectionUnits);
    const std::string text = copied.toStdString();

    std::vector<std::string> chars = HanTextParser::hanCharacters(text);
    if (!chars.empty()) {
        showLookup(chars);
        return;
    }
    if (auto syllables = HanTextParser::vietSyllables(text)) {
        handleReverse(*syllables);
        return;
    }
    showMessage(loc.text(QStringLiteral("Không có chữ Hán trong vùng chọn."),
                         QStringLiteral("選取範圍中沒有漢字。"),
                         QStringLiteral("No Hán characters in the selection.")));
}

void AppDelegate::showLookup(const std::vector<std::string>& chars) {
    if (!m_lookup) return;
    m_lastChars = chars;
    PhraseLookup result = m_lookup->analyze(chars);

    const QString phrase = QString::fromStdString(result.phrase);
    if (!result.amString().empty() && result.nghia && !result.nghia->empty()) {
        StatsService::shared().record(phrase);
        AnalyticsService::shared().feature(QStringLiteral("lookup"));
        if (m_studyStore) m_studyStore->recordLookup(result.phrase, result.phrase);
    }

    QPointer<AppDelegate> self(this);
    auto onSaveReading = [self](const QString& character, const QString& edited) {
        if (!self || !self->m_lookup) return;
        self->m_lookup->setReading(edited.toStdString(), character.toStdString());
        self->showLookup(self->m_lastChars);
    };
    auto onTranslate = [self](const QString& zh, TMService::Completion done) {
        if (!self) return;
        AnalyticsService::shared().feature(QStringLiteral("translate"));
        self->m_tm->translate(zh, std::move(done));
    };
    std::function<void()> onAddToStudy;
    if (m_studyStore && !result.amString().empty()) {
        onAddToStudy = [self, result] {
            if (self) self->addLookupToStudy(result);
        };
    }
    m_popup->show(result, onSaveReading, onTranslate, onAddToStudy);
}

void AppDelegate::addLookupToStudy(const PhraseLookup& result) {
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
    AnalyticsService::shared().feature(QStringLiteral("study_add"));
    refreshStudyBadge();
    syncStudy();
}

void AppDelegate::handleReverse(const std::vector<std::string>& syllables) {
    if (!m_lookup) return;
    AnalyticsService::shared().feature(QStringLiteral("reverse"));
    m_popup->showReverse(m_lookup->reverse(syllables));
}

} // namespace vesko
