// The daily queue, grading, the new-card limit, the streak and the summary.

#include "DictFixture.h"

#include "core/DictionaryStore.h"

using namespace vesko;
using namespace vesko::test;

namespace {

// Keeps the cards in the order given, so comparing the result with a list checks the order of a
// queue as well as its members.
std::vector<std::string> uids(const std::vector<StudyCard>& cards) {
    std::vector<std::string> out;
    for (const auto& c : cards)
        out.push_back(c.uid);
    return out;
}

} // namespace

using Queue = StoreFixture;

TEST_F(Queue, AFreshSeededDeckOffersFifteenNewCards) {
    DictionaryStore dict(realDictionaryPath());
    store->seedIfEmpty(dict);
    // The limit of fifteen new cards applies to the seeded deck too: 800 cards are stored, yet the
    // queue and the summary both offer 15.
    const auto q = store->queue(kDayMarch10);
    ASSERT_EQ(q.size(), 15u);
    const auto first15 = dict.topCharsByFreq(15);
    for (std::size_t i = 0; i < q.size(); ++i) {
        EXPECT_EQ(q[i].front, first15[i]);
        EXPECT_TRUE(q[i].isNew());
    }
    // The leading four values are the due reviews, the new cards still offered today, the cards
    // learned and all cards in the deck.
    EXPECT_EQ(store->summary(kDayMarch10), (StudySummary{0, 15, 0, 800, 0, 0, 0}));
}

TEST_F(Queue, GradingWritesTheCardAndTheLog) {
    addCards(1);
    // The day passed in sets `due`, `last_day` and the log's `day`, while `updated_at` and `ts`
    // come from the store's clock, which stands at noon. A first "good" gives a stability of 2.4
    // and an interval of 2 days, so the card is due on day + 2.
    store->grade(readCard("c0"), Rating::good, kDayMarch10);
    EXPECT_EQ(queryText(raw, "SELECT stability || '|' || difficulty || '|' || reps || '|' || "
                             "lapses || '|' || state || '|' || due || '|' || last_day || '|' || "
                             "updated_at FROM card"),
              "2.4|4.93|1|0|review|" + std::to_string(kDayMarch10 + 2) + "|" +
                  std::to_string(kDayMarch10) + "|" + std::to_string(kNoonMarch10));
    // In SQLite, joining NULL to a text makes the whole text NULL, hence the IFNULL around
    // `log_id`. The brackets make an empty `origin` visible in the result.
    EXPECT_EQ(queryText(raw, "SELECT card_uid || '|' || ts || '|' || day || '|' || rating || '|' "
                             "|| elapsed || '|' || interval || '|' || synced || '|' || "
                             "IFNULL(log_id, 'null') || '|[' || origin || ']' FROM review_log"),
              "c0|" + std::to_string(kNoonMarch10) + "|" + std::to_string(kDayMarch10) +
                  "|3|0|2|0|null|[]");
}

TEST_F(Queue, AgainOnANewCardMakesItRelearningAndCountsItAsNew) {
    addCards(2);
    store->grade(readCard("c0"), Rating::again, kDayMarch10);
    EXPECT_EQ(queryText(raw, "SELECT state || '|' || reps || '|' || due FROM card WHERE uid='c0'"),
              "relearning|1|" + std::to_string(kDayMarch10 + 1));
    EXPECT_EQ(queryText(raw, "SELECT rating || '|' || elapsed FROM review_log"), "1|0");
    // The day's allowance still has 15 - 1 = 14 places, but the summary never promises more new
    // cards than the deck holds.
    EXPECT_EQ(store->summary(kDayMarch10).newRemaining, 1); // only one new card left
    EXPECT_EQ(queryText(raw, "SELECT v FROM cfg WHERE k='new_count'"), "1");
    // The count only means something together with the day it was kept for, so both are stored. A
    // count kept for an earlier day is not carried over.
    EXPECT_EQ(queryText(raw, "SELECT v FROM cfg WHERE k='new_day'"), std::to_string(kDayMarch10));
}

TEST_F(Queue, ElapsedDaysComeFromTheLastReview) {
    addCards(3);
    // With `reps` above zero the cards are no longer new, so grading them takes the review path
    // and leaves the new-card counter alone.
    ASSERT_TRUE(raw.exec("UPDATE card SET reps=2, stability=5, difficulty=5, due=0"));
    struct Case {
        std::string uid;
        std::int64_t lastDay;
        std::int64_t elapsed;
    };
    // A last review ten days back gives 10. One three days in the future, as a clock set back
    // could leave it, gives 0 and not -3, and one on the same day gives 0.
    for (const Case& c : {Case{"c0", kDayMarch10 - 10, 10}, Case{"c1", kDayMarch10 + 3, 0},
                          Case{"c2", kDayMarch10, 0}}) {
        sql::Statement st(raw, "UPDATE card SET last_day=? WHERE uid=?");
        st.bind(1, c.lastDay).bind(2, std::string_view(c.uid)).run();
        // The card must be read after the UPDATE: grading works from the record passed in, so an
        // earlier copy would still carry the old `last_day`.
        store->grade(readCard(c.uid), Rating::good, kDayMarch10);
        sql::Statement log(raw, "SELECT elapsed FROM review_log WHERE card_uid=?");
        log.bind(1, std::string_view(c.uid));
        ASSERT_TRUE(log.step());
        EXPECT_EQ(log.int64(0), c.elapsed) << c.uid;
    }
    // A reviewed card does not count against the new-card limit.
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM cfg WHERE k='new_count'"), 0);
}

