// The study store's hot paths on decks and logs of realistic size: seeding at launch, drawing
// the daily queue, the profile and badge queries over a long review history, and one grade.

#include "core/DictionaryStore.h"
#include "core/Sqlite.h"
#include "study/StudyStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace vesko;

namespace {

constexpr std::int64_t kToday = 19791;

// The folder of the benchmark databases; it goes away when the program ends.
struct BenchDir {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("vesko-bench-study-" + std::to_string(::getpid()));
    BenchDir() { std::filesystem::create_directories(path); }
    ~BenchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& benchDir() {
    static const BenchDir dir;
    return dir.path;
}

void removeDb(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
}

sql::Connection openRaw(const std::string& path) {
    std::string error;
    auto db = sql::Connection::open(path, sql::OpenMode::ReadWriteCreate, error);
    if (!db) throw std::runtime_error(error);
    return std::move(*db);
}

// `cards` cards: the first `due` reviewed and due by today, the next quarter reviewed and due
// later, the rest new. Then `logs` review log rows spread over 400 days and 24 hours.
std::unique_ptr<StudyStore> buildStore(const std::string& path, int cards, int due, int logs) {
    removeDb(path);
    auto store = std::make_unique<StudyStore>(path);
    auto raw = openRaw(path);
    raw.exec("BEGIN");
    {
        sql::Statement st(raw, "INSERT INTO card (uid, front, am, gloss, source, freq_rank, "
                               "added_day, stability, difficulty, reps, due, last_day) VALUES "
                               "(?, ?, ?, 'gloss', 'freq', ?, 0, ?, 5, ?, ?, ?)");
        for (int i = 0; i < cards; ++i) {
            const bool isDue = i < due;
            const bool later = !isDue && i < due + cards / 4;
            const std::string uid = "char:" + std::to_string(i);
            st.reset();
            st.bind(1, std::string_view(uid))
                .bind(2, std::string_view(uid))
                .bind(3, std::string_view("âm"))
                .bind(4, std::int64_t{i})
                .bind(5, isDue || later ? 3.0 + i % 40 : 0.0)
                .bind(6, std::int64_t{isDue || later ? 1 + i % 5 : 0})
                .bind(7, std::int64_t{isDue   ? kToday - i % 30
                                      : later ? kToday + 1 + i % 30
                                              : 0})
                .bind(8, std::int64_t{isDue || later ? kToday - 40 : 0});
            st.run();
        }
    }
    {
        sql::Statement st(raw, "INSERT INTO review_log (card_uid, ts, day, rating, elapsed, "
                               "interval) VALUES (?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < logs; ++i) {
            const std::int64_t day = kToday - i % 400;
            const std::string uid = "char:" + std::to_string(i % (cards > 0 ? cards : 1));
            st.reset();
            st.bind(1, std::string_view(uid))
                .bind(2, day * 86400 + (i % 24) * 3600)
                .bind(3, day)
                .bind(4, std::int64_t{1 + i % 4})
                .bind(5, std::int64_t{i % 3})
                .bind(6, std::int64_t{1 + i % 20});
            st.run();
        }
    }
    raw.exec("COMMIT");
    store->setCfg("best_streak", "12");
    return store;
}

void BM_SeedIfEmpty(benchmark::State& state) {
    const std::string dictPath = std::string(VESKO_BENCH_RESOURCE_DIR) + "/dict.sqlite";
    const std::string path = (benchDir() / "seed.sqlite").string();
    for (auto _ : state) {
        state.PauseTiming();
        removeDb(path);
        auto store = std::make_unique<StudyStore>(path);
        // A fresh dictionary store, as at launch: the corpus table is read inside the seed.
        auto dict = std::make_unique<DictionaryStore>(dictPath);
        state.ResumeTiming();
        store->seedIfEmpty(*dict);
        state.PauseTiming();
        if (store->summary(kToday).total != 800) state.SkipWithError("seed did not make 800");
        store.reset();
        dict.reset();
        state.ResumeTiming();
    }
    removeDb(path);
}
BENCHMARK(BM_SeedIfEmpty)->Unit(benchmark::kMillisecond);

void BM_Queue(benchmark::State& state) {
    const std::string path = (benchDir() / "queue.sqlite").string();
    auto store = buildStore(path, 20000, 5000, 0);
    for (auto _ : state) {
        auto q = store->queue(kToday);
        benchmark::DoNotOptimize(q);
        if (q.size() != 215) state.SkipWithError("unexpected queue size");
    }
    store.reset();
    removeDb(path);
}
BENCHMARK(BM_Queue)->Unit(benchmark::kMillisecond);

void BM_Summary(benchmark::State& state) {
    const std::string path = (benchDir() / "summary.sqlite").string();
    auto store = buildStore(path, 20000, 5000, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(store->summary(kToday));
    store.reset();
    removeDb(path);
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond);

void BM_ProfileStats(benchmark::State& state) {
    const std::string path = (benchDir() / "profile.sqlite").string();
    auto store = buildStore(path, 20000, 5000, 100000);
    for (auto _ : state)
        benchmark::DoNotOptimize(store->profileStats(kToday));
    store.reset();
    removeDb(path);
}
BENCHMARK(BM_ProfileStats)->Unit(benchmark::kMillisecond);

// The first evaluation, with no badge stored yet: every condition is measured. The deck and log
// earn ten badges: all but streak30, streak100 and streak365.
void BM_EvaluateBadgesFirst(benchmark::State& state) {
    const std::string path = (benchDir() / "badges-first.sqlite").string();
    auto store = buildStore(path, 20000, 5000, 100000);
    auto raw = openRaw(path);
    for (auto _ : state) {
        state.PauseTiming();
        raw.exec("DELETE FROM badge");
        state.ResumeTiming();
        auto awarded = store->evaluateBadges(kToday);
        benchmark::DoNotOptimize(awarded);
        if (awarded.size() != 10) state.SkipWithError("unexpected badges");
    }
    store.reset();
    removeDb(path);
}
BENCHMARK(BM_EvaluateBadgesFirst)->Unit(benchmark::kMillisecond);

// Later evaluations, as the profile makes them each time it opens.
void BM_EvaluateBadges(benchmark::State& state) {
    const std::string path = (benchDir() / "badges.sqlite").string();
    auto store = buildStore(path, 20000, 5000, 100000);
    store->evaluateBadges(kToday);
    for (auto _ : state)
        benchmark::DoNotOptimize(store->evaluateBadges(kToday));
    store.reset();
    removeDb(path);
}
BENCHMARK(BM_EvaluateBadges)->Unit(benchmark::kMillisecond);

void BM_Grade(benchmark::State& state) {
    const std::string path = (benchDir() / "grade.sqlite").string();
    auto store = buildStore(path, 20000, 5000, 0);
    std::vector<StudyCard> cards = store->queue(kToday);
    std::size_t i = 0;
    for (auto _ : state) {
        store->grade(cards[i % cards.size()], Rating::good, kToday);
        ++i;
    }
    store.reset();
    removeDb(path);
}
BENCHMARK(BM_Grade)->Unit(benchmark::kMicrosecond);

} // namespace
