// End-to-end tests of vesko-service: each test starts the real binary on a free loopback
// port with its own database and talks to it over HTTP.

#include "RawSocket.h"
#include "ServiceProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <zlib.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

using nlohmann::json;
using vesko::test::RawSocket;
using vesko::test::responseStatuses;
using vesko::test::runService;
using vesko::test::ServiceProcess;
using vesko::test::UniqueTempDir;
namespace fs = std::filesystem;

namespace {

// Reads the service database the way an operator would, with its own connection.
class DbReader {
public:
    // Read-only, so looking cannot change the file and a missing one is an error instead of being
    // created empty.
    explicit DbReader(const fs::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.string());
    }
    // rows() finalizes its statement before returning, and closing needs that: SQLite refuses to
    // close a connection with open statements.
    ~DbReader() { sqlite3_close(db_); }
    DbReader(const DbReader&) = delete;
    DbReader& operator=(const DbReader&) = delete;

    // Every row of the query, each column as text ("NULL" for null).
    std::vector<std::vector<std::string>> rows(const std::string& sql,
                                               const std::vector<std::string>& params = {}) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it take its own copy of the
        // text.
        for (size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::vector<std::string>> out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // The pointer holds only until the next step or finalize, so the text is copied
                // into the row at once.
                auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                row.emplace_back(t ? t : "NULL");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }

    // The table name is joined into the SQL because a name cannot be a bound parameter. COUNT(*)
    // gives one row even for an empty table, so [0][0] exists.
    long long count(const std::string& table) {
        return std::stoll(rows("SELECT COUNT(*) FROM " + table)[0][0]);
    }

private:
    sqlite3* db_ = nullptr;
};

// Reads in binary so that database bytes arrive unchanged. A file that is not there gives an empty
// string, which the token test relies on for the journal file.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string gzip(const std::string& data) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead
    // of its own.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound() gives room for the worst case, so the single deflate() call with Z_FINISH
    // below can complete. The string is cut to the bytes really written afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A card with all its fields, so a reply can be compared with it as a whole. The front is what
// follows the first colon: "char:木" gives "木" and "char:" gives an empty front. Without a colon
// find() returns npos, npos + 1 wraps to 0, and the whole uid becomes the front.
json card(const std::string& uid, long long updatedAt, long long reps = 1,
          long long suspended = 0) {
    return json{{"uid", uid},
                {"front", uid.substr(uid.find(':') + 1)},
                {"am", "âm"},
                {"gloss", "nghĩa"},
                {"source", "lookup"},
                {"stability", 2.5},
                {"difficulty", 5.25},
                {"reps", reps},
                {"lapses", 0},
                {"state", "review"},
                {"due", 20000},
                {"last_day", 19990},
                {"suspended", suspended},
                {"updated_at", updatedAt}};
}

// Everything but the two ids is fixed, so two calls with the same ids give equal objects and a
// returned log can be compared whole.
json reviewLog(const std::string& logId, const std::string& cardUid) {
    return json{{"log_id", logId}, {"card_uid", cardUid}, {"ts", 1700000000}, {"day", 19675},
                {"rating", 3},     {"elapsed", 0},        {"interval", 2}};
}

json jsonArray(const std::vector<json>& items) {
    // Starts as an array, so that no items give [] and not null.
    json a = json::array();
    for (const json& i : items)
        a.push_back(i);
    return a;
}

// Leaves out store_id, as a client that names no store does. Tests that need the store's identity
// add it to the result.
json syncRequest(const std::string& device, long long since, const std::vector<json>& cards = {},
                 const std::vector<json>& logs = {}) {
    return json{{"device_id", device},
                {"since", since},
                {"cards", jsonArray(cards)},
                {"logs", jsonArray(logs)}};
}

// The head of a raw HTTP/1.1 POST: the request line, the given header lines and the blank
// line that ends the head.
std::string postHead(const std::string& path, const std::vector<std::string>& headers) {
    // Adds no Content-Length and no device id of its own, so a case can leave out, repeat or
    // falsify any header but Host.
    std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const std::string& h : headers)
        head += h + "\r\n";
    return head + "\r\n";
}

// A complete, valid usage-event request, the payload a smuggler would hide in a body.
std::string validEventRequest(const std::string& name) {
    // The length is taken from the dumped text in bytes, so this request ends exactly where a
    // following one begins. Two of them can be joined into one body.
    const std::string body = json{{"name", name}, {"params", json::object()}}.dump();
    return postHead("/api/stats/event", {"X-Device-Id: SMUGGLER", "Content-Type: application/json",
                                         "Content-Length: " + std::to_string(body.size())}) +
           body;
}

// A study database reduced to what sync touches, merging replies the way the app does:
// a card replaces the local one only when strictly newer, a log lands once per log_id.
struct Device {
    explicit Device(std::string deviceId) : id(std::move(deviceId)) {}
    std::string id;
    // What the device holds now, keyed by uid, whether changed here or received.
    std::map<std::string, json> cards;
    // Reviews made here and not yet sent. apply() empties the list once a reply has come.
    std::vector<json> pendingLogs;
    // The ids of the device's own logs and the received ones together, the set that must be equal
    // on two devices in step.
    std::set<std::string> logIds;
    // The highest updated_at sent so far, a time set by devices. It decides what request() sends
    // and has nothing to do with `since`.
    long long pushCursor = 0;
    // The `now` of the last reply, a sequence number of the server and not a time. It decides what
    // the server sends back.
    long long since = 0;
    int nextLog = 1;

    void change(const json& c) { cards[c["uid"].get<std::string>()] = c; }
    // Ids count up from 1 behind the device's name, as in "AAAA:1" and "AAAA:2", so two devices
    // never make the same one and a log shows where it came from.
    void review(const std::string& uid) {
        std::string logId = id + ":" + std::to_string(nextLog++);
        pendingLogs.push_back(reviewLog(logId, uid));
        logIds.insert(logId);
    }

    // Sends cards strictly newer than the push cursor, which can include a received one. In the
    // convergence test device A, with its cursor at 1000, later sends B's card of 1001 back; the
    // server holds the same version and has nothing to answer.
    json request() const {
        std::vector<json> changed;
        for (const auto& [uid, c] : cards)
            if (c["updated_at"].get<long long>() > pushCursor) changed.push_back(c);
        // Oldest change first; cards of the same second keep the uid order of the map.
        std::stable_sort(changed.begin(), changed.end(), [](const json& a, const json& b) {
            return a["updated_at"].get<long long>() < b["updated_at"].get<long long>();
        });
        return syncRequest(id, since, changed, pendingLogs);
    }

    // Needs the very request that the reply answers, because the push cursor moves by what was
    // sent and not by what was received. Nothing may be added to the device between request() and
    // apply(), since the pending logs are cleared as a whole.
    void apply(const json& sent, const json& reply) {
        for (const json& c : reply["cards"]) {
            auto it = cards.find(c["uid"]);
            if (it == cards.end() ||
                c["updated_at"].get<long long>() > it->second["updated_at"].get<long long>())
                cards[c["uid"]] = c;
        }
        for (const json& l : reply["logs"])
            logIds.insert(l["log_id"].get<std::string>());
        pendingLogs.clear();
        for (const json& c : sent["cards"])
            pushCursor = std::max(pushCursor, c["updated_at"].get<long long>());
        since = reply["now"].get<long long>();
    }
};

