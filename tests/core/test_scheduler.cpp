/*
 * Checks the review scheduler and the day clock against tables of known figures. A review state, a
 * rating and a count of elapsed days go into FSRS::schedule, and the state that comes back is
 * compared with a stated row, with the result of an equivalent input, or with the permitted
 * bounds. The clock tests turn a moment and a calendar into a day number, with the moment supplied
 * by the test so that midnight can be crossed at will. The day table names its zones, so the
 * host's setting does not affect it; one test sets TZ for the process to see that the current
 * calendar follows it.
 */
#include "core/StudyScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

namespace vesko {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ---- Rating and ReviewState ------------------------------------------------------------------

TEST(Rating, RawValuesRoundTripAndOthersGiveNone) {
    const std::vector<std::pair<Rating, int>> table{
        {Rating::again, 1}, {Rating::hard, 2}, {Rating::good, 3}, {Rating::easy, 4}};
    // The sizes must agree before the loop indexes both lists; the order of allRatings is checked
    // as well as its content.
    ASSERT_EQ(allRatings.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(allRatings[i], table[i].first);
        EXPECT_EQ(rawValue(table[i].first), table[i].second);
        EXPECT_EQ(fromRaw<Rating>(table[i].second), table[i].first);
    }
    // 0 and 5 lie just outside the valid range 1 to 4. The extremes of the 64-bit type must also
    // give no rating.
    for (std::int64_t raw :
         {std::int64_t{0}, std::int64_t{5}, std::int64_t{-1},
          std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()})
        EXPECT_EQ(fromRaw<Rating>(raw), std::nullopt) << raw;
}

TEST(ReviewState, NewIsAllZeroAndEqualityComparesEveryField) {
    const ReviewState fresh = ReviewState::newState();
    EXPECT_EQ(fresh, (ReviewState{0, 0, 0, 0, 0}));
    EXPECT_TRUE(fresh.isNew());
    EXPECT_FALSE((ReviewState{0, 0, 1, 0, 0}).isNew());

    // Each of the five copies differs from the base in one field, so a field left out of the
    // comparison would make one pair look equal.
    const ReviewState base{2.4, 4.93, 1, 0, 2};
    std::vector<ReviewState> changed(5, base);
    changed[0].stability = 2.5;
    changed[1].difficulty = 5;
    changed[2].reps = 2;
    changed[3].lapses = 1;
    changed[4].intervalDays = 3;
    for (const ReviewState& other : changed)
        EXPECT_NE(base, other);
    EXPECT_EQ(base, (ReviewState{2.4, 4.93, 1, 0, 2}));
}

// ---- FSRS construction -----------------------------------------------------------------------

TEST(FSRSConstruction, DefaultWeightsAndWeightCount) {
    const std::vector<double> expected{0.4,  0.6,  2.4,  5.8,  4.93, 0.94, 0.86, 0.01, 1.49,
                                       0.14, 0.94, 2.18, 0.05, 0.34, 1.26, 0.29, 2.61};
    EXPECT_EQ(FSRS::defaultWeights(), expected);

    const FSRS fsrs;
    EXPECT_EQ(fsrs.requestRetention(), 0.9);
    EXPECT_EQ(fsrs.w(), expected);
    EXPECT_EQ(FSRS::decay, -0.5);

    // Seventeen weights are the least accepted: 16 or none throw, and a longer list such as the 18
    // below is allowed.
    EXPECT_THROW(FSRS(0.9, std::vector<double>(16, 1.0)), std::invalid_argument);
    EXPECT_THROW(FSRS(0.9, {}), std::invalid_argument);
    EXPECT_NO_THROW(FSRS(0.9, std::vector<double>(17, 1.0)));
    std::vector<double> longer = expected;
    longer.push_back(9.0);
    EXPECT_NO_THROW(FSRS(0.9, longer));
}

// ---- Reference figures -----------------------------------------------------------------------

struct Expected {
    Rating rating;
    double stability;
    double stabilityTol; // half a unit in the last stated digit
    double difficulty;
    double difficultyTol;
    std::int64_t interval;
    std::int64_t lapses;
};

TEST(FSRSSchedule, FirstReviewsMatchReferenceFigures) {
    const FSRS fsrs;
    // The stabilities are the first four weights. Difficulty moves 0.94 for each step away from
    // good: again lies two steps harder, 4.93 + 1.88 = 6.81, and easy one step easier, 3.99. A
    // stability of 0.4 rounds to 0 days and is lifted to the minimum of 1. An again on a new card
    // is not a lapse.
    const std::vector<Expected> table{
        {Rating::again, 0.4, 1e-12, 6.81, 1e-12, 1, 0},
        {Rating::hard, 0.6, 1e-12, 5.87, 1e-12, 1, 0},
        {Rating::good, 2.4, 1e-12, 4.93, 1e-12, 2, 0},
        {Rating::easy, 5.8, 1e-12, 3.99, 1e-12, 6, 0},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(rawValue(e.rating));
        const ReviewState next = fsrs.schedule(ReviewState::newState(), e.rating, 0);
        EXPECT_NEAR(next.stability, e.stability, e.stabilityTol);
        EXPECT_NEAR(next.difficulty, e.difficulty, e.difficultyTol);
        EXPECT_EQ(next.intervalDays, e.interval);
        EXPECT_EQ(next.reps, 1);
        EXPECT_EQ(next.lapses, e.lapses);
    }
}

TEST(FSRSSchedule, SecondReviewAfterFirstGoodMatchesReferenceFigures) {
    const FSRS fsrs;
    const ReviewState afterGood = fsrs.schedule(ReviewState::newState(), Rating::good, 0);
    // The difficulties fit a step of 0.86 per rating, followed by a pull of one hundredth back
    // towards 4.93: hard gives 0.99 × 5.79 + 0.0493 = 5.7814. The figure for good stays at 4.93
    // because it makes no step. Unlike on the first review, again now counts a lapse.
    const std::vector<Expected> table{
        {Rating::good, 7.18, 0.005, 4.93, 0.005, 7, 0},
        {Rating::hard, 3.59, 0.005, 5.7814, 0.00005, 4, 0},
        {Rating::easy, 16.63, 0.005, 4.0786, 0.00005, 17, 0},
        {Rating::again, 1.14, 0.005, 6.6328, 0.00005, 1, 1},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(rawValue(e.rating));
        // Two days is the interval the first good review gave, so this card is reviewed exactly
        // when due.
        const ReviewState next = fsrs.schedule(afterGood, e.rating, 2);
        EXPECT_NEAR(next.stability, e.stability, e.stabilityTol);
        EXPECT_NEAR(next.difficulty, e.difficulty, e.difficultyTol);
        EXPECT_EQ(next.intervalDays, e.interval);
        EXPECT_EQ(next.reps, 2);
        EXPECT_EQ(next.lapses, e.lapses);
    }
}

TEST(FSRSSchedule, FirstReviewKeepsLapsesOfTheGivenState) {
    const FSRS fsrs;
    // With no reviews yet the card counts as new, so again leaves the three lapses as they are
    // instead of making them four.
    const ReviewState next = fsrs.schedule(ReviewState{0, 0, 0, 3, 0}, Rating::again, 0);
    EXPECT_EQ(next.lapses, 3);
    EXPECT_EQ(next.reps, 1);
}

TEST(FSRSSchedule, SameDayGoodKeepsStabilityAndNegativeElapsedCountsAsZero) {
    const FSRS fsrs;
    const ReviewState state{7.18, 4.93, 2, 0, 7};
    // With no time passed nothing can have been forgotten, so a good answer earns no growth.
    EXPECT_DOUBLE_EQ(fsrs.schedule(state, Rating::good, 0).stability, 7.18);
    for (Rating r : allRatings) {
        SCOPED_TRACE(rawValue(r));
        // The whole state must equal that for zero days. The smallest 64-bit value is included
        // because it has no positive counterpart, so negating it would overflow.
        for (std::int64_t negative :
             {std::int64_t{-1}, std::int64_t{-400}, std::numeric_limits<std::int64_t>::min()})
            EXPECT_EQ(fsrs.schedule(state, r, negative), fsrs.schedule(state, r, 0));
    }
}

TEST(FSRSSchedule, AgainAfterTheFirstReviewCountsALapseAndNeverRaisesStability) {
    const FSRS fsrs;
    // The stabilities run from the floor of 0.1 to the ceiling of 36500. At the floor the result
    // has no room to move: it may not rise, and it may not drop below 0.1 either.
    for (double s : {0.1, 0.5, 3.0, 40.0, 900.0, 36500.0}) {
        for (std::int64_t t : {0, 1, 30, 5000}) {
            const ReviewState state{s, 5.0, 4, 2, 1};
            const ReviewState next = fsrs.schedule(state, Rating::again, t);
            EXPECT_EQ(next.lapses, 3);
            EXPECT_LE(next.stability, s) << "S " << s << " t " << t;
        }
    }
}

// ---- Bounds, corrupt input and the interval --------------------------------------------------

void expectWithinBounds(const ReviewState& next, const std::string& where) {
    // A NaN difficulty is caught without a check of its own, since comparisons such as >= and <=
    // with NaN are false. The text in where identifies the failing combination, because the
    // callers run through nested loops.
    EXPECT_TRUE(std::isfinite(next.stability)) << where;
    EXPECT_GE(next.stability, 0.1) << where;
    EXPECT_LE(next.stability, 36500.0) << where;
    EXPECT_GE(next.difficulty, 1.0) << where;
    EXPECT_LE(next.difficulty, 10.0) << where;
    EXPECT_GE(next.intervalDays, 1) << where;
}

TEST(FSRSSchedule, StaysWithinBoundsForAnyStateAndElapsedCount) {
    const FSRS fsrs;
    const std::vector<double> stabilities{0.1, 0.3, 1, 10, 365, 20000, 36500};
    // Difficulties outside 1 to 10, infinities included, stand for damaged stored values and must
    // be brought back into range. NaN has a test of its own further down.
    const std::vector<double> difficulties{-50, 0, 1, 5, 10, 11, 1e9, inf, -inf};
    const std::vector<std::int64_t> elapsed{0,   1,      7,
                                            365, 100000, std::numeric_limits<std::int64_t>::max()};
    for (Rating r : allRatings)
        for (double s : stabilities)
            for (double d : difficulties)
                for (std::int64_t t : elapsed) {
                    const ReviewState next = fsrs.schedule(ReviewState{s, d, 3, 0, 1}, r, t);
                    expectWithinBounds(next, "rating " + std::to_string(rawValue(r)) + " S " +
                                                 std::to_string(s) + " D " + std::to_string(d) +
                                                 " t " + std::to_string(t));
                }
    // A long run of easy reviews hits the ceiling rather than passing it.
    ReviewState state = fsrs.schedule(ReviewState::newState(), Rating::easy, 0);
    // Each round waits exactly the interval the round before it gave, so the stability keeps
    // growing until it is capped. Exact equality afterwards shows a clamp, not a value that merely
    // came close.
    for (int i = 0; i < 40; ++i)
        state = fsrs.schedule(state, Rating::easy, state.intervalDays);
    EXPECT_EQ(state.stability, 36500.0);
    EXPECT_EQ(state.intervalDays, 36500);
}

TEST(FSRSSchedule, UnusableStabilityOfAReviewedCardCountsAsTheFloor) {
    const FSRS fsrs;
    // Infinity counts as unusable too, so it falls to the floor of 0.1 and not to the ceiling.
    // Comparing with the result for 0.1 covers every field, which the bounds alone would not. The
    // two reviews in the state matter: with none, the card would be new and its stability would be
    // ignored.
    for (Rating r : allRatings)
        for (double bad : {0.0, -0.0, -3.0, nan, inf, -inf})
            for (std::int64_t t : {0, 5}) {
                const std::string where = "rating " + std::to_string(rawValue(r)) + " S " +
                                          std::to_string(bad) + " t " + std::to_string(t);
                const ReviewState next = fsrs.schedule(ReviewState{bad, 5.0, 2, 0, 1}, r, t);
                expectWithinBounds(next, where);
                EXPECT_EQ(next, fsrs.schedule(ReviewState{0.1, 5.0, 2, 0, 1}, r, t)) << where;
            }
}

TEST(FSRSSchedule, NaNDifficultyStillGivesABoundedState) {
    const FSRS fsrs;
    // Only the bounds are required here; which difficulty takes the place of NaN is left open.
    for (Rating r : allRatings)
        expectWithinBounds(fsrs.schedule(ReviewState{3.0, nan, 2, 0, 1}, r, 3),
                           "rating " + std::to_string(rawValue(r)));
}

// A first review takes its stability from w0..w3, so custom weights put any stability into the
// interval rounding.
FSRS withFirstStabilities(double again, double hard, double good, double easy,
                          double retention = 0.9) {
    // Only the first four weights change, in rating order, so the value passed for again is the
    // stability a first again review returns.
    std::vector<double> w = FSRS::defaultWeights();
    w[0] = again;
    w[1] = hard;
    w[2] = good;
    w[3] = easy;
    return FSRS(retention, w);
}

TEST(FSRSInterval, AtRetentionNinetyIsTheStabilityRoundedHalfAwayFromZero) {
    // The halves tell the rounding modes apart: 2.5 must give 3 and 64.5 must give 65, where
    // rounding to even would give 2 and 64. Values below one half round to 0 and are raised to one
    // day.
    const std::vector<std::pair<double, std::int64_t>> table{
        {0.1, 1},     {0.49, 1},      {0.5, 1},         {1.5, 2},       {2.4, 2},
        {2.5, 3},     {3.5, 4},       {5.8, 6},         {63.5, 64},     {64.5, 65},
        {100.5, 101}, {1234.5, 1235}, {36499.5, 36500}, {36500, 36500},
    };
    for (const auto& [stability, interval] : table) {
        const FSRS fsrs = withFirstStabilities(stability, 1, 1, 1);
        const ReviewState next = fsrs.schedule(ReviewState::newState(), Rating::again, 0);
        // Exact equality holds because every value lies within 0.1 to 36500, so the weight passes
        // through unclamped. It also makes sure the interval below belongs to the intended
        // stability.
        EXPECT_EQ(next.stability, stability);
        EXPECT_EQ(next.intervalDays, interval) << "S " << stability;
    }
}

TEST(FSRSInterval, AtRetentionNinetyEqualsRoundedStabilityAcrossReviews) {
    const FSRS fsrs;
    for (Rating r : allRatings)
        for (double s : {0.1, 0.7, 2.4, 9.99, 63.5, 420.0, 8000.0})
            for (std::int64_t t : {0, 1, 3, 20, 400}) {
                const ReviewState next = fsrs.schedule(ReviewState{s, 4.0, 2, 0, 1}, r, t);
                // The expected interval is worked out from the stability just returned, not from a
                // fixed figure, so the rule is tested apart from the growth of stability.
                EXPECT_EQ(next.intervalDays,
                          std::max<std::int64_t>(std::llround(next.stability), 1))
                    << "S' " << next.stability;
            }
}

TEST(FSRSInterval, OtherRetentionsScaleTheStabilityAndExtremesStayBounded) {
    struct Row {
        double retention;
        double stability;
        std::int64_t interval;
    };
    // A lower retention allows a longer wait. At 0.8 the stability is stretched about 2.4 times,
    // so 10 gives 24 days; at 0.95 it shrinks to about 0.46, so 10 gives 5. A retention of 1 or
    // more leaves no time to wait and ends at the minimum of one day. With a decay of -0.5 the
    // retention is raised to the power -2, so 1e-200 overflows to infinity and must end at the
    // ceiling, as zero does.
    const std::vector<Row> table{
        {0.8, 2.4, 6},
        {0.8, 10.0, 24},
        {0.95, 2.4, 1},
        {0.95, 5.8, 3},
        {0.95, 10.0, 5},
        {0.7, 5.8, 26},
        // Beyond 100 years the interval stops at the stability ceiling.
        {0.7, 36500, 36500},
        // Degenerate retentions: no NaN or infinity reaches the integer conversion.
        {1.0, 50.0, 1},
        {1.5, 50.0, 1},
        {0.0, 50.0, 36500},
        {1e-200, 50.0, 36500},
        {nan, 50.0, 1},
    };
    for (const Row& row : table) {
        const FSRS fsrs = withFirstStabilities(row.stability, 1, 1, 1, row.retention);
        const ReviewState next = fsrs.schedule(ReviewState::newState(), Rating::again, 0);
        EXPECT_EQ(next.intervalDays, row.interval)
            << "retention " << row.retention << " S " << row.stability;
    }
}

// ---- Day number ------------------------------------------------------------------------------

DayClock::TimePoint utc(std::int64_t unixSeconds) {
    return DayClock::TimePoint(seconds(unixSeconds));
}

TEST(DayClock, DayNumberChangesAtLocalMidnight) {
    struct Row {
        const char* zone;
        std::int64_t unixSeconds;
        std::int64_t day;
        const char* what;
    };
    // A day has the number of the UTC date on which it begins locally, counted from 1970-01-01 as
    // 0. 2 January in Ho Chi Minh City begins at 17:00 UTC on 1 January, hence 19723; in New York
    // it begins at 05:00 UTC on 2 January, hence 19724. The moment before 1970 needs rounding
    // down: -43200 seconds is half a day before zero, and cutting towards zero would give 0
    // instead of -1.
    const std::vector<Row> table{
        {"UTC", 1704067200, 19723, "2024-01-01 00:00 UTC"},
        {"UTC", 1704067199, 19722, "2023-12-31 23:59:59 UTC"},
        {"UTC", -43200, -1, "1969-12-31 12:00 UTC"},
        // East of UTC a local date has the number of the previous UTC date.
        {"Asia/Ho_Chi_Minh", 1704128399, 19722, "2024-01-01 23:59:59 +07"},
        {"Asia/Ho_Chi_Minh", 1704128400, 19723, "2024-01-02 00:00 +07"},
        {"Asia/Ho_Chi_Minh", 1704130200, 19723, "2024-01-02 00:30 +07"},
        {"Pacific/Kiritimati", 1704103200, 19723, "2024-01-02 00:00 +14"},
        {"America/New_York", 1704169800, 19723, "2024-01-01 23:30 -05"},
        {"America/New_York", 1704171600, 19724, "2024-01-02 00:00 -05"},
        // Santiago skips from 00:00 to 01:00 on 2023-09-03: that day still gets its number.
        {"America/Santiago", 1693711800, 19602, "2023-09-02 23:30 -04"},
        {"America/Santiago", 1693713600, 19603, "2023-09-03 01:00 -03"},
        {"America/Santiago", 1693742400, 19603, "2023-09-03 09:00 -03"},
    };
    for (const Row& row : table)
        EXPECT_EQ(DayClock::day(utc(row.unixSeconds), Calendar::inTimeZone(row.zone)), row.day)
            << row.what << " in " << row.zone;
}

TEST(DayClock, SubSecondMomentsBelongToTheirDay) {
    // Rounding to the nearest second would push this moment over midnight and give 19723.
    const auto justBefore = utc(1704128400) - std::chrono::nanoseconds(1);
    EXPECT_EQ(DayClock::day(justBefore, Calendar::inTimeZone("Asia/Ho_Chi_Minh")), 19722);
}

TEST(DayClock, UnknownTimeZoneIsRejected) {
    // Both calls stand inside the check, so it does not matter which of them rejects the name.
    EXPECT_THROW(DayClock::day(utc(0), Calendar::inTimeZone("Mars/Olympus_Mons")),
                 std::invalid_argument);
}

TEST(DayClock, InjectedNowDrivesTodayAndWholeSeconds) {
    DayClock::TimePoint moment = utc(1704128399) + std::chrono::milliseconds(900);
    // The lambda holds the moment by reference, so changing the variable moves the clock. At 399.9
    // seconds the fraction is dropped, not rounded, and the added 100 ms land exactly on midnight,
    // where the second and the day change together.
    const DayClock clock([&moment] { return moment; }, Calendar::inTimeZone("Asia/Ho_Chi_Minh"));
    EXPECT_EQ(clock.nowSeconds(), 1704128399);
    EXPECT_EQ(clock.today(), 19722);
    moment += std::chrono::milliseconds(100);
    EXPECT_EQ(clock.nowSeconds(), 1704128400);
    EXPECT_EQ(clock.today(), 19723);
}

TEST(DayClock, CurrentCalendarFollowsTheHostZone) {
    // 2024-01-01 12:00 UTC: evening of 1 January east of UTC (the number of 31 December), morning
    // of 1 January west of it. A change of zone must be picked up at the next use.
    const DayClock clock([] { return utc(1704110400); });
    // Neighbouring rows expect different numbers, so a zone remembered from the row before would
    // fail at once. Going back to the first zone at the end also catches a result kept per moment.
    const std::vector<std::pair<const char*, std::int64_t>> table{
        {"Asia/Ho_Chi_Minh", 19722}, {"America/New_York", 19723},
        {"Asia/Tokyo", 19722},       {"UTC", 19723},
        {"Asia/Ho_Chi_Minh", 19722},
    };
    for (const auto& [zone, day] : table) {
        // The last argument makes setenv replace a value that is already there. The clock was
        // built before this, so it has to look the zone up again on every call.
        ASSERT_EQ(setenv("TZ", zone, 1), 0);
        EXPECT_EQ(clock.today(), day) << zone;
        EXPECT_EQ(DayClock::day(utc(1704110400), Calendar::current()), day) << zone;
    }
}

TEST(DayClock, DefaultClockReadsTheSystemClock) {
    const auto before = system_clock::now();
    // The reading is bracketed by two others; equality is allowed because the clock may not
    // advance between calls.
    const auto now = DayClock().now();
    const auto after = system_clock::now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

} // namespace
} // namespace vesko
