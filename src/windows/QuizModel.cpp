/*
 * Runs a quiz through three phases: picking, question and finished. start draws cards from the
 * store and turns them into questions, choose or submitTyped answers the current one, and
 * finishAnswer scores and logs it. next moves on and closes the run once the index passes the last
 * question, while reset goes back to picking. The current question is derived from the list and
 * the index, so currentChanged has to be emitted by hand after either changes.
 */
#include "windows/QuizModel.h"

#include "core/Text.h"
#include "study/StudyStore.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <utility>

namespace vesko {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

bool containsText(const std::vector<std::string>& list, const std::string& s) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& t) { return text::equal(t, s); });
}

} // namespace

QuizModel::QuizModel(StudyStore& store, QObject* parent) : QObject(parent), store_(store) {}

std::string QuizModel::firstReading(const std::string& textIn) {
    std::size_t start = 0;
    while (start <= textIn.size()) {
        // A missing comma makes the rest of the text the last piece. For ",hà, hạ" the empty piece
        // before the first comma is skipped and "hà" is returned.
        std::size_t comma = textIn.find(',', start);
        if (comma == std::string::npos) comma = textIn.size();
        if (comma > start)
            return text::trim(std::string_view(textIn).substr(start, comma - start),
                              text::Trim::SpacesAndTabs);
        start = comma + 1;
    }
    return textIn;
}

// Both the typed text and the expected answer go through this, so they meet in one form: "Học"
// splits into letters and marks, loses the dot below and folds to "hoc".
std::string QuizModel::foldAnswer(const std::string& textIn) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(textIn);
    // If the normalizer is unavailable the text stays as it came: precomposed letters keep their
    // marks, but case is still folded.
    if (U_SUCCESS(status) && nfd) {
        icu::UnicodeString decomposed = nfd->normalize(u, status);
        if (U_SUCCESS(status)) u = decomposed;
    }
    // Drop the combining marks (tones, circumflex, breve, horn) and fold case; đ has no
    // decomposition, but a reading typed on a keyboard without it is still the same syllable.
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        // Steps by whole code points, so a character outside the basic plane is not split into its
        // surrogates.
        i = u.moveIndex32(i, 1);
        if (u_charType(c) == U_NON_SPACING_MARK || u_charType(c) == U_ENCLOSING_MARK) continue;
        stripped.append(c);
    }
    stripped.foldCase();
    // Runs after case folding, which has already turned Đ into đ, so one replacement covers both:
    // "Đại" ends as "dai".
    stripped.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x0111)),
                            icu::UnicodeString(static_cast<UChar32>('d')));
    std::string out;
    stripped.toUTF8String(out);
    return text::trim(text::nfc(out), text::Trim::SpacesAndTabs);
}

QVariant QuizModel::selectedVariant() const {
    return selected_ ? QVariant(q(*selected_)) : QVariant();
}

void QuizModel::setTyped(const QString& t) {
    if (t == typed_) return;
    typed_ = t;
    emit typedChanged();
}

const QuizQuestion* QuizModel::current() const {
    // The index equals the list size once a run is over, and the list is empty before the first
    // one; both cases yield null, which the accessors turn into empty values.
    if (index_ < 0 || index_ >= static_cast<qint64>(questions_.size())) return nullptr;
    return &questions_[static_cast<std::size_t>(index_)];
}

int QuizModel::currentMode() const {
    const QuizQuestion* c = current();
    return c ? static_cast<int>(c->mode) : 0;
}

QString QuizModel::currentModeTitle() const {
    const QuizQuestion* c = current();
    return c ? q(std::string(title(c->mode))) : QString();
}

QString QuizModel::currentFront() const {
    const QuizQuestion* c = current();
    return c ? q(c->card.front) : QString();
}

int QuizModel::currentFrontLength() const {
    const QuizQuestion* c = current();
    return c ? static_cast<int>(text::characterCount(c->card.front)) : 0;
}

QString QuizModel::currentAm() const {
    const QuizQuestion* c = current();
    return c ? q(c->card.am) : QString();
}

QString QuizModel::currentGloss() const {
    const QuizQuestion* c = current();
    return c ? q(c->card.gloss) : QString();
}

QStringList QuizModel::currentOptions() const {
    QStringList out;
    if (const QuizQuestion* c = current())
        for (const std::string& o : c->options)
            out << q(o);
    return out;
}

QString QuizModel::currentAnswer() const {
    const QuizQuestion* c = current();
    return c ? q(c->answer) : QString();
}

QStringList QuizModel::modeTitles() const {
    QStringList out;
    for (QuizMode m : allQuizModes)
        out << q(std::string(title(m)));
    return out;
}

QuizQuestion QuizModel::build(const StudyCard& card, QuizMode mode) {
    QuizQuestion question;
    question.id = QUuid::createUuid();
    question.card = card;
    question.mode = mode;
    // A typed question has no options, so the store is not asked for distractors.
    if (mode == QuizMode::typeAm) {
        question.answer = firstReading(card.am);
        return question;
    }
    const bool readings = mode == QuizMode::amFromHan;
    question.answer = readings ? firstReading(card.am) : card.front;
    // The answer enters the set first, so the duplicate check below also rejects distractors that
    // equal it.
    std::vector<std::string> set{question.answer};
    const std::vector<std::string> wrong =
        readings ? store_.distractorReadings(card.uid, 3) : store_.distractorFronts(card.uid, 3);
    for (const std::string& w : wrong) {
        if (set.size() >= 4) break;
        std::string candidate = readings ? firstReading(w) : w;
        // The check runs on the shortened reading, because two different reading texts can share
        // their first piece and would give two equal buttons. A question can therefore end up with
        // fewer than four options.
        if (candidate.empty() || containsText(set, candidate)) continue;
        set.push_back(std::move(candidate));
    }
    // Until this shuffle the answer is always the first option.
    std::shuffle(set.begin(), set.end(), random_);
    question.options = std::move(set);
    return question;
}

