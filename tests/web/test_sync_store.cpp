// Study sync without the network: the wire records and the store's sync operations.

#include "study/StudyStore.h"
#include "study/SyncRecords.h"

#include "../support/TestFileSystem.h"
#include "../study/StudyTestSupport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <regex>
#include <set>

using namespace vesko;
using vesko::test::queryInt;
using vesko::test::queryText;
using Json = nlohmann::json;

namespace {

// Checks the two halves of sync without a server. The SyncRecords tests turn text into a
// SyncResponse and a SyncRequest into text, where one bad field refuses the whole message. The
// SyncStoreTest tests run the store's side: changed cards and pending logs are collected, marked
// once sent, and received rows are merged at once or in slices. Both push and merge depend on
// cursors that move last, so that an interrupted sync can be repeated with the same result. The
// JSON constants are a valid card and log, from which the tests derive faulty ones.
const char* kCardJson = R"({"uid":"char:中","front":"中","am":"trung","gloss":"giữa",
  "source":"lookup","stability":3.5,"difficulty":5,"reps":2,"lapses":0,"state":"review",
  "due":19800,"last_day":19790,"suspended":0,"updated_at":1710046800})";
// The name holds the origin before the colon. Each of the seven keys is required, unlike the
// card's four optional texts.
const char* kLogJson = R"({"log_id":"DEV-B:7","card_uid":"char:中","ts":1710046800,"day":19791,
  "rating":3,"elapsed":1,"interval":4})";

// Joined as plain text rather than built with the JSON library, so that a test can insert pieces
// that are not valid records. An empty card or log gives an empty list.
std::string reply(const std::string& card, const std::string& log, const std::string& now = "5") {
    return R"({"now":)" + now + R"(,"cards":[)" + card + R"(],"logs":[)" + log + "]}";
}

// `json` with `key` replaced by `value` (a JSON text), or removed when `value` is empty.
std::string with(const char* json, const char* key, const char* value) {
    Json j = Json::parse(json);
    // An empty value removes the key, while the text null keeps it with a JSON null; the tests
    // need both kinds of absence.
    if (*value)
        j[key] = Json::parse(value);
    else
        j.erase(key);
    return j.dump();
}

} // namespace

// Covers a full reply, then one without the optional texts, then one with large integers.
TEST(SyncRecords, AReplyDecodesWithOptionalKeysMissingOrNull) {
    const auto r = decodeSyncResponse(reply(kCardJson, kLogJson, "12"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->now, 12);
    ASSERT_EQ(r->cards.size(), 1u);
    const SyncCard& c = r->cards[0];
    EXPECT_EQ(c.uid, "char:中");
    EXPECT_EQ(c.am, "trung");
    EXPECT_DOUBLE_EQ(c.stability, 3.5);
    EXPECT_DOUBLE_EQ(c.difficulty, 5.0);
    EXPECT_EQ(c.lastDay, 19790);
    EXPECT_EQ(c.updatedAt, 1710046800);
    ASSERT_EQ(r->logs.size(), 1u);
    EXPECT_EQ(r->logs[0].logId, "DEV-B:7");
    // The wire has no field for a local row, so a received log carries -1, which matches no row
    // when logs are marked.
    EXPECT_EQ(r->logs[0].localId, -1);
    EXPECT_EQ(r->logs[0].interval, 4);

    // Each call works on the result of the one before: am and source end up missing, gloss and
    // state null, and an unknown key is added. All four texts must come out as nullopt, whichever
    // way they are absent.
    std::string sparse = with(kCardJson, "am", "");
    sparse = with(sparse.c_str(), "gloss", "null");
    sparse = with(sparse.c_str(), "source", "");
    sparse = with(sparse.c_str(), "state", "null");
    sparse = with(sparse.c_str(), "extra", R"({"a":1})");
    const auto s = decodeSyncResponse(reply(sparse, kLogJson));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cards[0].am, std::nullopt);
    EXPECT_EQ(s->cards[0].gloss, std::nullopt);
    EXPECT_EQ(s->cards[0].source, std::nullopt);
    EXPECT_EQ(s->cards[0].state, std::nullopt);

    // Integers beyond 32 bits come through whole.
    const auto big =
        decodeSyncResponse(reply(with(kCardJson, "updated_at", "5000000000"),
                                 with(kLogJson, "ts", "-5000000000"), "9007199254740993"));
    ASSERT_TRUE(big);
    // This is 2^53 + 1, the first whole number that a double cannot hold; a detour through
    // floating point would give ...992.
    EXPECT_EQ(big->now, 9007199254740993);
    EXPECT_EQ(big->cards[0].updatedAt, 5000000000);
    EXPECT_EQ(big->logs[0].ts, -5000000000);
}

