#include "SyncStore.h"

#include "Database.h"

#include <optional>
#include <set>

namespace vesko::service {

namespace {

constexpr const char* kCardColumns =
    "uid, front, am, gloss, source, stability, difficulty, reps, lapses, state, due, last_day,\n"
    "suspended, updated_at";

SyncCard readCard(const Statement& st) {
    SyncCard c;
    c.uid = st.text(0);
    c.front = st.text(1);
    c.am = st.optionalText(2);
    c.gloss = st.optionalText(3);
    c.source = st.optionalText(4);
    c.stability = st.real(5);
    c.difficulty = st.real(6);
    c.reps = st.int64(7);
    c.lapses = st.int64(8);
    c.state = st.optionalText(9);
    c.due = st.int64(10);
    c.lastDay = st.int64(11);
    c.suspended = st.int64(12);
    c.updatedAt = st.int64(13);
    return c;
}

std::int64_t currentSeq(Database& db) {
    Statement st(db, "SELECT v FROM meta WHERE k='seq'");
    return st.step() ? st.int64(0) : 0;
}

void storeSeq(Database& db, std::int64_t seq) {
    Statement st(db, "INSERT INTO meta (k, v) VALUES ('seq', ?)\n"
                     "ON CONFLICT(k) DO UPDATE SET v = excluded.v");
    st.bind(1, seq).run();
}

// The stored version of a card, if the account has it.
std::optional<SyncCard> storedCard(Database& db, const std::string& account,
                                   const std::string& uid) {
    std::string sql =
        std::string("SELECT ") + kCardColumns + " FROM sync_card WHERE account=? AND uid=?";
    Statement st(db, sql.c_str());
    st.bind(1, account).bind(2, uid);
    if (!st.step()) return std::nullopt;
    return readCard(st);
}

void putCard(Database& db, const std::string& account, const SyncCard& c, std::int64_t seq,
             const std::string& deviceId) {
    Statement st(db, "INSERT INTO sync_card (account, uid, front, am, gloss, source, stability,\n"
                     "  difficulty, reps, lapses, state, due, last_day, suspended, updated_at,\n"
                     "  seq, device_id)\n"
                     "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)\n"
                     "ON CONFLICT(account, uid) DO UPDATE SET\n"
                     "  front=excluded.front, am=excluded.am, gloss=excluded.gloss,\n"
                     "  source=excluded.source, stability=excluded.stability,\n"
                     "  difficulty=excluded.difficulty, reps=excluded.reps,\n"
                     "  lapses=excluded.lapses, state=excluded.state, due=excluded.due,\n"
                     "  last_day=excluded.last_day, suspended=excluded.suspended,\n"
                     "  updated_at=excluded.updated_at, seq=excluded.seq,\n"
                     "  device_id=excluded.device_id");
    st.bind(1, account)
        .bind(2, c.uid)
        .bind(3, c.front)
        .bind(4, c.am)
        .bind(5, c.gloss)
        .bind(6, c.source)
        .bind(7, c.stability)
        .bind(8, c.difficulty)
        .bind(9, c.reps)
        .bind(10, c.lapses)
        .bind(11, c.state)
        .bind(12, c.due)
        .bind(13, c.lastDay)
        .bind(14, c.suspended)
        .bind(15, c.updatedAt)
        .bind(16, seq)
        .bind(17, deviceId)
        .run();
}

} // namespace

SyncStore::SyncStore(Database& db) : db_(db) {
    // Made once with the file, so a store put in place of another one is told apart by it.
    db_.exec(
        "INSERT OR IGNORE INTO store_info (k, v) VALUES ('store_id', lower(hex(randomblob(16))))");
    Statement st(db_, "SELECT v FROM store_info WHERE k='store_id'");
    if (!st.step()) throw DatabaseError("the store has no identity");
    storeId_ = st.text(0);
}

SyncResponse SyncStore::sync(const std::string& account, const SyncRequest& request) {
    Transaction tx(db_);
    const std::int64_t before = currentSeq(db_);
    // A cursor counts only in the store that handed it out. Clients that name no store are
    // only checked for a cursor this store never reached.
    const bool ours = !request.storeId || *request.storeId == storeId_;
    const std::int64_t since = !ours || request.since > before ? 0 : request.since;
    std::int64_t seq = before;

    std::set<std::string> lost; // uids whose stored version beat the received one
    for (const SyncCard& card : request.cards) {
        if (card.uid.empty() || card.front.empty())
            continue; // no usable card; clients skip these too
        auto stored = storedCard(db_, account, card.uid);
        if (!stored || card.updatedAt > stored->updatedAt) {
            putCard(db_, account, card, ++seq, request.deviceId);
            lost.erase(card.uid);
        } else if (stored->updatedAt > card.updatedAt || !(*stored == card)) {
            // Older, or another change of the same second: the stored one wins a tie too.
            lost.insert(card.uid);
        }
    }

    {
        Statement put(db_, "INSERT OR IGNORE INTO sync_log (account, log_id, card_uid, ts, day,\n"
                           "  rating, elapsed, interval, seq, device_id)\n"
                           "VALUES (?,?,?,?,?,?,?,?,?,?)");
        for (const SyncLog& log : request.logs) {
            if (log.logId.empty()) continue;
            put.reset();
            put.bind(1, account)
                .bind(2, log.logId)
                .bind(3, log.cardUid)
                .bind(4, log.ts)
                .bind(5, log.day)
                .bind(6, log.rating)
                .bind(7, log.elapsed)
                .bind(8, log.interval)
                .bind(9, seq + 1)
                .bind(10, request.deviceId);
            put.run();
            if (db_.changes() > 0) ++seq;
        }
    }
    if (seq != before) storeSeq(db_, seq);

    SyncResponse reply;
    reply.now = seq;
    reply.storeId = storeId_;
    std::set<std::string> sent;
    {
        std::string sql = std::string("SELECT ") + kCardColumns +
                          " FROM sync_card WHERE account=? AND seq>? AND seq<=? ORDER BY seq";
        Statement st(db_, sql.c_str());
        st.bind(1, account).bind(2, since).bind(3, before);
        while (st.step()) {
            reply.cards.push_back(readCard(st));
            if (!lost.empty()) sent.insert(reply.cards.back().uid);
        }
    }
    for (const std::string& uid : lost) {
        if (sent.count(uid)) continue;
        if (auto stored = storedCard(db_, account, uid)) reply.cards.push_back(std::move(*stored));
    }
    {
        // The requester's own earlier logs too: a device whose study file was made afresh
        // gets its history back, and it already holds any log it sent since `since`.
        Statement st(db_, "SELECT log_id, card_uid, ts, day, rating, elapsed, interval\n"
                          "FROM sync_log WHERE account=? AND seq>? AND seq<=? ORDER BY seq");
        st.bind(1, account).bind(2, since).bind(3, before);
        while (st.step()) {
            reply.logs.push_back(SyncLog{st.text(0), st.text(1), st.int64(2), st.int64(3),
                                         st.int64(4), st.int64(5), st.int64(6)});
        }
    }
    tx.commit();
    return reply;
}

} // namespace vesko::service
