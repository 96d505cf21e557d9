// The clients against the real vesko-service on a free loopback port: two devices syncing
// through it, translation, the lesson feed and usage events.

#include "app/AnalyticsService.h"
#include "app/StatsService.h"
#include "platform/web/WebClient.h"
#include "popup/TMService.h"
#include "study/StudyStore.h"
#include "study/StudySyncService.h"
#include "windows/LessonsService.h"

#include "../server/ServiceProcess.h"
#include "../study/StudyTestSupport.h"
#include "support/TestApp.h"

#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vesko;
using vesko::test::openRaw;
using vesko::test::queryInt;
using vesko::test::queryText;

namespace {

// One running service with one account.
struct Service {
    // The options go to the service process as they are. `db` can be used here because members are
    // built in the order they are declared, not in the order of this list, and `db` stands before
    // `process`.
    explicit Service(std::vector<std::string> serveOptions = {})
        : process(db, std::move(serveOptions)) {}
    // The order of these four members matters. The folder must exist before the path in it is
    // used, the token is created in the database before the service starts on it, and on
    // destruction the process goes first and the folder last.
    vesko::test::UniqueTempDir dir;
    std::string db = (dir.path() / "service.sqlite").string();
    std::string token = vesko::test::runServiceLine({"token", "create", "--db", db});
    vesko::test::ServiceProcess process;
    // Built from the port of the running process, so two services alive at the same time have
    // different addresses, as the store replacement test needs.
    QString baseURL() const { return QString("http://127.0.0.1:%1").arg(process.port()); }
};

// One device: its own study file, clock, machine id, settings and client.
struct Device {
    // The store is built before `raw`, so the tables exist by the time `seed()` inserts through
    // `raw`. The client gets plain pointers to the settings, and the sync gets one to the client.
    // Members are destroyed in reverse order, so `sync` goes before `client` and `client` before
    // `settings`.
    Device(const std::string& name, const std::string& machineId, const Service& service,
           const std::filesystem::path& folder)
        : path((folder / (name + ".sqlite")).string()),
          store(std::make_unique<StudyStore>(path, clock.dayClock())), raw(openRaw(path)),
          settings(vesko::test::makeSettings(service.baseURL())) {
        const QString idFile = QString::fromStdString((folder / (name + ".machine-id")).string());
        QFile file(idFile);
        // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(machineId + "\n"));
        file.close();
        client.setSettings(settings.get());
        client.setMachineIdFile(idFile);
        use(service);
        sync.setClient(&client);
        seed();
    }
    // The same seeded deck on every device, untouched.
    void seed() {
        // Inserts char:0 to char:4 past the store and without an `updated_at`. A sync does not
        // send these rows: the budget test counts 600 cards on the service although the sending
        // device holds 605. The uid also serves as the front.
        for (int i = 0; i < 5; ++i) {
            sql::Statement st(raw, "INSERT INTO card (uid, front, am, source, freq_rank, "
                                   "added_day) VALUES (?, ?, 'am', 'freq', ?, 0)");
            const std::string uid = "char:" + std::to_string(i);
            st.bind(1, std::string_view(uid))
                .bind(2, std::string_view(uid))
                .bind(3, std::int64_t{i});
            EXPECT_TRUE(st.run());
        }
    }
    // Points the device at another service (its address and its token).
    void use(const Service& service) {
        settings->setValue("web.baseURL", service.baseURL());
        const QString token = QString::fromStdString(service.token);
        // The token is captured by value, so the source does not depend on the `Service` object
        // later. The zero timer hands it over from the event loop and not inside the call, so a
        // request goes on only while the loop turns.
        client.setTokenSource(
            [token](auto done) { QTimer::singleShot(0, [done, token] { done(token); }); });
    }
    // The study file deleted and made afresh, as after a reinstall.
    void replaceStudyFile() {
        // Both connections have to let go of the file before it is deleted: the store is
        // destroyed, and `raw` is moved to an in-memory database for the moment. Settings, client
        // and machine id file stay, so the service sees the same device with an empty history.
        store.reset();
        raw = openRaw(":memory:");
        // SQLite may keep a write-ahead log and a shared memory file beside the database. Left
        // behind, they could be taken as belonging to the new file. Removing a name that does not
        // exist is no error.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
        store = std::make_unique<StudyStore>(path, clock.dayClock());
        raw = openRaw(path);
        seed();
    }
    // `n` cards changed on this device from `at` on, a second apart, uids `prefix` and a number.
    void addChangedCards(const std::string& prefix, int n, std::int64_t at = 1710000000) {
        // One transaction for all rows, so that hundreds of inserts do not each wait for a commit
        // of their own. A failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(raw.exec("BEGIN"));
        for (int i = 0; i < n; ++i) {
            sql::Statement st(raw, "INSERT INTO card (uid, front, source, freq_rank, added_day, "
                                   "reps, state, updated_at) "
                                   "VALUES (?, '字', 'lookup', 100000, 0, 1, 'review', ?)");
            const std::string uid = prefix + std::to_string(i);
            // With the default start and n = 250 the times run from 1710000000 to 1710000249, so
            // no two cards of one call share a second.
            st.bind(1, std::string_view(uid)).bind(2, at + i);
            ASSERT_TRUE(st.run());
        }
        ASSERT_TRUE(raw.exec("COMMIT"));
    }
    void grade(const std::string& uid, std::int64_t t, Rating rating) {
        // The store was built on this clock, so setting it first is what gives the review its
        // time. The tests then find `t` in `updated_at`, as with 1710046805 for char:0.
        clock.set(t);
        // The card is read from the file just before grading, so a review builds on the state that
        // earlier reviews or a sync left there, and not on a copy held by the test.
        sql::Statement st(raw, "SELECT id, uid, front, am, gloss, stability, difficulty, reps, "
                               "lapses FROM card WHERE uid=?");
        st.bind(1, std::string_view(uid));
        ASSERT_TRUE(st.step());
        StudyCard c;
        c.id = st.int64(0);
        c.uid = st.textOr(1);
        c.front = st.textOr(2);
        c.state.stability = st.real(5);
        c.state.difficulty = st.real(6);
        c.state.reps = st.int64(7);
        c.state.lapses = st.int64(8);
        store->grade(c, rating);
    }
    // Runs one sync round to its end by turning the event loop. The callback carries no result, so
    // returning from here does not mean that the round succeeded; the tests judge that by the
    // databases and `nothingToSend()`.
    void runSync() {
        bool done = false;
        sync.sync(*store, [&] { done = true; });
        ASSERT_TRUE(vesko::test::waitUntil([&] { return done; }));
    }
    // Rows as text, NULL shown as such, in a fixed order.
    std::string rows(const std::string& sqlText, int columns) {
        // Each value is followed by a bar and each row by a line break, so a row with uid char:0
        // and a NULL gives "char:0|NULL|". Two devices can then be compared as whole strings, and
        // a failure prints the rows that differ.
        std::string out;
        sql::Statement st(raw, sqlText);
        while (st.step()) {
            for (int i = 0; i < columns; ++i)
                out += st.textOr(i, "NULL") + "|";
            out += "\n";
        }
        return out;
    }
    // Ordered by uid and without the local row id, since cards may have been inserted in a
    // different order on each device. The column count passed at the end must match the SELECT
    // list.
    std::string cards() {
        // A missing text travels as empty text.
        return rows("SELECT uid, front, ifnull(am, ''), ifnull(gloss, ''), ifnull(source, ''), "
                    "stability, difficulty, reps, lapses, state, due, last_day, suspended, "
                    "updated_at FROM card ORDER BY uid",
                    14);
    }
    // `origin` and `synced` are left out on purpose: they tell where a review was made and whether
    // it was sent, which may differ between devices that hold the same reviews. The tests query
    // them separately.
    std::string logs() {
        return rows("SELECT card_uid, ts, day, rating, elapsed, interval, log_id FROM review_log "
                    "ORDER BY log_id",
                    7);
    }
    // Looks at the local study file only, without asking the service. Both halves are needed,
    // because cards are tracked by a push cursor while review logs are tracked one by one.
    bool nothingToSend() {
        return store->changedCards(store->cardPushCursor()).empty() &&
               store->unsyncedLogs(client.deviceId().toStdString()).empty();
    }