TEST(SyncRecords, AnyFaultMakesTheReplyUndecodable) {
    // Each body has one fault in an otherwise acceptable reply. 9223372036854775808 is one more
    // than a signed 64-bit integer holds, and 18446744073709551615 would turn into -1 if it were
    // merely cast. A wrong value given later for a key refuses the reply even though an earlier
    // one was good.
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "<html>"},
        {"array", "[]"},
        {"no now", R"({"cards":[],"logs":[]})"},
        {"now null", R"({"now":null,"cards":[],"logs":[]})"},
        {"now a string", R"({"now":"5","cards":[],"logs":[]})"},
        {"now a fraction", R"({"now":5.5,"cards":[],"logs":[]})"},
        {"now beyond 64 bits", R"({"now":9223372036854775808,"cards":[],"logs":[]})"},
        {"no cards", R"({"now":1,"logs":[]})"},
        {"logs null", R"({"now":1,"cards":[],"logs":null})"},
        {"card without uid", reply(with(kCardJson, "uid", ""), "")},
        {"card without updated_at", reply(with(kCardJson, "updated_at", ""), "")},
        {"card front null", reply(with(kCardJson, "front", "null"), "")},
        {"card stability a string", reply(with(kCardJson, "stability", R"("3.5")"), "")},
        {"card reps a fraction", reply(with(kCardJson, "reps", "2.5"), "")},
        {"card am a number", reply(with(kCardJson, "am", "1"), "")},
        {"card state a list", reply(with(kCardJson, "state", R"(["new"])"), "")},
        {"card not an object", reply("1", "")},
        {"log without log_id", reply("", with(kLogJson, "log_id", ""))},
        {"log rating a string", reply("", with(kLogJson, "rating", R"("3")"))},
        {"log interval null", reply("", with(kLogJson, "interval", "null"))},
        {"log not an object", reply("", "[1]")},
        {"card field an object", reply(with(kCardJson, "due", R"({"d":1})"), "")},
        {"card field a list", reply(with(kCardJson, "gloss", R"(["a"])"), "")},
        {"card reps true", reply(with(kCardJson, "reps", "true"), "")},
        {"reps beyond 64 bits", reply(with(kCardJson, "reps", "18446744073709551615"), "")},
        {"store_id a number", R"({"now":1,"store_id":7,"cards":[],"logs":[]})"},
        {"cards an object", R"({"now":1,"cards":{},"logs":[]})"},
        {"a later now of the wrong type", R"({"now":1,"cards":[],"logs":[],"now":"1"})"},
        {"a later cards null", R"({"now":1,"cards":[],"logs":[],"cards":null})"},
        {"trailing bytes", reply("", "") + " x"},
        {"a second document", reply("", "") + reply("", "")},
        {"cut at a NUL", reply("", "") + std::string(1, '\0') + "junk"},
        {"NUL inside",
         std::string(R"({"now":1,"cards":[],"logs":[)") + std::string(1, '\0') + "]}"},
        {"cut short", reply(kCardJson, kLogJson).substr(0, 120)},
    };
    // The result is all or nothing: one bad card or log yields no response at all, so a caller
    // cannot merge the good part.
    for (const auto& [name, body] : cases)
        EXPECT_FALSE(decodeSyncResponse(body)) << name;
}

TEST(SyncRecords, KeysGivenTwiceCountByTheLastAndUnknownOnesAreSkippedWhole) {
    // The nested reps and uid have wrong types on purpose. They sit under an unknown key, so they
    // must be neither checked nor taken for the card's own.
    std::string card = with(kCardJson, "extra", R"({"reps":"x","nested":[{"uid":1},[[]]]})");
    card.insert(1, R"("reps":"not yet","uid":null,)"); // earlier values of keys given again
    // The first logs list holds a record without a single required key, and the first store_id is
    // null. Both are replaced later in the same object, so neither may fail the reply or leave
    // anything behind.
    const std::string body = R"({"logs":[{"bad":1}],"now":3,"store_id":null,"junk":[1,{"now":"x"}],
        "cards":[)" + card + R"(],"now":4,"store_id":"S-1","logs":[)" +
                             kLogJson + "," + with(kLogJson, "rating", "2.0") + "]}";
    const auto r = decodeSyncResponse(body);
    ASSERT_TRUE(r);
    // The last value, 4, counts, not the earlier 3, nor the now inside junk.
    EXPECT_EQ(r->now, 4);
    EXPECT_EQ(r->storeId, "S-1");
    ASSERT_EQ(r->cards.size(), 1u);
    EXPECT_EQ(r->cards[0].uid, "char:中");
    EXPECT_EQ(r->cards[0].reps, 2);
    ASSERT_EQ(r->logs.size(), 2u) << "the second logs list replaces the first";
    // 2.0 is accepted as an integer because its value is whole; 2.5 is refused in the test above.
    EXPECT_EQ(r->logs[1].rating, 2);
    // A missing store_id is allowed and stays nullopt, while a number in its place makes the reply
    // undecodable.
    const auto withoutId = decodeSyncResponse(R"({"now":1,"cards":[],"logs":[]})");
    ASSERT_TRUE(withoutId);
    EXPECT_EQ(withoutId->storeId, std::nullopt);
    // White space around the reply is fine; a whole number written as 1e3 is whole.
    const auto spaced =
        decodeSyncResponse(" \n" + reply(with(kCardJson, "due", "1e3"), "", "7") + "\r\n\t ");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->cards[0].due, 1000);
}

