// XP, the learning profile, badges and the quiz data.

#include "StudyTestSupport.h"

#include <algorithm>

using namespace vesko;
using namespace vesko::test;

namespace {

// A review log row written as another device or an earlier session would have left it.
void addLog(const sql::Connection& db, const std::string& uid, std::int64_t ts, std::int64_t day,
            int rating, std::int64_t elapsed) {
    // Writes the log row alone, with no card and no change to streak or counters, so a test
    // controls exactly what the statistics see. `ts` and `day` are independent here and may
    // disagree. The interval is a fixed 1, and the columns not named keep their defaults.
    sql::Statement st(db, "INSERT INTO review_log (card_uid, ts, day, rating, elapsed, interval) "
                          "VALUES (?, ?, ?, ?, ?, 1)");
    st.bind(1, std::string_view(uid))
        .bind(2, ts)
        .bind(3, day)
        .bind(4, std::int64_t{rating})
        .bind(5, elapsed);
    // A fatal assertion returns only from the function it stands in, which must return void. The
    // calling test carries on after a failed insert.
    ASSERT_TRUE(st.run());
}

// Seconds since 1970 of a local Hanoi time on 2024-03-10.
std::int64_t localTimeMarch10(int hour, int minute) {
    // Counts from local noon, so no time zone is needed: 6:59 is -6 × 3600 + 59 × 60 = -18060
    // seconds from noon.
    return kNoonMarch10 + (hour - 12) * 3600 + minute * 60;
}

} // namespace

using Stats = StoreFixture;

TEST_F(Stats, AnEmptyDatabaseGivesTheStartingProfile) {
    // No settings are stored at this point, so the goal of 20, the empty name and the avatar are
    // the defaults used when a key is absent.
    const ProfileStats p = store->profileStats(kDayMarch10);
    EXPECT_EQ(p.xpTotal, 0);
    EXPECT_EQ(p.level, 1);
    EXPECT_EQ(p.xpIntoLevel, 0);
    EXPECT_EQ(p.xpLevelSpan, 100);
    EXPECT_EQ(p.rankHan, "童生");
    EXPECT_EQ(p.rankName, "Đồng sinh");
    EXPECT_EQ(p.xpToday, 0);
    EXPECT_EQ(p.dailyGoal, 20);
    // -1 means that there is nothing to measure, which keeps it apart from 0, where every measured
    // review was forgotten.
    EXPECT_EQ(p.retention, -1.0);
    EXPECT_EQ(p.freezeAvailable, 0);
    EXPECT_EQ(p.heatmap, std::vector<std::int64_t>(90, 0));
    EXPECT_TRUE(p.earnedBadges.empty());
    EXPECT_EQ(p.displayName, "");
    EXPECT_EQ(p.avatarGlyph, "印");
    EXPECT_EQ(store->xpTotal(), 0);
}

TEST_F(Stats, OneGoodFirstReviewToday) {
    addCards(1);
    store->grade(readCard("c0"), Rating::good, kDayMarch10);
    const ProfileStats p = store->profileStats(kDayMarch10);
    // 10 for the review, 5 for "good" and 15 for the first review of a card. The 15 enters the
    // total only, so today's figure is half as large.
    EXPECT_EQ(p.xpTotal, 30);
    EXPECT_EQ(p.xpToday, 15);
    // A first review has no elapsed days and says nothing about memory, so retention stays
    // unmeasured.
    EXPECT_EQ(p.retention, -1.0);
    EXPECT_EQ(p.heatmap.back(), 1);
    EXPECT_EQ(p.totalReviews, 1);
    EXPECT_EQ(p.learned, 1);
    EXPECT_EQ(p.total, 1);
    EXPECT_EQ(p.streak, 1);
}

