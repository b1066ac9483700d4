#include "Loop.h"
#include "Polynomial.h"
#include "Run.h"
#include "SimHarm.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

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

// 10⁶ samples (Tmax = 10 000 s at dt = 0.01 s), the most a run takes: the closed loop's step
// response, against the loop-level run with the actuator saturating, a load disturbance and
// measurement noise.
void StepResponseMillion(benchmark::State &state) {
    const Corrector c = BuildCorrector(2, 0.5, 5, 10);
    const ClosedLoop cl = BuildClosedLoop(c.Cn, c.Cd, plantNum, plantDen);
    TimeSeries ts;
    for (auto _ : state) {
        ComputeStepResponse(cl, 10000, 0.01, ts);
        benchmark::DoNotOptimize(ts.y.data());
    }
}
BENCHMARK(StepResponseMillion)->Unit(benchmark::kMillisecond);

void LoopResponseMillion(benchmark::State &state) {
    LoopRealism r;
    r.saturation = true, r.uMin = -1.2, r.uMax = 1.2, r.antiWindup = AntiWindup::Clamping;
    r.disturbance = 0.3, r.disturbanceTime = 20, r.noiseSigma = 0.01;
    LoopSeries ls;
    for (auto _ : state) {
        ComputeLoopResponse(2, 0.5, 5, 10, plantNum, plantDen, r, 10000, 0.01, ls);
        benchmark::DoNotOptimize(ls.y.data());
    }
}
BENCHMARK(LoopResponseMillion)->Unit(benchmark::kMillisecond);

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

// The least time of f over a few runs, in ms.
template <class F> double leastMs(F f) {
    double least = INFINITY;
    for (int i = 0; i < 100; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        least = std::min(least, took.count());
    }
    return least;
}

struct Floor {
    double steps, calls; // ms
};

// The floor of a run on this machine: its RK4 steps one after another, each as long as its
// longest dependency chain, and the sweep's libm calls at their own arguments, back to back.
// The rest (the other sums of a step, the stores, the polynomials at jω) is left out: no build
// of the run can go below it.
Floor runFloor(const RunInput &in, const RunOutput &out) {
    // Along a step, three times the last state's stage value h·k + x and its term in the next
    // slope's sum, u − a·w; then the state's update x + h/6·(S + k4) and its term in the next
    // step's first slope: 8 products and 9 sums, each waiting for the one before. Written so
    // that each operation's result is the next one's first operand: no move between them.
    const std::size_t stepCount = out.time.size() - 1;
    // The constants read afresh at each step, as the step reads its own operands, and the end
    // value stored: held in registers through the whole loop, or the chain's value moved through
    // a general register, they slow the chain on this core (58 cycles a step instead of 50).
    const volatile double constants[4] = {in.settings.dt, 0.5, -0.5, 1.0};
    volatile double end = 0.0;
    const auto steps = [&] {
        double s = 0.5;
        for (std::size_t i = 0; i < stepCount; ++i) {
            const double h = constants[0], q = constants[1], a = constants[2], p = constants[3];
            for (int stage = 0; stage < 3; ++stage)
                s = (s * h + q) * a + p;
            s = ((s + q) * h + q) * a + p;
        }
        end = s;
    };

    // Two angles and one logarithm a point; the grid is the one the run before computed.
    const Corrector c = BuildCorrector(in.K, in.wi, in.wd, in.N);
    const OpenLoop ol = BuildOpenLoop(c.Cn, c.Cd, *in.Gn, *in.Gd);
    struct Point {
        double rN, iN, rD, iD, ratio;
    };
    std::vector<Point> points;
    for (double w : out.frequency.w) {
        Point pt;
        SimHarm::PolyAtJw(w, ol.numerator.data(), ol.numerator.count, pt.rN, pt.iN);
        SimHarm::PolyAtJw(w, ol.denominator.data(), ol.denominator.count, pt.rD, pt.iD);
        pt.ratio = (pt.rN * pt.rN + pt.iN * pt.iN) / (pt.rD * pt.rD + pt.iD * pt.iD);
        points.push_back(pt);
    }
    const auto calls = [&] {
        for (const Point &pt : points) {
            benchmark::DoNotOptimize(std::log10(pt.ratio));
            benchmark::DoNotOptimize(std::atan2(pt.iN, pt.rN));
            benchmark::DoNotOptimize(std::atan2(pt.iD, pt.rD));
        }
    };
    return {leastMs(steps), leastMs(calls)};
}

// The stages every slider move computes. The goal (counter goal_ms) is 1.2 times their floor on
// the machine it runs on (floor_ms, from floor_steps_ms and floor_calls_ms), and at most 0.11 ms,
// a hundred times faster than the same work in scipy.signal on the machine that was measured on.
void WholeRunDefault(benchmark::State &state) {
    const RunInput in = defaultRun();
    RunOutput out;
    RunSimulation(in, out);
    const Floor floor = runFloor(in, out);
    for (auto _ : state) {
        RunSimulation(in, out);
        benchmark::DoNotOptimize(out.time.y.data());
    }
    state.counters["floor_ms"] = floor.steps + floor.calls;
    state.counters["floor_steps_ms"] = floor.steps;
    state.counters["floor_calls_ms"] = floor.calls;
    state.counters["goal_ms"] = std::min(0.11, 1.2 * (floor.steps + floor.calls));
}
BENCHMARK(WholeRunDefault)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