TEST(SyncRecords, TheRequestCarriesEveryKeyWithEmptyTextForAbsentOnes) {
    SyncRequest request;
    request.deviceId = "DEV-A";
    request.since = 6000000000;
    SyncCard card;
    card.uid = "char:中";
    card.front = "中";
    card.stability = 0.1;
    card.updatedAt = 1710046800;
    request.cards.push_back(card);
    // The last field is the local row, 3. It stays on the device: the exact comparison of the log
    // below would fail if it were written.
    request.logs.push_back({"DEV-A:3", "char:中", 1710046800, 19791, 3, 0, 1, 3});
    const auto text = encodeSyncRequest(request);
    ASSERT_TRUE(text);
    const Json j = Json::parse(*text);
    EXPECT_EQ(j["device_id"], "DEV-A");
    EXPECT_EQ(j["since"], 6000000000);
    const Json& c = j["cards"][0];
    // Absent fields are written rather than left out: the four optional texts as empty strings,
    // the unset numbers with their defaults.
    EXPECT_EQ(c.size(), 14u);
    for (const char* key : {"am", "gloss", "source", "state"})
        EXPECT_EQ(c[key], "") << key;
    // Exact equality is intended: the digits written must read back as the same double.
    EXPECT_EQ(c["stability"].get<double>(), 0.1);
    EXPECT_EQ(c["last_day"], 0);
    EXPECT_EQ(c["updated_at"], 1710046800);
    EXPECT_EQ(j["logs"][0], Json::parse(R"({"log_id":"DEV-A:3","card_uid":"char:中","ts":1710046800,
                             "day":19791,"rating":3,"elapsed":0,"interval":1})"));
    EXPECT_EQ(j["store_id"], "");
    // Without cards and logs the lists are still present as empty arrays.
    EXPECT_EQ(Json::parse(*encodeSyncRequest(SyncRequest{"D", 0, {}, {}, "S-1"})),
              Json::parse(R"({"device_id":"D","since":0,"cards":[],"logs":[],"store_id":"S-1"})"));
}

TEST(SyncRecords, ARequestThatJsonCannotHoldIsNotEncoded) {
    SyncCard card;
    card.uid = "u";
    card.front = "f";
    // JSON has no notation for infinity or NaN, so the encoder must give nothing rather than a
    // substitute such as null, which the other side would read as a different card.
    for (double bad :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        card.stability = bad;
        EXPECT_FALSE(encodeSyncRequest(SyncRequest{"D", 0, {card}, {}, ""}));
    }
    // Made finite again, so that the text is the one fault left. The byte 0xff cannot occur in
    // UTF-8, and JSON text has to be UTF-8.
    card.stability = 1;
    card.front = "\xff";
    EXPECT_FALSE(encodeSyncRequest(SyncRequest{"D", 0, {card}, {}, ""}));
}

namespace {

// Works on the store directly; raw is a separate connection to the same file, used to read what
// was really stored and to set up states that the store's own methods would not produce.
struct SyncStoreTest : vesko::test::StoreFixture {
    std::int64_t cardCount() { return queryInt(raw, "SELECT COUNT(*) FROM card"); }
    std::int64_t logCount() { return queryInt(raw, "SELECT COUNT(*) FROM review_log"); }
    std::vector<std::string> uids(const std::vector<SyncCard>& cards) {
        std::vector<std::string> out;
        for (const auto& c : cards)
            out.push_back(c.uid);
        return out;
    }
    // Sets the clock before grading, so that t becomes the card's updated_at and the log's ts.
    void gradeAt(const std::string& uid, std::int64_t t, Rating rating = Rating::good) {
        clock.set(t);
        store->grade(readCard(uid), rating);
    }
    // The front and am differ from those of the seeded cards, whose front equals their uid, so a
    // later query can tell which side won a merge.
    SyncCard remote(const std::string& uid, std::int64_t updatedAt) {
        SyncCard c;
        c.uid = uid;
        c.front = "遠";
        c.am = "viễn";
        c.reps = 1;
        c.state = "review";
        c.due = 19800;
        c.updatedAt = updatedAt;
        return c;
    }
};

} // namespace