    // Declared first because the constructor passes `clock.dayClock()` to the store, so the clock
    // must be built before the store and outlive it.
    vesko::test::TestClock clock{1710046800};
    std::string path;
    std::unique_ptr<StudyStore> store;
    // A second connection to the same file, for setting up and checking rows without going through
    // the store under test.
    sql::Connection raw;
    std::unique_ptr<QSettings> settings;
    WebClient client;
    StudySyncService sync;
};

class AgainstServiceTest : public ::testing::Test {
protected:
    // gtest calls this before it builds the first fixture object, so the application exists before
    // any service or client. Each test then gets a fixture of its own, with a new service and an
    // empty database, which is why the tests can expect exact counts and cursors.
    static void SetUpTestSuite() { vesko::test::ensureApp(); }
    Service service;
};

} // namespace

TEST_F(AgainstServiceTest, TwoDevicesConverge) {
    Device a("a", "0123456789abcdef0123456789abcdef", service, service.dir.path());
    Device b("b", "fedcba9876543210fedcba9876543210", service, service.dir.path());
    // The origin counts below tell the devices apart by this identifier, so they would mean
    // nothing if both had the same one.
    ASSERT_NE(a.client.deviceId(), b.client.deviceId());

    a.grade("char:0", 1710046800, Rating::good);
    a.grade("char:1", 1710046801, Rating::again);
    a.runSync();
    b.grade("char:2", 1710046802, Rating::easy);
    b.grade("char:0", 1710046805, Rating::hard); // later than A's review of the same card
    b.runSync();
    // A needs this second round because its first one ended before B had sent anything.
    a.runSync();

    // A's cards reached B and B's reached A; on char:0 the later change (B's) won on both.
    EXPECT_EQ(a.cards(), b.cards());
    EXPECT_EQ(queryInt(a.raw, "SELECT updated_at FROM card WHERE uid='char:0'"), 1710046805);
    EXPECT_EQ(queryInt(a.raw, "SELECT reps FROM card WHERE uid='char:2'"), 1);
    EXPECT_EQ(queryInt(b.raw, "SELECT reps FROM card WHERE uid='char:1'"), 1);
    // Each review log once on each device, the other device's under its origin.
    EXPECT_EQ(a.logs(), b.logs());
    for (Device* d : {&a, &b}) {
        // Two reviews made on A and two on B give four. As many distinct log ids as rows shows
        // that no review was stored twice, and no row with `synced=0` shows that received reviews
        // are not queued to be sent again.
        EXPECT_EQ(queryInt(d->raw, "SELECT COUNT(*) FROM review_log"), 4);
        EXPECT_EQ(queryInt(d->raw, "SELECT COUNT(DISTINCT log_id) FROM review_log"), 4);
        EXPECT_EQ(queryInt(d->raw, "SELECT COUNT(*) FROM review_log WHERE synced=0"), 0);
    }
    EXPECT_EQ(queryInt(a.raw, "SELECT COUNT(*) FROM review_log WHERE origin='" +
                                  b.client.deviceId().toStdString() + "'"),
              2);
    EXPECT_EQ(queryInt(b.raw, "SELECT COUNT(*) FROM review_log WHERE origin='" +
                                  a.client.deviceId().toStdString() + "'"),
              2);

    // A second round has nothing to send and changes nothing.
    const std::string cardsBefore = a.cards();
    const std::string logsBefore = a.logs();
    // Both devices sync before either is compared, so a change that one of them wrongly sent would
    // have had the chance to reach the service and the other device.
    for (Device* d : {&a, &b}) {
        EXPECT_TRUE(d->nothingToSend());
        d->runSync();
    }
    for (Device* d : {&a, &b}) {
        EXPECT_TRUE(d->nothingToSend());
        EXPECT_EQ(d->cards(), cardsBefore);
        EXPECT_EQ(d->logs(), logsBefore);
    }
    sql::Connection serviceDb = openRaw(service.db);
    // Counted after the repeated rounds, so a review sent a second time under a new id would show
    // up here as a fifth row.
    EXPECT_EQ(queryInt(serviceDb, "SELECT COUNT(*) FROM sync_log"), 4);
}