TEST_F(Stats, XpRetentionAndLevelFromTheLogs) {
    const std::int64_t d = kDayMarch10;
    // Two cards; five reviews, four of them measured (elapsed > 0), three of those recalled.
    addLog(raw, "a", kNoonMarch10, d, 3, 0);
    addLog(raw, "a", kNoonMarch10, d, 4, 2);
    addLog(raw, "b", kNoonMarch10, d - 1, 1, 3);
    addLog(raw, "b", kNoonMarch10, d - 1, 3, 1);
    addLog(raw, "b", kNoonMarch10, d - 2, 2, 1);
    // Of the three answers two are correct, one today and one yesterday. The wrong one is logged
    // but adds nothing to either XP figure.
    store->recordQuiz("a", QuizMode::amFromHan, true, 0, d);
    store->recordQuiz("a", QuizMode::hanFromAm, false, 0, d);
    store->recordQuiz("b", QuizMode::typeAm, true, 0, d - 1);

    // 5 reviews × 10, 3 good or easy × 5, 2 cards × 15, 2 correct answers × 2.
    EXPECT_EQ(store->xpTotal(), 50 + 15 + 30 + 4);
    const ProfileStats p = store->profileStats(d);
    EXPECT_EQ(p.level, 1);
    // One point short of the 100 that the first level spans, so the single review added below is
    // enough to cross into level 2.
    EXPECT_EQ(p.xpIntoLevel, 99);
    // Today: 2 reviews × 10, both good or easy × 5, 1 correct answer × 2.
    EXPECT_EQ(p.xpToday, 20 + 10 + 2);
    EXPECT_DOUBLE_EQ(p.retention, 2.0 / 4.0);
    EXPECT_EQ(p.totalReviews, 5);

    addLog(raw, "c", kNoonMarch10, d, 1, 0);
    EXPECT_EQ(store->profileStats(d).level, 2); // 99 + 10 + 15 = 124 XP
}

TEST_F(Stats, HeatmapCoversTheLastNinetyDaysEndingToday) {
    const std::int64_t d = kDayMarch10;
    // The slot is day - (d - 89): today lands in 89, yesterday in 88 and d - 89 in 0. The days d -
    // 90 and d + 1 lie just outside on either side and must be dropped. `ts` is 0 throughout, so
    // only the `day` column can place a row.
    for (std::int64_t day : {d, d, d - 1, d - 89, d - 90, d + 1})
        addLog(raw, "a", 0, day, 3, 0);
    const auto heat = store->profileStats(d).heatmap;
    ASSERT_EQ(heat.size(), 90u);
    EXPECT_EQ(heat[89], 2);
    EXPECT_EQ(heat[88], 1);
    EXPECT_EQ(heat[0], 1);
    // Three slots are filled, leaving 90 - 3 = 87 zeros. This would fail if one of the outside
    // days had been squeezed into an edge slot.
    EXPECT_EQ(std::count(heat.begin(), heat.end(), 0), 87);
}

TEST_F(Stats, FreezesFollowTheBestStreak) {
    // One freeze for each full ten days of the best streak, two at most: 19 gives 1, 25 gives 2
    // and 400 still gives 2. Naming the pair type once lets the bare braces after it take the same
    // type.
    for (auto [best, freezes] : {std::pair{9, 0}, {10, 1}, {19, 1}, {25, 2}, {400, 2}}) {
        store->setCfg("best_streak", std::to_string(best));
        EXPECT_EQ(store->profileStats(kDayMarch10).freezeAvailable, freezes) << best;
    }
}

TEST_F(Stats, ProfileShowsTheStoredGoalNameAndAvatar) {
    store->setCfg("daily_goal", "50");
    store->setCfg("display_name", "Nguyễn Trãi");
    // The profile shows the text stored under `avatar_uid` directly as the glyph.
    store->setCfg("avatar_uid", "阮");
    const ProfileStats p = store->profileStats(kDayMarch10);
    EXPECT_EQ(p.dailyGoal, 50);
    EXPECT_EQ(store->dailyGoal(), 50);
    EXPECT_EQ(p.displayName, "Nguyễn Trãi");
    EXPECT_EQ(p.avatarGlyph, "阮");
}

TEST_F(Stats, StreakBadgesAreAwardedOnceInOrder) {
    // Moves the clock off noon, so that `earned_at` can be told from a fixed value and is seen to
    // come from the clock, while `day` comes from the argument.
    clock.set(kNoonMarch10 + 5);
    store->setCfg("best_streak", "30");
    // A best streak of 30 passes all three thresholds at once, and the badges come back from the
    // lowest up. The call returns only badges that are new, so repeating it gives an empty list.
    EXPECT_EQ(store->evaluateBadges(kDayMarch10),
              (std::vector<std::string>{"streak3", "streak7", "streak30"}));
    EXPECT_TRUE(store->evaluateBadges(kDayMarch10).empty());
    // `group_concat` would show a second entry if the repeated evaluation had stored the badge
    // twice.
    EXPECT_EQ(queryText(raw, "SELECT group_concat(code || '@' || earned_at || '@' || day) FROM "
                             "(SELECT * FROM badge WHERE code='streak7')"),
              "streak7@" + std::to_string(kNoonMarch10 + 5) + "@" + std::to_string(kDayMarch10));
    // A badge once earned stays earned.
    store->setCfg("best_streak", "0");
    EXPECT_EQ(store->earnedBadges(), (std::set<std::string>{"streak3", "streak7", "streak30"}));
    EXPECT_EQ(store->profileStats(kDayMarch10).earnedBadges, store->earnedBadges());
}