// Grading order and time order differ (c3, c1, c4 against 1000, 1002, 1001) so that sorting by row
// or by insertion would fail.
TEST_F(SyncStoreTest, ChangedCardsAreTheTouchedOnesOldestFirst) {
    addCards(5);
    EXPECT_TRUE(store->changedCards(store->cardPushCursor()).empty()) << "seeded cards stay home";
    gradeAt("c3", 1000);
    gradeAt("c1", 1002);
    gradeAt("c4", 1001);
    const auto cards = store->changedCards(0);
    EXPECT_EQ(uids(cards), (std::vector<std::string>{"c3", "c4", "c1"}));
    EXPECT_EQ(cards[0].updatedAt, 1000);
    EXPECT_EQ(cards[0].state, "review");
    EXPECT_EQ(cards[0].reps, 1);
    EXPECT_EQ(cards[0].am, "am3");
    EXPECT_EQ(cards[0].gloss, "");
    EXPECT_EQ(cards[0].source, "freq");
    // The bound is inclusive: c4, changed at exactly 1001, is returned. Cards of the cursor's own
    // second may still be waiting.
    EXPECT_EQ(uids(store->changedCards(1001)), (std::vector<std::string>{"c4", "c1"}));
}

// With times in whole seconds the cursor alone cannot tell a pushed card from an unpushed one.
// After c0 goes at 1000, c1 of the same second must still be found and c0 must not come back.
TEST_F(SyncStoreTest, APushMovesTheCursorAndCardsTiedWithItStillGoLater) {
    addCards(3);
    gradeAt("c0", 1000);
    store->markCardsPushed(store->changedCards(store->cardPushCursor()));
    EXPECT_EQ(store->cardPushCursor(), 1000);
    EXPECT_TRUE(store->changedCards(store->cardPushCursor()).empty());
    // Another card changed within the same second as the last one pushed.
    gradeAt("c1", 1000);
    EXPECT_EQ(uids(store->changedCards(store->cardPushCursor())), (std::vector<std::string>{"c1"}));
    store->markCardsPushed(store->changedCards(store->cardPushCursor()));
    EXPECT_TRUE(store->changedCards(store->cardPushCursor()).empty());
    // A pushed card changed again later goes again.
    gradeAt("c0", 1005);
    // The mark left by a push holds for that change alone: with the new time 1005 the same card is
    // due again.
    EXPECT_EQ(uids(store->changedCards(store->cardPushCursor())), (std::vector<std::string>{"c0"}));
}

TEST_F(SyncStoreTest, MoreThan500CardsOfOneSecondGoOverSeveralPushes) {
    addCards(1203);
    // Puts all cards in one second, so the cursor is the same after each batch and progress
    // depends on knowing which cards have gone.
    ASSERT_TRUE(raw.exec("UPDATE card SET updated_at = 777"));
    std::set<std::string> pushed;
    // A batch holds at most 500 cards: 500 + 500 + 203 = 1203, and the fourth is empty. Marking an
    // empty batch must leave the cursor at 777.
    for (size_t expected : {500u, 500u, 203u, 0u}) {
        const auto batch = store->changedCards(store->cardPushCursor());
        EXPECT_EQ(batch.size(), expected);
        // insert() reports false for a uid seen before, so a card that is sent twice fails here,
        // while the size check after the loop finds one that was left out.
        for (const auto& c : batch)
            EXPECT_TRUE(pushed.insert(c.uid).second) << c.uid;
        store->markCardsPushed(batch);
    }
    EXPECT_EQ(pushed.size(), 1203u);
    EXPECT_EQ(store->cardPushCursor(), 777);
}

