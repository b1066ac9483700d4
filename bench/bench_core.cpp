#include "Loop.h"
#include "Polynomial.h"
#include "Run.h"
#include "SimHarm.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {
const Polynomial plantNum{1};
const Polynomial plantDen{1, 3, 3, 1}; // (s + 1)³

RunInput defaultRun() {
    RunInput in;
    in.K = 2, in.wi = 0.5, in.wd = 5, in.N = 10;
    in.Gn = &plantNum, in.Gd = &plantDen;
    in.timeWanted = in.frequencyWanted = true;
    return in;
}

void ReadLongList(benchmark::State &state) {
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += (i ? " ; " : "") + std::to_string(i * 0.125 - 3.5) + "e-1";
    Polynomial p;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadCoefficients(text, '.', p));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(ReadLongList);

void StepResponseDefault(benchmark::State &state) {
    const Corrector c = BuildCorrector(2, 0.5, 5, 10);
    const ClosedLoop cl = BuildClosedLoop(c.Cn, c.Cd, plantNum, plantDen);
    TimeSeries ts;
    for (auto _ : state) {
        ComputeStepResponse(cl, 30, 0.01, ts);
        benchmark::DoNotOptimize(ts.y.data());
    }
}
BENCHMARK(StepResponseDefault)->Unit(benchmark::kMicrosecond);

void SweepDefault(benchmark::State &state) {
    const Corrector c = BuildCorrector(2, 0.5, 5, 10);
    const OpenLoop ol = BuildOpenLoop(c.Cn, c.Cd, plantNum, plantDen);
    FrequencySeries fs;
    for (auto _ : state) {
        ComputeFrequencySweep(ol, 0.01, 1000, 200, fs);
        benchmark::DoNotOptimize(fs.phase.data());
    }
}
BENCHMARK(SweepDefault)->Unit(benchmark::kMicrosecond);

// The stages every slider move computes: the goal (counter goal_ms) is 0.11 ms, a hundred times
// faster than the same work in scipy.signal on the machine it was measured on.
void WholeRunDefault(benchmark::State &state) {
    const RunInput in = defaultRun();
    RunOutput out;
    for (auto _ : state) {
        RunSimulation(in, out);
        benchmark::DoNotOptimize(out.time.y.data());
    }
    state.counters["goal_ms"] = 0.11;
}
BENCHMARK(WholeRunDefault)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
