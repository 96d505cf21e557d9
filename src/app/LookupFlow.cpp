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

#include <algorithm>
#include <iterator>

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

// A long lookup being read: its characters, the slices joined so far and where the next starts.
struct LookupFlow::PendingLookup {
    std::vector<std::string> chars;
    std::uint64_t generation = 0;
    std::size_t next = 0;
    PhraseLookup joined;
};

void LookupFlow::showMessage(const LocalizedText& text) {
    supersede();
    PhraseLookup message;
    message.phrase = m_localization.text(text).toStdString();
    m_panel.show(message, [](const QString&, const QString&) {}, {}, {}, {});
}

void LookupFlow::handleHotkey() {
    if (!m_lookup) return;
    // Presses that arrive while a read is turning the event loop are dropped: reads never nest.
    if (m_selection.isReading()) return;
    // Before the read, which turns the event loop: an earlier long lookup must not reach the
    // panel meanwhile.
    supersede();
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
    const std::uint64_t generation = supersede();
    m_lastChars = chars;
    if (chars.size() <= analysisSlice) {
        presentLookup(m_lookup->analyze(chars), generation);
        return;
    }
    auto pending = std::make_shared<PendingLookup>();
    pending->chars = chars;
    pending->generation = generation;
    pending->joined.chars.reserve(chars.size());
    readNextSliceLater(std::move(pending));
}

void LookupFlow::readNextSliceLater(std::shared_ptr<PendingLookup> pending) {
    QMetaObject::invokeMethod(
        this, [this, pending = std::move(pending)] { readSlice(pending); }, Qt::QueuedConnection);
}

void LookupFlow::readSlice(const std::shared_ptr<PendingLookup>& pending) {
    if (pending->generation != m_generation || !m_lookup) return;
    const std::size_t begin = pending->next;
    const std::size_t end = std::min(begin + analysisSlice, pending->chars.size());
    const auto from = pending->chars.begin();
    const std::vector<std::string> slice(from + static_cast<std::ptrdiff_t>(begin),
                                         from + static_cast<std::ptrdiff_t>(end));
    // A character's readings and gloss do not depend on its neighbours, and a lookup of more
    // than one character has no meaning of its own: the slices join into the whole lookup.
    PhraseLookup part = m_lookup->analyze(slice);
    pending->joined.phrase += part.phrase;
    std::move(part.chars.begin(), part.chars.end(), std::back_inserter(pending->joined.chars));
    pending->next = end;
    if (end < pending->chars.size()) {
        readNextSliceLater(pending);
        return;
    }
    presentLookup(std::move(pending->joined), pending->generation);
}

void LookupFlow::presentLookup(PhraseLookup result, std::uint64_t generation) {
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
    // The card of a long lookup is made over several turns; it stops when a later press,
    // lookup or message comes first.
    auto current = [self, generation] { return self && self->m_generation == generation; };
    m_panel.show(result, onSaveReading, onTranslate, onAddToStudy, current);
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
    supersede();
    m_reporting.feature(QStringLiteral("reverse"));
    m_panel.showReverse(m_lookup->reverse(syllables));
}

} // namespace vesko