TEST_F(AgainstServiceTest, TranslationIsTranslatedOrQueuedAndNeedsAKnownToken) {
    // The entry is written by a separate run of the program while the fixture's service is already
    // running on the same database, so the service has to pick it up without a restart.
    ASSERT_EQ(
        vesko::test::runService({"translation", "set", "--db", service.db, "中國", "Trung Quốc"})
            .exitCode,
        0);
    auto settings = vesko::test::makeSettings(service.baseURL());
    // The shared client outlives this test while `settings` does not, so both its settings and its
    // token source are taken away again at the end.
    WebClient::shared().setSettings(settings.get());
    auto useToken = [](QString token) {
        WebClient::shared().setTokenSource(
            [token](auto done) { QTimer::singleShot(0, [done, token] { done(token); }); });
    };
    auto translate = [](const QString& zh) {
        // Empty means that no answer has come yet, which is not the same as the answer `failed()`.
        // After a time-out the helper returns `failed()` too, but the EXPECT has already marked
        // the test as failed.
        std::optional<TMService::Result> result;
        TMService().translate(zh, [&](TMService::Result r) { result = r; });
        EXPECT_TRUE(vesko::test::waitUntil([&] { return result.has_value(); }));
        return result.value_or(TMService::Result::failed());
    };
    useToken(QString::fromStdString(service.token));
    EXPECT_EQ(translate("中國"), TMService::Result::translated("Trung Quốc"));
    EXPECT_EQ(translate("人"), TMService::Result::queued());
    useToken("not-a-known-token");
    // The same word was translated just before with the account's token, so the token is the one
    // thing that changed.
    EXPECT_EQ(translate("中國"), TMService::Result::failed());
    WebClient::shared().setSettings(nullptr);
    WebClient::shared().setTokenSource({});
}

