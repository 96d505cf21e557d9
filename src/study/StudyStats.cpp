// XP, the daily goal, the learning profile's statistics and the badge awards.

#include "study/StudyStore.h"

#include "study/StudyBind.h"

#include <algorithm>
#include <unordered_map>

namespace vesko {

using study_detail::satAdd;
using study_detail::satSub;

// Looks up the totals flag once and hands it on; profileStats already holds the flag and calls the
// other overload directly.
std::int64_t StudyStore::xpTotal() const {
    return xpTotal(totalsInPlace());
}

// XP is worked out from the logs and cards at each call, so grading and quizzes keep no XP
// counter. The review terms add up: a review rated 3 or higher earns XP::review and XP::goodBonus,
// a lower one XP::review alone.
std::int64_t StudyStore::xpTotal(bool totals) const {
    return XP::review * total(totals, "reviews", "SELECT COUNT(*) FROM review_log") +
           XP::goodBonus *
               total(totals, "good_reviews", "SELECT COUNT(*) FROM review_log WHERE rating>=3") +
           XP::learned * reviewedCards(totals) +
           XP::quizCorrect *
               total(totals, "correct_quiz", "SELECT COUNT(*) FROM quiz_log WHERE correct=1");
}

// 20 applies when the setting is missing or is not a whole 64-bit number.
std::int64_t StudyStore::dailyGoal() const {
    return cfgInt("daily_goal", 20);
}

std::set<std::string> StudyStore::earnedBadges() const {
    std::set<std::string> codes;
    sql::Statement st(db_, "SELECT code FROM badge");
    while (st.step())
        codes.insert(st.textOr(0));
    return codes;
}

// Gathers every badge whose condition holds now, drops those already earned, stores the rest and
// returns their codes. perfectDay needs one day with at least five reviews and none rated below 3:
// five rated 3 qualify, but nine rated 4 and one rated 2 do not.
std::vector<std::string> StudyStore::evaluateBadges(std::int64_t today) {
    const bool totals = totalsInPlace();
    const std::set<std::string> earned = earnedBadges();
    // The best streak, not the current one, so a badge stays within reach after the streak breaks.
    const std::int64_t best = cfgInt("best_streak", 0);
    const std::int64_t learned = total(totals, "learned", "SELECT COUNT(*) FROM card WHERE reps>0");
    const std::int64_t mastered =
        total(totals, "mastered", "SELECT COUNT(*) FROM card WHERE stability>21");

    std::vector<std::string> candidates;
    // No break at the first match: a value that passes several thresholds at once yields a
    // candidate for each.
    for (std::int64_t d : Badges::streakDays)
        if (best >= d) candidates.push_back("streak" + std::to_string(d));
    for (std::int64_t n : Badges::learnedCounts)
        if (learned >= n) candidates.push_back("learned" + std::to_string(n));
    for (std::int64_t n : Badges::masteredCounts)
        if (mastered >= n) candidates.push_back("mastered" + std::to_string(n));
    // Each of these reads the whole review log; a badge already earned is not awarded again,
    // so its condition need not be measured.
    if (!earned.contains("perfectDay") &&
        count("SELECT COUNT(*) FROM (\n"
              "  SELECT day FROM review_log GROUP BY day\n"
              "  HAVING COUNT(*)>=5 AND SUM(CASE WHEN rating<3 THEN 1 ELSE 0 END)=0)") >= 1)
        candidates.push_back("perfectDay");
    // Local hours 0 to 6, so a review at 00:30 counts here and not towards nightOwl, which covers
    // 22:00 to 23:59.
    if (!earned.contains("earlyBird") &&
        count("SELECT COUNT(*) FROM review_log WHERE CAST(strftime('%H', ts, 'unixepoch', "
              "'localtime') AS INTEGER) < 7") >= 1)
        candidates.push_back("earlyBird");
    if (!earned.contains("nightOwl") &&
        count("SELECT COUNT(*) FROM review_log WHERE CAST(strftime('%H', ts, 'unixepoch', "
              "'localtime') AS INTEGER) >= 22") >= 1)
        candidates.push_back("nightOwl");

    std::vector<std::string> awarded;
    // The threshold candidates were added without looking at `earned`, so they are filtered here.
    // The move empties entries of `candidates`, which must not be read afterwards.
    for (auto& code : candidates)
        if (!earned.contains(code)) awarded.push_back(std::move(code));

    const std::int64_t t = now();
    for (const auto& code : awarded) {
        // `code` is the primary key, so a badge already stored keeps its first time and day.
        sql::Statement st(db_, "INSERT OR IGNORE INTO badge (code, earned_at, day) VALUES (?,?,?)");
        st.bind(1, std::string_view(code)).bind(2, t).bind(3, today).run();
    }
    return awarded;
}

std::vector<std::int64_t> StudyStore::heatmap(bool totals, std::int64_t today,
                                              std::int64_t span) const {
    // A negative span would turn into a huge size in the cast below.
    if (span <= 0) return {};
    std::unordered_map<std::int64_t, std::int64_t> perDay;
    {
        sql::Statement st(db_, heatmapStatement(totals));
        // Binds the day before the window: with today 100 and span 90 that is 10, while the window
        // runs from 11 to 100.
        st.bind(1, satSub(today, span));
        while (st.step())
            perDay[st.int64(0)] = st.int64(1);
    }
    // Days without an entry in `perDay` stay 0, so the result has exactly `span` elements, with
    // today last.
    std::vector<std::int64_t> counts(static_cast<std::size_t>(span), 0);
    const std::int64_t first = satAdd(satSub(today, span), 1);
    for (std::int64_t k = 0; k < span; ++k) {
        auto it = perDay.find(satAdd(first, k));
        if (it != perDay.end()) counts[static_cast<std::size_t>(k)] = it->second;
    }
    return counts;
}

ProfileStats StudyStore::profileStats(std::int64_t today) const {
    const bool totals = totalsInPlace();
    ProfileStats p;
    p.xpTotal = xpTotal(totals);
    p.level = LevelSystem::level(p.xpTotal);
    const LevelSystem::Progress progress = LevelSystem::progress(p.xpTotal);
    p.xpIntoLevel = progress.into;
    p.xpLevelSpan = progress.span;
    const LevelSystem::Rank& rank = LevelSystem::rank(p.level);
    p.rankHan = rank.han;
    p.rankName = rank.name;
    p.streak = cfgInt("streak", 0);
    p.bestStreak = cfgInt("best_streak", 0);
    // XP::learned enters xpTotal only, not today's figure.
    p.xpToday =
        XP::review * reviewsOn(totals, today, false) +
        XP::goodBonus * reviewsOn(totals, today, true) +
        XP::quizCorrect * count("SELECT COUNT(*) FROM quiz_log WHERE day=? AND correct=1", today);
    p.dailyGoal = dailyGoal();
    p.learned = total(totals, "learned", "SELECT COUNT(*) FROM card WHERE reps>0");
    p.total = total(totals, "cards", "SELECT COUNT(*) FROM card");
    p.mastered = total(totals, "mastered", "SELECT COUNT(*) FROM card WHERE stability>21");
    // grade logs elapsed 0 for a card's first review and for a repeat on the same day, so neither
    // counts towards retention.
    const std::int64_t measured =
        total(totals, "measured", "SELECT COUNT(*) FROM review_log WHERE elapsed>0");
    const std::int64_t recalled =
        total(totals, "recalled", "SELECT COUNT(*) FROM review_log WHERE elapsed>0 AND rating>=3");
    // 34 recalled out of 40 measured gives 0.85; the test also avoids dividing by zero.
    p.retention =
        measured < 1 ? -1.0 : static_cast<double>(recalled) / static_cast<double>(measured);
    p.totalReviews = total(totals, "reviews", "SELECT COUNT(*) FROM review_log");
    // One for each full ten days of the best streak, two at most: 9 gives 0, 10 gives 1, 35 gives
    // 2.
    p.freezeAvailable = std::min<std::int64_t>(p.bestStreak / 10, 2);
    p.heatmap = heatmap(totals, today, 90);
    p.earnedBadges = earnedBadges();
    p.displayName = cfg("display_name").value_or(std::string());
    p.avatarGlyph = cfg("avatar_uid").value_or(std::string("印"));
    return p;
}

} // namespace vesko
