#pragma once
// The study database "study.sqlite": the deck, the review and quiz logs, the earned badges, the
// lookup history and the study settings, and every computation on them. The store owns its one
// connection; every read and write of study data goes through it.
//
// Every "today" is a local day number and every "now" whole seconds since 1970 UTC, both read
// from the store's DayClock so tests can fix them. Integers are bound and read as 64-bit.
// After opening nothing throws: a statement that fails gives its operation's neutral result.

#include "core/Gamification.h"
#include "core/Sqlite.h"
#include "core/StudyScheduler.h"
#include "study/LessonItem.h"
#include "study/StudyRecords.h"
#include "study/SyncRecords.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesko {

class DictionaryStore;

class StudyStore {
public:
    static constexpr std::int64_t deckSize = 800;   // characters that seed an empty deck
    static constexpr std::int64_t newPerDay = 15;   // new cards introduced per day
    static constexpr std::int64_t maxReviews = 200; // due reviews in one queue

    // Opens or creates the file at `path` and brings its schema up to date. Throws
    // DictionaryError::cannotOpen when the file cannot be opened as a database.
    explicit StudyStore(const std::string& path, DayClock clock = DayClock());

    StudyStore(const StudyStore&) = delete;
    StudyStore& operator=(const StudyStore&) = delete;

    // Deck.
    void seedIfEmpty(const DictionaryStore& from);
    void recordLookup(std::string_view key, std::string_view sampleZh);
    bool addLookupCard(std::string_view uid, std::string_view front, std::string_view am,
                       std::string_view gloss);
    std::int64_t addLessonCards(const std::vector<LessonItem>& items);
    std::int64_t countInDeck(const std::vector<std::string>& uids) const;

    // Daily queue and grading.
    std::vector<StudyCard> queue() const { return queue(today()); }
    std::vector<StudyCard> queue(std::int64_t today) const;
    // True once the review is stored: the card, its log and the counters together, or nothing.
    bool grade(const StudyCard& card, Rating rating) { return grade(card, rating, today()); }
    bool grade(const StudyCard& card, Rating rating, std::int64_t today);
    StudySummary summary() const { return summary(today()); }
    StudySummary summary(std::int64_t today) const;

    // Statistics, badges and quiz data.
    std::int64_t xpTotal() const;
    std::int64_t dailyGoal() const;
    std::set<std::string> earnedBadges() const;
    std::vector<std::string> evaluateBadges() { return evaluateBadges(today()); }
    std::vector<std::string> evaluateBadges(std::int64_t today);
    ProfileStats profileStats() const { return profileStats(today()); }
    ProfileStats profileStats(std::int64_t today) const;
    std::vector<StudyCard> quizPool(std::int64_t limit) const;
    std::vector<std::string> distractorReadings(std::string_view exclude, std::int64_t count) const;
    std::vector<std::string> distractorFronts(std::string_view exclude, std::int64_t count) const;
    void recordQuiz(std::string_view cardUid, QuizMode mode, bool correct, std::int64_t ms) {
        recordQuiz(cardUid, mode, correct, ms, today());
    }
    void recordQuiz(std::string_view cardUid, QuizMode mode, bool correct, std::int64_t ms,
                    std::int64_t today);

    // Settings: integer values are written as decimal text. False when the write failed.
    bool setCfg(std::string_view key, std::string_view value);

    // Study sync (StudySync.cpp). The push cursor and the versions in `sync_card_seen` (the
    // card versions that the web service is known to hold) decide which cards go out.
    std::int64_t cardPushCursor() const;
    std::int64_t syncCursor() const;
    // The identity of the web service's store that the sync cursor came from; empty when none
    // is known, and then the cursor counts for nothing.
    std::string syncStoreId() const;
    // At most 500 cards, oldest change first: those changed at or after the cursor (never a
    // card left at 0) whose version the web service does not hold yet.
    std::vector<SyncCard> changedCards(std::int64_t sinceUpdatedAt) const;
    // At most 500 review logs made here and never pushed, in row order. A log without an id
    // gets one here, for good: `deviceId`, ":" and 32 random hex digits, so that a resend
    // reuses it and no other study file can ever make the same one.
    std::vector<SyncLog> unsyncedLogs(std::string_view deviceId);
    // The next request: the changed cards, the pending logs, and the cursor with its store's
    // identity (0 when the identity is not known).
    SyncRequest syncRequest(std::string_view deviceId);
    // Received cards: a new uid is added; a known one is overwritten when the received
    // updated_at is newer or the same (the web service's version wins a tie, as it does there).
    void applyRemoteCards(const std::vector<SyncCard>& cards);
    // Received logs land once per log id.
    void applyRemoteLogs(const std::vector<SyncLog>& logs);
    // Marks the sent logs that are still the rows they were read from (same row id, same log
    // id) as synced; nothing a reply holds can stand in the way.
    void markLogsSynced(const std::vector<SyncLog>& logs);
    // After a push that the web service took: notes the versions sent and moves the push cursor
    // to the newest of them.
    void markCardsPushed(const std::vector<SyncCard>& cards);
    void setSyncCursor(std::int64_t now);

