/*
 * Drives a flashcard session over a queue read from the store. The front of the queue is the
 * current card: it is revealed directly or by picking a reading, then graded, and a saved grade
 * removes it and brings up the next. reload fetches a new queue and summary. Key presses pass
 * through handle into the same reveal, pick and grade operations the page can call, so their
 * guards hold for both.
 */
#include "windows/StudyViewModel.h"

#include "core/Text.h"
#include "study/StudyStore.h"

#include <QWindow>

#include <algorithm>
#include <utility>

namespace vesko {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

StudyViewModel::StudyViewModel(StudyStore& store, QObject* parent)
    : QObject(parent), store_(store), summary_(store.summary()) {
    // No listener can be connected yet, so this call serves to fill the state and not to announce
    // it.
    reload();
}

StudyViewModel::~StudyViewModel() = default;

QString StudyViewModel::front() const {
    return card_ ? q(card_->front) : QString();
}

int StudyViewModel::frontLength() const {
    return card_ ? static_cast<int>(text::characterCount(card_->front)) : 0;
}

QString StudyViewModel::am() const {
    return card_ ? q(card_->am) : QString();
}

QString StudyViewModel::gloss() const {
    return card_ ? q(card_->gloss) : QString();
}

QVariantMap StudyViewModel::summaryMap() const {
    return {
        {QStringLiteral("dueReviews"), QVariant::fromValue<qint64>(summary_.dueReviews)},
        {QStringLiteral("newRemaining"), QVariant::fromValue<qint64>(summary_.newRemaining)},
        {QStringLiteral("learned"), QVariant::fromValue<qint64>(summary_.learned)},
        {QStringLiteral("total"), QVariant::fromValue<qint64>(summary_.total)},
        {QStringLiteral("streak"), QVariant::fromValue<qint64>(summary_.streak)},
        {QStringLiteral("bestStreak"), QVariant::fromValue<qint64>(summary_.bestStreak)},
        {QStringLiteral("reviewedToday"), QVariant::fromValue<qint64>(summary_.reviewedToday)},
    };
}

QStringList StudyViewModel::choicesList() const {
    QStringList out;
    for (const std::string& c : choices_)
        out << q(c);
    return out;
}

QVariant StudyViewModel::pickedVariant() const {
    return picked_ ? QVariant(q(*picked_)) : QVariant();
}

bool StudyViewModel::pickedCorrect() const {
    // Compares with the full reading text, because buildChoices offers exactly that text as the
    // right choice.
    return picked_ && card_ && text::equal(*picked_, card_->am);
}

void StudyViewModel::reload() {
    queue_ = store_.queue();
    summary_ = store_.summary();
    emit summaryChanged();
    showFirst();
}

void StudyViewModel::showFirst() {
    // Both flags are cleared before the card changes, so a new card never appears revealed or with
    // the previous card's save error.
    setGradeNotSaved(false);
    setRevealed(false);
    if (queue_.empty())
        card_.reset();
    else
        card_ = queue_.front();
    emit cardChanged();
    buildChoices();
}

void StudyViewModel::buildChoices() {
    setPicked(std::nullopt);
    std::vector<std::string> list;
    if (card_ && !card_->am.empty()) {
        list.push_back(card_->am);
        // Four distractors are requested for three places, so one duplicate can be dropped and the
        // list still reach four.
        for (std::string& d : store_.distractorReadings(card_->uid, 4)) {
            if (list.size() >= 4) break;
            const bool seen = std::any_of(list.begin(), list.end(),
                                          [&](const std::string& t) { return text::equal(t, d); });
            if (!seen) list.push_back(std::move(d));
        }
        // Fewer than three different readings make no multiple choice: the card's own reading plus
        // one distractor is cleared, and the card can then only be revealed.
        if (list.size() >= 3)
            std::shuffle(list.begin(), list.end(), random_);
        else
            list.clear();
    }
    choices_ = std::move(list);
    emit choicesChanged();
}

void StudyViewModel::reveal() {
    if (!card_ || revealed_) return;
    setRevealed(true);
}

void StudyViewModel::pick(const QString& choice) {
    pick(choice.toStdString());
}

void StudyViewModel::pick(const std::string& choice) {
    // A pick is possible once per card and only before the reveal. It shows the answer but does
    // not grade the card.
    if (revealed_ || choices_.empty()) return;
    setPicked(choice);
    setRevealed(true);
}

void StudyViewModel::grade(int rating) {
    // Numbers that match no rating are ignored.
    if (std::optional<Rating> r = fromRaw<Rating>(rating)) grade(*r);
}

void StudyViewModel::grade(Rating rating) {
    if (!card_ || !revealed_) return;
    // A grade that did not reach the file must not look done: the card stays for another try.
    if (!store_.grade(*card_, rating)) {
        // The card stays revealed, so grade can be called again at once; showFirst clears the flag
        // after a saved grade or a reload.
        setGradeNotSaved(true);
        return;
    }
    ++doneThisSession_;
    emit doneThisSessionChanged();
    // The card leaves this queue whatever the rating was; it comes back only if a later reload
    // returns it.
    if (!queue_.empty()) queue_.erase(queue_.begin());
    summary_ = store_.summary();
    emit summaryChanged();
    showFirst();
    // Called last, so the callback finds the next card and the new summary in place.
    if (onProgress) onProgress();
}

bool StudyViewModel::handle(std::uint16_t keyCode, std::uint64_t modifierFlags) {
    // False means the key was not used here, so combinations with a blocking modifier are left to
    // others.
    if (modifierFlags & shortcutBlockingMask) return false;
    // A digit has two meanings: before the reveal, key 2 picks the second choice; after it, the
    // same key grades hard. The key counts as used even when nothing happens, such as key 4 with
    // three choices.
    auto digit = [&](std::size_t position, Rating rating) {
        if (revealed_)
            grade(rating);
        else if (choices_.size() > position)
            pick(std::string(choices_[position]));
        return true;
    };
    switch (keyCode) {
    case key1:
        return digit(0, Rating::again);
    case key2:
        return digit(1, Rating::hard);
    case key3:
        return digit(2, Rating::good);
    case key4:
        return digit(3, Rating::easy);
    case keyReturn:
    case keySpace:
        // The first press reveals and the second grades good, so one key can carry a whole
        // session.
        if (revealed_)
            grade(Rating::good);
        else
            reveal();
        return true;
    default:
        return false;
    }
}

std::uint64_t StudyViewModel::modifierFlagsOf(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= shiftFlag;
    if (modifiers & Qt::ControlModifier) flags |= controlFlag;
    if (modifiers & Qt::AltModifier) flags |= optionFlag;
    if (modifiers & Qt::MetaModifier) flags |= commandFlag;
    return flags;
}

void StudyViewModel::startKeys(KeyMonitor& keys, QWindow* onlyWindow) {
    // A second call changes nothing while a monitor is installed, even with another window;
    // stopKeys has to come first.
    if (monitor_) return;
    QPointer<StudyViewModel> self(this);
    // Once restricted, a window that is gone matches no key.
    const bool restricted = onlyWindow != nullptr;
    QPointer<QWindow> window(onlyWindow);
    monitor_ = keys.addLocalKeyDownMonitor([self, restricted, window](const KeyDown& key) {
        if (!self) return false;
        if (restricted && (!window || key.window != window.data())) return false;
        // The range test precedes the 16-bit cast, which would otherwise cut 0x10012 down to 0x12
        // and match the wrong key.
        if (!key.keyCode || *key.keyCode > 0xFFFF) return false;
        return self->handle(static_cast<std::uint16_t>(*key.keyCode),
                            modifierFlagsOf(key.modifiers));
    });
}

void StudyViewModel::stopKeys() {
    // Dropping the handle also lets startKeys install a new monitor later.
    monitor_.reset();
}

bool StudyViewModel::keysInstalled() const {
    return monitor_ != nullptr;
}

void StudyViewModel::setRevealed(bool r) {
    if (r == revealed_) return;
    revealed_ = r;
    emit revealedChanged();
}

void StudyViewModel::setGradeNotSaved(bool notSaved) {
    if (notSaved == gradeNotSaved_) return;
    gradeNotSaved_ = notSaved;
    emit gradeNotSavedChanged();
}

void StudyViewModel::setPicked(std::optional<std::string> p) {
    if (p == picked_) return;
    picked_ = std::move(p);
    emit pickedChanged();
}

} // namespace vesko