TEST_F(Queue, TheSameRecordGradedTwiceIsScheduledTwiceFromItsState) {
    addCards(1);
    // One copy is kept on purpose and goes stale after the first grade. The second grade starts
    // again from this unreviewed state, so `reps` ends at 1 rather than 2 and the stability is
    // that of a first "easy", 5.8. The log still gains a row for each grade.
    const StudyCard card = readCard("c0");
    store->grade(card, Rating::good, kDayMarch10);
    store->grade(card, Rating::easy, kDayMarch10);
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM review_log"), 2);
    EXPECT_EQ(queryText(raw, "SELECT reps || '|' || stability FROM card"), "1|5.8");
}

TEST_F(Queue, FifteenNewCardsPerDayAcrossADayChange) {
    addCards(20);
    const std::int64_t d = kDayMarch10;
    auto today = store->queue(d);
    ASSERT_EQ(today.size(), 15u);
    // The first five are graded "again" and come back on d + 1. The other ten are graded "good"
    // and come back on d + 2, so they must not appear in tomorrow's queue.
    for (std::size_t i = 0; i < today.size(); ++i)
        store->grade(today[i], i < 5 ? Rating::again : Rating::good, d);

    EXPECT_EQ(store->summary(d).newRemaining, 0);
    EXPECT_TRUE(store->queue(d).empty()); // nothing due again before tomorrow
    EXPECT_EQ(store->summary(d).reviewedToday, 15);

    // Tomorrow: the five cards graded again are due, then the five new cards that are left.
    auto tomorrow = store->queue(d + 1);
    EXPECT_EQ(uids(tomorrow), (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4", "c15", "c16",
                                                        "c17", "c18", "c19"}));
    EXPECT_EQ(store->summary(d + 1).newRemaining, 5);
    // Index 5 is c15, the first card after the five due ones and so the first new one. Grading it
    // restarts the stored count at 1 for the new day instead of raising yesterday's 15.
    store->grade(tomorrow[5], Rating::good, d + 1);
    EXPECT_EQ(store->summary(d + 1).newRemaining, 4);
    EXPECT_EQ(queryText(raw, "SELECT v FROM cfg WHERE k='new_count'"), "1");
}

TEST_F(Queue, DueReviewsAreCappedAtTwoHundredButAllCounted) {
    addCards(260);
    // 250 reviewed cards, due over the last week. The ranks are then reversed, so that within a
    // day the freq_rank order is the opposite of the insertion order.
    ASSERT_TRUE(raw.exec(
        "UPDATE card SET reps=1, stability=1, difficulty=5, due=" + std::to_string(kDayMarch10) +
        " - (freq_rank % 7) WHERE freq_rank < 250;"
        "UPDATE card SET freq_rank = 1000 - freq_rank;"));
    const auto q = store->queue(kDayMarch10);
    ASSERT_EQ(q.size(), 210u);

    // The oldest due day comes first, and within a day the lowest rank. After the reversal card n
    // has rank 1000 - n, so n runs downwards and the list starts with c244. The days from 6 back
    // to 2 back fill 178 places, the day before today fills the last 22, and cards due today are
    // cut off.
    std::vector<std::string> expectedDue;
    for (int back = 6; back >= 0 && expectedDue.size() < 200; --back)
        for (int n = 249; n >= 0 && expectedDue.size() < 200; --n)
            if (n % 7 == back) expectedDue.push_back("c" + std::to_string(n));
    // New cards have their own limit and follow the capped reviews: 200 + 10 = 210. They too go by
    // rank, so c259 with rank 741 leads.
    std::vector<std::string> expectedNew;
    for (int n = 259; n >= 250; --n)
        expectedNew.push_back("c" + std::to_string(n));

    const auto got = uids(q);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 200), expectedDue);
    EXPECT_EQ(std::vector<std::string>(got.begin() + 200, got.end()), expectedNew);

    const StudySummary s = store->summary(kDayMarch10);
    EXPECT_EQ(s.dueReviews, 250);
    EXPECT_EQ(s.newRemaining, 10);
    EXPECT_EQ(s.learned, 250);
    EXPECT_EQ(s.total, 260);
}

