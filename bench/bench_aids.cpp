#include "Analysis.h"
#include "NicholsGrid.h"
#include "RunResult.h"

#include <benchmark/benchmark.h>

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

// What the windows call after every run: poles, sampling check, step measures, margins and
// resonance, on the default loop and settings.
void AnalyseDefault(benchmark::State &state) {
    const RunInput in = defaultRun();
    RunOutput out;
    RunSimulation(in, out);
    for (auto _ : state) {
        Analysis a = AnalyseLoop(in, out);
        benchmark::DoNotOptimize(a.margins.phaseMargin.value);
    }
}
BENCHMARK(AnalyseDefault)->Unit(benchmark::kMicrosecond);

// Everything a slider move computes before the windows draw: the run and its analysis, the loops
// formed once.
void RunAndAnalyseDefault(benchmark::State &state) {
    RunRequest request;
    request.run = defaultRun();
    for (auto _ : state) {
        const RunResult result = RunAndAnalyse(request);
        benchmark::DoNotOptimize(result.analysis.margins.phaseMargin.value);
    }
}
BENCHMARK(RunAndAnalyseDefault)->Unit(benchmark::kMicrosecond);

// The same with the plant's own response read by Strejc, and, for a hidden plant, the model
// checked against the plant: a plant response of as many samples again.
void RunAndIdentify(benchmark::State &state) {
    RunRequest request;
    request.run = defaultRun();
    request.plantAlone = true;
    request.identify = IdentificationMethod::Strejc;
    request.hiddenPlant = state.range(0) != 0;
    for (auto _ : state) {
        const RunResult result = RunAndAnalyse(request);
        benchmark::DoNotOptimize(result.identified.gap);
    }
}
BENCHMARK(RunAndIdentify)->ArgName("masque")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The parts of it, to see where the time goes.
void PolesDefault(benchmark::State &state) {
    const Corrector c = BuildCorrector(2, 0.5, 5, 10);
    const ClosedLoop cl = BuildClosedLoop(c.Cn, c.Cd, plantNum, plantDen);
    for (auto _ : state) {
        ClosedLoopPoles p = ComputeClosedLoopPoles(cl);
        benchmark::DoNotOptimize(p.poles.data());
    }
}
BENCHMARK(PolesDefault)->Unit(benchmark::kMicrosecond);

void StepMetricsDefault(benchmark::State &state) {
    const RunInput in = defaultRun();
    RunOutput out;
    RunSimulation(in, out);
    const Corrector c = BuildCorrector(2, 0.5, 5, 10);
    const ClosedLoopPoles poles =
        ComputeClosedLoopPoles(BuildClosedLoop(c.Cn, c.Cd, plantNum, plantDen));
    for (auto _ : state) {
        StepMetrics m = ComputeStepMetrics(out.time, in.settings.Tmax, poles, false);
        benchmark::DoNotOptimize(m.settlingTime.value);
    }
}
BENCHMARK(StepMetricsDefault)->Unit(benchmark::kMicrosecond);

void AccuracyDefault(benchmark::State &state) {
    const RunInput in = defaultRun();
    RunOutput out;
    RunSimulation(in, out);
    const Corrector c = BuildCorrector(2, 0.5, 5, 10);
    const ClosedLoop cl = BuildClosedLoop(c.Cn, c.Cd, plantNum, plantDen);
    for (auto _ : state) {
        StepAccuracy a = CheckStepAccuracy(cl, in.settings.dt, out.time);
        benchmark::DoNotOptimize(a.outputGap);
    }
}
BENCHMARK(AccuracyDefault)->Unit(benchmark::kMicrosecond);

// The highest order checked: (s + 1)³⁰ under the default corrector, closed-loop order 32.
void AccuracyHighestOrder(benchmark::State &state) {
    Polynomial den{1};
    for (int i = 0; i < 30; ++i)
        den = Multiply(den, Polynomial{1, 1});
    RunInput in = defaultRun();
    in.Gd = &den;
    RunOutput out;
    RunSimulation(in, out);
    const Corrector c = BuildCorrector(in.K, in.wi, in.wd, in.N);
    const ClosedLoop cl = BuildClosedLoop(c.Cn, c.Cd, plantNum, den);
    for (auto _ : state) {
        StepAccuracy a = CheckStepAccuracy(cl, in.settings.dt, out.time);
        benchmark::DoNotOptimize(a.outputGap);
    }
}
BENCHMARK(AccuracyHighestOrder)->Unit(benchmark::kMicrosecond);

void MarginsDefault(benchmark::State &state) {
    const RunInput in = defaultRun();
    RunOutput out;
    RunSimulation(in, out);
    const Corrector c = BuildCorrector(2, 0.5, 5, 10);
    const OpenLoop ol = BuildOpenLoop(c.Cn, c.Cd, plantNum, plantDen);
    for (auto _ : state) {
        StabilityMargins m = ComputeMargins(ol, out.frequency);
        Resonance r = ComputeResonance(ol, out.frequency);
        benchmark::DoNotOptimize(m.phaseMargin.value);
        benchmark::DoNotOptimize(r.gainDb);
    }
}
BENCHMARK(MarginsDefault)->Unit(benchmark::kMicrosecond);

// The Black chart rebuilds its grid whenever its range changes, which autoscaling does on
// every run: the default loop's range, and one turn around the critical point.
void NicholsGridView(benchmark::State &state, NicholsView view) {
    for (auto _ : state) {
        NicholsGrid g = BuildNicholsGrid(view);
        benchmark::DoNotOptimize(g.contours.data());
    }
}
BENCHMARK_CAPTURE(NicholsGridView, DefaultLoopRange, NicholsView{-280, -80, -160, 45})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(NicholsGridView, OneTurn, NicholsView{-360, 0, -40, 40})
    ->Unit(benchmark::kMicrosecond);

void ResonanceContourDefault(benchmark::State &state) {
    for (auto _ : state) {
        NicholsContour c = IsoGainContour(4.018, {-280, -80, -160, 45});
        benchmark::DoNotOptimize(c.pieces.data());
    }
}
BENCHMARK(ResonanceContourDefault)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