TEST_F(Stats, EveryBadgeFamilyInAwardOrder) {
    addCards(100);
    // All 100 cards count as learned, and the 50 with ranks 0 to 49 get a stability high enough to
    // count as mastered.
    ASSERT_TRUE(raw.exec("UPDATE card SET reps=1; UPDATE card SET stability=30 WHERE "
                         "freq_rank < 50"));
    store->setCfg("best_streak", "3");
    // Five "easy" reviews at 06:59 earn two badges together: the perfect day and the early one.
    for (int i = 0; i < 5; ++i)
        addLog(raw, "c0", localTimeMarch10(6, 59), kDayMarch10, 4, 0);
    // Rated "again", so it is logged under the day before to keep it from spoiling the perfect
    // day. The late badge is still earned, because it looks at the time in `ts` and is not tied to
    // the day being evaluated.
    addLog(raw, "c1", localTimeMarch10(22, 0), kDayMarch10 - 1, 1, 0);
    EXPECT_EQ(store->evaluateBadges(kDayMarch10),
              (std::vector<std::string>{"streak3", "learned100", "mastered50", "perfectDay",
                                        "earlyBird", "nightOwl"}));
    // Each code awarded must have a definition in the badge list.
    for (const auto& code : store->earnedBadges()) {
        auto it = std::find_if(Badges::all().begin(), Badges::all().end(),
                               [&](const BadgeDef& b) { return b.code == code; });
        EXPECT_NE(it, Badges::all().end()) << code;
    }
}

TEST_F(Stats, PerfectDayNeedsFiveReviewsAllGoodOrEasy) {
    const std::int64_t d = kDayMarch10;
    // The reviews are at noon, so neither of the time-of-day badges can slip into the expected
    // lists.
    for (int i = 0; i < 4; ++i)
        addLog(raw, "a", kNoonMarch10, d, 4, 0);
    addLog(raw, "a", kNoonMarch10, d - 1, 4, 0); // another day does not add up
    EXPECT_TRUE(store->evaluateBadges(d).empty());
    addLog(raw, "a", kNoonMarch10, d, 3, 0);
    EXPECT_EQ(store->evaluateBadges(d), (std::vector<std::string>{"perfectDay"}));
    // With a "hard" review the day is no longer perfect, but the badge already stored is not taken
    // back.
    addLog(raw, "a", kNoonMarch10, d, 2, 0);
    EXPECT_TRUE(store->evaluateBadges(d).empty());
    EXPECT_TRUE(store->earnedBadges().contains("perfectDay"));
}

