#include "SyncStore.h"

#include "Database.h"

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

// Stored updated_at of a card, if the account has it.
std::optional<std::int64_t> storedUpdatedAt(Database& db, const std::string& account,
                                            const std::string& uid) {
    Statement st(db, "SELECT updated_at FROM sync_card WHERE account=? AND uid=?");
    st.bind(1, account).bind(2, uid);
    if (!st.step()) return std::nullopt;
    return st.int64(0);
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

SyncResponse SyncStore::sync(const std::string& account, const SyncRequest& request) {
    Transaction tx(db_);
    const std::int64_t before = currentSeq(db_);
    const std::int64_t since = request.since > before ? 0 : request.since;
    std::int64_t seq = before;

    std::set<std::string> lost; // uids whose stored version beat the received one
    for (const SyncCard& card : request.cards) {
        if (card.uid.empty() || card.front.empty())
            continue; // no usable card; clients skip these too
        auto stored = storedUpdatedAt(db_, account, card.uid);
        if (!stored || card.updatedAt > *stored) {
            putCard(db_, account, card, ++seq, request.deviceId);
            lost.erase(card.uid);
        } else if (*stored > card.updatedAt) {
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
    std::set<std::string> sent;
    {
        std::string sql = std::string("SELECT ") + kCardColumns +
                          " FROM sync_card WHERE account=? AND seq>? AND seq<=? ORDER BY seq";
        Statement st(db_, sql.c_str());
        st.bind(1, account).bind(2, since).bind(3, before);
        while (st.step()) {
            reply.cards.push_back(readCard(st));
            sent.insert(reply.cards.back().uid);
        }
    }
    if (!lost.empty()) {
        std::string sql =
            std::string("SELECT ") + kCardColumns + " FROM sync_card WHERE account=? AND uid=?";
        for (const std::string& uid : lost) {
            if (sent.count(uid)) continue;
            Statement st(db_, sql.c_str());
            st.bind(1, account).bind(2, uid);
            if (st.step()) reply.cards.push_back(readCard(st));
        }
    }
    {
        Statement st(db_, "SELECT log_id, card_uid, ts, day, rating, elapsed, interval\n"
                          "FROM sync_log WHERE account=? AND seq>? AND seq<=? AND device_id<>?\n"
                          "ORDER BY seq");
        st.bind(1, account).bind(2, since).bind(3, before).bind(4, request.deviceId);
        while (st.step()) {
            reply.logs.push_back(SyncLog{st.text(0), st.text(1), st.int64(2), st.int64(3),
                                         st.int64(4), st.int64(5), st.int64(6)});
        }
    }
    tx.commit();
    return reply;
}

} // namespace vesko::service