TEST_F(SyncStoreTest, ReceivedCardsAreMergedLastWriterWinsAndNotSentBack) {
    addCards(2);
    gradeAt("c0", 2000);
    ASSERT_TRUE(raw.exec("UPDATE card SET suspended = 0"));
    // Two versions of c0 around its local time of 2000: 1999 must lose, and 2000 itself, applied
    // at the end, must win.
    SyncCard older = remote("c0", 1999);
    SyncCard same = remote("c0", 2000);
    SyncCard fresh = remote("c1", 2001);
    fresh.suspended = 1;
    fresh.am.reset(); // absent texts become empty text, the state "new"
    fresh.state.reset();
    SyncCard unnamed = remote("", 3000);
    SyncCard blank = remote("c9", 3000);
    blank.front = "";
    SyncCard newcomer = remote("char:遠", 6000000000); // beyond 32 bits
    newcomer.due = 3000000000;
    // Of the five, older loses on time, and unnamed and blank are dropped for want of a uid or a
    // front. Fresh updates c1 and newcomer is added, so two cards become three.
    store->applyRemoteCards({older, fresh, unnamed, blank, newcomer});

    EXPECT_EQ(cardCount(), 3);
    EXPECT_EQ(queryInt(raw, "SELECT updated_at FROM card WHERE uid='c0'"), 2000);
    EXPECT_EQ(queryText(raw, "SELECT front FROM card WHERE uid='c0'"), "c0");
    EXPECT_EQ(queryInt(raw, "SELECT suspended FROM card WHERE uid='c1'"), 1);
    EXPECT_EQ(queryText(raw, "SELECT am FROM card WHERE uid='c1'"), "");
    EXPECT_EQ(queryText(raw, "SELECT state FROM card WHERE uid='c1'"), "new");
    // The wire record has no freq_rank, so an update must leave the local value alone. A card that
    // arrives new gets 100000 instead.
    EXPECT_EQ(queryInt(raw, "SELECT freq_rank FROM card WHERE uid='c1'"), 1) << "kept";
    EXPECT_EQ(queryInt(raw, "SELECT freq_rank FROM card WHERE uid='char:遠'"), 100000);
    EXPECT_EQ(queryInt(raw, "SELECT added_day FROM card WHERE uid='char:遠'"), 0);
    EXPECT_EQ(queryInt(raw, "SELECT updated_at FROM card WHERE uid='char:遠'"), 6000000000);
    EXPECT_EQ(queryInt(raw, "SELECT due FROM card WHERE uid='char:遠'"), 3000000000);

    // The local change that beat an older remote version still goes out; received ones do not.
    EXPECT_EQ(uids(store->changedCards(store->cardPushCursor())), (std::vector<std::string>{"c0"}));
    // A remote version of the same second wins, as the service's stored version does there,
    // and is not sent back.
    store->applyRemoteCards({same});
    EXPECT_EQ(queryText(raw, "SELECT front FROM card WHERE uid='c0'"), "遠");
    EXPECT_EQ(queryText(raw, "SELECT am FROM card WHERE uid='c0'"), "viễn");
    EXPECT_EQ(queryInt(raw, "SELECT freq_rank FROM card WHERE uid='c0'"), 0) << "kept";
    // The tie replaced c0's pending local change, so there is nothing left to send although the
    // push cursor has not passed 2000.
    EXPECT_TRUE(store->changedCards(store->cardPushCursor()).empty());
}

// Goes through the life of a log name: given when a log is first collected, kept on later calls,
// distinct between files, and needed together with the row to mark a log as synced.
TEST_F(SyncStoreTest, PendingLogsAreNamedOnceByDeviceAndRandomBitsAndMarkedByRowAndName) {
    addCards(3);
    gradeAt("c0", 1000);
    gradeAt("c1", 1001);
    gradeAt("c2", 1002);
    auto logs = store->unsyncedLogs("DEV-A");
    ASSERT_EQ(logs.size(), 3u);
    const std::int64_t firstId = queryInt(raw, "SELECT MIN(id) FROM review_log");
    const std::regex name("DEV-A:[0-9a-f]{32}");
    std::set<std::string> names;
    for (const SyncLog& l : logs) {
        EXPECT_TRUE(std::regex_match(l.logId, name)) << l.logId;
        names.insert(l.logId);
    }
    // A set drops repeats, so three entries mean three different names.
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(logs[0].localId, firstId);
    EXPECT_EQ(logs[0].cardUid, "c0");
    EXPECT_EQ(logs[2].ts, 1002);
    EXPECT_EQ(logs[0].rating, 3);
    // Named for good: a resend (after a lost reply) carries the same names, even from a
    // device whose identifier has changed since.
    EXPECT_EQ(store->unsyncedLogs("DEV-A"), logs);
    // The new identifier would apply to logs that have no name yet; these keep their DEV-A prefix.
    EXPECT_EQ(store->unsyncedLogs("DEV-Z"), logs);
    // Another study file names the same rows differently.
    StudyStore other(dir.file("other.sqlite"), clock.dayClock());
    sql::Connection otherRaw = vesko::test::openRaw(dir.file("other.sqlite"));
    ASSERT_TRUE(otherRaw.exec("INSERT INTO card (uid, front) VALUES ('c0', 'c0')"));
    StudyCard card = readCard("c0");
    // Row ids belong to one file, so the card read from the first store needs the id it has in the
    // second before it can be graded there.
    card.id = queryInt(otherRaw, "SELECT id FROM card");
    // Three grades give this file three log rows as well. Names made from the device and the row
    // number would then coincide with those of the first file.
    for (int i = 0; i < 3; ++i)
        other.grade(card, Rating::good);
    for (const SyncLog& l : other.unsyncedLogs("DEV-A"))
        EXPECT_EQ(names.count(l.logId), 0u) << l.logId;

    // Marked by row and name together: a log under another name, or a name on another row,
    // marks nothing.
    SyncLog renamed = logs[1];
    // Right row, wrong name. The next one, moved, has the name of the third log on the row of the
    // first. Neither pair exists in the table, so logs[0] is the one entry that marks a row.
    renamed.logId = "DEV-A:" + std::to_string(logs[1].localId);
    SyncLog moved = logs[2];
    moved.localId = logs[0].localId;
    store->markLogsSynced({logs[0], renamed, moved, SyncLog{"X:1", "c1", 0, 0, 1, 0, 0, -1}});
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM review_log WHERE synced=1"), 1);
    EXPECT_EQ(queryText(raw, "SELECT log_id FROM review_log WHERE synced=1"), logs[0].logId);
    // Received logs never count as pending.
    store->applyRemoteLogs({SyncLog{"DEV-B:1", "c0", 5, 5, 4, 0, 1, -1}});
    // The second and third logs are still pending; the received DEV-B:1 is not added to them.
    EXPECT_EQ(store->unsyncedLogs("DEV-A").size(), 2u);
}

