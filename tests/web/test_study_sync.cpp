// The sync client against a small server that answers as a test needs: what goes out, what a
// good reply changes, and that every failure changes nothing.

#include "study/StudySyncService.h"

#include "platform/web/WebClient.h"
#include "study/StudyStore.h"

#include "../study/StudyTestSupport.h"
#include "../support/LogCapture.h"
#include "support/FakeServer.h"
#include "support/TestApp.h"

#include <QFile>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <functional>

using namespace vesko;
using namespace vesko::test;
using vesko::test::queryInt;
using vesko::test::queryText;
using Json = nlohmann::json;

namespace {

// Runs syncs through a WebClient and a StudyStore against the fake server and checks both ends:
// the JSON that went out and the rows left in SQLite. The fixture points the client at the server,
// gives it a token and a machine id file, and hands it to the service. A test grades cards, sets
// the server's handler, calls sync(), which waits for the callback, and then reads the store's two
// cursors and the tables through raw. A failed sync must leave both cursors where they were, so
// that the next request carries the same cards and logs again.
constexpr const char* kDevice = "193C2F67-E9E6-47DB-9974-0ABD94C7A1C3"; // of the machine id below

// Status and body are chosen apart, so a test can pair an error status with a body that would
// merge and so pin the refusal on the status alone.
Answer json(int status, const Json& body) {
    return Answer{status, body.dump(), "application/json", 0};
}
// A reply that merges no rows: it moves the sync cursor to now and records the store identity S-1.
// Giving each reply its own now shows which one the cursor came from.
Answer emptyReply(std::int64_t now) {
    return json(
        200,
        Json{{"now", now}, {"store_id", "S-1"}, {"cards", Json::array()}, {"logs", Json::array()}});
}

// StoreFixture supplies the store, its settable clock, the temporary directory and the raw
// connection; this struct adds the server, the client and the service.
struct StudySyncTest : vesko::test::StoreFixture {
    static void SetUpTestSuite() { ensureApp(); }
    // The order follows the dependencies: the settings need the server's address, the client needs
    // the settings, and the service needs the client. The machine id file pins the device
    // identifier to kDevice, which the header and log name checks rely on.
    void SetUp() override {
        settings = makeSettings(QString::fromStdString(server.baseURL()));
        const QString machineId = QString::fromStdString(dir.file("machine-id"));
        QFile file(machineId);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0123456789abcdef0123456789abcdef\n");
        file.close();
        client.setSettings(settings.get());
        client.setMachineIdFile(machineId);
        useToken("sync-token");
        service.setClient(&client);
        server.setHandler([](const RecordedRequest&) { return emptyReply(1); });
    }
    // The token arrives on a later turn of the event loop, after this function has returned, so
    // the lambdas hold token and done by value. Both nullopt and an empty string stand for having
    // no token.
    void useToken(std::optional<QString> token) {
        client.setTokenSource(
            [token](auto done) { QTimer::singleShot(0, [done, token] { done(token); }); });
    }
    // One sync, waited for.
    void sync() {
        // Set by the callback, while waitUntil keeps the event loop turning; without that neither
        // the token timer nor the reply could be handled. A timeout leaves just this helper, and
        // the calling test goes on.
        bool done = false;
        service.sync(*store, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(20)));
        EXPECT_FALSE(service.inFlight());
    }
    // Gives a null Json when nothing has arrived. Looking up a key in that yields null, so a
    // comparison with an expected value fails instead of throwing.
    Json lastRequest() {
        const auto requests = server.requests();
        if (requests.empty()) return {};
        return Json::parse(requests.back().body);
    }
    // The clock is set first because the grade takes its time from it: t becomes the card's
    // updated_at and the log's ts. The card is read afresh so that a second grade builds on the
    // first.
    void gradeAt(const std::string& uid, std::int64_t t) {
        clock.set(t);
        store->grade(readCard(uid), Rating::good);
    }
    // Every row of every table that sync may touch.
    std::string dump() {
        // Two dumps compare equal only if the rows match column by column. Sorting by the first
        // column keeps the order of rows steady between calls, and NULL is spelled out so that it
        // differs from empty text.
        std::string out;
        for (const char* table : {"card", "review_log", "cfg", "sync_card_seen"}) {
            sql::Statement st(raw, std::string("SELECT * FROM ") + table + " ORDER BY 1");
            while (st.step()) {
                out += table;
                for (int i = 0; i < 20; ++i)
                    out += "|" + st.textOr(i, "NULL");
                out += "\n";
            }
        }
        return out;
    }

