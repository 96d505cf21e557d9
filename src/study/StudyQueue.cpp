// The daily queue, grading through the scheduler, the new-card limit, the streak and the summary.

#include "study/StudyStore.h"

#include "study/StudyBind.h"

#include <algorithm>

namespace vesko {

using study_detail::satAdd;
using study_detail::satSub;

std::vector<StudyCard> StudyStore::queue(std::int64_t today) const {
    // Both read an index in the order asked for (idx_card_due_open and idx_card_new) and stop at
    // the limit. Cards alike in due day and rank come in row order, the index's own order.
    std::vector<StudyCard> cards =
        rows("SELECT id, uid, front, am, gloss, stability, difficulty, reps, lapses, due\n"
             "FROM card WHERE suspended=0 AND reps>0 AND due<=? ORDER BY due, freq_rank, id "
             "LIMIT ?",
             {today, maxReviews});
    const std::int64_t n = newRemaining(today);
    if (n >= 1) {
        std::vector<StudyCard> fresh =
            rows("SELECT id, uid, front, am, gloss, stability, difficulty, reps, lapses, due\n"
                 "FROM card WHERE suspended=0 AND reps=0 ORDER BY freq_rank, id LIMIT ?",
                 {n});
        cards.insert(cards.end(), std::make_move_iterator(fresh.begin()),
                     std::make_move_iterator(fresh.end()));
    }
    return cards;
}

bool StudyStore::grade(const StudyCard& card, Rating rating, std::int64_t today) {
    std::int64_t elapsed = 0;
    if (card.state.reps > 0) {
        sql::Statement st(db_, "SELECT last_day FROM card WHERE id=?");
        st.bind(1, card.id);
        const std::int64_t lastDay = st.step() ? st.int64(0) : 0;
        elapsed = std::max<std::int64_t>(0, satSub(today, lastDay));
    }
    // Scheduled from the state in the record handed in, not from a fresh read of the row.
    const ReviewState next = fsrs_.schedule(card.state, rating, elapsed);
    const std::int64_t due = satAdd(today, next.intervalDays);
    const std::int64_t t = now();
    // The card, its log and the counters change together: a crash or a failed write between
    // them would leave a card moved on without its review. The first write that fails undoes
    // the others.
    sql::Transaction transaction(db_);
    if (!transaction.begun()) return false;
    {
        sql::Statement st(db_, "UPDATE card SET stability=?, difficulty=?, reps=?, lapses=?,\n"
                               "  state=?, due=?, last_day=?, updated_at=? WHERE id=?");
        st.bind(1, next.stability)
            .bind(2, next.difficulty)
            .bind(3, next.reps)
            .bind(4, next.lapses)
            .bind(5, std::string_view(rating == Rating::again ? "relearning" : "review"))
            .bind(6, due)
            .bind(7, today)
            .bind(8, t)
            .bind(9, card.id);
        if (!st.run()) return false;
    }
    {
        sql::Statement st(db_, "INSERT INTO review_log (card_uid, ts, day, rating, elapsed, "
                               "interval)\nVALUES (?,?,?,?,?,?)");
        st.bind(1, study_detail::nonNull(card.uid))
            .bind(2, t)
            .bind(3, today)
            .bind(4, std::int64_t{rawValue(rating)})
            .bind(5, elapsed)
            .bind(6, next.intervalDays);
        if (!st.run()) return false;
    }
    if (card.state.reps == 0 && !bumpNewCount(today)) return false;
    if (!bumpStreak(today)) return false;
    return transaction.commit();
}

std::int64_t StudyStore::newRemaining(std::int64_t today) const {
    const std::int64_t used = cfgInt("new_day", -1) == today ? cfgInt("new_count", 0) : 0;
    const std::int64_t allowed = satSub(newPerDay, used);
    if (allowed <= 0) return 0;
    // Only whether `allowed` new cards are left matters: counting stops there instead of
    // going through every new card of the deck.
    const std::int64_t available = count(
        "SELECT COUNT(*) FROM (SELECT 1 FROM card WHERE suspended=0 AND reps=0 LIMIT ?)", allowed);
    return std::min(available, allowed);
}

bool StudyStore::bumpNewCount(std::int64_t today) {
    const std::int64_t used = cfgInt("new_day", -1) == today ? cfgInt("new_count", 0) : 0;
    return setCfgInt("new_day", today) && setCfgInt("new_count", satAdd(used, 1));
}

bool StudyStore::bumpStreak(std::int64_t today) {
    const std::int64_t last = cfgInt("last_study_day", -1);
    if (last == today) return true; // already counted today
    const std::int64_t streak = last == satSub(today, 1) ? satAdd(cfgInt("streak", 0), 1) : 1;
    return setCfgInt("streak", streak) && setCfgInt("last_study_day", today) &&
           setCfgInt("best_streak", std::max(cfgInt("best_streak", 0), streak));
}

StudySummary StudyStore::summary(std::int64_t today) const {
    const bool totals = totalsInPlace();
    StudySummary s;
    s.dueReviews = dueCount(totals, today);
    s.newRemaining = newRemaining(today);
    s.learned = total(totals, "learned", "SELECT COUNT(*) FROM card WHERE reps>0");
    s.total = total(totals, "cards", "SELECT COUNT(*) FROM card");
    s.streak = cfgInt("streak", 0);
    s.bestStreak = cfgInt("best_streak", 0);
    s.reviewedToday = reviewsOn(totals, today, false);
    return s;
}

} // namespace vesko