TEST_F(SyncStoreTest, APendingLogWhoseRandomNameIsTakenWaitsForAnother) {
    addCards(1);
    gradeAt("c0", 1000);
    gradeAt("c0", 1001);
    // Every name the first row could get is taken: it is left out, the others go.
    ASSERT_TRUE(raw.exec("CREATE TRIGGER taken BEFORE UPDATE OF log_id ON review_log "
                         "WHEN NEW.id = (SELECT MIN(id) FROM review_log) "
                         "BEGIN SELECT RAISE(IGNORE); END"));
    // RAISE(IGNORE) drops the update of that row without an error, so the first log stays unnamed.
    // It must be left out of the list, because a log sent without a name could not be matched
    // later, and it must not hold up the second.
    auto logs = store->unsyncedLogs("DEV-A");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].localId, queryInt(raw, "SELECT MAX(id) FROM review_log"));
    ASSERT_TRUE(raw.exec("DROP TRIGGER taken"));
    // The skipped log was not lost: once a name can be stored, it is collected with the other one.
    EXPECT_EQ(store->unsyncedLogs("DEV-A").size(), 2u);
}

TEST_F(SyncStoreTest, ReceivedLogsLandOnceWithTheirOrigin) {
    // The origin is the first non-empty part between colons: leading colons are skipped, a name
    // without a colon counts whole, and one made of colons alone gives remote.
    const std::pair<const char*, const char*> origins[] = {
        {"DEV-B:7", "DEV-B"}, {"::DEV-C::9", "DEV-C"}, {"plain", "plain"},
        {":::", "remote"},    {"DEV-D:", "DEV-D"},
    };
    std::vector<SyncLog> logs;
    for (const auto& [id, origin] : origins)
        logs.push_back(SyncLog{id, "c0", 6000000000, 3000000000, 3, 1, 2, -1});
    // A log without a name could not be recognised when it comes again, so it is dropped: six go
    // in and five are stored.
    logs.push_back(SyncLog{"", "c0", 1, 1, 1, 0, 0, -1});
    store->applyRemoteLogs(logs);
    // Applied a second time to show that a known log_id is passed over. The deck has no cards in
    // this test, so a log also lands without its card.
    store->applyRemoteLogs(logs);
    EXPECT_EQ(logCount(), 5);
    for (const auto& [id, origin] : origins) {
        const std::string where = std::string(" FROM review_log WHERE log_id='") + id + "'";
        EXPECT_EQ(queryText(raw, "SELECT origin" + where), origin) << id;
        // Stored as synced from the start, which keeps received logs out of the next request.
        EXPECT_EQ(queryInt(raw, "SELECT synced" + where), 1) << id;
        EXPECT_EQ(queryInt(raw, "SELECT ts" + where), 6000000000) << id;
        EXPECT_EQ(queryInt(raw, "SELECT day" + where), 3000000000) << id;
    }
}

TEST_F(SyncStoreTest, CursorsStartAtZeroAndKeep64BitValues) {
    EXPECT_EQ(store->cardPushCursor(), 0);
    EXPECT_EQ(store->syncCursor(), 0);
    store->setSyncCursor(9007199254740993);
    EXPECT_EQ(store->syncCursor(), 9007199254740993);
    // Kept as decimal text, so that 2^53 + 1 comes back exactly.
    EXPECT_EQ(queryText(raw, "SELECT v FROM cfg WHERE k='sync_since'"), "9007199254740993");
}

TEST_F(SyncStoreTest, TheCursorCountsOnlyWithTheIdentityOfItsStore) {
    store->setSyncCursor(250); // kept by a version that did not know store identities
    // A since of 0 asks for everything again. That costs a larger reply, whereas a cursor taken
    // from another store could skip records without notice.
    EXPECT_EQ(store->syncRequest("DEV-A").since, 0);
    EXPECT_EQ(store->syncRequest("DEV-A").storeId, "");
    // The merge saves now and store_id together, and from then on the cursor is used in requests.
    store->mergeSyncReply(SyncRequest{}, SyncResponse{300, {}, {}, "S-1"});
    EXPECT_EQ(store->syncRequest("DEV-A").since, 300);
    EXPECT_EQ(store->syncRequest("DEV-A").storeId, "S-1");
    // A reply from a store without an identity leaves none to trust the cursor with.
    store->mergeSyncReply(SyncRequest{}, SyncResponse{7, {}, {}, std::nullopt});
    EXPECT_EQ(store->syncCursor(), 7);
    // The cursor itself is 7, but without an identity the request starts from 0 again.
    EXPECT_EQ(store->syncRequest("DEV-A").since, 0);
}