    // Members are destroyed in reverse order: the service goes before the client it points to, and
    // the client before the settings whose raw pointer it was given.
    FakeServer server;
    std::unique_ptr<QSettings> settings;
    WebClient client;
    StudySyncService service;
};

} // namespace

// Cards that were added but not graded are no changes, so three of them still give an empty list.
TEST_F(StudySyncTest, AFreshDeckSendsEmptyListsAndTakesTheReplysNow) {
    addCards(3);
    server.setHandler([](const RecordedRequest&) { return emptyReply(42); });
    sync();
    ASSERT_EQ(server.count(), 1u);
    const auto r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/study/sync");
    EXPECT_EQ(r.header("Authorization"), "Bearer sync-token");
    EXPECT_EQ(r.header("X-Device-Id"), kDevice);
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // The whole object is compared, so an extra or missing key fails too. A first sync has since 0
    // and an empty store_id.
    EXPECT_EQ(Json::parse(r.body), (Json{{"device_id", kDevice},
                                         {"since", 0},
                                         {"store_id", ""},
                                         {"cards", Json::array()},
                                         {"logs", Json::array()}}));
    // The two cursors are independent: the reply's now moves the sync cursor to 42, while the push
    // cursor stays at 0 because no card was sent.
    EXPECT_EQ(store->syncCursor(), 42);
    EXPECT_EQ(store->cardPushCursor(), 0);
    // The next request names the store that the cursor came from.
    sync();
    EXPECT_EQ(lastRequest()["since"], 42);
    EXPECT_EQ(lastRequest()["store_id"], "S-1");
}

// Four cards are added and c1 is left ungraded, so three go out, ordered by the time of change: c2
// at 1000, c0 at 1001, c3 at 1003.
TEST_F(StudySyncTest, GradedCardsAndTheirLogsGoOutOnceAndAreMarked) {
    addCards(4);
    gradeAt("c2", 1000);
    gradeAt("c0", 1001);
    gradeAt("c3", 1003);
    server.setHandler([](const RecordedRequest&) { return emptyReply(77); });
    sync();
    const Json sent = lastRequest();
    ASSERT_EQ(sent["cards"].size(), 3u);
    EXPECT_EQ(sent["cards"][0]["uid"], "c2");
    EXPECT_EQ(sent["cards"][1]["uid"], "c0");
    EXPECT_EQ(sent["cards"][2]["uid"], "c3");
    EXPECT_EQ(sent["cards"][2]["updated_at"], 1003);
    ASSERT_EQ(sent["logs"].size(), 3u);
    // Stepped in parallel with the sent logs, which go out in row order, so each sent log is
    // compared with its own row.
    sql::Statement ids(raw, "SELECT id, synced, log_id FROM review_log ORDER BY id");
    for (const Json& log : sent["logs"]) {
        ASSERT_TRUE(ids.step());
        // rfind with position 0 looks at the start alone, so this is a test for the prefix. The 33
        // in the next check is the colon plus 32 random hex digits.
        EXPECT_EQ(log["log_id"].get<std::string>().rfind(std::string(kDevice) + ":", 0), 0u);
        EXPECT_EQ(log["log_id"].get<std::string>().size(), std::string(kDevice).size() + 33);
        EXPECT_EQ(ids.int64(1), 1);
        EXPECT_EQ(ids.textOr(2), log["log_id"]);
    }
    // The push cursor takes the latest updated_at among the cards sent, here 1003 from c3, and
    // owes nothing to the reply's now.
    EXPECT_EQ(store->cardPushCursor(), 1003);
    EXPECT_EQ(store->syncCursor(), 77);

    sync();
    const Json again = lastRequest();
    EXPECT_EQ(again["since"], 77);
    EXPECT_TRUE(again["cards"].empty());
    EXPECT_TRUE(again["logs"].empty());
}