TEST_F(AgainstServiceTest, TheServicesLessonFeedDecodes) {
    auto settings = vesko::test::makeSettings(service.baseURL());
    WebClient::shared().setSettings(settings.get());
    std::optional<std::vector<Lesson>> lessons;
    LessonsService::fetch([&](std::vector<Lesson> l) { lessons = std::move(l); });
    ASSERT_TRUE(vesko::test::waitUntil([&] { return lessons.has_value(); }));
    // `fetch` also gives an empty list when the request or the decoding fails, so this line is
    // what tells a working feed from a failure. The test adds no lessons itself: a new database
    // must already serve some.
    ASSERT_FALSE(lessons->empty());
    for (const Lesson& lesson : *lessons) {
        EXPECT_FALSE(lesson.title.empty());
        EXPECT_FALSE(lesson.items.empty()) << lesson.title;
    }
    WebClient::shared().setSettings(nullptr);
}

TEST_F(AgainstServiceTest, UsageEventsAndLookupsAreStoredUnderTheDevice) {
    auto settings = vesko::test::makeSettings(service.baseURL());
    WebClient client;
    client.setSettings(settings.get());
    AnalyticsService analytics;
    analytics.setClient(&client);
    StatsService stats;
    stats.setClient(&client);
    analytics.appOpen();
    analytics.feature("lookup");
    stats.record(" 中 ");
    sql::Connection serviceDb = openRaw(service.db);
    const std::string device = client.deviceId().toStdString();
    // The recording calls are given no callback, so the test polls the service's database until
    // the rows arrive. The event loop turns between the checks, which lets the requests go out.
    ASSERT_TRUE(vesko::test::waitUntil([&] {
        return queryInt(serviceDb, "SELECT COUNT(*) FROM stats_event") == 2 &&
               queryInt(serviceDb, "SELECT COUNT(*) FROM stats_lookup") == 1;
    }));
    // Together with the total of two awaited above, this shows that both events carry this
    // device's identifier and that no others were stored.
    EXPECT_EQ(queryInt(serviceDb, "SELECT COUNT(*) FROM stats_event WHERE device_id='" + device +
                                      "' AND name IN ('app_open','feature_used')"),
              2);
    // Recorded with a space on either side, stored without them.
    EXPECT_EQ(queryText(serviceDb, "SELECT zh FROM stats_lookup"), "中");
}

