// The study store's half of study sync: which cards and review logs go out, how received ones
// are merged, and the cursors.
//
// Which cards go out: a cursor alone loses the cards changed in the same second as the newest
// card of a push, and it sends every received card straight back. So the store also notes, per
// card, the newest version that the web service is known to hold (sent by us or received from
// it), and the cursor is inclusive: a card goes out when it changed at or after the cursor and
// its version is not one the service holds. Notes older than the cursor can never matter and
// are dropped when it moves.
//
// Log ids: a row id names a log only within one study file, and a new file (after the old one
// was deleted), a copy of the file or a second machine with the same identifier would hand the
// same ids out again, and the web service would keep only the first of each. So a log is named
// by the device identifier and 128 random bits, stored with the row before it first goes out.
//
// The sync cursor belongs to the web service's store that handed it out; the store's identity
// is kept with it, and a cursor without one counts as 0.
//
// Integers are bound as 64-bit: received values outside the 32-bit range are kept as sent.

#include "study/StudyStore.h"

#include "study/StudyBind.h"
#include "study/StudyTotals.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace vesko {

namespace {

constexpr std::string_view kSeenScript = R"(
CREATE TABLE IF NOT EXISTS sync_card_seen (
  uid TEXT PRIMARY KEY,
  updated_at INTEGER NOT NULL
);
)";

// The origin of a received log: the first non-empty piece of its id split at ":".
std::string originOf(std::string_view logId) {
    const auto begin = logId.find_first_not_of(':');
    if (begin == std::string_view::npos) return "remote";
    const auto end = logId.find(':', begin);
    return std::string(logId.substr(begin, end == std::string_view::npos ? end : end - begin));
}

} // namespace

void StudyStore::migrateSync() {
    db_.exec(kSeenScript);
}

std::int64_t StudyStore::cardPushCursor() const {
    return cfgInt("sync_card_push", 0);
}

std::int64_t StudyStore::syncCursor() const {
    return cfgInt("sync_since", 0);
}

std::string StudyStore::syncStoreId() const {
    return cfg("sync_store_id").value_or("");
}

std::vector<SyncCard> StudyStore::changedCards(std::int64_t sinceUpdatedAt) const {
    std::vector<SyncCard> cards;
    sql::Statement st(db_,
                      "SELECT uid, front, am, gloss, source, stability, difficulty, reps, "
                      "lapses,\n"
                      "       state, due, last_day, suspended, updated_at\n"
                      "FROM card c WHERE updated_at >= ? AND updated_at > 0\n"
                      "  AND NOT EXISTS (SELECT 1 FROM sync_card_seen s\n"
                      "                  WHERE s.uid = c.uid AND s.updated_at >= c.updated_at)\n"
                      "ORDER BY updated_at, id LIMIT 500");
    if (!st.ok()) return cards;
    st.bind(1, sinceUpdatedAt);
    while (st.step()) {
        SyncCard c;
        c.uid = st.textOr(0);
        c.front = st.textOr(1);
        c.am = st.textOr(2);
        c.gloss = st.textOr(3);
        c.source = st.textOr(4);
        c.stability = st.real(5);
        c.difficulty = st.real(6);
        c.reps = st.int64(7);
        c.lapses = st.int64(8);
        c.state = st.textOr(9);
        c.due = st.int64(10);
        c.lastDay = st.int64(11);
        c.suspended = st.int64(12);
        c.updatedAt = st.int64(13);
        cards.push_back(std::move(c));
    }
    return cards;
}