// A card and a log that would merge are put into replies that are each wrong in one way. If a
// reply were applied in part before its fault was found, c2 or DEV-B:1 would show up in the dump.
TEST_F(StudySyncTest, EveryFailureLeavesTheDatabaseAsItWas) {
    addCards(3);
    gradeAt("c0", 1000);
    gradeAt("c1", 1001);
    const Json card = {{"uid", "c2"},    {"front", "遠"},     {"stability", 1}, {"difficulty", 1},
                       {"reps", 1},      {"lapses", 0},       {"due", 1},       {"last_day", 1},
                       {"suspended", 1}, {"updated_at", 5000}};
    const Json log = {{"log_id", "DEV-B:1"}, {"card_uid", "c2"}, {"ts", 1},      {"day", 1},
                      {"rating", 3},         {"elapsed", 0},     {"interval", 1}};
    // The inner braces make one-element arrays: {card} is a list holding the card, which is why
    // badCard can be reached at index 0 below.
    Json noNow = {{"cards", {card}}, {"logs", {log}}};
    Json badCard = {{"now", 9}, {"cards", {card}}, {"logs", {log}}};
    badCard["cards"][0].erase("reps");
    Json nowText = {{"now", "9"}, {"cards", Json::array()}, {"logs", Json::array()}};
    Json good = {{"now", 9}, {"store_id", "S-1"}, {"cards", {card}}, {"logs", {log}}};
    // The first three carry the good body, so the status alone must refuse them, and 201 shows
    // that another success code does not count as 200. The last two begin with a complete good
    // document: a parser that stopped at the NUL or at the closing brace would accept them.
    const std::pair<const char*, Answer> failures[] = {
        {"500", json(500, good)},
        {"401", json(401, good)},
        {"201", json(201, good)},
        {"not JSON", Answer{200, "<html>oops</html>", "text/html", 0}},
        {"without now", json(200, noNow)},
        {"card without reps", json(200, badCard)},
        {"now as text", json(200, nowText)},
        {"cut at a NUL", Answer{200, good.dump() + std::string(1, '\0') + "junk"}},
        {"trailing bytes", Answer{200, good.dump() + " {}"}},
    };
    // The logs get their names before they first go out, and keep them; nothing else changes.
    store->unsyncedLogs(kDevice);
    // Taken after the logs were named, since naming writes log_id; otherwise the first sync would
    // show up as a change.
    const std::string before = dump();
    std::optional<Json> firstBody;
    for (const auto& [name, answer] : failures) {
        // The init capture gives the handler its own copy of the answer; before C++20 a structured
        // binding cannot be captured by its plain name.
        server.setHandler([answer = answer](const RecordedRequest&) { return answer; });
        sync();
        EXPECT_EQ(dump(), before) << name;
        EXPECT_EQ(store->cardPushCursor(), 0) << name;
        EXPECT_EQ(store->syncCursor(), 0) << name;
        // The first request is the yardstick for the rest. Equal bodies mean that the cursors, the
        // choice of cards and the log names all survived the failure.
        if (!firstBody) firstBody = lastRequest();
        EXPECT_EQ(lastRequest(), *firstBody) << name << ": the same cards and logs again";
    }
    ASSERT_EQ((*firstBody)["cards"].size(), 2u);
    ASSERT_EQ((*firstBody)["logs"].size(), 2u);

    // Nothing listening at all.
    int port = 0;
    {
        // Takes a free port and gives it up at the end of the block, so that the connection to it
        // is refused.
        FakeServer gone;
        port = gone.port();
    }
    settings->setValue("web.baseURL", QString("http://127.0.0.1:%1").arg(port));
    // Counted before the sync to the dead port, so the + 1 below proves that this server saw the
    // later good sync and nothing of the failed one.
    const size_t requests = server.count();
    sync();
    EXPECT_EQ(dump(), before);
    settings->setValue("web.baseURL", QString::fromStdString(server.baseURL()));

    // And then a good reply is taken whole.
    server.setHandler([good](const RecordedRequest&) { return json(200, good); });
    sync();
    EXPECT_EQ(server.count(), requests + 1);
    EXPECT_EQ(lastRequest(), *firstBody);
    EXPECT_EQ(store->syncCursor(), 9);
    // Of the two graded cards, c1 at 1001 is the later. The received c2 has updated_at 5000 but
    // does not move the push cursor.
    EXPECT_EQ(store->cardPushCursor(), 1001);
    EXPECT_EQ(queryInt(raw, "SELECT suspended FROM card WHERE uid='c2'"), 1);
    // The origin is the part of the log name before the colon.
    EXPECT_EQ(queryText(raw, "SELECT origin FROM review_log WHERE log_id='DEV-B:1'"), "DEV-B");
}

TEST_F(StudySyncTest, NothingGoesOutWithoutATokenOrToAnUnsafeAddress) {
    addCards(1);
    gradeAt("c0", 1000);
    // Taken while the log has no name yet. That it still matches at the end shows that these syncs
    // stop before the log is named.
    const std::string before = dump();
    useToken(std::nullopt);
    sync();
    useToken(QString());
    sync();
    useToken("sync-token");
    // Plain http to a host other than loopback. The token is valid again by now, so the address is
    // the one reason left not to send.
    settings->setValue("web.baseURL", "http://vesko.example");
    sync();
    EXPECT_EQ(server.count(), 0u);
    EXPECT_EQ(dump(), before);
}

