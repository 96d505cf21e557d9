#pragma once
// Internal to the study store: a large sync merge that counts its own rows into the running
// totals (StudyTotals.cpp).

#include "study/StudyStore.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vesko {

// The triggers that keep the totals cost more than the rows they count: with them, a first sync
// of 20,000 cards and 20,000 logs takes twice as long. While one of these lives, the store's
// connection runs without triggers (its own setting; no other connection and no schema is
// touched), and the merge counts its rows into the totals itself, inside its transaction, with
// the expressions that the triggers and the rebuild use: each chunk of received cards is
// counted out before it is written and in again after, so whatever the writes did (a new card,
// a winner, a loser) is counted as it ends; the logs that a slice added take row ids above the
// largest one before it and are counted in at its end. A few statements per chunk cost a small
// part of a trigger run per row. Whatever commits holds its rows and its counts together.
class StudyStore::CountedWrites {
public:
    // Turns the triggers off when the totals are all in place, no other trigger exists (it
    // would be skipped too), and the logs to come are sure to take row ids above the largest
    // one. Else `active` is false and nothing changes: the triggers count as always.
    CountedWrites(StudyStore& store, std::size_t logsToCome);
    ~CountedWrites(); // triggers back on
    CountedWrites(const CountedWrites&) = delete;
    CountedWrites& operator=(const CountedWrites&) = delete;

    bool active() const { return active_; }

    // Before and after writing cards[first, first + count). False when a statement failed: the
    // caller's transaction must then be rolled back, for the counts no longer hold.
    bool countCardsOut(const std::vector<SyncCard>& cards, std::size_t first, std::size_t count);
    bool countCardsIn();
    // Counts in the logs added since construction and writes the counters.
    bool finish();

private:
    bool countCards(std::int64_t sign);

    StudyStore& store_;
    bool active_ = false;
    std::int64_t logsAbove_ = 0; // the largest log row id before the first write
    // What the written cards changed in the counters of total_count.
    std::int64_t cards_ = 0, learned_ = 0, mastered_ = 0;
    std::optional<sql::Statement> clearBatch_, addToBatch_, cardCounts_, dueCounts_;
};

} // namespace vesko