TEST_F(Stats, EarlyBirdAndNightOwlUseLocalTime) {
    struct Case {
        int hour, minute;
        std::vector<std::string> badges;
    };
    // The early badge covers 00:00 up to but not including 07:00, the late one 22:00 up to
    // midnight. The cases sit on both sides of each limit.
    const Case cases[] = {
        {0, 0, {"earlyBird"}}, {6, 59, {"earlyBird"}}, {7, 0, {}},
        {21, 59, {}},          {22, 0, {"nightOwl"}},  {23, 59, {"nightOwl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        // Both tables must be emptied: a leftover review could earn a badge again, and a leftover
        // badge would no longer be returned as new.
        ASSERT_TRUE(raw.exec("DELETE FROM review_log; DELETE FROM badge;"));
        addLog(raw, "a", localTimeMarch10(c.hour, c.minute), kDayMarch10, 3, 0);
        EXPECT_EQ(store->evaluateBadges(kDayMarch10), c.badges);
    }
    // One earned, the other still to come.
    addLog(raw, "a", localTimeMarch10(5, 0), kDayMarch10, 3, 0);
    // The badge from the 23:59 case is still stored and its review still logged, so only the early
    // one is new.
    EXPECT_EQ(store->evaluateBadges(kDayMarch10), (std::vector<std::string>{"earlyBird"}));
}

TEST_F(Stats, QuizAnswersAreLoggedAndOnlyCorrectOnesEarnXp) {
    clock.set(kNoonMarch10 + 42);
    // No card with this uid has been added; an answer is logged without one. The mode is stored by
    // its name, and the wrong answer keeps its time of 1234 ms.
    store->recordQuiz("char:人", QuizMode::hanFromAm, false, 1234, kDayMarch10);
    EXPECT_EQ(queryText(raw, "SELECT card_uid || '|' || mode || '|' || ts || '|' || day || '|' || "
                             "correct || '|' || ms || '|' || synced || '|' || "
                             "IFNULL(log_id, 'null') FROM quiz_log"),
              "char:人|hanFromAm|" + std::to_string(kNoonMarch10 + 42) + "|" +
                  std::to_string(kDayMarch10) + "|0|1234|0|null");
    EXPECT_EQ(store->xpTotal(), 0);
    store->recordQuiz("char:人", QuizMode::amFromHan, true, 0, kDayMarch10);
    EXPECT_EQ(store->xpTotal(), 2);
    EXPECT_TRUE(store->evaluateBadges(kDayMarch10).empty());
}

TEST_F(Stats, QuizPoolPrefersReviewedCardsAndFallsBackWhenTooFew) {
    addCards(50);
    ASSERT_TRUE(raw.exec("UPDATE card SET am='' WHERE uid='c1';"
                         "UPDATE card SET am=NULL WHERE uid='c2';"
                         "UPDATE card SET suspended=1 WHERE uid='c3';"
                         // Three reviewed cards with readings, due in reverse order of rank.
                         "UPDATE card SET reps=1, due=100-freq_rank WHERE uid IN "
                         "('c10','c11','c12','c1','c3');"));
    // c1 has no reading and c3 is suspended, so only c10, c11 and c12 remain of the reviewed
    // cards. That is fewer than four, and the pool turns to all usable cards by rank: c0, then c4
    // to c42.
    auto pool = store->quizPool(40);
    ASSERT_EQ(pool.size(), 40u);
    std::vector<std::string> expected;
    for (int i = 0; expected.size() < 40; ++i)
        if (i < 1 || i > 3) expected.push_back("c" + std::to_string(i));
    std::vector<std::string> got;
    for (const auto& c : pool)
        got.push_back(c.uid);
    EXPECT_EQ(got, expected);

    // The fourth usable reviewed card ends the fallback. The pool is now those four alone, not
    // topped up to 40, with the earliest due first: c13 is due on 87, c10 on 90.
    ASSERT_TRUE(raw.exec("UPDATE card SET reps=1, due=100-freq_rank WHERE uid='c13'"));
    got.clear();
    for (const auto& c : store->quizPool(40))
        got.push_back(c.uid);
    EXPECT_EQ(got, (std::vector<std::string>{"c13", "c12", "c11", "c10"}));
    EXPECT_EQ(store->quizPool(2).size(), 2u); // a limit below 4 always falls back
}

TEST_F(Stats, DistractorsLeaveOutTheAskedCard) {
    // Card b shares the reading of a, which shows that the asked card is left out by uid and not
    // by its reading. Card e has five characters, one too many for a front, and d has an empty
    // reading but a usable front.
    ASSERT_TRUE(raw.exec(
        "INSERT INTO card (uid, front, am, freq_rank, suspended) VALUES "
        "('a', '一', 'nhất', 0, 0), ('b', '壹', 'nhất', 1, 0), ('c', '二', 'nhị', 2, 1), "
        "('d', '三', '', 3, 0), ('e', '四五六七八', NULL, 4, 0), ('f', '九十百千', 'x', 5, 0)"));
    std::vector<std::string> expectedFronts = {"一", "二", "三", "九十百千"};
    std::sort(expectedFronts.begin(), expectedFronts.end());
    // The results are sorted before comparing, so the test depends on which entries come back and
    // not on their order. Repeating it checks that the set stays the same from call to call.
    for (int round = 0; round < 20; ++round) {
        // Suspended cards count; empty and NULL readings never do.
        auto readings = store->distractorReadings("a", 1);
        std::sort(readings.begin(), readings.end());
        EXPECT_EQ(readings, (std::vector<std::string>{"nhất", "nhị", "x"}));
        // At most four characters.
        auto fronts = store->distractorFronts("b", 5);
        std::sort(fronts.begin(), fronts.end());
        EXPECT_EQ(fronts, expectedFronts);
    }
    // Three times the count asked for, at most.
    EXPECT_EQ(store->distractorReadings("none", 1).size(), 3u);
    // No card has this uid, so nothing is left out: four readings and five fronts are eligible,
    // and the limit of 3 × 1 cuts both.
    EXPECT_EQ(store->distractorFronts("none", 1).size(), 3u);
    EXPECT_TRUE(store->distractorReadings("a", 0).empty());
    // A negative limit is no limit to SQLite: every eligible card.
    EXPECT_EQ(store->distractorReadings("a", -1).size(), 3u);
}
