#pragma once
// The value records that the study store hands out: a card, the daily summary and the learning
// profile's snapshot.

#include "core/StudyScheduler.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vesko {

struct StudyCard {
    std::int64_t id = 0; // row id: the record's identity
    std::string uid;
    std::string front;
    std::string am;
    std::string gloss;
    // Stability, difficulty, reps and lapses of the row; intervalDays is always 0 here.
    ReviewState state;

    bool isNew() const { return state.reps == 0; }

    friend bool operator==(const StudyCard&, const StudyCard&) = default;
};

struct StudySummary {
    std::int64_t dueReviews = 0; // not capped at the queue's 200
    std::int64_t newRemaining = 0;
    std::int64_t learned = 0;
    std::int64_t total = 0;
    std::int64_t streak = 0;
    std::int64_t bestStreak = 0;
    std::int64_t reviewedToday = 0;

    friend bool operator==(const StudySummary&, const StudySummary&) = default;
};

struct ProfileStats {
    std::int64_t xpTotal = 0;
    std::int64_t level = 1;
    std::int64_t xpIntoLevel = 0;
    std::int64_t xpLevelSpan = 1;
    std::string rankHan;
    std::string rankName;
    std::int64_t streak = 0;
    std::int64_t bestStreak = 0;
    std::int64_t xpToday = 0;
    std::int64_t dailyGoal = 0;
    std::int64_t learned = 0;
    std::int64_t total = 0;
    std::int64_t mastered = 0;
    double retention = -1.0; // -1 when no review after the first could be measured
    std::int64_t totalReviews = 0;
    std::int64_t freezeAvailable = 0;
    std::vector<std::int64_t> heatmap; // reviews per day, oldest first, today last
    std::set<std::string> earnedBadges;
    std::string displayName;
    std::string avatarGlyph;

    friend bool operator==(const ProfileStats&, const ProfileStats&) = default;
};

} // namespace vesko
