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
// Integers are bound as 64-bit: received values outside the 32-bit range are kept as sent.

#include "study/StudyStore.h"

#include "study/StudyBind.h"

#include <algorithm>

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

std::vector<SyncLog> StudyStore::unsyncedLogs(std::string_view deviceId) const {
    std::vector<SyncLog> logs;
    sql::Statement st(db_, "SELECT id, card_uid, ts, day, rating, elapsed, interval\n"
                           "FROM review_log WHERE origin='' AND synced=0 ORDER BY id LIMIT 500");
    if (!st.ok()) return logs;
    while (st.step()) {
        SyncLog l;
        l.localId = st.int64(0);
        l.logId = std::string(deviceId) + ":" + std::to_string(l.localId);
        l.cardUid = st.textOr(1);
        l.ts = st.int64(2);
        l.day = st.int64(3);
        l.rating = st.int64(4);
        l.elapsed = st.int64(5);
        l.interval = st.int64(6);
        logs.push_back(std::move(l));
    }
    return logs;
}

void StudyStore::applyRemoteCards(const std::vector<SyncCard>& cards) {
    using study_detail::nonNull;
    for (const SyncCard& c : cards) {
        if (c.uid.empty() || c.front.empty()) continue;
        sql::Statement st(db_,
                          "INSERT INTO card (uid, front, am, gloss, source, freq_rank, added_day,\n"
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
                          "WHERE excluded.updated_at > card.updated_at");
        st.bind(1, std::string_view(c.uid))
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
        sql::Statement seen(db_, "INSERT INTO sync_card_seen (uid, updated_at) VALUES (?,?)\n"
                                 "ON CONFLICT(uid) DO UPDATE SET\n"
                                 "  updated_at=max(updated_at, excluded.updated_at)");
        seen.bind(1, std::string_view(c.uid)).bind(2, c.updatedAt).run();
    }
}

void StudyStore::applyRemoteLogs(const std::vector<SyncLog>& logs) {
    for (const SyncLog& l : logs) {
        if (l.logId.empty()) continue;
        sql::Statement st(db_, "INSERT OR IGNORE INTO review_log\n"
                               "  (card_uid, ts, day, rating, elapsed, interval, synced, log_id, "
                               "origin)\n"
                               "VALUES (?,?,?,?,?,?, 1, ?, ?)");
        st.bind(1, std::string_view(l.cardUid))
            .bind(2, l.ts)
            .bind(3, l.day)
            .bind(4, l.rating)
            .bind(5, l.elapsed)
            .bind(6, l.interval)
            .bind(7, std::string_view(l.logId))
            .bind(8, std::string_view(originOf(l.logId)))
            .run();
    }
}

void StudyStore::markLogsSynced(const std::vector<SyncLog>& logs) {
    for (const SyncLog& l : logs) {
        if (l.localId < 0) continue;
        sql::Statement st(db_, "UPDATE review_log SET synced=1, log_id=? WHERE id=?");
        st.bind(1, std::string_view(l.logId)).bind(2, l.localId).run();
    }
}

void StudyStore::markCardsPushed(const std::vector<SyncCard>& cards) {
    if (cards.empty()) return;
    for (const SyncCard& c : cards) {
        sql::Statement seen(db_, "INSERT INTO sync_card_seen (uid, updated_at) VALUES (?,?)\n"
                                 "ON CONFLICT(uid) DO UPDATE SET\n"
                                 "  updated_at=max(updated_at, excluded.updated_at)");
        seen.bind(1, std::string_view(c.uid)).bind(2, c.updatedAt).run();
    }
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

void StudyStore::mergeSyncReply(const SyncRequest& sent, const SyncResponse& reply) {
    // One commit instead of one per row: a full reply is some two thousand statements.
    sql::Transaction transaction(db_);
    applyRemoteCards(reply.cards);
    // Before the received logs: a reply that carries our own logs back then finds their ids
    // taken and adds no second row.
    markLogsSynced(sent.logs);
    applyRemoteLogs(reply.logs);
    markCardsPushed(sent.cards);
    setSyncCursor(reply.now);
    transaction.commit();
}

} // namespace vesko