TEST_F(AgainstServiceTest, ChangesOfOneCardInTheSameSecondSettleInOneRound) {
    Device a("a", "0123456789abcdef0123456789abcdef", service, service.dir.path());
    Device b("b", "fedcba9876543210fedcba9876543210", service, service.dir.path());
    a.grade("char:0", 1710046800, Rating::good);
    b.grade("char:0", 1710046800, Rating::again);
    // If both ratings gave the same card, the equality after the syncs would prove nothing about
    // how a tie is settled.
    ASSERT_NE(a.cards(), b.cards());

    a.runSync();
    b.runSync();
    // The service kept the version it received first and B took it on the tie.
    EXPECT_EQ(a.cards(), b.cards());
    sql::Connection serviceDb = openRaw(service.db);
    // Six decimals make the comparison one of values, so that a difference in the last digits of a
    // floating-point number does not count as another version.
    const std::string card = "SELECT printf('%.6f %.6f %d', stability, difficulty, reps) FROM card "
                             "WHERE uid='char:0'";
    EXPECT_EQ(queryText(serviceDb, "SELECT printf('%.6f %.6f %d', stability, difficulty, reps) "
                                   "FROM sync_card WHERE uid='char:0'"),
              queryText(a.raw, card));
    // Settled: nothing to send, and further rounds change nothing.
    const std::string settled = a.cards();
    // A's first round here also brings it B's review, which was sent after A's only sync so far.
    // Checking before each sync shows that the device whose version lost does not keep offering
    // it, which could make the card swing back and forth.
    for (int round = 0; round < 2; ++round) {
        for (Device* d : {&a, &b}) {
            EXPECT_TRUE(d->nothingToSend());
            d->runSync();
            EXPECT_EQ(d->cards(), settled);
        }
    }
    EXPECT_EQ(a.logs(), b.logs()) << "both reviews are kept on both devices";
    EXPECT_EQ(queryInt(a.raw, "SELECT COUNT(*) FROM review_log"), 2);
}

TEST_F(AgainstServiceTest, AFreshStudyFileGetsItsHistoryBackAndItsNextReviewIsKept) {
    Device a("a", "0123456789abcdef0123456789abcdef", service, service.dir.path());
    Device b("b", "fedcba9876543210fedcba9876543210", service, service.dir.path());
    a.grade("char:0", 1710046800, Rating::good);
    a.grade("char:1", 1710046801, Rating::easy);
    a.grade("char:2", 1710046802, Rating::again);
    a.runSync();
    const std::int64_t xp = a.store->xpTotal();
    const std::string logs = a.logs();
    const std::string cards = a.cards();
    ASSERT_GT(xp, 0);

    a.replaceStudyFile();
    // Shows that the file really is new, so the points, logs and cards found after the sync can
    // only have come from the service, which must return to a device the reviews it sent itself.
    ASSERT_EQ(a.store->xpTotal(), 0);
    a.runSync();
    EXPECT_EQ(a.store->xpTotal(), xp);
    EXPECT_EQ(a.logs(), logs);
    EXPECT_EQ(a.cards(), cards);

    // The next review is a new log for the service, and reaches the other device.
    a.grade("char:3", 1710046900, Rating::good);
    a.runSync();
    EXPECT_TRUE(a.nothingToSend());
    sql::Connection serviceDb = openRaw(service.db);
    // Three restored reviews and the new one. If the fresh file gave the new review an id that one
    // of the restored three already has, the service would still hold three.
    EXPECT_EQ(queryInt(serviceDb, "SELECT COUNT(*) FROM sync_log"), 4);
    b.runSync();
    EXPECT_EQ(b.logs(), a.logs());
    EXPECT_EQ(queryInt(b.raw, "SELECT COUNT(*) FROM review_log WHERE card_uid='char:3'"), 1);
    EXPECT_EQ(b.store->xpTotal(), a.store->xpTotal());
}