class ServiceTest : public ::testing::Test {
protected:
    // The order matters: the token is written to the database and the stroke files exist before
    // the service starts. Its port is known once ServiceProcess is constructed, and the client
    // needs it.
    void SetUp() override {
        db = dir.path() / "service.sqlite";
        token = createToken("alice");
        ASSERT_EQ(token.size(), 64u);
        strokes = dir.path() / "pkg" / "hanzi-writer-data";
        fs::create_directories(strokes);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the service can read it.
        std::ofstream(strokes / "中.json") << R"({"strokes":["M 1 2"],"medians":[[[1,2]]]})";
        // Lies one folder above the stroke data. Requests that climb out of that folder, or follow
        // link.json inside it, would reach this file.
        std::ofstream(dir.path() / "pkg" / "secret.json") << R"({"secret":true})";
        fs::create_symlink("../secret.json", strokes / "link.json");
        service = std::make_unique<ServiceProcess>(
            db, std::vector<std::string>{"--stroke-data", strokes.string(), "--update-version",
                                         "9.8.7", "--update-url", "https://example.test/v"});
        client = std::make_unique<httplib::Client>("127.0.0.1", service->port());
        client->set_url_encode(false); // send every path exactly as written
    }

    // The client goes first, so that its connection is closed before the service is told to stop.
    void TearDown() override {
        client.reset();
        EXPECT_EQ(service->stop(SIGTERM), 0) << "the service must exit cleanly on SIGTERM";
    }

    // Runs the binary's own command against the database file, which also works while the service
    // runs on it. The line end is cut off because the result goes into a header.
    std::string createToken(const std::string& account) {
        auto r = runService({"token", "create", "--db", db.string(), "--account", account});
        EXPECT_EQ(r.exitCode, 0);
        if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r.out;
    }

    // An empty bearer or device leaves its header out altogether, which is how tests send a
    // request without one.
    httplib::Result post(const std::string& path, const std::string& body,
                         const std::string& bearer, const std::string& device = "DEV-1") {
        httplib::Headers h;
        if (!bearer.empty()) h.emplace("Authorization", "Bearer " + bearer);
        if (!device.empty()) h.emplace("X-Device-Id", device);
        return client->Post(path.c_str(), h, body, "application/json");
    }

    json sync(const json& body, const std::string& bearer) {
        auto r = post("/api/study/sync", body.dump(), bearer);
        // Throws instead of asserting because the function returns a value, and gtest's ASSERT
        // macros need a void function. The "-" stands for no response at all.
        if (!r || r->status != 200)
            throw std::runtime_error("sync failed: " + (r ? std::to_string(r->status) : "-"));
        return json::parse(r->body);
    }

    // One round of the app's sync for a device; returns the reply.
    json sync(Device& d, const std::string& bearer) {
        // The request is kept because apply() has to know what was sent.
        json req = d.request();
        json reply = sync(req, bearer);
        d.apply(req, reply);
        return reply;
    }

    // Declared first and so destroyed last: the folder is removed after the client and the service
    // object are gone.
    UniqueTempDir dir;
    fs::path db;
    fs::path strokes;
    std::string token;
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<httplib::Client> client;
};

// Drops order and repeats, so a test that cares about a log coming twice has to count instead.
std::set<std::string> ids(const json& logs) {
    std::set<std::string> out;
    for (const json& l : logs)
        out.insert(l["log_id"].get<std::string>());
    return out;
}

TEST_F(ServiceTest, TwoDevicesOfOneAccountConverge) {
    // Several changes share a second, so their times cannot order them; the server's
    // sequence does.
    Device a{"AAAA"}, b{"BBBB"};
    a.change(card("char:木", 1000));
    a.change(card("char:水", 1000));
    a.review("char:木");
    a.review("char:水");
    b.change(card("char:木", 1001, 2)); // B reviewed 木 later: B wins
    b.change(card("char:火", 1000));
    b.review("char:木");

    std::map<std::string, std::vector<std::string>> received; // device -> log ids received
    long long lastNow = 0;
    // Three rounds are needed. B changes 土 after round 0 and sends it in round 1, after A has had
    // its turn, so A receives it in round 2.
    for (int round = 0; round < 3; ++round) {
        for (Device* d : {&a, &b}) {
            json reply = sync(*d, token);
            // Both devices belong to one account and share its sequence, so the value may not fall
            // from one device's reply to the next device's either.
            EXPECT_GE(reply["now"].get<long long>(), lastNow) << "the cursor never goes back";
            lastNow = reply["now"].get<long long>();
            for (const json& l : reply["logs"]) {
                std::string logId = l["log_id"];
                // rfind() from position 0 gives 0 exactly when the id starts with this device's
                // prefix.
                EXPECT_NE(logId.rfind(d->id + ":", 0), 0u) << d->id << " got its own log back";
                received[d->id].push_back(logId);
            }
        }
        // A change made between two syncs of the other device still reaches it.
        if (round == 0) b.change(card("char:土", 1002));
    }

    // Compares whole cards and not just uids, so a field lost on the way to one device would show.
    ASSERT_EQ(a.cards, b.cards);
    EXPECT_EQ(a.cards.size(), 4u);
    EXPECT_EQ(a.cards["char:木"]["updated_at"], 1001);
    EXPECT_EQ(a.cards["char:木"]["reps"], 2);
    EXPECT_EQ(a.logIds, b.logIds);
    EXPECT_EQ(a.logIds, (std::set<std::string>{"AAAA:1", "AAAA:2", "BBBB:1"}));
    // A set drops repeats, so a smaller set than list means that a log came twice.
    for (const auto& [device, logs] : received)
        EXPECT_EQ(std::set<std::string>(logs.begin(), logs.end()).size(), logs.size())
            << device << " received a log twice";

    // Settled: another round sends nothing to either device and moves no cursor.
    for (Device* d : {&a, &b}) {
        // A still sends 土 here: it received the card with time 1002 while its push cursor stood at
        // 1001. Sending back an identical card must neither take a new sequence number nor bring
        // an answer.
        json reply = sync(*d, token);
        EXPECT_TRUE(reply["cards"].empty()) << reply.dump();
        EXPECT_TRUE(reply["logs"].empty()) << reply.dump();
        EXPECT_EQ(reply["now"].get<long long>(), lastNow);
    }
    DbReader r(db);
    EXPECT_EQ(r.count("sync_card"), 4);
    EXPECT_EQ(r.count("sync_log"), 3);
}

TEST_F(ServiceTest, LastWriterWinsByStrictlyNewerUpdatedAt) {
    sync(syncRequest("A", 0, {card("char:心", 500)}), token);
    // B's cursor starts behind the first write, so a card in the replies below is there because of
    // what B sent and not because it is new to B.
    long long since = sync(syncRequest("B", 0), token)["now"];
    struct Case {
        long long updatedAt;
        long long reps;      // 1 is the stored card's
        bool replaces;       // the received card becomes the stored one
        bool winnerReturned; // the stored card comes back so the sender converges
    };
    // The cases run against one stored card, so the only one that replaces it comes last. Until
    // then the stored version stays at time 500 with reps 1.
    for (const Case& c : {Case{499, 7, false, true}, Case{500, 1, false, false},
                          Case{500, 7, false, true}, Case{501, 7, true, false}}) {
        SCOPED_TRACE(std::to_string(c.updatedAt) + " reps " + std::to_string(c.reps));
        // Suspended follows reps, so the card of time 500 with reps 1 equals the stored one in
        // every field, while the other cases differ in two fields.
        json sent = card("char:心", c.updatedAt, c.reps, c.reps == 1 ? 0 : 1);
        json reply = sync(syncRequest("B", since, {sent}), token);
        // Moves on with each reply, so a winner returned to one case does not show up again in the
        // next.
        since = reply["now"];
        auto stored = DbReader(db).rows(
            "SELECT updated_at, suspended, reps FROM sync_card WHERE uid='char:心'");
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(std::stoll(stored[0][0]), c.replaces ? c.updatedAt : 500);
        EXPECT_EQ(stored[0][1], c.replaces ? "1" : "0");
        EXPECT_EQ(stored[0][2], c.replaces ? "7" : "1");
        // A tie is won by the stored version; an identical one has nothing to answer.
        ASSERT_EQ(reply["cards"].size(), c.winnerReturned ? 1u : 0u) << reply.dump();
        if (c.winnerReturned) {
            EXPECT_EQ(reply["cards"][0], card("char:心", 500));
        }
    }
    // The newer write reaches the first device with every field, suspended included.
    json reply = sync(syncRequest("A", 1), token);
    // The replacement counts as a new change for A, although A itself sent the first version of
    // this card.
    ASSERT_EQ(reply["cards"].size(), 1u);
    EXPECT_EQ(reply["cards"][0], card("char:心", 501, 7, 1));
}