// A slice that cannot be stored (here the disk is full) is rolled back and ends the merge: no
// cursor moves past its rows, what the slices before it stored stays counted, and the next
// sync's merge of the same reply ends as one that never failed.
TEST_F(SyncStoreTest, ASliceThatCannotBeStoredEndsTheMergeAndMovesNoCursor) {
    vesko::test::installTestFileSystem();
    // The old store is closed before the file is opened anew, so that the new one does its writing
    // through the installed file system.
    store.reset();
    store = std::make_unique<StudyStore>(path, clock.dayClock()); // on the failing file system
    addCards(4);
    gradeAt("c0", 1000);
    // Taken after the grade, so it holds c0's card and log: the records that the merge marks as
    // sent.
    const SyncRequest sent = store->syncRequest("DEV-A");
    SyncResponse reply{90, {}, {}, "S-1"};
    for (int i = 0; i < 600; ++i) {
        reply.cards.push_back(remote("r" + std::to_string(i), 2000 + i));
        reply.logs.push_back(SyncLog{"DEV-B:" + std::to_string(i), "r" + std::to_string(i),
                                     2000 + i, 19791, 1 + i % 4, i % 3, 1, -1});
    }
    // Carries the progress from slice to slice: cardsDone counts the stored cards, and failed
    // tells a broken merge from a finished one, since mergeSyncSlice returns true for both.
    StudyStore::SyncMerge merge{sent, reply};
    // With no time allowed a slice still stores one row, so two slices add two cards to the four
    // seeded: 4 + 2 = 6.
    ASSERT_FALSE(store->mergeSyncSlice(merge, std::chrono::nanoseconds(0)));
    ASSERT_FALSE(store->mergeSyncSlice(merge, std::chrono::nanoseconds(0)));
    const std::int64_t stored = cardCount();
    EXPECT_EQ(stored, 6);
    {
        // Writes fail while this object lives. Leaving the block restores them, so the second call
        // shows that a failed merge stays over even when the disk would accept it again.
        vesko::test::WritesFail full;
        EXPECT_TRUE(store->mergeSyncSlice(merge, std::chrono::milliseconds(1)));
    }
    EXPECT_TRUE(merge.failed);
    EXPECT_TRUE(store->mergeSyncSlice(merge, std::chrono::milliseconds(1))) << "it stays over";
    // Counts stored rows alone: whatever the failed slice had handled is rolled back here as well
    // as in the table.
    EXPECT_EQ(merge.cardsDone, 2u);
    EXPECT_EQ(cardCount(), stored);
    EXPECT_EQ(store->syncCursor(), 0);
    EXPECT_EQ(store->cardPushCursor(), 0);
    EXPECT_EQ(queryInt(raw, "SELECT synced FROM review_log WHERE card_uid='c0'"), 1)
        << "marked by the first slice, which was stored";
    // The store's own totals must agree with the table, without the rows that were rolled back.
    EXPECT_EQ(store->summary(vesko::test::kDayMarch10).total, stored);

    // Starts from the first record again and meets two cards that are already there. The totals
    // are those of one clean merge: 4 + 600 cards and 1 + 600 logs.
    store->mergeSyncReply(sent, reply);
    EXPECT_EQ(cardCount(), 604);
    EXPECT_EQ(logCount(), 601);
    EXPECT_EQ(store->syncCursor(), 90);
    EXPECT_EQ(store->cardPushCursor(), 1000);
    const ProfileStats stats = store->profileStats(vesko::test::kDayMarch10);
    EXPECT_EQ(stats.total, 604);
    // The graded c0 and the 600 received cards; the other three seeded cards have not been
    // reviewed.
    EXPECT_EQ(stats.learned, 601);
    EXPECT_EQ(stats.totalReviews, 601);
}