// With vesko.sync on, a sync that stops short says where, never with a card's text or the body.
TEST_F(StudySyncTest, ASyncThatStopsShortSaysWhereInVeskoSync) {
    addCards(1);
    gradeAt("c0", 1000);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string expected;
    };
    // Order matters: the last case stores an infinite stability, after which no request could be
    // encoded, so the cases that need one come first. The refused body is 13 bytes long (3 + 6 +
    // 4), and the message gives that count without the text.
    const Case cases[] = {
        {"no token", [&] { useToken(std::nullopt); }, "not started: no access token"},
        {"reply not JSON",
         [&] {
             server.setHandler([](const RecordedRequest&) {
                 return Answer{200, "<p>secret</p>", "text/html", 0};
             });
         },
         "the reply (13 bytes) does not decode: nothing is merged"},
        {"request not encodable",
         [&] { ASSERT_TRUE(raw.exec("UPDATE card SET stability = 1e999 WHERE uid = 'c0'")); },
         "not sent: the request (1 cards, 1 logs) cannot be encoded"},
    };
    for (const Case& c : cases) {
        // Undoes the first case, whose missing token would otherwise end the later syncs at the
        // same early point.
        useToken("sync-token");
        c.arrange();
        // Started after arrange(), so that the single line expected below can come from nothing
        // but the sync.
        LogCapture capture(QStringLiteral("vesko.sync=true"));
        sync();
        const auto lines = capture.lines("vesko.sync");
        ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << capture.text();
        EXPECT_EQ(lines[0].text, c.expected) << c.name;
        EXPECT_EQ(capture.text().find("secret"), std::string::npos) << c.name;
    }
}

// The reply is held back for 300 ms to keep the first sync in flight. The second callback runs
// inside the call to sync() itself, before the event loop turns, and no second request is sent.
TEST_F(StudySyncTest, ASyncAskedForWhileOneRunsReturnsAtOnce) {
    server.setHandler([](const RecordedRequest&) {
        Answer a = emptyReply(3);
        a.delayMs = 300;
        return a;
    });
    bool first = false;
    bool second = false;
    service.sync(*store, [&] { first = true; });
    EXPECT_TRUE(service.inFlight());
    service.sync(*store, [&] { second = true; });
    EXPECT_TRUE(second);
    EXPECT_FALSE(first);
    ASSERT_TRUE(waitUntil([&] { return first; }));
    EXPECT_FALSE(service.inFlight());
    EXPECT_EQ(server.count(), 1u);
}

TEST_F(StudySyncTest, AServerThatEchoesEverythingAddsNoDuplicates) {
    addCards(3);
    gradeAt("c0", 1000);
    gradeAt("c1", 1001);
    // Sends the device's own records back as if they came from elsewhere. The cards tie on
    // updated_at with equal content, and the log names are already in the table.
    server.setHandler([](const RecordedRequest& r) {
        const Json sent = Json::parse(r.body);
        return json(200, Json{{"now", 10},
                              {"store_id", "S-1"},
                              {"cards", sent["cards"]},
                              {"logs", sent["logs"]}});
    });
    const std::string cardsBefore =
        queryText(raw, "SELECT group_concat(uid||updated_at||state) FROM card").value_or("");
    sync();
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM review_log"), 2);
    // Inserted as foreign, a log would have a non-empty origin. Both rows still have an empty one,
    // so they are the device's own, marked as synced.
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM review_log WHERE synced=1 AND origin=''"), 2);
    EXPECT_EQ(queryText(raw, "SELECT group_concat(uid||updated_at||state) FROM card"), cardsBefore);
    sync();
    EXPECT_TRUE(lastRequest()["cards"].empty());
    EXPECT_TRUE(lastRequest()["logs"].empty());
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM review_log"), 2);
}