TEST_F(ServiceTest, SyncKeepsOptionalTextsAbsentAndLogsOnce) {
    // One card leaves a text out and carries another as null; both must read back as null. The
    // request also holds a card without uid, one without front, the same log twice and a log
    // without id. These are dropped and not refused, since sync() would throw on any status but
    // 200.
    json bare = card("phrase:陰陽", 10);
    bare.erase("am");
    bare["gloss"] = nullptr;
    json req = syncRequest(
        "A", 0, {bare, card("", 10), card("char:", 10)},
        {reviewLog("A:1", "phrase:陰陽"), reviewLog("A:1", "phrase:陰陽"), reviewLog("", "x")});
    sync(req, token);
    // The same push again, as after a lost reply: nothing new is stored, and the log comes
    // back once, as everything after the device's cursor does.
    EXPECT_EQ(sync(req, token)["logs"], json::array({reviewLog("A:1", "phrase:陰陽")}));
    EXPECT_EQ(DbReader(db).count("sync_log"), 1);
    json reply = sync(syncRequest("B", 0), token);
    // Device B starts from 0 and so sees what the store kept of both pushes.
    ASSERT_EQ(reply["cards"].size(), 1u) << "cards without uid or front are not kept";
    EXPECT_TRUE(reply["cards"][0]["am"].is_null());
    EXPECT_TRUE(reply["cards"][0]["gloss"].is_null());
    EXPECT_EQ(reply["cards"][0]["state"], "review");
    EXPECT_EQ(ids(reply["logs"]), std::set<std::string>{"A:1"});
    EXPECT_EQ(reply["logs"][0], reviewLog("A:1", "phrase:陰陽"));
}

TEST_F(ServiceTest, AccountsAreSeparateAndACursorFromElsewhereStartsOver) {
    // Created while the service is running, so the service must accept a token that was not there
    // when it started.
    std::string bob = createToken("bob");
    sync(syncRequest("A", 0, {card("char:肝", 9)}, {reviewLog("A:1", "char:肝")}), token);
    json reply = sync(syncRequest("B", 0), bob);
    EXPECT_TRUE(reply["cards"].empty());
    EXPECT_TRUE(reply["logs"].empty());
    // A device whose cursor came from another (replaced) store receives everything again.
    reply = sync(syncRequest("C", 1000000), token);
    EXPECT_EQ(reply["cards"].size(), 1u);
    EXPECT_EQ(reply["logs"].size(), 1u);
}

TEST_F(ServiceTest, ACursorCountsOnlyWithTheIdentityOfThisStore) {
    json first = sync(syncRequest("A", 0, {card("char:肝", 9), card("char:肺", 10)}), token);
    ASSERT_TRUE(first["store_id"].is_string());
    const std::string id = first["store_id"];
    EXPECT_EQ(id.size(), 32u);
    const long long now = first["now"];
    // Asks with the same cursor each time and changes only the store_id, so the number of cards
    // returned shows whether the cursor was believed: 0 if it was, 2 if the store started over.
    auto from = [&](const json& storeId) {
        json request = syncRequest("B", now);
        request["store_id"] = storeId;
        json reply = sync(request, token);
        EXPECT_EQ(reply["store_id"], id);
        return reply["cards"].size();
    };
    EXPECT_EQ(from(id), 0u) << "the cursor holds in the store that handed it out";
    EXPECT_EQ(from("0123456789abcdef0123456789abcdef"), 2u) << "another store's cursor";
    EXPECT_EQ(from(""), 2u) << "a cursor of no known store";
    EXPECT_EQ(from(nullptr), 0u) << "a client that names no store, within this store's range";
    // A null store_id is allowed, but a number is an error and not treated as missing.
    json wrongType = syncRequest("B", now);
    wrongType["store_id"] = 7;
    auto refused = post("/api/study/sync", wrongType.dump(), token);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);

    // The identity belongs to the file: kept across a restart, another one for another file.
    EXPECT_EQ(service->stop(SIGTERM), 0);
    // The first process has ended before the second opens the same file. The client is replaced as
    // well, because the new process chooses its own port. The old token still works, as it is kept
    // in the file.
    service = std::make_unique<ServiceProcess>(db);
    client = std::make_unique<httplib::Client>("127.0.0.1", service->port());
    EXPECT_EQ(sync(syncRequest("B", now), token)["store_id"], id);
    EXPECT_EQ(service->stop(SIGTERM), 0);
    // Another file has no tokens yet, so the account needs a new one before the service can be
    // asked. TearDown() stops the process started last.
    db = dir.path() / "other.sqlite";
    token = createToken("alice");
    service = std::make_unique<ServiceProcess>(db);
    client = std::make_unique<httplib::Client>("127.0.0.1", service->port());
    const json other = sync(syncRequest("B", 0), token)["store_id"];
    ASSERT_TRUE(other.is_string());
    EXPECT_EQ(other.get<std::string>().size(), 32u);
    EXPECT_NE(other, id);
}

TEST_F(ServiceTest, RepliedCardsReadBackAsSent) {
    json tricky = card("phrase:引號", 77);
    // Holds what a JSON writer has to escape (quote, backslash, line end, tab, other control
    // characters) and DEL, which may stand as it is.
    tricky["front"] = "\"引\" \\ 號\n\t\x01\x1f\x7f";
    tricky["am"] = "dẫn hiệu 😀 𠀀";
    // An empty text must come back empty, and the null source below must come back null: the two
    // may not be merged.
    tricky["gloss"] = "";
    tricky["source"] = nullptr;
    tricky["state"] = "relearning";
    // The two ends of the 64-bit range, which a detour through double would change. The lowest
    // value is written as a subtraction because its digits without the sign do not fit a long
    // long.
    tricky["reps"] = 9223372036854775807LL;
    tricky["lapses"] = -9223372036854775807LL - 1;
    const std::vector<double> numbers{0.1,           5.0,  1e-300,
                                      123456789.125, -2.5, 1.7976931348623157e308};
    for (double stability : numbers) {
        SCOPED_TRACE(stability);
        tricky["stability"] = stability;
        tricky["difficulty"] = -stability;
        // The stored version wins a tie, so without a later time the new numbers would not be
        // stored and the comparison would fail.
        tricky["updated_at"] = tricky["updated_at"].get<long long>() + 1;
        sync(syncRequest("A", 0, {tricky}), token);
        // Asks through post() and not sync() because the body's text is examined below. Starting
        // from 0, B receives the card again in every pass.
        auto r = post("/api/study/sync", syncRequest("B", 0).dump(), token);
        ASSERT_TRUE(r);
        const json reply = json::parse(r->body);
        ASSERT_EQ(reply["cards"].size(), 1u);
        EXPECT_EQ(reply["cards"][0], tricky);
        EXPECT_TRUE(reply["cards"][0]["stability"].is_number_float());
        EXPECT_EQ(reply["cards"][0]["stability"].get<double>(), stability);
        // Without the fraction the number would read back as an integer, and a client would see
        // the field change its type.
        if (stability == 5.0) {
            EXPECT_NE(r->body.find(R"("stability":5.0,)"), std::string::npos)
                << "a whole number is still written with a fraction";
        }
    }

    // Text that is not UTF-8 in the file goes out with U+FFFD in place of the bad bytes.
    sqlite3* raw = nullptr;
    // Goes straight into the file through a second connection, because json::dump() throws on text
    // that is not UTF-8 and so could not send it.
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "UPDATE sync_card SET gloss = CAST(X'61FF62C3' AS TEXT)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    const json reply = sync(syncRequest("B", 0), token);
    // 61 and 62 are "a" and "b"; FF never occurs in UTF-8, and C3 begins a two-byte character that
    // does not follow. The literal is split because the "b" would otherwise be read as one more
    // hex digit of the escape before it.
    EXPECT_EQ(reply["cards"][0]["gloss"], "a\xEF\xBF\xBD"
                                          "b\xEF\xBF\xBD");
}