std::vector<SyncLog> StudyStore::unsyncedLogs(std::string_view deviceId) {
    // Names the logs about to go out that have none yet. Should a random name be taken
    // already, that row keeps none and waits for the next sync to draw another.
    sql::Statement name(db_, "UPDATE OR IGNORE review_log\n"
                             "SET log_id = ? || ':' || lower(hex(randomblob(16)))\n"
                             "WHERE log_id IS NULL AND id IN (SELECT id FROM review_log\n"
                             "  WHERE origin='' AND synced=0 ORDER BY id LIMIT 500)");
    name.bind(1, study_detail::nonNull(deviceId)).run();

    std::vector<SyncLog> logs;
    sql::Statement st(db_, "SELECT id, log_id, card_uid, ts, day, rating, elapsed, interval\n"
                           "FROM review_log WHERE origin='' AND synced=0 AND log_id IS NOT NULL\n"
                           "ORDER BY id LIMIT 500");
    if (!st.ok()) return logs;
    while (st.step()) {
        SyncLog l;
        l.localId = st.int64(0);
        l.logId = st.textOr(1);
        l.cardUid = st.textOr(2);
        l.ts = st.int64(3);
        l.day = st.int64(4);
        l.rating = st.int64(5);
        l.elapsed = st.int64(6);
        l.interval = st.int64(7);
        logs.push_back(std::move(l));
    }
    return logs;
}

SyncRequest StudyStore::syncRequest(std::string_view deviceId) {
    SyncRequest request;
    request.deviceId = std::string(deviceId);
    request.cards = changedCards(cardPushCursor());
    request.logs = unsyncedLogs(deviceId);
    request.storeId = syncStoreId();
    request.since = request.storeId.empty() ? 0 : syncCursor();
    return request;
}

namespace {

// From this many rows left to merge, a slice counts them into the totals itself.
constexpr std::size_t kCountedMergeFrom = 256;
// The largest chunk of rows written between two looks at the clock (and counted as one).
constexpr std::size_t kMergeChunk = 256;

// One statement of each kind, prepared once for many rows.
struct CardWriter {
    explicit CardWriter(const sql::Connection& db)
        : upsert(db, "INSERT INTO card (uid, front, am, gloss, source, freq_rank, added_day,\n"
                     "  stability, difficulty, reps, lapses, state, due, last_day, suspended, "
                     "updated_at)\n"
                     "VALUES (?,?,?,?,?, 100000, 0, ?,?,?,?,?,?,?,?,?)\n"
                     "ON CONFLICT(uid) DO UPDATE SET\n"
                     "  front=excluded.front, am=excluded.am, gloss=excluded.gloss, "
                     "source=excluded.source,\n"
                     "  stability=excluded.stability, difficulty=excluded.difficulty, "
                     "reps=excluded.reps,\n"
                     "  lapses=excluded.lapses, state=excluded.state, due=excluded.due,\n"
                     "  last_day=excluded.last_day, suspended=excluded.suspended, "
                     "updated_at=excluded.updated_at\n"
                     "WHERE excluded.updated_at >= card.updated_at"),
          seen(db, "INSERT INTO sync_card_seen (uid, updated_at) VALUES (?,?)\n"
                   "ON CONFLICT(uid) DO UPDATE SET\n"
                   "  updated_at=max(updated_at, excluded.updated_at)") {}

    void apply(const SyncCard& c) {
        using study_detail::nonNull;
        if (c.uid.empty() || c.front.empty()) return;
        upsert.reset();
        upsert.bind(1, std::string_view(c.uid))
            .bind(2, std::string_view(c.front))
            .bind(3, nonNull(c.am.value_or("")))
            .bind(4, nonNull(c.gloss.value_or("")))
            .bind(5, nonNull(c.source.value_or("")))
            .bind(6, c.stability)
            .bind(7, c.difficulty)
            .bind(8, c.reps)
            .bind(9, c.lapses)
            .bind(10, std::string_view(c.state ? *c.state : "new"))
            .bind(11, c.due)
            .bind(12, c.lastDay)
            .bind(13, c.suspended)
            .bind(14, c.updatedAt)
            .run();
        // The web service holds this version, whether or not it won here.
        noteSeen(c);
    }

    void noteSeen(const SyncCard& c) {
        seen.reset();
        seen.bind(1, std::string_view(c.uid)).bind(2, c.updatedAt).run();
    }