TEST_F(SyncStoreTest, AReplyMergedInSlicesEndsAsOneMergedAtOnceAndMovesTheCursorsLast) {
    addCards(4);
    gradeAt("c0", 1000);
    gradeAt("c1", 1001);
    SyncRequest sent = store->syncRequest("DEV-A");
    ASSERT_EQ(sent.cards.size(), 2u);
    ASSERT_EQ(sent.logs.size(), 2u);
    SyncResponse reply{90, {}, {}, "S-1"};
    for (int i = 0; i < 40; ++i) {
        reply.cards.push_back(remote("r" + std::to_string(i), 2000 + i));
        reply.logs.push_back(SyncLog{"DEV-B:" + std::to_string(i), "r" + std::to_string(i),
                                     2000 + i, 19791, 3, 0, 1, -1});
    }
    // Updates a card that already exists, so the merge covers both an insert and an overwrite.
    reply.cards.push_back(remote("c2", 5000));
    // Puts cards, logs and the sync settings into one string. The ordered inner queries fix the
    // sequence, so two files with the same content should give equal text.
    const std::string state =
        "SELECT (SELECT group_concat(uid||'/'||front||'/'||updated_at, ' ') FROM "
        "(SELECT * FROM card ORDER BY uid)) || '|' || (SELECT group_concat(log_id||'/'||synced, "
        "' ') FROM (SELECT * FROM review_log ORDER BY id)) || '|' || (SELECT "
        "group_concat(k||'='||v, "
        "' ') FROM (SELECT * FROM cfg WHERE k LIKE 'sync%' ORDER BY k))";

    // The same reply merged at once into a copy of the file.
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // The copy takes the main file alone. The checkpoint before it moves the pages out of the
    // write-ahead log; without it the recent grades could be missing from the copy.
    std::filesystem::copy_file(path, dir.file("copy.sqlite"));
    {
        // Closed at the end of the block, before the copy is read back through another connection.
        StudyStore copy(dir.file("copy.sqlite"), clock.dayClock());
        copy.mergeSyncReply(sent, reply);
    }
    const auto atOnce = queryText(vesko::test::openRaw(dir.file("copy.sqlite")), state);

    // In slices of one row each, the cursors untouched until the last one.
    store->setSlicedMerge(true);
    // SQLite's synchronous setting belongs to a connection, so switching the store to sliced
    // merging must not alter raw, which stays at 2, FULL.
    EXPECT_EQ(queryInt(raw, "PRAGMA synchronous"), 2) << "another connection keeps its own";
    StudyStore::SyncMerge merge{sent, reply};
    // Starts at 1 because the call that returns true also does a slice but does not enter the
    // loop.
    int slices = 1;
    while (!store->mergeSyncSlice(merge, std::chrono::nanoseconds(0))) {
        ++slices;
        // If a cursor moved early and the app then stopped, the next request would begin after
        // rows that were never stored.
        EXPECT_EQ(store->syncCursor(), 0);
        EXPECT_EQ(store->cardPushCursor(), 0);
        EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM review_log WHERE synced=1 AND origin=''"), 2)
            << "the sent logs are marked in the first slice";
    }
    // One slice for each received record: 41 cards and 40 logs.
    EXPECT_EQ(slices, 81);
    store->setSlicedMerge(false);
    EXPECT_EQ(queryText(raw, state), atOnce);
    EXPECT_EQ(store->syncCursor(), 90);
    EXPECT_EQ(store->cardPushCursor(), 1001);
    // Copied back: the file without its log holds the merge.
    EXPECT_TRUE(StudyStore::checkpoint(path));
    // The write-ahead log is left behind on purpose. The count of 44 (4 seeded and 40 new, with c2
    // merely updated) shows that checkpoint() has moved the merge into the main file.
    std::filesystem::copy_file(path, dir.file("main-only.sqlite"));
    EXPECT_EQ(
        queryInt(vesko::test::openRaw(dir.file("main-only.sqlite")), "SELECT COUNT(*) FROM card"),
        44);
    EXPECT_FALSE(StudyStore::checkpoint(dir.file("gone.sqlite")));
    // SQLite creates a missing file by default when it opens one, so the check is that a
    // checkpoint of an absent file leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("gone.sqlite")));

    // A merge cut short and then done again whole (the next sync brings the same reply) ends
    // the same.
    StudyStore again(dir.file("copy2.sqlite"), clock.dayClock());
    sql::Connection againRaw = vesko::test::openRaw(dir.file("copy2.sqlite"));
    StudyStore::SyncMerge cut{sent, reply};
    // Stops after 30 of the 81 slices, as if the app had been closed in the middle of the merge.
    for (int i = 0; i < 30; ++i)
        again.mergeSyncSlice(cut, std::chrono::nanoseconds(0));
    EXPECT_EQ(again.syncCursor(), 0);
    again.mergeSyncReply(sent, reply);
    // This file began empty, so it ends with the 40 logs and 41 cards of the reply. The rows from
    // the first attempt were recognised and not added twice.
    EXPECT_EQ(queryInt(againRaw, "SELECT COUNT(*) FROM review_log"), 40);
    EXPECT_EQ(queryInt(againRaw, "SELECT COUNT(*) FROM card"), 41);
    EXPECT_EQ(again.syncCursor(), 90);
}