// What a new device receives when it pages through the account from `since` 0 with the
// store's identity, one request after another until a reply brings nothing: every reply's
// body, and after each one the records it has, checked against what the store holds below the
// reply's `now`.
struct Paging {
    std::vector<std::string> bodies;
    // The version received last for each uid; an earlier one is overwritten.
    std::map<std::string, json> cards;
    std::map<std::string, int> logsReceived; // log id -> times received
    long long passedUnreceived = 0;          // records below a `now` not received by then
};

// Texts of every kind the reply writer escapes or passes through, in lengths up to `longest`.
std::string awkwardText(int i, int longest) {
    // The fill is i * 37 % longest characters: with i = 3 and longest = 400 that makes 111 times
    // "x". An even i fills with a control character that takes six bytes in JSON, so the reply
    // grows far more than the stored text, and a budget counted in stored bytes would be missed.
    std::string text = "\"引\" \\ 號\n\t\x01 😀 ";
    text += std::string(static_cast<std::size_t>(i * 37 % longest), i % 2 ? 'x' : '\x1f');
    return text;
}

class BudgetTest : public ServiceTest {
protected:
    // The service again over the same file, with this reply budget.
    void restartWithBudget(const std::string& bytes) {
        // The old process has to end first, and the account's token and data stay in the file.
        // Only the budget is passed on, so stroke data and the update feed are not set up in the
        // new process.
        EXPECT_EQ(service->stop(SIGTERM), 0);
        service = std::make_unique<ServiceProcess>(
            db, std::vector<std::string>{"--sync-reply-budget", bytes});
        client = std::make_unique<httplib::Client>("127.0.0.1", service->port());
    }

    Paging page() {
        Paging p;
        // The first request names no store. From the second on the store_id of the last reply goes
        // along, so the cursor is taken as this store's own.
        json request = syncRequest("NEW", 0);
        // The bound ends the test if a cursor should stop moving; normally an empty reply ends the
        // loop.
        for (int i = 0; i < 1000; ++i) {
            auto r = post("/api/study/sync", request.dump(), token, "NEW");
            if (!r || r->status != 200) throw std::runtime_error("sync failed");
            const json reply = json::parse(r->body);
            p.bodies.push_back(r->body);
            for (const json& c : reply["cards"])
                p.cards[c["uid"].get<std::string>()] = c;
            for (const json& l : reply["logs"])
                ++p.logsReceived[l["log_id"].get<std::string>()];
            // Checked after every reply, since `now` is a promise: the next request asks for later
            // numbers only, so a record at or below it that has not come by then is lost to the
            // device. One missing record is counted again at each later reply, so only zero has a
            // meaning.
            DbReader store(db);
            const std::string now = std::to_string(reply["now"].get<long long>());
            for (const auto& row : store.rows("SELECT uid FROM sync_card WHERE seq <= " + now))
                p.passedUnreceived += p.cards.count(row[0]) ? 0 : 1;
            for (const auto& row : store.rows("SELECT log_id FROM sync_log WHERE seq <= " + now))
                p.passedUnreceived += p.logsReceived.count(row[0]) ? 0 : 1;
            // The empty reply is already in bodies, so the number of bodies is one more than the
            // number of replies with records.
            if (reply["cards"].empty() && reply["logs"].empty()) break;
            request["since"] = reply["now"];
            request["store_id"] = reply["store_id"];
        }
        return p;
    }
};

TEST_F(BudgetTest, RepliesStopAtTheirBudgetAndTheNextOneGoesOnFromThere) {
    restartWithBudget("4000");
    // Cards and logs of every size up to a tenth of the budget, pushed in turns, some cards
    // changed again later (they move to a later sequence number), and one card larger than
    // the whole budget.
    std::vector<json> cards, logs;
    for (int i = 0; i < 120; ++i) {
        json c = card("phrase:" + std::to_string(i), 1000 + i);
        c["gloss"] = awkwardText(i, 400);
        cards.push_back(c);
        // The id grows by up to 49 characters, so that logs differ in size too.
        logs.push_back(reviewLog("OLD:" + std::to_string(i) +
                                     std::string(static_cast<std::size_t>(i % 50), 'k'),
                                 "phrase:" + std::to_string(i)));
        // Pushes 20 cards and 20 logs at a time, six times in all, which spreads cards and logs
        // over the whole sequence instead of all cards coming before all logs.
        if (i % 20 == 19) {
            sync(syncRequest("OLD", 0, cards, logs), token);
            cards.clear();
            logs.clear();
        }
    }
    // Alone larger than the budget of 4000. It must still be sent, or paging would stop in front
    // of it for good.
    json large = card("phrase:large", 5000);
    large["gloss"] = std::string(6000, 'g');
    // Replaces the card of time 1007 and moves behind the others in the sequence. A device that
    // pages from 0 must end up with this version.
    json again = card("phrase:7", 6000);
    again["am"] = "lại";
    sync(syncRequest("OLD", 0, {large, again}, {reviewLog("OLD:last", "phrase:large")}), token);

    const Paging p = page();
    EXPECT_GT(p.bodies.size(), 10u);
    for (const std::string& body : p.bodies) {
        const json reply = json::parse(body);
        // Going over is allowed for a single record that does not fit by itself. A second record
        // in such a reply means that the budget was checked too late.
        if (body.size() > 4000) {
            EXPECT_EQ(reply["cards"].size() + reply["logs"].size(), 1u)
                << "only a record larger than the budget goes over it, and alone";
        }
    }
    EXPECT_EQ(p.passedUnreceived, 0);
    // 120 cards and the large one; phrase:7 was changed and not added. The logs are 120 and
    // OLD:last.
    EXPECT_EQ(p.cards.size(), 121u);
    EXPECT_EQ(p.cards.at("phrase:7")["am"], "lại");
    EXPECT_EQ(p.cards.at("phrase:large")["gloss"].get<std::string>().size(), 6000u);
    EXPECT_EQ(p.cards.at("phrase:3")["gloss"], awkwardText(3, 400));
    EXPECT_EQ(p.logsReceived.size(), 121u);
    // A cut in the wrong place would repeat records as easily as lose them, so each log must have
    // come exactly once.
    for (const auto& [id, times] : p.logsReceived)
        EXPECT_EQ(times, 1) << id;
    // The last reply ends at the newest sequence number.
    EXPECT_EQ(json::parse(p.bodies.back())["now"].get<long long>(),
              std::stoll(DbReader(db).rows("SELECT v FROM meta WHERE k='seq'")[0][0]));
}