    sql::Statement upsert;
    sql::Statement seen;
};

struct LogWriter {
    explicit LogWriter(const sql::Connection& db)
        : insert(db, "INSERT OR IGNORE INTO review_log\n"
                     "  (card_uid, ts, day, rating, elapsed, interval, synced, log_id, origin)\n"
                     "VALUES (?,?,?,?,?,?, 1, ?, ?)") {}

    void apply(const SyncLog& l) {
        if (l.logId.empty()) return;
        insert.reset();
        insert.bind(1, std::string_view(l.cardUid))
            .bind(2, l.ts)
            .bind(3, l.day)
            .bind(4, l.rating)
            .bind(5, l.elapsed)
            .bind(6, l.interval)
            .bind(7, std::string_view(l.logId))
            .bind(8, std::string_view(originOf(l.logId)))
            .run();
    }

    sql::Statement insert;
};

} // namespace

void StudyStore::applyRemoteCards(const std::vector<SyncCard>& cards) {
    CardWriter writer(db_);
    for (const SyncCard& c : cards)
        writer.apply(c);
}

void StudyStore::applyRemoteLogs(const std::vector<SyncLog>& logs) {
    LogWriter writer(db_);
    for (const SyncLog& l : logs)
        writer.apply(l);
}

void StudyStore::markLogsSynced(const std::vector<SyncLog>& logs) {
    sql::Statement st(db_, "UPDATE review_log SET synced=1\n"
                           "WHERE id=? AND log_id=? AND origin='' AND synced=0");
    for (const SyncLog& l : logs) {
        if (l.localId < 0 || l.logId.empty()) continue;
        st.reset();
        st.bind(1, l.localId).bind(2, std::string_view(l.logId)).run();
    }
}

void StudyStore::markCardsPushed(const std::vector<SyncCard>& cards) {
    if (cards.empty()) return;
    CardWriter writer(db_);
    for (const SyncCard& c : cards)
        writer.noteSeen(c);
    const auto newest =
        std::max_element(cards.begin(), cards.end(), [](const SyncCard& a, const SyncCard& b) {
            return a.updatedAt < b.updatedAt;
        });
    setCfgInt("sync_card_push", newest->updatedAt);
    sql::Statement prune(db_, "DELETE FROM sync_card_seen WHERE updated_at < ?");
    prune.bind(1, newest->updatedAt).run();
}

void StudyStore::setSyncCursor(std::int64_t now) {
    setCfgInt("sync_since", now);
}