TEST_F(AgainstServiceTest, TwoMachinesWithOneIdentifierExchangeEveryReview) {
    // A cloned image: the same machine id, so the same device identifier.
    Device a("a", "0123456789abcdef0123456789abcdef", service, service.dir.path());
    Device b("b", "0123456789abcdef0123456789abcdef", service, service.dir.path());
    ASSERT_EQ(a.client.deviceId(), b.client.deviceId());
    // Both devices start from the same seeded deck, so a log id made only from the device
    // identifier and a local row number would be the same for A's first review and B's first. Four
    // logs on each side show that the ids stay apart.
    a.grade("char:0", 1710046800, Rating::good);
    a.grade("char:1", 1710046801, Rating::hard);
    b.grade("char:2", 1710046802, Rating::easy);
    b.grade("char:3", 1710046803, Rating::again);
    a.runSync();
    b.runSync();
    a.runSync();
    for (Device* d : {&a, &b}) {
        EXPECT_EQ(queryInt(d->raw, "SELECT COUNT(*) FROM review_log"), 4);
        EXPECT_TRUE(d->nothingToSend());
    }
    EXPECT_EQ(a.logs(), b.logs());
    EXPECT_EQ(a.cards(), b.cards());
    sql::Connection serviceDb = openRaw(service.db);
    EXPECT_EQ(queryInt(serviceDb, "SELECT COUNT(*) FROM sync_log"), 4);
}

TEST_F(AgainstServiceTest, AReplacedStoreThatGrewPastTheCursorDeliversEverything) {
    Device a("a", "0123456789abcdef0123456789abcdef", service, service.dir.path());
    Device other("other", "fedcba9876543210fedcba9876543210", service, service.dir.path());
    other.addChangedCards("first:", 250);
    other.runSync();
    a.runSync();
    // Each of the 250 cards took one sequence number, and A has received them all. This is the
    // cursor that A carries over to the other store.
    ASSERT_EQ(a.store->syncCursor(), 250);
    ASSERT_EQ(queryInt(a.raw, "SELECT COUNT(*) FROM card WHERE uid LIKE 'first:%'"), 250);

    // The service's store is replaced by one that another device filled with 300 cards.
    Service replacement;
    // Its 300 cards bring the new store to sequence number 300, above A's cursor of 250. Comparing
    // the two numbers would therefore not reveal the replacement, and asking only for what follows
    // 250 would bring 50 cards and miss 250.
    Device filler("filler", "00112233445566778899aabbccddeeff", replacement,
                  replacement.dir.path());
    filler.addChangedCards("second:", 300);
    filler.runSync();
    a.use(replacement);
    a.runSync();
    EXPECT_EQ(queryInt(a.raw, "SELECT COUNT(*) FROM card WHERE uid LIKE 'second:%'"), 300);
    EXPECT_EQ(a.store->syncCursor(), 300);
    // From then on the cursor holds in the new store.
    filler.addChangedCards("third:", 2, 1710001000);
    filler.runSync();
    a.runSync();
    EXPECT_EQ(queryInt(a.raw, "SELECT COUNT(*) FROM card WHERE uid LIKE 'third:%'"), 2);
}