TEST_F(StudySyncTest, ACardGradedDuringTheSyncInTheSameSecondGoesNextTime) {
    addCards(2);
    gradeAt("c0", 1000);
    server.setHandler([](const RecordedRequest&) {
        Answer a = emptyReply(5);
        a.delayMs = 300;
        return a;
    });
    // While the request is in flight, another card is graded within the same second.
    QTimer::singleShot(100, [&] { gradeAt("c1", 1000); });
    sync();
    // The request was built before c1 was graded, so it holds c0 alone. The cursor then stands at
    // 1000, which is also c1's time: picking cards strictly later than the cursor would lose c1.
    ASSERT_EQ(lastRequest()["cards"].size(), 1u);
    EXPECT_EQ(store->cardPushCursor(), 1000);
    server.setHandler([](const RecordedRequest&) { return emptyReply(6); });
    sync();
    const Json next = lastRequest();
    ASSERT_EQ(next["cards"].size(), 1u);
    EXPECT_EQ(next["cards"][0]["uid"], "c1");
    ASSERT_EQ(next["logs"].size(), 1u);
    EXPECT_EQ(next["logs"][0]["card_uid"], "c1");
}

// 3000000000 exceeds the signed 32-bit maximum of 2147483647 and would wrap to -1294967296;
// 4294967296 is 2^32 and would be cut to 0. The reply also has no store_id, which does not stop
// the merge.
TEST_F(StudySyncTest, RepliedIntegersBeyond32BitsAreKept) {
    const Json card = {{"uid", "char:遠"},        {"front", "遠"},          {"stability", 2.5},
                       {"difficulty", 4},         {"reps", 3000000000},     {"lapses", 0},
                       {"due", 3000000000},       {"last_day", 2999999999}, {"suspended", 0},
                       {"updated_at", 5000000000}};
    const Json log = {{"log_id", "DEV-B:1"},   {"card_uid", "char:遠"}, {"ts", 6000000000},
                      {"day", 3000000000},     {"rating", 3},           {"elapsed", 4294967296},
                      {"interval", 3000000000}};
    server.setHandler([&](const RecordedRequest&) {
        return json(200, Json{{"now", 1099511627776}, {"cards", {card}}, {"logs", {log}}});
    });
    sync();
    EXPECT_EQ(store->syncCursor(), 1099511627776);
    EXPECT_EQ(queryInt(raw, "SELECT updated_at FROM card WHERE uid='char:遠'"), 5000000000);
    EXPECT_EQ(queryInt(raw, "SELECT reps FROM card WHERE uid='char:遠'"), 3000000000);
    EXPECT_EQ(queryInt(raw, "SELECT last_day FROM card WHERE uid='char:遠'"), 2999999999);
    EXPECT_EQ(queryInt(raw, "SELECT ts FROM review_log"), 6000000000);
    EXPECT_EQ(queryInt(raw, "SELECT elapsed FROM review_log"), 4294967296);
    EXPECT_EQ(queryInt(raw, "SELECT interval FROM review_log"), 3000000000);
}

TEST_F(StudySyncTest, ARequestThatCannotBeEncodedIsNotSent) {
    addCards(2);
    gradeAt("c0", 1000);
    ASSERT_TRUE(raw.exec("UPDATE card SET stability = 1e999 WHERE uid = 'c0'")); // infinity
    store->unsyncedLogs(kDevice); // names the log, as the request does
    const std::string before = dump();
    sync();
    // Encoding fails after the log has been named but before anything is sent, so the dump taken
    // after naming must still match.
    EXPECT_EQ(server.count(), 0u);
    EXPECT_EQ(dump(), before);
}

TEST_F(StudySyncTest, NoReplyCanKeepASentLogPending) {
    addCards(3);
    gradeAt("c0", 1000);
    gradeAt("c1", 1001);
    // The reply hands out the sent logs' ids with other content, and the id in the old form
    // (device identifier and row id) that the device's next review would get.
    server.setHandler([](const RecordedRequest& r) {
        const Json sent = Json::parse(r.body);
        Json logs = Json::array();
        // Each log is copied, so its name stays and its content changes. Matching by name must
        // mark the device's row without taking over the forged card and rating.
        for (Json log : sent["logs"]) {
            log["card_uid"] = "c2";
            log["rating"] = 1;
            logs.push_back(log);
        }
        // Two logs were sent, so rows 1 and 2 exist. The foreign log added below takes row 3,
        // which leaves row 4 for the next review: 2 + 2.
        const size_t nextRow = sent["logs"].size() + 2;
        logs.push_back({{"log_id", std::string(kDevice) + ":" + std::to_string(nextRow)},
                        {"card_uid", "c2"},
                        {"ts", 999},
                        {"day", 1},
                        {"rating", 1},
                        {"elapsed", 0},
                        {"interval", 0}});
        return json(
            200, Json{{"now", 5}, {"store_id", "S-1"}, {"cards", Json::array()}, {"logs", logs}});
    });
    sync();
    // An empty origin marks the device's own logs, and synced=0 those that still have to go out.
    const std::string pending = "SELECT COUNT(*) FROM review_log WHERE origin='' AND synced=0";
    EXPECT_EQ(queryInt(raw, pending), 0);
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM review_log WHERE card_uid='c2' AND rating=1 "
                            "AND origin=''"),
              0)
        << "the sent logs keep their own content";

    // Its row number is the one in the foreign name above. Names built from row numbers would
    // collide here; the random name does not, so the log goes out and is marked.
    gradeAt("c2", 1002); // the next review
    server.setHandler([](const RecordedRequest&) { return emptyReply(6); });
    sync();
    ASSERT_EQ(lastRequest()["logs"].size(), 1u);
    EXPECT_EQ(lastRequest()["logs"][0]["ts"], 1002);
    EXPECT_EQ(queryInt(raw, pending), 0);
    sync();
    EXPECT_TRUE(lastRequest()["logs"].empty()) << "nothing is sent again";
}