TEST_F(Queue, SuspendedCardsAreLeftOutButCountInLearnedAndTotal) {
    addCards(4);
    // This covers each pairing: c0 is reviewed and suspended, c1 reviewed, c2 new and suspended,
    // c3 new. Only c1 and c3 can be studied, but c0 still counts as learned and both suspended
    // cards stay in the total.
    ASSERT_TRUE(raw.exec("UPDATE card SET reps=1, due=0 WHERE uid IN ('c0', 'c1');"
                         "UPDATE card SET suspended=1 WHERE uid IN ('c0', 'c2');"));
    EXPECT_EQ(uids(store->queue(kDayMarch10)), (std::vector<std::string>{"c1", "c3"}));
    EXPECT_EQ(store->summary(kDayMarch10), (StudySummary{1, 1, 2, 4, 0, 0, 0}));
}

TEST_F(Queue, StreakCountsConsecutiveDaysAndSurvivesAGapUntilTheNextGrade) {
    addCards(10);
    const std::int64_t d = kDayMarch10;
    // Grades whatever heads the queue, due or new, since either keeps the streak going. Ten cards
    // are enough for the six grades below, so `front()` never meets an empty queue.
    auto gradeOn = [&](std::int64_t day) {
        store->grade(store->queue(day).front(), Rating::good, day);
    };
    struct Step {
        std::int64_t gradeDay; // -1: look only
        std::int64_t summaryDay;
        std::int64_t streak, best;
    };
    // A second grade on d + 2 does not raise the streak. Looking on d + 4, after a missed day,
    // still shows 3; only the grade on d + 5 starts again at 1, and the best stays at 3.
    const Step steps[] = {
        {d, d, 1, 1},      {d + 1, d + 1, 2, 2}, {d + 2, d + 2, 3, 3}, {d + 2, d + 2, 3, 3},
        {-1, d + 4, 3, 3}, {d + 5, d + 5, 1, 3}, {d + 6, d + 6, 2, 3},
    };
    for (const Step& s : steps) {
        if (s.gradeDay >= 0) gradeOn(s.gradeDay);
        const StudySummary sum = store->summary(s.summaryDay);
        EXPECT_EQ(sum.streak, s.streak) << "day +" << s.summaryDay - d;
        EXPECT_EQ(sum.bestStreak, s.best) << "day +" << s.summaryDay - d;
    }
    EXPECT_EQ(queryText(raw, "SELECT v FROM cfg WHERE k='last_study_day'"), std::to_string(d + 6));
}

TEST_F(Queue, CountersInTheFileCannotOverflow) {
    addCards(1);
    store->setCfg("new_day", std::to_string(kDayMarch10));
    // Fifteen minus this count does not fit in 64 bits, so a plain subtraction would overflow. The
    // summary must still report the one new card in the deck.
    store->setCfg("new_count", "-9223372036854775808");
    // With yesterday as the last study day, the next grade continues the streak and would add one
    // to the largest 64-bit value. It has to stay at that maximum.
    store->setCfg("last_study_day", std::to_string(kDayMarch10 - 1));
    store->setCfg("streak", "9223372036854775807");
    ASSERT_TRUE(raw.exec("UPDATE card SET last_day=-9223372036854775807-1"));
    EXPECT_EQ(store->summary(kDayMarch10).newRemaining, 1);
    StudyCard card = readCard("c0");
    card.state = {1, 5, 1, 0, 0};
    store->grade(card, Rating::good, kDayMarch10);
    EXPECT_EQ(store->summary(kDayMarch10).streak, std::numeric_limits<std::int64_t>::max());
}

// Without a day given, the store counts in the local day of its clock (TZ=Asia/Ho_Chi_Minh):
// the day turns at local midnight, 17:00 UTC.
TEST_F(Queue, TheDefaultDayIsTheClocksLocalDay) {
    addCards(1);
    ASSERT_TRUE(raw.exec("UPDATE card SET reps=1, due=" + std::to_string(kDayMarch10 + 1)));
    // Twelve hours after local noon. One second earlier the card due on the next day is still
    // hidden; at this very second it becomes due.
    const std::int64_t midnight = kNoonMarch10 + 12 * 3600;
    clock.set(midnight - 1);
    EXPECT_EQ(store->summary().dueReviews, 0);
    EXPECT_TRUE(store->queue().empty());
    clock.set(midnight);
    EXPECT_EQ(store->summary().dueReviews, 1);
    ASSERT_EQ(store->queue().size(), 1u);

    store->grade(store->queue().front(), Rating::good);
    store->recordQuiz("c0", QuizMode::amFromHan, true, 0);
    EXPECT_EQ(queryInt(raw, "SELECT day FROM review_log"), kDayMarch10 + 1);
    EXPECT_EQ(queryInt(raw, "SELECT day FROM quiz_log"), kDayMarch10 + 1);
    // One review earns 10, its "good" rating 5 and the correct quiz answer 2.
    EXPECT_EQ(store->profileStats().xpToday, 10 + 5 + 2);
    // Written straight into the settings to reach the three-day badge without three days of
    // grading. The other badge comes from the review just made at 00:00 local time.
    store->setCfg("best_streak", "3");
    EXPECT_EQ(store->evaluateBadges(), (std::vector<std::string>{"streak3", "earlyBird"}));
    EXPECT_EQ(queryInt(raw, "SELECT day FROM badge"), kDayMarch10 + 1);
}