    // A reply being merged a slice at a time.
    struct SyncMerge {
        SyncRequest sent;
        SyncResponse reply;
        bool sentMarked = false;
        std::size_t cardsDone = 0;
        std::size_t logsDone = 0;
        // A slice could not be stored: the merge stopped there with no cursor moved.
        bool failed = false;

        struct Position {
            bool sentMarked;
            std::size_t cardsDone, logsDone;
        };
        Position position() const { return {sentMarked, cardsDone, logsDone}; }
        void restore(const Position& p) {
            sentMarked = p.sentMarked;
            cardsDone = p.cardsDone;
            logsDone = p.logsDone;
        }
    };
    // Merges the next part of a reply in one transaction, stopping at the first chunk of rows
    // that ends after `budget` has passed (the chunks grow from one row while time is left);
    // true once the merge is over: the whole reply merged, or `failed`. The sent logs are
    // marked in the first slice; the received cards and logs follow; the sent card versions,
    // the push cursor and the reply's `now` and store identity are written in the last slice,
    // so a merge cut short moves no cursor and the next sync receives the same rows again
    // (merging them twice changes nothing). Other store operations may run between slices.
    bool mergeSyncSlice(SyncMerge& merge, std::chrono::steady_clock::duration budget);
    // The whole reply in one transaction. A crash or a failed write leaves all of it or none.
    void mergeSyncReply(const SyncRequest& sent, const SyncResponse& reply);
    // While a merge runs in slices: commits are not flushed to disk one by one, and the
    // write-ahead log is not copied back into the file, so that no slice waits for the disk;
    // `checkpoint` copies the log back from another connection. Until then a power failure
    // (not a crash of the app) may take back the latest commits; the merge's cursor moves in
    // its last slice, so the same reply then comes again. False puts both back.
    void setSlicedMerge(bool on);
    // The file that the store has open; empty for a store without one (in memory).
    std::string fileName() const;
    // Copies the write-ahead log of `file` back into it, through a connection of its own, as
    // far as no reader holds it back. Safe on any thread; true when all of it was copied.
    static bool checkpoint(const std::string& file);

private:
    std::int64_t today() const { return clock_.today(); }
    std::int64_t now() const { return clock_.nowSeconds(); }

    void migrate();
    void migrateSync();
    void migrateTotals();

    // One number from a statement with at most one integer parameter; 0 when it fails.
    std::int64_t count(std::string_view sqlText,
                       std::optional<std::int64_t> param = std::nullopt) const;
    std::optional<std::string> cfg(std::string_view key) const;
    std::int64_t cfgInt(std::string_view key, std::int64_t fallback) const;
    bool setCfgInt(std::string_view key, std::int64_t value);
    // Cards of a query whose columns are id, uid, front, am, gloss, stability, difficulty,
    // reps, lapses, due; the integers are bound to its parameters in order.
    std::vector<StudyCard> rows(std::string_view sqlText,
                                std::initializer_list<std::int64_t> params) const;
    std::vector<std::string> texts(std::string_view sqlText, std::string_view first,
                                   std::int64_t second) const;
    // What `fullStatement` (parameters: the uid to leave out, the limit) returns, a random
    // sample of eligible cards, drawn through `pointStatement` (parameters: a row id, the uid)
    // without reading the whole deck.
    std::vector<std::string> randomTexts(std::string_view fullStatement,
                                         std::string_view pointStatement, std::string_view exclude,
                                         std::int64_t limit) const;

    // A merge's writes counted into the running totals without their triggers (StudyTotals.h).
    class CountedWrites;

    // Counts kept by the running totals (StudyTotals.cpp). `totals` is what totalsInPlace()
    // said at the start of the operation; without them each count runs its own statement.
    // `total` is the count of `statement`, kept in the totals under `name`.
    bool totalsInPlace() const;
    std::int64_t total(bool totals, std::string_view name, std::string_view statement) const;
    std::int64_t dueCount(bool totals, std::int64_t today) const;
    std::int64_t reviewedCards(bool totals) const;
    std::int64_t reviewsOn(bool totals, std::int64_t day, bool goodOnly) const;
    static std::string_view heatmapStatement(bool totals);
    std::int64_t xpTotal(bool totals) const;

    std::int64_t newRemaining(std::int64_t today) const;
    bool bumpNewCount(std::int64_t today);
    bool bumpStreak(std::int64_t today);
    std::vector<std::int64_t> heatmap(bool totals, std::int64_t today, std::int64_t span) const;

    sql::Connection db_;
    FSRS fsrs_{0.9, FSRS::defaultWeights()};
    DayClock clock_;
    // The flush and checkpoint settings that a merge in slices put aside.
    std::optional<std::pair<std::int64_t, std::int64_t>> slicedMergeSettings_;
};

} // namespace vesko