TEST_F(StudySyncTest, ALargeReplyIsMergedInSlicesWhileTheAppGoesOn) {
    addCards(2);
    constexpr int kRecords = 2000;
    Json cards = Json::array();
    Json logs = Json::array();
    // Uids start with r while the seeded cards start with c, so LIKE 'r%' counts exactly the cards
    // that were received.
    for (int i = 0; i < kRecords; ++i) {
        const std::string uid = "r" + std::to_string(i);
        cards.push_back({{"uid", uid},
                         {"front", "遠"},
                         {"am", "viễn"},
                         {"stability", 2},
                         {"difficulty", 5},
                         {"reps", 1},
                         {"lapses", 0},
                         {"state", "review"},
                         {"due", 19800},
                         {"last_day", 19790},
                         {"suspended", 0},
                         {"updated_at", 2000 + i}});
        logs.push_back({{"log_id", "DEV-B:" + std::to_string(i)},
                        {"card_uid", uid},
                        {"ts", 2000 + i},
                        {"day", 19790},
                        {"rating", 3},
                        {"elapsed", 0},
                        {"interval", 1}});
    }
    const std::string body =
        Json{{"now", 77}, {"store_id", "S-1"}, {"cards", cards}, {"logs", logs}}.dump();
    server.setHandler([&](const RecordedRequest&) { return Answer{200, body}; });

    // Each turn of the event loop looks at the file; once part of the reply is in, a card is
    // graded, as a user could while the merge runs.
    bool done = false;
    bool gradedMeanwhile = false;
    // An interval of 0 fires on each turn of the event loop, so the callback gets its chance
    // between two slices.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (gradedMeanwhile || done) return;
        const auto received = queryInt(raw, "SELECT COUNT(*) FROM card WHERE uid LIKE 'r%'");
        // Acts only on a count strictly between 0 and 2000, which proves that the merge has begun
        // and is not over.
        if (received == 0 || received == kRecords) return;
        EXPECT_EQ(store->syncCursor(), 0) << "the cursor moves with the last slice";
        gradeAt("c0", 1000);
        gradedMeanwhile = true;
    });
    watch.start();
    service.sync(*store, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(60)));
    watch.stop();
    EXPECT_TRUE(gradedMeanwhile) << "the event loop turned while the reply was merged";
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM card WHERE uid LIKE 'r%'"), kRecords);
    EXPECT_EQ(queryInt(raw, "SELECT COUNT(*) FROM review_log WHERE origin='DEV-B'"), kRecords);
    EXPECT_EQ(store->syncCursor(), 77);
    // The grade made meanwhile is whole and goes out next.
    EXPECT_EQ(queryInt(raw, "SELECT reps FROM card WHERE uid='c0'"), 1);
    server.setHandler([](const RecordedRequest&) { return emptyReply(78); });
    sync();
    // The received cards carry times from 2000 up. Had they moved the push cursor, the grade made
    // at 1000 would lie behind it and stay here for good.
    ASSERT_EQ(lastRequest()["cards"].size(), 1u);
    EXPECT_EQ(lastRequest()["cards"][0]["uid"], "c0");
    ASSERT_EQ(lastRequest()["logs"].size(), 1u);
    EXPECT_EQ(lastRequest()["logs"][0]["card_uid"], "c0");
    EXPECT_EQ(lastRequest()["cards"][0]["updated_at"], 1000);
}
