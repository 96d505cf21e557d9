// The first sync of a new device on a large account: the service holds 20,000 cards and 20,000
// review logs made on another device, and a freshly seeded deck of 800 cards syncs once.
//
// Measured apart: the service's reply build (in this process, on the service's own file), the
// client's decode and merge of that reply, and the whole sync against the running service. The
// whole sync also reports `stall_ms`, the longest time the main thread's event loop did not turn
// while the sync ran (how long a key press or a repaint would have waited), with a write to the
// study file on the main thread every 20 ms meanwhile.

#include "../../server/Database.h"
#include "../../server/SyncStore.h"
#include "SyncBenchSupport.h"

#include "core/Sqlite.h"
#include "platform/web/WebClient.h"
#include "study/StudyStore.h"
#include "study/StudySyncService.h"
#include "study/SyncRecords.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

using namespace vesko;

namespace {

constexpr int kCards = 20'000;
constexpr int kLogs = 20'000;
constexpr int kSeeded = 800;
constexpr int kBatch = 4'000; // per request while filling the account, well under the body limit
constexpr std::int64_t kBase = 1710046800;

void waitUntil(const std::function<bool()>& done) {
    vesko::bench::waitUntil(done, 120'000);
}

SyncCard accountCard(int i) {
    SyncCard c;
    // The first cards are characters that the new device's seeded deck also holds.
    c.uid = i < kSeeded ? "char:" + std::to_string(i) : "phrase:" + std::to_string(i);
    c.front = "中國人";
    c.am = "trung, quốc, nhân";
    c.gloss = "người Trung Quốc";
    c.source = i < kSeeded ? "freq" : "lookup";
    c.stability = 12.75 + i % 97;
    c.difficulty = 4.4 + (i % 13) / 10.0;
    c.reps = 3 + i % 11;
    c.lapses = i % 3;
    c.state = "review";
    c.due = 19800 + i % 300;
    c.lastDay = 19700 + i % 90;
    c.updatedAt = kBase + i;
    return c;
}

SyncLog accountLog(int i) {
    return SyncLog{"4F2C7A11-0B6D-4E55-9C3A-2D8E6F1A9B07:" + std::to_string(i + 1),
                   accountCard(i % kCards).uid,
                   kBase + i,
                   19700 + i % 90,
                   1 + i % 4,
                   i % 30,
                   1 + i % 60,
                   -1};
}

// The application, the running service with the large account, and a seeded study file that
// every run copies.
struct World {
    vesko::test::UniqueTempDir dir;
    std::string serviceDb = (dir.path() / "service.sqlite").string();
    std::unique_ptr<vesko::test::ServiceProcess> service;
    std::string templatePath = (dir.path() / "template.sqlite").string();
    std::unique_ptr<QSettings> settings;
    WebClient client;
    QString token;
    int copies = 0;

    World() {
        vesko::bench::startApplication(dir.path(), "bench_sync_first");

        token = QString::fromStdString(vesko::bench::createToken(serviceDb, "big"));
        service = std::make_unique<vesko::test::ServiceProcess>(serviceDb);
        settings = std::make_unique<QSettings>(
            QString::fromStdString((dir.path() / "settings.ini").string()), QSettings::IniFormat);
        settings->setValue("web.baseURL", QString("http://127.0.0.1:%1").arg(service->port()));
        client.setSettings(settings.get());
        client.setTokenSource(
            [t = token](auto done) { QTimer::singleShot(0, [done, t] { done(t); }); });
        fillAccount();
        makeTemplate();
    }

    // Another device pushes the account's cards and logs, as its syncs would.
    void fillAccount() {
        for (int first = 0; first < std::max(kCards, kLogs); first += kBatch) {
            SyncRequest push;
            push.deviceId = "4F2C7A11-0B6D-4E55-9C3A-2D8E6F1A9B07";
            for (int i = first; i < std::min(first + kBatch, kCards); ++i)
                push.cards.push_back(accountCard(i));
            for (int i = first; i < std::min(first + kBatch, kLogs); ++i)
                push.logs.push_back(accountLog(i));
            auto request = client.authorizedPost(WebClient::Endpoint::studySync, token);
            bool done = false;
            bool ok = false;
            client.send(*request, QByteArray::fromStdString(*encodeSyncRequest(push)),
                        [&](std::optional<QByteArray> r) {
                            ok = r.has_value();
                            done = true;
                        });
            waitUntil([&] { return done; });
            if (!ok) throw std::runtime_error("filling the account failed");
        }
    }

    // A new device's deck: 800 seeded cards, never reviewed.
    void makeTemplate() {
        { StudyStore create(templatePath); }
        std::string error;
        auto db = sql::Connection::open(templatePath, sql::OpenMode::ReadWriteCreate, error);
        db->exec("BEGIN");
        for (int i = 0; i < kSeeded; ++i) {
            sql::Statement st(*db, "INSERT INTO card (uid, front, am, gloss, source, freq_rank, "
                                   "added_day) VALUES (?, '中', 'trung', 'giữa', 'freq', ?, 0)");
            const std::string uid = "char:" + std::to_string(i);
            st.bind(1, std::string_view(uid)).bind(2, std::int64_t{i}).run();
        }
        db->exec("COMMIT");
    }

    std::string freshStudyFile() {
        const std::string path =
            (dir.path() / ("study-" + std::to_string(copies++) + ".sqlite")).string();
        std::filesystem::copy_file(templatePath, path);
        return path;
    }

    // The reply that the new device's first sync receives, as the service sends it.
    std::string firstReply(const std::string& deviceId) {
        SyncRequest request;
        request.deviceId = deviceId;
        auto http = client.authorizedPost(WebClient::Endpoint::studySync, token);
        std::string body;
        bool done = false;
        client.send(*http, QByteArray::fromStdString(*encodeSyncRequest(request)),
                    [&](std::optional<QByteArray> r) {
                        if (r) body = r->toStdString();
                        done = true;
                    });
        waitUntil([&] { return done; });
        return body;
    }
};

World& world() {
    // Destroyed at exit, which stops the service; the application object is never destroyed.
    static World w;
    return w;
}

// True when the study file holds every card and log of the account.
bool mergedWhole(const std::string& path) {
    std::string error;
    auto db = sql::Connection::open(path, sql::OpenMode::ReadOnly, error);
    if (!db) return false;
    sql::Statement cards(*db, "SELECT COUNT(*) FROM card");
    sql::Statement logs(*db, "SELECT COUNT(*) FROM review_log");
    return cards.step() && cards.int64(0) == kCards && logs.step() && logs.int64(0) == kLogs;
}

// The longest gap between two turns of the event loop while it runs, leaving out the time
// spent in `excluded` (the benchmark's own writes, measured apart).
class StallMeter {
public:
    StallMeter() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        timer_.start();
    }
    double stopMs() {
        tick();
        timer_.stop();
        return static_cast<double>(longest_) / 1e6;
    }
    // Runs `work` and returns how long it took in milliseconds, which no gap counts.
    double excluded(const std::function<void()>& work) {
        tick();
        QElapsedTimer took;
        took.start();
        work();
        const qint64 ns = took.nsecsElapsed();
        clock_.restart();
        return static_cast<double>(ns) / 1e6;
    }

private:
    void tick() {
        longest_ = std::max(longest_, clock_.nsecsElapsed());
        clock_.restart();
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// The service's work for the new device's request: reading the account's cards and logs and
// writing the reply's JSON.
void BM_FirstSyncServiceReply(benchmark::State& state) {
    World& w = world();
    service::Database db(w.serviceDb);
    service::SyncStore store(db);
    size_t bytes = 0;
    for (auto _ : state) {
        service::SyncRequest request;
        request.deviceId = "NEW-DEVICE";
        const std::string body = service::encodeSyncResponse(store.sync("big", request));
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}

// The client's decode of that reply.
void BM_FirstSyncDecode(benchmark::State& state) {
    World& w = world();
    const std::string reply = w.firstReply(w.client.deviceId().toStdString());
    for (auto _ : state) {
        auto decoded = decodeSyncResponse(reply);
        if (!decoded || decoded->cards.size() != kCards || decoded->logs.size() != kLogs) {
            state.SkipWithError("unexpected reply");
            break;
        }
        benchmark::DoNotOptimize(decoded);
    }
}

// The client's merge of the decoded reply into the seeded deck as a sync runs it: slices on
// the main thread, then the write-ahead log copied back (on a pool thread in a sync). Reports
// the longest slice.
void BM_FirstSyncMerge(benchmark::State& state) {
    World& w = world();
    const auto reply = decodeSyncResponse(w.firstReply(w.client.deviceId().toStdString()));
    if (!reply) return state.SkipWithError("unexpected reply");
    double longest = 0;
    std::int64_t slices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = w.freshStudyFile();
        StudyStore store(path);
        StudyStore::SyncMerge merge;
        merge.sent.deviceId = w.client.deviceId().toStdString();
        merge.reply = *reply;
        state.ResumeTiming();
        store.setSlicedMerge(true);
        bool done = false;
        while (!done) {
            const auto start = std::chrono::steady_clock::now();
            done = store.mergeSyncSlice(merge, StudySyncService::sliceBudget);
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took.count());
            ++slices;
        }
        StudyStore::checkpoint(path);
        store.setSlicedMerge(false);
        state.PauseTiming();
        if (!mergedWhole(path)) state.SkipWithError("the reply was not taken whole");
        state.ResumeTiming();
    }
    state.counters["slices"] =
        static_cast<double>(slices) / static_cast<double>(state.iterations());
    state.counters["longest_slice_ms"] = longest;
}

// The whole first sync against the running service. Meanwhile the main thread writes to the
// study file every 20 ms, as grading would. `stall_ms` is the longest time its event loop did
// not turn, those writes left out; `write_ms` is the longest of them, and `idle_write_ms` the
// longest of as many writes with no sync running (each write waits for the disk).
void BM_FirstSyncEndToEnd(benchmark::State& state) {
    World& w = world();
    StudySyncService sync;
    sync.setClient(&w.client);
    StallMeter stall;
    double longestStall = 0;
    double longestWrite = 0;
    double longestIdleWrite = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto path = w.freshStudyFile();
        auto store = std::make_unique<StudyStore>(path);
        int writesMade = 0;
        double* longest = &longestWrite;
        QTimer writes;
        writes.setInterval(20);
        QObject::connect(&writes, &QTimer::timeout, [&] {
            ++writesMade;
            *longest = std::max(*longest, stall.excluded([&] { store->recordLookup("中", "中"); }));
        });
        state.ResumeTiming();
        stall.start();
        writes.start();
        bool done = false;
        sync.sync(*store, [&] { done = true; });
        waitUntil([&] { return done; });
        state.PauseTiming();
        longestStall = std::max(longestStall, stall.stopMs());
        // As many writes again without a sync, for comparison.
        longest = &longestIdleWrite;
        const int during = writesMade;
        waitUntil([&] { return writesMade >= 2 * during; });
        writes.stop();
        store.reset();
        if (!mergedWhole(path)) state.SkipWithError("the reply was not taken whole");
        state.ResumeTiming();
    }
    state.counters["stall_ms"] = longestStall;
    state.counters["write_ms"] = longestWrite;
    state.counters["idle_write_ms"] = longestIdleWrite;
}

} // namespace

BENCHMARK(BM_FirstSyncServiceReply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FirstSyncDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FirstSyncMerge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FirstSyncEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