// This store numbers every record apart, so a cut never meets two of one number; should a file
// hold such a pair, the pair goes in one reply.
TEST_F(BudgetTest, RecordsOfOneSequenceNumberAreNeverSplit) {
    restartWithBudget("1"); // every reply one sequence number
    std::vector<json> cards, logs;
    for (int i = 0; i < 10; ++i) {
        cards.push_back(card("phrase:" + std::to_string(i), 1000 + i));
        logs.push_back(reviewLog("OLD:" + std::to_string(i), "phrase:" + std::to_string(i)));
    }
    sync(syncRequest("OLD", 0, cards, logs), token);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Log i takes the number of card i; logs 0 and 1 also share one.
    ASSERT_EQ(sqlite3_exec(raw,
                           "UPDATE sync_log SET seq = (SELECT seq FROM sync_card WHERE "
                           "uid = sync_log.card_uid); UPDATE sync_log SET seq = (SELECT seq "
                           "FROM sync_card WHERE uid = 'phrase:0') WHERE log_id = 'OLD:1'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    const Paging p = page();
    EXPECT_EQ(p.passedUnreceived, 0);
    EXPECT_EQ(p.cards.size(), 10u);
    EXPECT_EQ(p.logsReceived.size(), 10u);
    // The number of records in each reply, in order, which shows where the cuts fell.
    std::vector<std::size_t> sizes;
    for (const std::string& body : p.bodies) {
        const json reply = json::parse(body);
        sizes.push_back(reply["cards"].size() + reply["logs"].size());
    }
    // phrase:0 with two logs, phrase:1 alone, then a card and its log for each of the others,
    // and the reply that brings nothing.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0}));
}

// The default budget keeps the reply for an account of more than 8 MiB well under what the
// clients take (16 MiB), and the rest comes with the next one.
TEST_F(BudgetTest, ALargeAccountComesInRepliesOfAtMost8MiB) {
    // Each push is about 4 MB and so stays under the 8 MiB a sync request may have; only the three
    // together, about 12 MB, exceed one reply.
    for (int push = 0; push < 3; ++push) {
        std::vector<json> cards;
        for (int i = 0; i < 40; ++i) {
            json c = card("phrase:" + std::to_string(push * 40 + i), 1000 + push * 40 + i);
            c["gloss"] = std::string(100'000, static_cast<char>('a' + push));
            cards.push_back(c);
        }
        sync(syncRequest("OLD", 0, cards), token);
    }
    const Paging p = page();
    // At a little over 100,000 bytes a card, about 83 fit into 8 MiB. The first reply brings
    // those, the second the other 37 or so, and the third is empty and ends the paging.
    ASSERT_EQ(p.bodies.size(), 3u);
    EXPECT_LE(p.bodies[0].size(), 8u << 20);
    EXPECT_GT(p.bodies[0].size(), 7u << 20) << "the first reply is filled";
    EXPECT_EQ(p.cards.size(), 120u);
    EXPECT_EQ(p.passedUnreceived, 0);
}

TEST_F(ServiceTest, AccountRequestsNeedAKnownBearerToken) {
    const std::string syncBody = R"({"device_id":"A","since":0,"cards":[],"logs":[]})";
    const std::string tmBody = R"({"zh":"中"})";
    // In order: no header, the right token with one more character, no token after the scheme,
    // another scheme, and the token without a scheme.
    std::vector<httplib::Headers> wrong{
        {},
        {{"Authorization", "Bearer " + token + "x"}},
        {{"Authorization", "Bearer "}},
        {{"Authorization", "Basic " + token}},
        {{"Authorization", token}},
    };
    for (const auto& h : wrong) {
        for (const auto& [path, body] :
             {std::pair{"/api/study/sync", syncBody}, std::pair{"/api/tm/translate", tmBody}}) {
            auto r = client->Post(path, h, body, "application/json");
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 401) << path;
        }
    }
    DbReader r(db);
    // A refused translate request must not have queued its phrase on the way to the 401.
    EXPECT_EQ(r.count("translation_queue"), 0);
    auto ok = client->Post("/api/tm/translate", {{"Authorization", "bearer " + token}}, tmBody,
                           "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200) << "the scheme name is case-insensitive";
}

TEST_F(ServiceTest, TokensAreStoredOnlyHashed) {
    DbReader r(db);
    auto rows = r.rows("SELECT token_sha256, account FROM access_token");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "alice");
    EXPECT_NE(rows[0][0], token);
    // The hash has 64 characters like the token, so the length alone would not tell them apart.
    // That is why the value is compared and the file is searched as well.
    EXPECT_EQ(rows[0][0].size(), 64u);
    // Recent writes may still be in the write-ahead log and not in the main file, so both are
    // searched.
    std::string file = readFile(db) + readFile(db.string() + "-wal");
    EXPECT_EQ(file.find(token), std::string::npos) << "the token itself reached the database";
    EXPECT_NE(createToken("alice"), token) << "tokens are random";
}

TEST_F(ServiceTest, TranslateAnswersStoredPhrasesAndQueuesTheRest) {
    ASSERT_EQ(runService({"translation", "set", "--db", db.string(), "氣血", "khí huyết", "--model",
                          "tm-1"})
                  .exitCode,
              0);
    ASSERT_EQ(runService({"translation", "set", "--db", db.string(), "陰陽", "âm dương"}).exitCode,
              0);
    struct Case {
        std::string zh;
        json expected;
    };
    // The same unknown phrase is asked for twice. Both answers are "queued", and the second raises
    // the request count to 2 instead of adding a row.
    for (const Case& c :
         {Case{"氣血", {{"vi", "khí huyết"}, {"source", "memory"}, {"model", "tm-1"}}},
          Case{"陰陽", {{"vi", "âm dương"}, {"source", "memory"}, {"model", nullptr}}},
          Case{"經絡", {{"vi", nullptr}, {"source", "queued"}, {"model", nullptr}}},
          Case{"經絡", {{"vi", nullptr}, {"source", "queued"}, {"model", nullptr}}}}) {
        auto r = post("/api/tm/translate", json{{"zh", c.zh}}.dump(), token);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(json::parse(r->body), c.expected) << c.zh;
    }
    DbReader reader(db);
    EXPECT_EQ(reader.rows("SELECT zh, requests FROM translation_queue"),
              (std::vector<std::vector<std::string>>{{"經絡", "2"}}));
    // Whoever runs the service sees what waits, most asked for first, one phrase a line.
    for (const char* zh : {"五行", "上\n下\\"})
        ASSERT_TRUE(post("/api/tm/translate", json{{"zh", zh}}.dump(), token));
    auto queue = runService({"translation", "queue", "--db", db.string()});
    EXPECT_EQ(queue.exitCode, 0);
    // 經絡 was asked for twice and comes first; the other two, asked for once each, follow in the
    // order they were asked. A line end inside a phrase is printed as a backslash and an n, and a
    // backslash is doubled, so a phrase cannot break into two lines.
    EXPECT_EQ(queue.out, "經絡\n五行\n上\\n下\\\\\n");
    // Once translated, the queued phrase answers and leaves the queue.
    ASSERT_EQ(runService({"translation", "set", "--db", db.string(), "經絡", "kinh lạc"}).exitCode,
              0);
    auto r = post("/api/tm/translate", R"({"zh":"經絡"})", token);
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["vi"], "kinh lạc");
    EXPECT_EQ(runService({"translation", "queue", "--db", db.string()}).out, "五行\n上\\n下\\\\\n");
}

TEST_F(ServiceTest, UsageEventsAndLookupsAreStoredWithTheDevice) {
    // The empty bearer sends no Authorization header: usage events need a device id but no
    // account.
    auto e =
        post("/api/stats/event",
             R"({"name":"app_open","params":{"app_version":"0.1.0","os":"linux"}})", "", "DEV-A");
    auto l = post("/api/stats/lookup", R"({"zh":"脾"})", "", "DEV-B");
    ASSERT_TRUE(e && l);
    EXPECT_EQ(e->status, 200);
    EXPECT_EQ(l->status, 200);
    DbReader r(db);
    auto events = r.rows("SELECT device_id, name, params FROM stats_event");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][0], "DEV-A");
    EXPECT_EQ(events[0][1], "app_open");
    // Compared as parsed JSON, so spacing and key order in the stored text do not matter.
    EXPECT_EQ(json::parse(events[0][2]), (json{{"app_version", "0.1.0"}, {"os", "linux"}}));
    EXPECT_EQ(r.rows("SELECT device_id, zh FROM stats_lookup"),
              (std::vector<std::vector<std::string>>{{"DEV-B", "脾"}}));
}