void QuizModel::start(int mode) {
    // Numbers outside the mode list are ignored, which keeps the index below in range.
    if (mode < 0 || mode >= static_cast<int>(allQuizModes.size())) return;
    start(allQuizModes[static_cast<std::size_t>(mode)]);
}

void QuizModel::start(QuizMode mode) {
    std::vector<StudyCard> eligible;
    // Cards without a reading are dropped in every mode, not just in those that ask for it.
    for (StudyCard& c : store_.quizPool(poolLimit))
        if (!c.am.empty()) eligible.push_back(std::move(c));
    // A quiz needs at least four eligible cards. With three or fewer the phase goes straight to
    // finished, and onFinish is not called.
    if (eligible.size() <= 3) {
        setPhase(Phase::finished);
        return;
    }
    // Shuffling before the cut makes the run a random pick from the whole pool: of 40 eligible
    // cards, any 10 can remain.
    std::shuffle(eligible.begin(), eligible.end(), random_);
    if (eligible.size() > static_cast<std::size_t>(count))
        eligible.resize(static_cast<std::size_t>(count));
    std::vector<QuizQuestion> built;
    built.reserve(eligible.size());
    for (const StudyCard& c : eligible)
        built.push_back(build(c, mode));

    questions_ = std::move(built);
    emit questionsChanged();
    setIndex(0);
    setScore(0);
    setAnswered(false);
    setSelected(std::nullopt);
    setTyped(QString());
    // Needed even though setIndex ran: setIndex is silent when the index was already 0, yet the
    // question behind it is new. The phase changes last, when the rest of the state is in place.
    emit currentChanged();
    setPhase(Phase::question);
}

void QuizModel::choose(const QString& option) {
    choose(option.toStdString());
}

void QuizModel::choose(const std::string& option) {
    // Only the first answer to a question counts; next clears the flag.
    if (answered_) return;
    const QuizQuestion* c = current();
    if (!c) return;
    // The choice is stored before the answer is marked, so optionLook can already tell a wrong
    // pick when answeredChanged fires.
    setSelected(option);
    finishAnswer(text::equal(option, c->answer), *c);
}

void QuizModel::submitTyped() {
    if (answered_) return;
    const QuizQuestion* c = current();
    if (!c) return;
    const std::string typed = typed_.toStdString();
    // Blank input is logged as a wrong answer. The test also stops it from matching an answer that
    // itself folds to nothing.
    const bool blank = text::trim(typed, text::Trim::SpacesAndTabs).empty();
    const bool correct = !blank && foldAnswer(typed) == foldAnswer(c->answer);
    finishAnswer(correct, *c);
}

// The question refers into questions_, so the list must not change before the result is recorded.
void QuizModel::finishAnswer(bool correct, const QuizQuestion& question) {
    setAnswered(true);
    setLastCorrect(correct);
    if (correct) setScore(score_ + 1);
    store_.recordQuiz(question.card.uid, question.mode, correct, 0);
}

void QuizModel::next() {
    // The answer state is cleared before the index moves, so the next question never appears as
    // already answered.
    setAnswered(false);
    setSelected(std::nullopt);
    setTyped(QString());
    setIndex(index_ + 1);
    emit currentChanged();
    // After the last of ten questions the index is 10 and no question is current. Badges are
    // evaluated before the phase change and the callback, so both come after any award.
    if (index_ >= static_cast<qint64>(questions_.size())) {
        (void)store_.evaluateBadges();
        setPhase(Phase::finished);
        if (onFinish) onFinish();
    }
}

void QuizModel::reset() {
    // The phase leaves the question page before its questions are removed. Answer, selection and
    // typed text are left alone here; start clears them.
    setPhase(Phase::picking);
    questions_.clear();
    emit questionsChanged();
    setIndex(0);
    setScore(0);
    emit currentChanged();
}

QuizModel::OptionLook QuizModel::optionLook(const QString& option) const {
    if (!answered_) return OptionLook::unanswered;
    const QuizQuestion* c = current();
    const std::string o = option.toStdString();
    // The right answer is tested before the pick, so a correct pick gets the answer look and only
    // a wrong one reaches wrongPick.
    if (c && text::equal(o, c->answer)) return OptionLook::answer;
    if (selected_ && text::equal(o, *selected_)) return OptionLook::wrongPick;
    return OptionLook::other;
}

// Like the setters below, this is silent when the value stays the same, so a signal means a real
// change.
void QuizModel::setPhase(Phase p) {
    if (p == phase_) return;
    phase_ = p;
    emit phaseChanged();
}

void QuizModel::setIndex(qint64 i) {
    if (i == index_) return;
    index_ = i;
    emit indexChanged();
}

void QuizModel::setScore(qint64 s) {
    if (s == score_) return;
    score_ = s;
    emit scoreChanged();
}

void QuizModel::setSelected(std::optional<std::string> s) {
    if (s == selected_) return;
    selected_ = std::move(s);
    emit selectedChanged();
}

void QuizModel::setAnswered(bool a) {
    if (a == answered_) return;
    answered_ = a;
    emit answeredChanged();
}

void QuizModel::setLastCorrect(bool c) {
    if (c == lastCorrect_) return;
    lastCorrect_ = c;
    emit lastCorrectChanged();
}

} // namespace vesko
