#include "SyncStore.h"

#include "Database.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <vector>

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

SyncStore::SyncStore(Database& db, std::size_t replyBudget) : db_(db), replyBudget_(replyBudget) {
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
    std::size_t bytes = encodedEnvelopeSize(reply);

    // The stored winners over cards of this request go back whatever the cursor; their room
    // is kept first.
    std::vector<SyncCard> winners;
    for (const std::string& uid : lost) {
        if (auto stored = storedCard(db_, account, uid)) {
            bytes += encodedSize(*stored) + 1;
            winners.push_back(std::move(*stored));
        }
    }

    // Then what was stored after `since` and before this request, cards and logs in the order
    // of their sequence numbers, the requester's own earlier logs among them (a device whose
    // study file was made afresh gets its history back, and it already holds any log it sent
    // since `since`). They go as far as the reply's budget allows, and at least one sequence
    // number's worth, so every reply moves the cursor on. A reply cut short ends at a whole
    // sequence number and says it as `now`, so the next sync starts right after it: this store
    // gives every card and log it stores a number of its own, and if two ever shared one
    // they would still go in the same reply.
    std::string cardSql = std::string("SELECT ") + kCardColumns +
                          ", seq FROM sync_card WHERE account=? AND seq>? AND seq<=? ORDER BY seq";
    Statement cards(db_, cardSql.c_str());
    cards.bind(1, account).bind(2, since).bind(3, before);
    Statement logs(db_, "SELECT log_id, card_uid, ts, day, rating, elapsed, interval, seq\n"
                        "FROM sync_log WHERE account=? AND seq>? AND seq<=? ORDER BY seq");
    logs.bind(1, account).bind(2, since).bind(3, before);
    constexpr int kCardSeq = 14;
    constexpr int kLogSeq = 7;
    bool cardRow = cards.step();
    bool logRow = logs.step();
    std::set<std::string> sent;
    std::int64_t lastGroup = since;
    while (cardRow || logRow) {
        const std::int64_t group =
            std::min(cardRow ? cards.int64(kCardSeq) : std::numeric_limits<std::int64_t>::max(),
                     logRow ? logs.int64(kLogSeq) : std::numeric_limits<std::int64_t>::max());
        const std::size_t cardsAt = reply.cards.size();
        const std::size_t logsAt = reply.logs.size();
        std::size_t groupBytes = 0;
        for (; cardRow && cards.int64(kCardSeq) == group; cardRow = cards.step()) {
            reply.cards.push_back(readCard(cards));
            groupBytes += encodedSize(reply.cards.back()) + 1;
        }
        for (; logRow && logs.int64(kLogSeq) == group; logRow = logs.step()) {
            reply.logs.push_back(SyncLog{logs.text(0), logs.text(1), logs.int64(2), logs.int64(3),
                                         logs.int64(4), logs.int64(5), logs.int64(6)});
            groupBytes += encodedSize(reply.logs.back()) + 1;
        }
        if ((cardsAt > 0 || logsAt > 0) && bytes + groupBytes > replyBudget_) {
            reply.cards.erase(reply.cards.begin() + static_cast<std::ptrdiff_t>(cardsAt),
                              reply.cards.end());
            reply.logs.erase(reply.logs.begin() + static_cast<std::ptrdiff_t>(logsAt),
                             reply.logs.end());
            reply.now = lastGroup;
            break;
        }
        bytes += groupBytes;
        if (!lost.empty())
            for (std::size_t i = cardsAt; i < reply.cards.size(); ++i)
                sent.insert(reply.cards[i].uid);
        lastGroup = group;
    }
    for (SyncCard& w : winners)
        if (!sent.count(w.uid)) reply.cards.push_back(std::move(w));
    tx.commit();
    return reply;
}

} // namespace vesko::service