TEST_F(ServiceTest, MalformedOrOversizedRequestsChangeNothing) {
    const json goodCard = card("char:肺", 5);
    auto syncWith = [&](const std::vector<json>& cards, const std::vector<json>& logs) {
        return syncRequest("A", 0, cards, logs).dump();
    };
    // Changes one field of a good card, or removes it when the value is the discarded marker
    // `gone`. Null could not serve as the marker, because null is a value a field can be sent
    // with.
    auto cardWith = [&](const char* key, json value) {
        json c = goodCard;
        if (value.is_discarded()) {
            c.erase(key);
        } else {
            c[key] = value;
        }
        return c;
    };
    const json gone = json::value_t::discarded;
    struct Case {
        std::string name;
        std::string path;
        std::string body;
        int status;
        std::string device = "DEV-1";
    };
    // Some cases put a good card before the faulty record, so a service that stored records while
    // still checking would leave a row behind. The bodies with a NUL give their length: 10 bytes
    // of JSON, the NUL and 7 bytes of junk make 18. A parser that stopped at the NUL would accept
    // them.
    std::vector<Case> cases{
        {"not json", "/api/study/sync", "{\"device_id\":", 400},
        {"not an object", "/api/study/sync", "[]", 400},
        {"since as text", "/api/study/sync",
         R"({"device_id":"A","since":"0","cards":[],"logs":[]})", 400},
        {"no logs", "/api/study/sync", R"({"device_id":"A","since":0,"cards":[]})", 400},
        {"device_id null", "/api/study/sync",
         R"({"device_id":null,"since":0,"cards":[],"logs":[]})", 400},
        {"card without updated_at after a good one", "/api/study/sync",
         syncWith({goodCard, cardWith("updated_at", gone)}, {}), 400},
        {"reps 2.5", "/api/study/sync", syncWith({cardWith("reps", 2.5)}, {}), 400},
        {"stability as text", "/api/study/sync", syncWith({cardWith("stability", "1")}, {}), 400},
        {"gloss a number", "/api/study/sync", syncWith({cardWith("gloss", 3)}, {}), 400},
        {"rating as text with a good card", "/api/study/sync",
         syncWith({goodCard}, {[] {
                      json l = reviewLog("A:1", "char:肺");
                      l["rating"] = "3";
                      return l;
                  }()}),
         400},
        {"log without log_id", "/api/study/sync", syncWith({}, {[] {
                                                               json l = reviewLog("A:1", "x");
                                                               l.erase("log_id");
                                                               return l;
                                                           }()}),
         400},
        {"sync over 8 MiB", "/api/study/sync",
         syncWith({cardWith("gloss", std::string(9u << 20, 'a'))}, {}), 413},
        {"nested too deep", "/api/study/sync", std::string(100, '[') + std::string(100, ']'), 400},
        {"event without name", "/api/stats/event", R"({"params":{}})", 400},
        {"event params a list", "/api/stats/event", R"({"name":"x","params":[]})", 400},
        {"event param a number", "/api/stats/event", R"({"name":"x","params":{"n":1}})", 400},
        {"event without device", "/api/stats/event", R"({"name":"x","params":{}})", 400, ""},
        {"lookup zh a number", "/api/stats/lookup", R"({"zh":1})", 400},
        {"lookup over 64 KiB", "/api/stats/lookup", json{{"zh", std::string(70000, 'a')}}.dump(),
         413},
        {"translate without zh", "/api/tm/translate", R"({"text":"中"})", 400},
        {"translate over 64 KiB", "/api/tm/translate", json{{"zh", std::string(70000, 'a')}}.dump(),
         413},
        {"invalid UTF-8", "/api/stats/lookup", "{\"zh\":\"\xff\xfe\"}", 400},
        {"lookup, a NUL and junk", "/api/stats/lookup", std::string("{\"zh\":\"x\"}\0garbage", 18),
         400},
        {"sync, a NUL and junk", "/api/study/sync",
         syncWith({goodCard}, {}) + std::string("\0{}", 3), 400},
        {"event, junk after the value", "/api/stats/event", R"({"name":"x","params":{}} x)", 400},
        {"event over 4 KiB", "/api/stats/event",
         json{{"name", "x"}, {"params", {{"p", std::string(5000, 'a')}}}}.dump(), 413},
        {"lookup from a device that is not UTF-8", "/api/stats/lookup", R"({"zh":"x"})", 400,
         "\xc3\x28"},
        {"lookup from a device id of 201 bytes", "/api/stats/lookup", R"({"zh":"x"})", 400,
         std::string(201, 'd')},
    };
    for (const Case& c : cases) {
        // A valid token goes along each time, so no case can end in a 401 before its own fault is
        // looked at.
        auto r = post(c.path, c.body, token, c.device);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name;
    }
    // A compressed body could unpack far beyond any limit, so it is refused unread.
    auto packed =
        client->Post("/api/stats/lookup", {{"X-Device-Id", "DEV-1"}, {"Content-Encoding", "gzip"}},
                     gzip(R"({"zh":"中"})"), "application/json");
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->status, 415);

    // The sequence number is kept in meta, so an empty meta table shows that no refused request
    // has used one up.
    DbReader r(db);
    for (const char* table :
         {"sync_card", "sync_log", "stats_event", "stats_lookup", "translation_queue", "meta"})
        EXPECT_EQ(r.count(table), 0) << table;
    // The same builders make a request that is taken, so each case failed for its own fault.
    auto good = post("/api/study/sync", syncWith({goodCard}, {reviewLog("A:1", "char:肺")}), token);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
    EXPECT_EQ(r.count("sync_card"), 1);
    EXPECT_EQ(r.count("sync_log"), 1);
}

TEST_F(ServiceTest, IntegersAreTakenExactlyOrRefused) {
    struct Case {
        std::string written; // as it stands in the body
        std::optional<long long> stored;
    };
    // Whole numbers count in any spelling: 170e-1 is 17 and accepted, 17e-1 is 1.7 and refused.
    // Several cases catch a detour through double: 9007199254740993 is 2^53 + 1 and would be
    // rounded, while the tiny fraction after 1700000000 and the .5 after the lowest 64-bit value
    // would vanish. One step beyond either end of the range is refused.
    const std::vector<Case> cases{
        {"1700000000", 1700000000},
        {"1.7e9", 1700000000},
        {"1700000000.000", 1700000000},
        {"170e-1", 17},
        {"-0.0", 0},
        {"9007199254740993.0", 9007199254740993},
        {"9223372036854775807", 9223372036854775807},
        {"-9223372036854775808", std::numeric_limits<long long>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"-9223372036854775808.5", std::nullopt},
        {"1e19", std::nullopt},
        {"1700000000.5", std::nullopt},
        {"1700000000.00000000001", std::nullopt},
        {"17e-1", std::nullopt},
    };
    DbReader r(db);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // A new id for each case, since a log is stored once per id and a repeated one would leave
        // the first case's row in place.
        const std::string logId = "A:" + std::to_string(++n);
        // Joined as text because a json object would write the number in its own way, and the
        // spelling is what is tested.
        std::string body = R"({"device_id":"A","since":0,"cards":[],"logs":[{"log_id":")" + logId +
                           R"(","card_uid":"char:木","ts":)" + c.written +
                           R"(,"day":1,"rating":3,"elapsed":0,"interval":1}]})";
        auto res = post("/api/study/sync", body, token);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.stored ? 200 : 400) << res->body;
        auto rows = r.rows("SELECT ts FROM sync_log WHERE log_id=?", {logId});
        ASSERT_EQ(rows.size(), c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(std::stoll(rows[0][0]), *c.stored);
        }
    }
}

