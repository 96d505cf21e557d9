// One study sync against vesko-service on loopback: 500 changed cards and 500 review logs go
// out while another device's 500 cards and 500 logs come back. Besides the whole sync, its
// three parts are measured on their own: reading and encoding the request, the transfer (with
// the service's own work), and decoding and merging the reply.

#include "SyncBenchSupport.h"

#include "core/Sqlite.h"
#include "platform/web/WebClient.h"
#include "study/StudyStore.h"
#include "study/StudySyncService.h"
#include "study/SyncRecords.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace vesko;

namespace {

// Size of both sides of the sync: the changed cards and logs in the template, the other device's
// cards and logs, and the counts that BM_SyncMerge expects back.
constexpr int kChanged = 500;
// Time origin for the rows. Our changes are stamped kBase to kBase + 499 and the other device's
// kBase + 10,000 to kBase + 10,499, so its version of a shared card is the newer one.
constexpr std::int64_t kBase = 1710046800;

void waitUntil(const std::function<bool()>& done) {
    vesko::bench::waitUntil(done, 60'000);
}

// Everything the benchmarks share: the application, the service, a template study file with
// 800 cards of which 500 changed and 500 pending logs, and the other device's changes.
struct World {
    // Declared first because the paths below are built from it, and so that it is destroyed last,
    // after the service and the settings whose files lie in it.
    vesko::test::UniqueTempDir dir;
    std::string serviceDb = (dir.path() / "service.sqlite").string();
    std::unique_ptr<vesko::test::ServiceProcess> service;
    std::string templatePath = (dir.path() / "template.sqlite").string();
    // Stands before the client, which is given a raw pointer to it and so has to be destroyed
    // first.
    std::unique_ptr<QSettings> settings;
    WebClient client;
    std::string otherBody; // the other device's request
    int copies = 0;

    World() {
        vesko::bench::startApplication(dir.path(), "bench_sync");

        service = std::make_unique<vesko::test::ServiceProcess>(serviceDb);
        settings = std::make_unique<QSettings>(
            QString::fromStdString((dir.path() / "settings.ini").string()), QSettings::IniFormat);
        // The port is known only from the started service, so the service comes before this line
        // and the client gets the settings after it.
        settings->setValue("web.baseURL", QString("http://127.0.0.1:%1").arg(service->port()));
        client.setSettings(settings.get());
        makeTemplate();
        makeOtherDevice();
    }

    // Opening and closing a StudyStore first gives the file its tables. The rows are then written
    // with plain SQL, which lets the review state and time stamps be set directly.
    void makeTemplate() {
        { StudyStore create(templatePath); }
        std::string error;
        auto db = sql::Connection::open(templatePath, sql::OpenMode::ReadWriteCreate, error);
        // One transaction for all 1,300 inserts; otherwise SQLite would commit each row
        // separately.
        db->exec("BEGIN");
        for (int i = 0; i < 800; ++i) {
            sql::Statement st(*db,
                              "INSERT INTO card (uid, front, am, gloss, source, freq_rank, "
                              "added_day, stability, difficulty, reps, state, due, last_day, "
                              "updated_at) VALUES (?, ?, 'trung, trúng', 'giữa', 'freq', ?, 0, "
                              "?, 5.2, ?, ?, 19800, 19791, ?)");
            const std::string uid = "char:" + std::to_string(i);
            // Card 0 becomes a reviewed card with stability 3.7, one repetition and updated_at
            // kBase. Card 500 is the first that stays new, with zeros in those three columns.
            const bool changed = i < kChanged;
            st.bind(1, std::string_view(uid))
                .bind(2, std::string_view("中"))
                .bind(3, std::int64_t{i})
                .bind(4, changed ? 3.7 : 0.0)
                .bind(5, std::int64_t{changed ? 1 : 0})
                .bind(6, std::string_view(changed ? "review" : "new"))
                .bind(7, changed ? kBase + i : std::int64_t{0})
                .run();
        }
        for (int i = 0; i < kChanged; ++i) {
            sql::Statement st(*db, "INSERT INTO review_log (card_uid, ts, day, rating, elapsed, "
                                   "interval) VALUES (?, ?, 19791, 3, 0, 4)");
            const std::string uid = "char:" + std::to_string(i);
            st.bind(1, std::string_view(uid)).bind(2, kBase + i).run();
        }
        // freshStudyFile copies this file alone, so the rows must be committed and the local
        // connection closed before the first copy is made.
        db->exec("COMMIT");
    }

    // The other device: half of its cards are newer versions of ours, half are new to us.
    void makeOtherDevice() {
        SyncRequest other;
        other.deviceId = "OTHER-DEVICE";
        for (int i = 0; i < kChanged; ++i) {
            SyncCard c;
            // i = 0 gives char:0, which the template also has; i = 1 gives char:1001, beyond its
            // 800 cards. That makes 250 shared and 250 new uids.
            c.uid = "char:" + std::to_string(i % 2 == 0 ? i : 1000 + i);
            c.front = "中";
            c.am = "trung";
            c.gloss = "giữa";
            c.source = "lookup";
            c.stability = 9.1;
            c.difficulty = 4.4;
            c.reps = 2;
            c.state = "review";
            c.due = 19810;
            c.lastDay = 19795;
            c.updatedAt = kBase + 10'000 + i;
            other.cards.push_back(c);
            // The values go by position, so they must follow the field order of SyncLog. The
            // running number, from 1, keeps the log ids distinct.
            other.logs.push_back(SyncLog{"OTHER-DEVICE:" + std::to_string(i + 1), c.uid,
                                         kBase + 10'000 + i, 19795, 4, 4, 9, -1});
        }
        otherBody = *encodeSyncRequest(other);
    }

    // A fresh account on the service that already holds the other device's changes.
    QString freshAccount() {
        const std::string token =
            vesko::bench::createToken(serviceDb, "bench" + std::to_string(copies));
        const QString t = QString::fromStdString(token);
        auto request = client.authorizedPost(WebClient::Endpoint::studySync, t);
        bool done = false;
        // The callback writes to a local flag, so the wait below has to finish before this
        // function returns.
        client.send(*request, QByteArray::fromStdString(otherBody),
                    [&](std::optional<QByteArray>) { done = true; });
        waitUntil([&] { return done; });
        return t;
    }

    // A copy of the template for one run.
    std::string freshStudyFile() {
        const std::string path =
            (dir.path() / ("study-" + std::to_string(copies++) + ".sqlite")).string();
        // copy_file fails if the target exists, which is why each copy takes the next number.
        std::filesystem::copy_file(templatePath, path);
        return path;
    }

    void useToken(const QString& token) {
        // Answers from a zero timer, so the token arrives on a later turn of the event loop and
        // not inside the request for it. The lambdas hold the token by value because they outlive
        // this call.
        client.setTokenSource(
            [token](auto done) { QTimer::singleShot(0, [done, token] { done(token); }); });
    }
};

World& world() {
    // Destroyed at exit, which stops the service; the application object is never destroyed.
    static World w;
    return w;
}

void BM_SyncEndToEnd(benchmark::State& state) {
    World& w = world();
    StudySyncService sync;
    sync.setClient(&w.client);
    for (auto _ : state) {
        state.PauseTiming();
        // A finished sync changes both the account and the study file, so both are prepared anew
        // for each pass, off the clock.
        w.useToken(w.freshAccount());
        StudyStore store(w.freshStudyFile());
        state.ResumeTiming();
        bool done = false;
        sync.sync(store, [&] { done = true; });
        waitUntil([&] { return done; });
        state.PauseTiming();
        // The push cursor should stand at our own newest card, 1710046800 + 499 = 1710047299, and
        // not at the later stamps of the merged cards.
        if (store.cardPushCursor() != kBase + kChanged - 1) state.SkipWithError("push not taken");
        state.ResumeTiming();
    }
}

void BM_SyncEncode(benchmark::State& state) {
    World& w = world();
    // One copy serves all passes: nothing is sent or merged here, so the cursors stay put and each
    // pass reads the same rows.
    StudyStore store(w.freshStudyFile());
    size_t bytes = 0;
    for (auto _ : state) {
        SyncRequest request;
        request.deviceId = w.client.deviceId().toStdString();
        request.cards = store.changedCards(store.cardPushCursor());
        request.logs = store.unsyncedLogs(request.deviceId);
        request.since = store.syncCursor();
        auto body = encodeSyncRequest(request);
        bytes = body->size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["request_bytes"] = static_cast<double>(bytes);
}

// The POST and its reply, with the service storing 500 cards and 500 logs and answering with
// the other device's.
void BM_SyncTransfer(benchmark::State& state) {
    World& w = world();
    std::string body;
    {
        StudyStore store(w.freshStudyFile());
        SyncRequest request;
        request.deviceId = w.client.deviceId().toStdString();
        request.cards = store.changedCards(0);
        request.logs = store.unsyncedLogs(request.deviceId);
        body = *encodeSyncRequest(request);
    }
    size_t replyBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString token = w.freshAccount();
        // Built off the clock, as it carries this pass's token; the timed part is the send and the
        // wait for its reply.
        auto request = w.client.authorizedPost(WebClient::Endpoint::studySync, token);
        state.ResumeTiming();
        bool done = false;
        w.client.send(*request, QByteArray::fromStdString(body), [&](std::optional<QByteArray> r) {
            replyBytes = r ? static_cast<size_t>(r->size()) : 0;
            done = true;
        });
        waitUntil([&] { return done; });
    }
    state.counters["reply_bytes"] = static_cast<double>(replyBytes);
}

void BM_SyncMerge(benchmark::State& state) {
    World& w = world();
    // The reply that a sync of the template receives.
    std::string replyBody;
    // Outlives the block because the merge needs what was sent as well as the reply.
    SyncRequest sent;
    {
        StudyStore store(w.freshStudyFile());
        sent.deviceId = w.client.deviceId().toStdString();
        sent.cards = store.changedCards(0);
        sent.logs = store.unsyncedLogs(sent.deviceId);
        auto request = w.client.authorizedPost(WebClient::Endpoint::studySync, w.freshAccount());
        bool done = false;
        w.client.send(*request, QByteArray::fromStdString(*encodeSyncRequest(sent)),
                      [&](std::optional<QByteArray> r) {
                          if (r) replyBody = r->toStdString();
                          done = true;
                      });
        waitUntil([&] { return done; });
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Merging writes to the store, so each pass starts from an unmerged copy.
        StudyStore store(w.freshStudyFile());
        state.ResumeTiming();
        auto reply = decodeSyncResponse(replyBody);
        // The two devices together have 750 distinct cards and 1,000 logs. Exactly 500 of each
        // means that the reply leaves out what this device sent.
        if (!reply || reply->cards.size() != kChanged || reply->logs.size() != kChanged) {
            state.SkipWithError("unexpected reply");
            break;
        }
        store.mergeSyncReply(sent, *reply);
    }
}

} // namespace

// Real time is used because much of the work is done in the service's process. The count is fixed
// since each pass has costly setup that the timer does not see.
BENCHMARK(BM_SyncEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
// The setup lies outside the loop here, so the library can choose the number of passes.
BENCHMARK(BM_SyncEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncTransfer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_SyncMerge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