// An account larger than a reply may be: the service stops each reply at its budget (here a
// small one), and a new device receives everything over several syncs, its cursor never
// passing a card or log that it has not received.
TEST(AgainstServiceBudget, AStoreLargerThanTheReplyBudgetReachesANewDeviceOverSeveralSyncs) {
    // Not a fixture test, because its service needs an option of its own, so the application has
    // to be created here.
    vesko::test::ensureApp();
    Service service({"--sync-reply-budget", "20000"});
    Device other("other", "fedcba9876543210fedcba9876543210", service, service.dir.path());
    other.addChangedCards("phrase:", 600);
    // The gloss length varies with the row id up to 299 letters, so cards differ in size and
    // replies do not all end after the same number of them. The emoji takes four bytes in UTF-8,
    // which sets sizes counted in bytes apart from sizes counted in characters.
    ASSERT_TRUE(other.raw.exec("UPDATE card SET gloss = printf('\"%.*c\" 😀', id % 300, 'x')"));
    for (int i = 0; i < 600; ++i) {
        sql::Statement st(other.raw, "INSERT INTO review_log (card_uid, ts, day, rating, elapsed, "
                                     "interval) VALUES (?, ?, 19791, ?, ?, 3)");
        // 7 and 600 have no common factor, so each card gets exactly one log, but in another order
        // than the cards: i = 1 gives phrase:7 and i = 86 gives phrase:2.
        const std::string uid = "phrase:" + std::to_string(i * 7 % 600);
        st.bind(1, std::string_view(uid))
            .bind(2, std::int64_t{1710000000 + i})
            .bind(3, std::int64_t{1 + i % 4})
            .bind(4, std::int64_t{i % 5});
        ASSERT_TRUE(st.run());
    }
    // Sending may take more than one round under the small budget. The checks that follow make
    // sure that the service holds everything, so a gap on the new device can only come from
    // receiving.
    for (int round = 0; round < 3 && !other.nothingToSend(); ++round)
        other.runSync();
    ASSERT_TRUE(other.nothingToSend());
    sql::Connection serviceDb = openRaw(service.db);
    ASSERT_EQ(queryInt(serviceDb, "SELECT COUNT(*) FROM sync_card"), 600);
    ASSERT_EQ(queryInt(serviceDb, "SELECT COUNT(*) FROM sync_log"), 600);

    Device fresh("fresh", "00112233445566778899aabbccddeeff", service, service.dir.path());
    auto missing = [&](const char* table, const char* key, const char* localTable,
                       const char* localKey) {
        // Stored with a sequence number the cursor has passed, yet not on the device.
        std::int64_t n = 0;
        sql::Statement st(serviceDb,
                          std::string("SELECT ") + key + " FROM " + table + " WHERE seq <= ?");
        st.bind(1, fresh.store->syncCursor());
        // The inner query gives 1 when the row is absent and 0 when it is there, so the sum counts
        // absent rows: three passed uids with one of them absent give 0 + 1 + 0 = 1.
        while (st.step())
            n += queryInt(fresh.raw, std::string("SELECT COUNT(*) = 0 FROM ") + localTable +
                                         " WHERE " + localKey + " = '" + st.textOr(0) + "'");
        return n;
    };
    int syncs = 0;
    // -1 cannot equal the cursor of a new store, so the loop runs at least once. It ends after a
    // round that did not move the cursor, and the limit of 100 keeps a cursor that never settles
    // from looping forever.
    std::int64_t cursor = -1;
    while (fresh.store->syncCursor() != cursor && syncs < 100) {
        cursor = fresh.store->syncCursor();
        fresh.runSync();
        ++syncs;
        SCOPED_TRACE(syncs);
        EXPECT_GE(fresh.store->syncCursor(), cursor);
        EXPECT_EQ(missing("sync_card", "uid", "card", "uid"), 0);
        EXPECT_EQ(missing("sync_log", "log_id", "review_log", "log_id"), 0);
    }
    EXPECT_GT(syncs, 10) << "the account is many budgets large";
    // Shows that the loop ended because everything was received, not because the cursor got stuck
    // halfway.
    EXPECT_EQ(fresh.store->syncCursor(), queryInt(serviceDb, "SELECT v FROM meta WHERE k='seq'"));
    EXPECT_EQ(queryInt(fresh.raw, "SELECT COUNT(*) FROM card WHERE uid LIKE 'phrase:%'"), 600);
    EXPECT_EQ(fresh.logs(), other.logs());
    // Limited to the sent cards, because the UPDATE above also changed the gloss of the five
    // seeded cards on the sender, and those are not sent.
    EXPECT_EQ(fresh.rows("SELECT uid, gloss, updated_at FROM card WHERE uid LIKE 'phrase:%' "
                         "ORDER BY uid",
                         3),
              other.rows("SELECT uid, gloss, updated_at FROM card WHERE uid LIKE 'phrase:%' "
                         "ORDER BY uid",
                         3));
    // 600 received cards and the device's own five seeded ones.
    EXPECT_EQ(fresh.store->summary(19791).total, 605);
    EXPECT_EQ(fresh.store->profileStats(19791).totalReviews, 600);
}
