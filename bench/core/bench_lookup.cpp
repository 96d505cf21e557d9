// Lookup costs on the real dictionary, beside the bare SQLite queries one lookup needs.

#include "core/LookupService.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace vesko;

namespace {

const std::string kDictPath = std::string(VESKO_BENCH_RESOURCE_DIR) + "/dict.sqlite";

struct Env {
    std::filesystem::path dir;
    std::shared_ptr<DictionaryStore> dict;
    std::shared_ptr<OverrideStore> overrides;
    std::unique_ptr<LookupService> service;

    Env() {
        dir = std::filesystem::temp_directory_path() /
              ("vesko-bench-lookup-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        dict = std::make_shared<DictionaryStore>(kDictPath);
        overrides = std::make_shared<OverrideStore>((dir / "overrides.sqlite").string());
        service = std::make_unique<LookupService>(dict, overrides);
    }
    ~Env() {
        service.reset();
        overrides.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Env& env() {
    static Env e;
    return e;
}

void BM_AnalyzeOneChar(benchmark::State& state) {
    const std::vector<std::string> input = {"數"};
    for (auto _ : state)
        benchmark::DoNotOptimize(env().service->analyze(input));
}
BENCHMARK(BM_AnalyzeOneChar)->Unit(benchmark::kMicrosecond);

void BM_AnalyzeTenChars(benchmark::State& state) {
    const std::vector<std::string> input = {"中", "華", "人", "民", "共",
                                            "和", "國", "萬", "歲", "學"};
    for (auto _ : state)
        benchmark::DoNotOptimize(env().service->analyze(input));
}
BENCHMARK(BM_AnalyzeTenChars)->Unit(benchmark::kMicrosecond);

void BM_ReverseTu(benchmark::State& state) {
    const std::vector<std::string> input = {"tư"};
    env().dict->corpusFreq("數"); // the frequency table is read once per store, not per lookup
    std::size_t candidates = 0;
    for (auto _ : state) {
        ReverseLookup r = env().service->reverse(input);
        candidates = r.syllables[0].candidates.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(BM_ReverseTu)->Unit(benchmark::kMicrosecond);

// Warm: the frequency cache is filled; what repeated calls on one store cost.
void BM_TopCharsByFreq800Warm(benchmark::State& state) {
    env().dict->corpusFreq("數");
    for (auto _ : state)
        benchmark::DoNotOptimize(env().dict->topCharsByFreq(800));
}
BENCHMARK(BM_TopCharsByFreq800Warm)->Unit(benchmark::kMillisecond);

// Cold: a fresh store, as deck seeding at launch sees it (open, read the corpus table, sort, test).
void BM_TopCharsByFreq800Cold(benchmark::State& state) {
    for (auto _ : state) {
        DictionaryStore dict(kDictPath);
        benchmark::DoNotOptimize(dict.topCharsByFreq(800));
    }
}
BENCHMARK(BM_TopCharsByFreq800Cold)->Unit(benchmark::kMillisecond);

// The four statements of a one-character lookup, each prepared, bound, stepped and finalized
// with the bare C API: the floor for BM_AnalyzeOneChar. Argument 1 keeps the dictionary's
// shared lock as DictionaryStore does; 0 is SQLite's default locking.
int runQuery(sqlite3* db, const char* sqlText, const std::string& ch) {
    sqlite3_stmt* st = nullptr;
    int rows = 0;
    if (sqlite3_prepare_v2(db, sqlText, -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, ch.data(), static_cast<int>(ch.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
            ++rows;
        }
    }
    sqlite3_finalize(st);
    return rows;
}

void BM_BareQueriesOneChar(benchmark::State& state) {
    sqlite3* dict = nullptr;
    sqlite3* overrides = nullptr;
    sqlite3_open_v2(kDictPath.c_str(), &dict, SQLITE_OPEN_READONLY, nullptr);
    if (state.range(0))
        sqlite3_exec(dict, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
    std::string overridePath = env().overrides->path();
    sqlite3_open_v2(overridePath.c_str(), &overrides, SQLITE_OPEN_READWRITE, nullptr);
    const std::string ch = "數";
    for (auto _ : state) {
        int rows = runQuery(overrides, "SELECT am FROM char_override WHERE char = ? LIMIT 1", ch);
        rows += runQuery(dict, "SELECT am FROM han_viet WHERE char = ? ORDER BY rowid", ch);
        rows += runQuery(dict, "SELECT gloss FROM kadrel WHERE char = ? LIMIT 1", ch);
        rows += runQuery(dict, "SELECT full FROM kadrel WHERE char = ? LIMIT 1", ch);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(overrides);
    sqlite3_close(dict);
}
BENCHMARK(BM_BareQueriesOneChar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