bool StudyStore::mergeSyncSlice(SyncMerge& merge, std::chrono::steady_clock::duration budget) {
    using Clock = std::chrono::steady_clock;
    if (merge.failed) return true;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline =
        budget >= Clock::time_point::max() - start ? Clock::time_point::max() : start + budget;
    const SyncMerge::Position at = merge.position();
    sql::Transaction transaction(db_);
    // A slice that cannot be stored whole is rolled back, and the merge stops there: merging
    // on would move the cursor past its rows. The next sync receives them again.
    auto fail = [&] {
        merge.restore(at);
        merge.failed = true;
        return true;
    };
    if (!transaction.begun()) return fail();
    // Before the received logs: a reply that carries our own logs back (or any other log under
    // one of their ids) then finds their ids taken and adds no second row.
    if (!merge.sentMarked) {
        markLogsSynced(merge.sent.logs);
        merge.sentMarked = true;
    }
    const auto& cards = merge.reply.cards;
    const auto& logs = merge.reply.logs;
    const std::size_t left = cards.size() - merge.cardsDone + logs.size() - merge.logsDone;
    // Many rows are counted into the totals here, a chunk at a time; a few by the triggers.
    std::optional<CountedWrites> counted;
    if (left >= kCountedMergeFrom) counted.emplace(*this, logs.size() - merge.logsDone);
    const bool counting = counted && counted->active();

    // A chunk twice the last one, as far as the time left allows at the last one's pace.
    std::size_t chunk = 1;
    bool paused = false;
    Clock::time_point chunkStart = Clock::now();
    auto nextChunk = [&](std::size_t done) {
        const Clock::time_point now = Clock::now();
        paused = now >= deadline;
        if (paused) return;
        const Clock::duration perRow = (now - chunkStart) / static_cast<Clock::rep>(done);
        const std::size_t fits =
            perRow.count() > 0 ? static_cast<std::size_t>((deadline - now) / perRow) : kMergeChunk;
        chunk = std::clamp<std::size_t>(std::min(2 * done, fits), 1, kMergeChunk);
        chunkStart = now;
    };
    if (merge.cardsDone < cards.size()) {
        CardWriter writer(db_);
        while (!paused && merge.cardsDone < cards.size()) {
            const std::size_t n = std::min(chunk, cards.size() - merge.cardsDone);
            if (counting && !counted->countCardsOut(cards, merge.cardsDone, n)) return fail();
            for (std::size_t i = 0; i < n; ++i)
                writer.apply(cards[merge.cardsDone + i]);
            if (counting && !counted->countCardsIn()) return fail();
            merge.cardsDone += n;
            nextChunk(n);
        }
    }
    if (!paused && merge.logsDone < logs.size()) {
        LogWriter writer(db_);
        while (!paused && merge.logsDone < logs.size()) {
            const std::size_t n = std::min(chunk, logs.size() - merge.logsDone);
            for (std::size_t i = 0; i < n; ++i)
                writer.apply(logs[merge.logsDone + i]);
            merge.logsDone += n;
            nextChunk(n);
        }
    }
    if (counting && !counted->finish()) return fail();
    counted.reset();
    const bool whole = merge.cardsDone == cards.size() && merge.logsDone == logs.size();
    if (whole) {
        markCardsPushed(merge.sent.cards);
        setSyncCursor(merge.reply.now);
        setCfg("sync_store_id", merge.reply.storeId.value_or(""));
    }
    if (!transaction.commit()) return fail();
    return whole;
}

void StudyStore::setSlicedMerge(bool on) {
    auto setting = [&](const char* pragma) -> std::optional<std::int64_t> {
        sql::Statement st(db_, pragma);
        if (!st.step()) return std::nullopt;
        return st.int64(0);
    };
    if (on) {
        if (slicedMergeSettings_) return;
        const auto synchronous = setting("PRAGMA synchronous");
        const auto autoCheckpoint = setting("PRAGMA wal_autocheckpoint");
        if (!synchronous || !autoCheckpoint) return; // left as they are, then
        slicedMergeSettings_ = {*synchronous, *autoCheckpoint};
        db_.exec("PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0");
    } else if (slicedMergeSettings_) {
        const auto [synchronous, autoCheckpoint] = *slicedMergeSettings_;
        slicedMergeSettings_.reset();
        db_.exec("PRAGMA synchronous=" + std::to_string(synchronous) +
                 "; PRAGMA wal_autocheckpoint=" + std::to_string(autoCheckpoint));
    }
}

std::string StudyStore::fileName() const {
    const char* file = sqlite3_db_filename(db_.handle(), "main");
    return file ? file : "";
}

bool StudyStore::checkpoint(const std::string& file) {
    // Never creates the file: one that is gone has nothing to copy back. The pragma, unlike a
    // bare checkpoint call on a connection that has read nothing yet, finds the log first.
    sqlite3* db = nullptr;
    bool copied = false;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(PASSIVE)", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            // busy, frames in the log, frames copied back
            copied = sqlite3_column_int(st, 0) == 0 && sqlite3_column_int(st, 1) >= 0 &&
                     sqlite3_column_int(st, 2) == sqlite3_column_int(st, 1);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return copied;
}

void StudyStore::mergeSyncReply(const SyncRequest& sent, const SyncResponse& reply) {
    SyncMerge merge{sent, reply};
    mergeSyncSlice(merge, std::chrono::steady_clock::duration::max());
}

} // namespace vesko
