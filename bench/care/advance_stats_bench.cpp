// How long a start after a long absence takes: selecting a character advances its
// record from the last save to now, at most 30 days of one-minute steps.
#include "domain/pet_stats.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace kibbo {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

const TimePoint kNow = TimePoint(std::chrono::milliseconds(1767603600000));

void advanceAfter(benchmark::State& state, std::chrono::microseconds absence, bool eats) {
    const PetStats start = PetStats::fresh(kNow - absence);
    for (auto _ : state) {
        PetStats advanced = advanceStats(start, kNow, eats);
        benchmark::DoNotOptimize(advanced);
    }
}

void BM_AdvanceOneMinute(benchmark::State& state) {
    advanceAfter(state, minutes(1), true);
}
void BM_AdvanceOneDay(benchmark::State& state) {
    advanceAfter(state, hours(24), true);
}
// 30 days is the cap: 43 200 steps, the most a start can cost.
void BM_AdvanceThirtyDays(benchmark::State& state) {
    advanceAfter(state, hours(24 * 30), true);
}
void BM_AdvanceFortyDays(benchmark::State& state) {
    advanceAfter(state, hours(24 * 40), true);
}
void BM_AdvanceThirtyDaysNonEater(benchmark::State& state) {
    advanceAfter(state, hours(24 * 30), false);
}

BENCHMARK(BM_AdvanceOneMinute);
BENCHMARK(BM_AdvanceOneDay);
BENCHMARK(BM_AdvanceThirtyDays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvanceFortyDays)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdvanceThirtyDaysNonEater)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kibbo

BENCHMARK_MAIN();