TEST_F(ServiceTest, ARefusalBeforeTheBodyClosesTheConnectionAndSmugglesNothing) {
    // The body comes in a packet of its own after the head, and holds two complete requests
    // that would be stored if the service took them for requests of their own.
    const std::string smuggled = validEventRequest("smuggled") + validEventRequest("smuggled-2");
    const std::string length = "Content-Length: " + std::to_string(smuggled.size());
    const std::string auth = "Authorization: Bearer " + token;
    const std::string device = "X-Device-Id: DEV-1";
    const std::string type = "Content-Type: application/json";
    // 80,000 short header lines after otherwise good ones, so their number is what gets the
    // request refused.
    std::vector<std::string> flood{device, type, length};
    for (int i = 0; i < 80000; ++i)
        flood.push_back("X-Pad-" + std::to_string(i) + ": 1");
    struct Case {
        std::string name;
        std::string head;
        int status;
    };
    // Each head is wrong in a way that can be seen without the body. Where `length` is given it is
    // the true size of the bytes sent afterwards, so a wrong length is not what gets those cases
    // refused.
    const std::vector<Case> cases{
        {"event sent gzip",
         postHead("/api/stats/event", {device, type, "Content-Encoding: gzip", length}), 415},
        {"sync sent br",
         postHead("/api/study/sync", {auth, device, type, "Content-Encoding: br", length}), 415},
        {"lookup as text/plain",
         postHead("/api/stats/lookup", {device, "Content-Type: text/plain", length}), 415},
        {"event without a content type", postHead("/api/stats/event", {device, length}), 415},
        {"sync without a token", postHead("/api/study/sync", {device, type, length}), 401},
        {"translate with an unknown token",
         postHead("/api/tm/translate", {"Authorization: Bearer 00", device, type, length}), 401},
        {"sync announcing a terabyte",
         postHead("/api/study/sync", {auth, device, type, "Content-Length: 1000000000000"}), 413},
        {"event over what an event holds",
         postHead("/api/stats/event", {device, type, "Content-Length: 60000"}), 413},
        {"event without a length", postHead("/api/stats/event", {device, type}), 411},
        {"event chunked",
         postHead("/api/stats/event", {device, type, "Transfer-Encoding: chunked"}), 411},
        {"two lengths", postHead("/api/stats/event", {device, type, length, length}), 400},
        {"80,000 header lines", postHead("/api/stats/event", flood), 431},
        {"event without a device", postHead("/api/stats/event", {type, length}), 400},
        {"device id not UTF-8",
         postHead("/api/stats/event", {"X-Device-Id: \xff\xfe", type, length}), 400},
        {"device id with a control character",
         postHead("/api/stats/lookup", {"X-Device-Id: A\x01Z", type, length}), 400},
        {"a path nobody serves", postHead("/api/stats/nothing", {device, type, length}), 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawSocket raw(service->port());
        raw.send(c.head); // may be cut short once the service has refused
        // Leaves the service time to refuse on the head alone and sends the body apart from it, so
        // the body arrives as bytes that could be mistaken for new requests.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        raw.send(smuggled);
        auto got = raw.readUntilClosed(std::chrono::seconds(5));
        // Exactly one status: a second one would mean that bytes of the body were answered as a
        // request.
        EXPECT_EQ(responseStatuses(got.data), std::vector<int>{c.status})
            << got.data.substr(0, 300);
        EXPECT_TRUE(got.closedByPeer);
    }
    DbReader r(db);
    // The status list alone would not show a smuggled event that was stored without an answer, so
    // the tables are checked as well.
    for (const char* table :
         {"sync_card", "sync_log", "stats_event", "stats_lookup", "translation_queue"})
        EXPECT_EQ(r.count(table), 0) << table;
    // The same pieces make a request that is taken.
    RawSocket raw(service->port());
    raw.send(validEventRequest("taken"));
    auto got = raw.readUntilClosed(std::chrono::seconds(5));
    EXPECT_EQ(responseStatuses(got.data), std::vector<int>{200}) << got.data;
    EXPECT_EQ(r.rows("SELECT name FROM stats_event"),
              (std::vector<std::vector<std::string>>{{"taken"}}));
}

TEST_F(ServiceTest, AValidRequestIsAnsweredWhile200SlowOrIdleConnectionsAreOpen) {
    using namespace std::chrono_literals;
    std::vector<std::unique_ptr<RawSocket>> held;
    // Plain pointers stay valid while `held` grows, because the sockets are allocated one by one
    // and only their owners move.
    std::vector<RawSocket*> dripping;
    for (int i = 0; i < 200; ++i) {
        held.push_back(std::make_unique<RawSocket>(service->port()));
        RawSocket& s = *held.back();
        // Makes 50 connections of each kind. The `continue` passes over the push_back below, so 50
        // stay silent and 150 are dripped to.
        switch (i % 4) {
        case 0: // connected, sends nothing
            continue;
        case 1: // a head that never ends
            s.send("POST /api/stats/event HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            break;
        case 2: // a request line sent a byte at a time
            s.send("G");
            break;
        case 3: // a body that stops short of its length
            s.send(postHead("/api/stats/event", {"X-Device-Id: D", "Content-Type: application/json",
                                                 "Content-Length: 2000"}) +
                   "{\"name\":");
            break;
        }
        dripping.push_back(&s);
    }
    // The slow ones keep sending a byte now and then, as a client on a bad line would.
    std::atomic<bool> done{false};
    // A byte for each slow connection every 300 ms, so they do not count as idle while the two
    // requests below are made.
    std::thread drip([&] {
        while (!done) {
            for (RawSocket* s : dripping)
                s->send(" ");
            std::this_thread::sleep_for(300ms);
        }
    });
    std::this_thread::sleep_for(500ms);

    httplib::Client fresh("127.0.0.1", service->port());
    // Bounds the wait: if the slow connections block the service, the requests fail after some
    // seconds instead of hanging.
    fresh.set_connection_timeout(5);
    fresh.set_read_timeout(5);
    const auto start = std::chrono::steady_clock::now();
    auto get = fresh.Get("/updates/latest.json");
    auto event = fresh.Post("/api/stats/event", {{"X-Device-Id", "DEV-OK"}},
                            R"({"name":"app_open","params":{}})", "application/json");
    const auto took = std::chrono::steady_clock::now() - start;
    RecordProperty(
        "answered_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // The thread is joined before the first ASSERT. A failing ASSERT returns from the test, and
    // destroying a thread that is still joinable would end the whole test program.
    done = true;
    drip.join();

    ASSERT_TRUE(get) << "no answer while the slow connections were open";
    EXPECT_EQ(get->status, 200);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->status, 200);
    // Shows that the answers were not bought by dropping slow clients: all 200 must still be
    // connected.
    int open = 0;
    for (auto& s : held)
        open += s->isOpen() ? 1 : 0;
    EXPECT_EQ(open, 200) << "the slow connections were still being held";
}

TEST_F(ServiceTest, StrokeDataIsServedWithCorsAndNothingOutsideThePackage) {
    // %E4%B8%AD is the UTF-8 form of 中, the one stroke file SetUp() wrote. The service has to
    // decode the path before it looks for the file.
    auto ok = client->Get("/npm/hanzi-writer-data@2.0/%E4%B8%AD.json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(ok->get_header_value("Cache-Control"), "public, max-age=604800");
    EXPECT_EQ(ok->body, readFile(strokes / "中.json"));

    // %E5%A4%96 is 外, for which the folder has no file. The 404 needs the CORS header too, or a
    // browser would hide the status from the page.
    auto missing = client->Get("/npm/hanzi-writer-data@2.0/%E5%A4%96.json");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_FALSE(missing->has_header("Cache-Control")); // a later package may have it

    // Ways out of the folder: parent steps plain and percent-encoded, an encoded slash and
    // backslash, absolute paths, a NUL inside the name and a symbolic link. The last two name no
    // character at all.
    for (const char* path : {
             "/npm/hanzi-writer-data@2.0/../secret.json",
             "/npm/hanzi-writer-data@2.0/%2E%2E/secret.json",
             "/npm/hanzi-writer-data@2.0/%2E%2E%2Fsecret.json",
             "/npm/hanzi-writer-data@2.0/..%5Csecret.json",
             "/npm/hanzi-writer-data@2.0/%2F"
             "etc%2Fpasswd",
             "/npm/hanzi-writer-data@2.0//etc/passwd",
             "/npm/hanzi-writer-data@2.0/%E4%B8%AD.json%00.json",
             "/npm/hanzi-writer-data@2.0/link.json",
             "/npm/hanzi-writer-data@2.0/..",
             "/npm/hanzi-writer-data@2.0/.json",
         }) {
        auto r = client->Get(path);
        ASSERT_TRUE(r) << path;
        // Any 4xx will do, since a malformed name and a missing file may be refused differently. A
        // 5xx would mean that the path got further than it should.
        EXPECT_GE(r->status, 400) << path;
        EXPECT_LT(r->status, 500) << path;
        EXPECT_EQ(r->body.find("secret"), std::string::npos) << path;
    }
}

// The feed decoded by the app's rules: required keys present with their types, optional
// ones absent, null or of their type, integers whole.
void expectLessonFeed(const json& feed) {
    auto isInt = [](const json& v) { return v.is_number_integer(); };
    auto optText = [&](const json& o, const char* k) {
        // contains() is asked first, because [] on a const json object requires the key to exist.
        return !o.contains(k) || o[k].is_null() || o[k].is_string();
    };
    auto optInt = [&](const json& o, const char* k) {
        return !o.contains(k) || o[k].is_null() || isInt(o[k]);
    };
    ASSERT_TRUE(feed.is_object());
    ASSERT_TRUE(feed["lessons"].is_array());
    for (const json& l : feed["lessons"]) {
        ASSERT_TRUE(l.is_object());
        EXPECT_TRUE(isInt(l["id"]) && l["title"].is_string() && l["items"].is_array()) << l.dump();
        EXPECT_TRUE(optText(l, "slug") && optText(l, "han_label") && optText(l, "kind") &&
                    optInt(l, "tier") && optInt(l, "ord"))
            << l["id"];
        for (const json& it : l["items"]) {
            EXPECT_TRUE(it["uid"].is_string() && it["front"].is_string() && optText(it, "am") &&
                        optText(it, "gloss") && optInt(it, "ord"))
                << it.dump();
        }
    }
}

TEST_F(ServiceTest, LessonFeedIsValidAndTakenFromTheDictionary) {
    auto r = client->Get("/api/study/lessons");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    json feed = json::parse(r->body);
    expectLessonFeed(feed);
    ASSERT_GE(feed["lessons"].size(), 3u);

    // Reads the dictionary file itself, so the feed is compared with its source and not with a
    // copy of the expected texts.
    DbReader dict(fs::path(VESKO_TEST_RESOURCE_DIR) / "dict.sqlite");
    const fs::path strokeData = fs::path(VESKO_SOURCE_DIR) / "node_modules" / "hanzi-writer-data";
    std::set<long long> lessonIds;
    std::map<std::string, std::string> fronts; // every uid names one front across lessons
    std::set<std::string> titles;
    for (const json& l : feed["lessons"]) {
        EXPECT_TRUE(lessonIds.insert(l["id"].get<long long>()).second) << "duplicate id";
        titles.insert(l["title"].get<std::string>());
        std::set<std::string> uids;
        EXPECT_FALSE(l["items"].empty()) << l["title"];
        for (const json& it : l["items"]) {
            const std::string front = it["front"];
            SCOPED_TRACE(front);
            EXPECT_EQ(it["uid"], "char:" + front);
            EXPECT_TRUE(uids.insert(it["uid"]).second) << "repeated in its lesson";
            // emplace() keeps the first front seen for a uid and returns it, so a later lesson is
            // compared with the earlier one.
            auto [pos, fresh] = fronts.emplace(it["uid"], front);
            EXPECT_EQ(pos->second, front);
            // The inner query puts the readings in row order before they are joined with ", ". An
            // aggregate gives one row even when nothing matches, so am[0][0] exists.
            auto am = dict.rows("SELECT group_concat(am, ', ') FROM "
                                "(SELECT am FROM han_viet WHERE char=? ORDER BY rowid)",
                                {front});
            EXPECT_EQ(it["am"], am[0][0]);
            auto gloss = dict.rows("SELECT gloss FROM kadrel WHERE char=?", {front});
            // A character without a row, with a null gloss (which DbReader gives as "NULL") or
            // with an empty one must have null in the feed and not an empty text.
            if (gloss.empty() || gloss[0][0] == "NULL" || gloss[0][0].empty()) {
                EXPECT_TRUE(it["gloss"].is_null());
            } else {
                EXPECT_EQ(it["gloss"], gloss[0][0]);
            }
            EXPECT_TRUE(fs::exists(strokeData / (front + ".json"))) << "no stroke data";
        }
    }
    EXPECT_TRUE(titles.count("Số đếm"));
    EXPECT_TRUE(titles.count("Ngũ hành"));
}

TEST_F(ServiceTest, UpdateFeedNamesTheConfiguredRelease) {
    auto r = client->Get("/updates/latest.json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Compares the whole object, so an additional key would fail as well. Both values come from
    // the arguments in SetUp().
    EXPECT_EQ(json::parse(r->body),
              (json{{"version", "9.8.7"}, {"url", "https://example.test/v"}}));
}

TEST(ServiceLifecycle, DefaultsAndStopOnSigint) {
    UniqueTempDir dir;
    // The folder "nested" does not exist yet, so the service has to make it. With no options but
    // the database, the answers below are its defaults.
    ServiceProcess service(dir.path() / "nested" / "s.sqlite");
    httplib::Client client("127.0.0.1", service.port());
    auto r = client.Get("/updates/latest.json");
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body), (json{{"version", VESKO_PROJECT_VERSION}, {"url", ""}}));
    auto lessons = client.Get("/api/study/lessons");
    ASSERT_TRUE(lessons);
    EXPECT_EQ(lessons->status, 200);
    // The folder it made and the database with its journal files are the user's alone.
    auto mode = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(dir.path() / "nested"), 0700);
    // Checked while the service runs, because SQLite normally removes the -wal and -shm files when
    // the last connection closes.
    for (const char* file : {"s.sqlite", "s.sqlite-wal", "s.sqlite-shm"})
        EXPECT_EQ(mode(dir.path() / "nested" / file), 0600) << file;
    EXPECT_EQ(service.stop(SIGINT), 0);
    EXPECT_TRUE(fs::exists(dir.path() / "nested" / "s.sqlite"));
}

TEST(ServiceLifecycle, RefusesABrokenLessonsFileAndBadArguments) {
    UniqueTempDir dir;
    // The id is a text where the feed needs an integer, so this is valid JSON but not a valid
    // lesson file.
    std::ofstream(dir.path() / "bad.json") << R"({"lessons":[{"id":"1","title":"x","items":[]}]})";
    const std::string db = (dir.path() / "s.sqlite").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit code 1 stands for a lessons file that cannot be used and 2 for arguments that are wrong
    // in themselves. The budget 8388609 is one byte over 8 MiB, and "8k" must not be read as 8.
    for (const Case& c : {
             Case{{"serve", "--db", db, "--lessons", (dir.path() / "bad.json").string()}, 1},
             Case{{"serve", "--db", db, "--lessons", (dir.path() / "none.json").string()}, 1},
             Case{{"serve", "--port", "70000"}, 2},
             Case{{"serve", "--bogus", "1"}, 2},
             Case{{"serve", "--sync-reply-budget", "0"}, 2},
             Case{{"serve", "--sync-reply-budget", "8388609"}, 2},
             Case{{"serve", "--sync-reply-budget", "8k"}, 2},
             Case{{"translation", "set", "--db", db, "中"}, 2},
             Case{{"translation", "queue", "--db", db, "中"}, 2},
             Case{{"frobnicate"}, 2},
         }) {
        // runService() waits for the process to end, so a "serve" that accepted its arguments
        // would keep the test waiting here.
        EXPECT_EQ(runService(c.args).exitCode, c.exitCode) << c.args[0] << " " << c.args.back();
    }
}

} // namespace
