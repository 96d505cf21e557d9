// The quiz without a window: pool rules, question building, answers, the end of a quiz.

#include "windows/QuizModel.h"

#include "WindowsTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <set>

using namespace vesko;
using vesko::test::StoreFixture;

namespace {

// Counts logged answers. The condition is pasted into the SQL, and the default "1" is true for
// every row. The tests drive a quiz through start(), then choose() or submitTyped(), then next(),
// and use this count to check that an answer was logged once and that nothing was logged when no
// quiz took place.
std::int64_t quizRows(const StoreFixture& f, const char* where = "1") {
    return f.scalar(std::string("SELECT COUNT(*) FROM quiz_log WHERE ") + where);
}

// A set drops repeats, so a size equal to the number of questions proves that no card was asked
// twice.
std::set<std::string> askedUids(const QuizModel& m) {
    std::set<std::string> uids;
    for (const QuizQuestion& q : m.questions())
        uids.insert(q.card.uid);
    return uids;
}

} // namespace

TEST(QuizModel, FirstReading) {
    // The result is the first piece between commas that isn't blank, with its ends trimmed and
    // inner spaces kept. Text made of commas alone comes back unchanged. Trimming covers tabs, the
    // no-break space and the ideographic space, but not a newline: the last case keeps it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"hành, hàng", "hành"},
        {"  hành , hàng", "hành"},
        {",, dĩ, dã", "dĩ"},
        {"\tdã\t", "dã"},
        {"", ""},
        {",,", ",,"},
        {"a b, c", "a b"},
        {"\u00A0hành\u3000, hàng", "hành"},
        {"\u2002dã\n, dĩ", "dã\n"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(QuizModel::firstReading(in), out) << in;
}

TEST(QuizModel, FoldedTypedAnswers) {
    struct Case {
        const char* typed;
        const char* answer;
        bool same;
    };
    // Folding ignores case, tone and vowel marks, the bar of đ, and spaces at the ends. An inner
    // space and the order of letters still count. The decomposed spelling is written as two
    // literals because a hex escape would swallow the following "a" as another digit.
    const std::vector<Case> cases = {
        {" HOA ", "hóa", true},
        {"hòa", "hóa", true},
        {"tu", "tư", true},
        {"ho\xCC\x81"
         "a",
         "hóa", true},
        {"dao", "đạo", true},
        {"ĐẠO", "đạo", true},
        {"hoa binh", "hòa bình", true},
        {"hoabinh", "hòa bình", false},
        {"hoa", "hao", false},
        {"hóa\u3000", "hóa", true},
        {"\u00A0hóa\u2002", "hóa", true},
    };
    // Both sides are folded and compared with each other, so the test doesn't fix what the folded
    // form looks like.
    for (const Case& c : cases)
        EXPECT_EQ(QuizModel::foldAnswer(c.typed) == QuizModel::foldAnswer(c.answer), c.same)
            << c.typed << " / " << c.answer;
}

TEST(QuizModel, PoolRules) {
    struct Case {
        const char* name;
        int cards;
        std::size_t reviewed;
        std::size_t questions;
    };
    // Four reviewed cards are enough to form the pool alone; with three, unreviewed cards join in.
    // A quiz has at most ten questions, and fewer when the pool is smaller.
    const std::vector<Case> cases = {
        {"four reviewed cards are the pool", 30, 4, 4},
        {"three reviewed fall back to the most frequent", 30, 3, 10},
        {"a fresh deck yields ten", 30, 0, 10},
        {"eleven reviewed give ten, each once", 30, 11, 10},
        {"five cards in all give five", 5, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        f.addNumberedCards(c.cards);
        f.review(c.reviewed);
        QuizModel m(*f.store);
        m.start(QuizMode::amFromHan);
        EXPECT_EQ(m.phase(), QuizModel::Phase::question);
        ASSERT_EQ(m.questions().size(), c.questions);
        EXPECT_EQ(askedUids(m).size(), c.questions);
        // In this range the reviewed cards are the entire pool, so a new card among the questions
        // would mean the fallback was used by mistake.
        if (c.reviewed >= 4 && c.reviewed < 10) {
            for (const QuizQuestion& q : m.questions())
                EXPECT_FALSE(q.card.isNew());
        }
        EXPECT_EQ(m.index(), 0);
        EXPECT_EQ(m.score(), 0);
        EXPECT_FALSE(m.answered());
    }
}

TEST(QuizModel, TooFewCardsFinishesWithoutAQuiz) {
    StoreFixture f;
    // Cards without a reading are never eligible.
    f.addCards({{"甲", "x"}, {"乙", "y"}, {"丙", "z"}, {"丁", ""}, {"戊", ""}});
    QuizModel m(*f.store);
    int finished = 0;
    m.onFinish = [&] { ++finished; };
    m.start(QuizMode::typeAm);
    EXPECT_EQ(m.phase(), QuizModel::Phase::finished);
    EXPECT_TRUE(m.questions().empty());
    EXPECT_EQ(m.score(), 0);
    EXPECT_EQ(quizRows(f), 0);
    // The phase is finished, but the callback stays silent because no quiz was run. The three
    // cards with readings are one short of the four needed.
    EXPECT_EQ(finished, 0);
    m.reset();
    EXPECT_EQ(m.phase(), QuizModel::Phase::picking);
}

TEST(QuizModel, BuildReducesReadingsAndDropsRepeats) {
    StoreFixture f;
    // Cut to their first readings, the cards give dĩ, dã, dĩ and dĩ: two distinct values among
    // four cards.
    f.addCards({{"以", "dĩ, dã"}, {"也", "dã, dĩ"}, {"矣", "dĩ"}, {"已", "dĩ, dã"}});
    QuizModel m(*f.store);
    const StudyCard card = f.store->quizPool(40).front();
    // The expectations below rest on this card, so the test stops here if the pool starts with
    // another.
    ASSERT_EQ(card.front, "以");

    const QuizQuestion q = m.build(card, QuizMode::amFromHan);
    EXPECT_EQ(q.answer, "dĩ");
    // The options may come in any order, hence the set. The size check after it catches repeats
    // that the set would hide.
    EXPECT_EQ(std::set<std::string>(q.options.begin(), q.options.end()),
              (std::set<std::string>{"dĩ", "dã"}));
    EXPECT_EQ(q.options.size(), 2u);

    const QuizQuestion h = m.build(card, QuizMode::hanFromAm);
    EXPECT_EQ(h.answer, "以");
    // The characters differ even where the readings agree, so none of the four is dropped in this
    // direction.
    EXPECT_EQ(h.options.size(), 4u);
    EXPECT_EQ(std::count(h.options.begin(), h.options.end(), "以"), 1);

    const QuizQuestion t = m.build(card, QuizMode::typeAm);
    EXPECT_EQ(t.answer, "dĩ");
    EXPECT_TRUE(t.options.empty());
    EXPECT_NE(q.id, h.id);
}

TEST(QuizModel, OnlyTheAnswerWhenEveryDistractorRepeatsIt) {
    StoreFixture f;
    // "x, y" is cut to "x" as well, so no distractor differs from the answer and a single option
    // remains.
    f.addCards({{"甲", "x"}, {"乙", "x"}, {"丙", "x, y"}, {"丁", "x"}});
    QuizModel m(*f.store);
    const QuizQuestion q = m.build(f.store->quizPool(40).front(), QuizMode::amFromHan);
    EXPECT_EQ(q.options, std::vector<std::string>{"x"});
}

TEST(QuizModel, ChooseRecordsOnceAndColoursOptions) {
    StoreFixture f;
    f.addNumberedCards(12);
    QuizModel m(*f.store);
    m.start(QuizMode::amFromHan);
    // A copy, because it is still compared after the model has recorded answers.
    const QuizQuestion q = *m.current();
    ASSERT_EQ(q.options.size(), 4u);
    std::string wrong;
    for (const std::string& o : q.options)
        if (o != q.answer) wrong = o;

    // Before an answer even the right option looks neutral, so the page doesn't give it away.
    EXPECT_EQ(m.optionLook(QString::fromStdString(q.answer)), QuizModel::OptionLook::unanswered);
    m.choose(wrong);
    EXPECT_EQ(m.selected(), wrong);
    EXPECT_TRUE(m.answered());
    EXPECT_FALSE(m.lastCorrect());
    EXPECT_EQ(m.score(), 0);
    EXPECT_EQ(quizRows(f), 1);
    EXPECT_EQ(quizRows(f, "correct=0 AND mode='amFromHan' AND ms=0"), 1);
    EXPECT_EQ(f.column("SELECT card_uid FROM quiz_log"), std::vector<std::string>{q.card.uid});

    m.choose(q.answer); // a second answer changes nothing
    EXPECT_EQ(m.selected(), wrong);
    EXPECT_EQ(m.score(), 0);
    EXPECT_EQ(quizRows(f), 1);

    // After a wrong pick the right option is revealed, the pick is marked, and the remaining two
    // are plain.
    for (const std::string& o : q.options) {
        const QuizModel::OptionLook look = m.optionLook(QString::fromStdString(o));
        if (o == q.answer)
            EXPECT_EQ(look, QuizModel::OptionLook::answer);
        else if (o == wrong)
            EXPECT_EQ(look, QuizModel::OptionLook::wrongPick);
        else
            EXPECT_EQ(look, QuizModel::OptionLook::other);
    }

    m.next();
    const QuizQuestion q2 = *m.current();
    m.choose(q2.answer);
    EXPECT_TRUE(m.lastCorrect());
    EXPECT_EQ(m.score(), 1);
    EXPECT_EQ(m.optionLook(QString::fromStdString(q2.answer)), QuizModel::OptionLook::answer);
    // One wrong and one right answer leave 2 XP.
    EXPECT_EQ(f.store->xpTotal(), 2);
}

TEST(QuizModel, TypedAnswers) {
    StoreFixture f;
    // Five eligible cards all fit into one quiz, so the question on 化 is sure to come up, though
    // its position isn't fixed.
    f.addCards({{"化", "hóa, hoa"}, {"乙", "y"}, {"丙", "z"}, {"丁", "w"}, {"戊", "v"}});
    QuizModel m(*f.store);
    m.start(QuizMode::typeAm);
    ASSERT_EQ(m.questions().size(), 5u);
    // Walk to the question on 化.
    while (m.current()->card.front != "化") {
        // Nothing was typed, so each pass logs a wrong answer before moving on.
        m.submitTyped();
        m.next();
    }
    // Capitals, outer spaces and the missing tone are all folded away, so this matches the first
    // reading, hóa.
    m.setTyped(QStringLiteral("  HOA "));
    m.submitTyped();
    EXPECT_TRUE(m.lastCorrect());
    EXPECT_FALSE(m.selected());
    EXPECT_EQ(quizRows(f, "card_uid='char:化' AND correct=1 AND mode='typeAm'"), 1);

    m.next();
    EXPECT_TRUE(m.typedText().isEmpty());
    // If 化 was the last question, next() has ended the quiz and there is no current question to
    // answer.
    if (m.current()) {
        m.setTyped(QStringLiteral("   "));
        m.submitTyped();
        EXPECT_TRUE(m.answered());
        EXPECT_FALSE(m.lastCorrect());
    }
    // Every blank submission counted as wrong and was logged.
    EXPECT_EQ(quizRows(f, "correct=1"), 1);
    // Every question passed left one row, plus one if the current question is answered. With 化 in
    // third place that is two blanks, the right answer and one more blank: index 3 plus 1 makes 4
    // rows.
    EXPECT_EQ(quizRows(f), m.index() + (m.answered() ? 1 : 0));
}

TEST(QuizModel, NextOnTheLastQuestionFinishesOnce) {
    StoreFixture f;
    f.addNumberedCards(4);
    QuizModel m(*f.store);
    int finished = 0;
    m.onFinish = [&] { ++finished; };
    m.start(QuizMode::hanFromAm);
    ASSERT_EQ(m.questions().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.phase(), QuizModel::Phase::question);
        m.choose(m.current()->answer);
        m.next();
    }
    EXPECT_EQ(m.phase(), QuizModel::Phase::finished);
    // The fourth next() ends the quiz and calls back once; the reset() further down must not call
    // again.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(m.score(), 4);
    EXPECT_FALSE(m.current());
    EXPECT_EQ(quizRows(f, "correct=1 AND mode='hanFromAm'"), 4);

    m.reset();
    EXPECT_EQ(m.phase(), QuizModel::Phase::picking);
    EXPECT_TRUE(m.questions().empty());
    EXPECT_EQ(m.index(), 0);
    EXPECT_EQ(m.score(), 0);
    EXPECT_EQ(finished, 1);
}

TEST(QuizModel, TheEndEvaluatesBadges) {
    StoreFixture f;
    f.addNumberedCards(6);
    f.review(5); // five reviews graded good on one day
    QuizModel m(*f.store);
    m.start(QuizMode::amFromHan);
    // Runs until the phase changes, so it doesn't depend on how many questions the quiz has.
    while (m.phase() == QuizModel::Phase::question) {
        m.choose(m.current()->answer);
        m.next();
    }
    EXPECT_EQ(f.column("SELECT code FROM badge"), std::vector<std::string>{"perfectDay"});
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
