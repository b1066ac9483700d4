// One whole run, as the program makes it (its analysis included), at large sample counts Tmax/dt,
// to size the bound on that count: a run at the bound must stay interactive. Peak memory: run one
// case alone under /usr/bin/time -v.
#include "RunResult.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {
const Polynomial lagNum{1};
const Polynomial lag3Den{1, 3, 3, 1};                                     // (s + 1)³
const Polynomial lag10Den{1, 10, 45, 120, 210, 252, 210, 120, 45, 10, 1}; // (s + 1)¹⁰

void run(benchmark::State &state, const Polynomial &Gd) {
    RunRequest request;
    RunInput &in = request.run; // K = 1: both closed loops are stable, so every sample is computed
    in.Gn = &lagNum;
    in.Gd = &Gd;
    in.timeWanted = in.frequencyWanted = true;
    in.settings.dt = 0.01;
    in.settings.Tmax = double(state.range(0)) * in.settings.dt;
    std::size_t samples = 0;
    for (auto _ : state) {
        const RunResult result = RunAndAnalyse(request); // a fresh run allocates its series
        samples = result.output.time.size();
        benchmark::DoNotOptimize(result.output.time.y.data());
    }
    state.counters["samples"] = double(samples);
    state.counters["series_MB"] = double(samples) * 4 * sizeof(double) / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1e3; // whole process so far
}

void lag3(benchmark::State &state) {
    run(state, lag3Den);
}
void lag10(benchmark::State &state) {
    run(state, lag10Den);
}
} // namespace

BENCHMARK(lag3)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(lag10)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
