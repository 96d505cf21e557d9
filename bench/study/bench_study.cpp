// The study store's hot paths on decks and logs of realistic and of large size: seeding at
// launch, drawing the daily queue, the summary, the profile and badge queries over a long review
// history, the quiz's wrong answers, and one grade.

#include "core/DictionaryStore.h"
#include "core/Sqlite.h"
#include "study/StudyStore.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vesko;

namespace {

constexpr std::int64_t kToday = 19791;
// Every figure of the goal table is the median (or the worst) of this many runs.
constexpr int kRuns = 9;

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

// One of the 20,992 characters of the CJK Unified Ideographs block, as UTF-8.
std::string hanCharacter(int i) {
    const auto c = static_cast<unsigned>(0x4E00 + i % 20992);
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

// `cards` cards: the first quarter reviewed and due by today (spread over the last 30 days),
// the next quarter reviewed and due later, the rest new. Then `logs` review log rows spread
// over 400 days and 24 hours.
std::unique_ptr<StudyStore> buildStore(const std::string& path, int cards, int logs) {
    removeDb(path);
    { StudyStore schema(path); }
    auto raw = openRaw(path);
    // A million log rows touch the pages of four indexes in random order: with SQLite's small
    // default cache, building them is mostly disk traffic.
    raw.exec("PRAGMA cache_size=-262144");
    // The rows go in without the triggers of the running totals; the store then builds the
    // totals from them in one pass, as it does for a file from before the totals.
    std::vector<std::string> triggers;
    {
        sql::Statement st(raw, "SELECT name FROM sqlite_master WHERE type='trigger'");
        while (st.step())
            triggers.push_back(st.textOr(0));
    }
    for (const auto& name : triggers)
        raw.exec("DROP TRIGGER " + name);
    raw.exec("BEGIN");
    {
        sql::Statement st(raw, "INSERT INTO card (uid, front, am, gloss, source, freq_rank, "
                               "added_day, stability, difficulty, reps, due, last_day) VALUES "
                               "(?, ?, ?, 'gloss', 'freq', ?, 0, ?, 5, ?, ?, ?)");
        const int due = cards / 4;
        for (int i = 0; i < cards; ++i) {
            const bool isDue = i < due;
            const bool later = !isDue && i < 2 * due;
            const std::string uid = "char:" + std::to_string(i);
            const std::string front = hanCharacter(i);
            st.reset();
            st.bind(1, std::string_view(uid))
                .bind(2, std::string_view(front))
                .bind(3, std::string_view("âm " + std::to_string(i)))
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
    auto store = std::make_unique<StudyStore>(path);
    store->setCfg("best_streak", "12");
    return store;
}

// Google Benchmark calls a benchmark function several times while it sizes the runs; a store
// with a million log rows is built once per program and shared by the read-only benchmarks.
StudyStore& sharedStore(int cards, int logs) {
    static std::map<std::pair<int, int>, std::unique_ptr<StudyStore>> stores;
    auto& slot = stores[{cards, logs}];
    if (!slot) {
        const std::string path = (benchDir() / ("deck-" + std::to_string(cards) + "-" +
                                                std::to_string(logs) + ".sqlite"))
                                     .string();
        slot = buildStore(path, cards, logs);
    }
    return *slot;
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
// One seed per run, so that the worst run is the worst seed.
BENCHMARK(BM_SeedIfEmpty)->Iterations(1)->Repetitions(20)->Unit(benchmark::kMillisecond);

// The same queue of 215 cards (200 due, 15 new) from decks of growing size.
void BM_QueueByDeckSize(benchmark::State& state) {
    StudyStore& store = sharedStore(static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        auto q = store.queue(kToday);
        benchmark::DoNotOptimize(q);
        if (q.size() != 215) state.SkipWithError("unexpected queue size");
    }
}
BENCHMARK(BM_QueueByDeckSize)
    ->Arg(1000)
    ->Arg(20000)
    ->Arg(100000)
    ->Repetitions(kRuns)
    ->Unit(benchmark::kMillisecond);

void BM_Summary(benchmark::State& state) {
    StudyStore& store = sharedStore(static_cast<int>(state.range(0)), 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.summary(kToday));
}
BENCHMARK(BM_Summary)->Arg(20000)->Arg(100000)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);

// A deck of 20,000 cards with review logs of growing length.
void BM_ProfileStats(benchmark::State& state) {
    StudyStore& store = sharedStore(20000, static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.profileStats(kToday));
}
BENCHMARK(BM_ProfileStats)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Repetitions(kRuns)
    ->Unit(benchmark::kMillisecond);

// The wrong answers of one quiz question, as the study window asks for them.
void BM_DistractorReadings(benchmark::State& state) {
    StudyStore& store = sharedStore(static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        auto texts = store.distractorReadings("char:7", 4);
        benchmark::DoNotOptimize(texts);
        if (texts.size() != 12) state.SkipWithError("unexpected number of readings");
    }
}
BENCHMARK(BM_DistractorReadings)->Arg(50000)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);

void BM_DistractorFronts(benchmark::State& state) {
    StudyStore& store = sharedStore(static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        auto texts = store.distractorFronts("char:7", 3);
        benchmark::DoNotOptimize(texts);
        if (texts.size() != 9) state.SkipWithError("unexpected number of fronts");
    }
}
BENCHMARK(BM_DistractorFronts)->Arg(50000)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);

// The first evaluation, with no badge stored yet: every condition is measured. The deck and log
// earn ten badges: all but streak30, streak100 and streak365.
void BM_EvaluateBadgesFirst(benchmark::State& state) {
    const std::string path = (benchDir() / "badges-first.sqlite").string();
    auto store = buildStore(path, 20000, 100000);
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
    auto store = buildStore(path, 20000, 100000);
    store->evaluateBadges(kToday);
    for (auto _ : state)
        benchmark::DoNotOptimize(store->evaluateBadges(kToday));
    store.reset();
    removeDb(path);
}
BENCHMARK(BM_EvaluateBadges)->Unit(benchmark::kMillisecond);

void BM_Grade(benchmark::State& state) {
    const std::string path = (benchDir() / "grade.sqlite").string();
    auto store = buildStore(path, 20000, 0);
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
