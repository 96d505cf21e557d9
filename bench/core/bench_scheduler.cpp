#include "core/StudyScheduler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using vesko::FSRS;
using vesko::Rating;
using vesko::ReviewState;

// A new card's first grade: table look-ups only.
void BM_FSRSScheduleFirstReview(benchmark::State& state) {
    const FSRS fsrs;
    const auto rating = static_cast<Rating>(state.range(0));
    for (auto _ : state) {
        ReviewState next = fsrs.schedule(ReviewState::newState(), rating, 0);
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_FSRSScheduleFirstReview)->DenseRange(1, 4)->ArgName("rating");

// A later review: retrievability, difficulty and stability formulas.
void BM_FSRSScheduleReview(benchmark::State& state) {
    const FSRS fsrs;
    const auto rating = static_cast<Rating>(state.range(0));
    const ReviewState card{7.18, 4.93, 2, 0, 7};
    for (auto _ : state) {
        ReviewState next = fsrs.schedule(card, rating, 9);
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_FSRSScheduleReview)->DenseRange(1, 4)->ArgName("rating");

// One card followed through a long life of good grades, each on its due day.
void BM_FSRSScheduleLifetime(benchmark::State& state) {
    const FSRS fsrs;
    for (auto _ : state) {
        ReviewState card = ReviewState::newState();
        for (int i = 0; i < 20; ++i)
            card = fsrs.schedule(card, Rating::good, card.intervalDays);
        benchmark::DoNotOptimize(card);
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_FSRSScheduleLifetime);

} // namespace
