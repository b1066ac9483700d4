// A full root-locus recomputation, as when the plant, ωi, ωd, N or the K bounds change: the
// pilot, the adaptive sweep in K and the imaginary-axis crossings.
#include "RootLocus.h"

#include <benchmark/benchmark.h>

namespace {
void TimeLocus(benchmark::State &state, const LocusInput &in) {
    std::size_t samples = 0;
    for (auto _ : state) {
        const RootLocus locus = ComputeRootLocus(in);
        samples = locus.K.size();
        benchmark::DoNotOptimize(locus.branches.data());
    }
    state.counters["samples"] = double(samples);
}

// 1/(s + 1)³ under the proportional gain, K from 1 to 10.
void BM_LocusTripleLag(benchmark::State &state) {
    LocusInput in;
    in.Gn = {1}, in.Gd = {1, 3, 3, 1}, in.Kmin = 1, in.Kmax = 10;
    TimeLocus(state, in);
}
BENCHMARK(BM_LocusTripleLag)->Unit(benchmark::kMillisecond);

// A tenth-order plant, ten distinct lags 1/Π(s + 1 + 0.3·i), under the start-up gain and under
// the PID with ωi = 0.5, ωd = 5, N = 10 (twelve branches).
LocusInput TenthOrder(double wi, double wd, double N) {
    Coefficients d{1};
    for (int i = 0; i < 10; ++i) {
        Coefficients next(d.size() + 1, 0.0);
        for (std::size_t j = 0; j < d.size(); ++j) {
            next[j] += d[j] * (1.0 + 0.3 * i);
            next[j + 1] += d[j];
        }
        d = next;
    }
    LocusInput in;
    in.Gn = {1}, in.Gd = d, in.Kmin = 1, in.Kmax = 10;
    in.wi = wi, in.wd = wd, in.N = N;
    return in;
}

void BM_LocusTenthOrder(benchmark::State &state) {
    TimeLocus(state, state.range(0) ? TenthOrder(0.5, 5, 10) : TenthOrder(0, 0, 0));
}
BENCHMARK(BM_LocusTenthOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// (s + p)^n, ascending.
Coefficients PowerOf(int n, double p) {
    Coefficients c{1};
    for (int k = 0; k < n; ++k) {
        c.push_back(0.0);
        for (std::size_t i = c.size() - 1; i > 0; --i)
            c[i] = p * c[i] + c[i - 1];
        c[0] *= p;
    }
    return c;
}

// The costliest loci under the PID with ωi = 0.5, ωd = 5, N = 10, K from −100 to 100: 1/(s + 1)^298
// (range 0), where each solve costs tens of milliseconds, and (s + 2)^38/(s + 1)^38 (range 1),
// where the continuation fails at nearly every gain (goal 250 ms: what is left of an action's
// half second is for the run and the charts). The kept solves are dropped before each by
// scaling the plant by a new factor.
void BM_LocusCostliest(benchmark::State &state) {
    LocusInput in;
    in.Gn = state.range(0) ? PowerOf(38, 2) : Coefficients{1};
    in.Gd = state.range(0) ? PowerOf(38, 1) : PowerOf(298, 1);
    in.Kmin = -100, in.Kmax = 100, in.wi = 0.5, in.wd = 5, in.N = 10;
    const Coefficients Gd = in.Gd;
    double factor = 1.0;
    std::size_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        factor += 1e-3;
        for (std::size_t i = 0; i < Gd.size(); ++i)
            in.Gd[i] = Gd[i] * factor;
        state.ResumeTiming();
        const RootLocus locus = ComputeRootLocus(in);
        samples = locus.K.size();
        benchmark::DoNotOptimize(locus.branches.data());
    }
    state.counters["samples"] = double(samples);
    state.counters["goal_ms"] = 250;
}
BENCHMARK(BM_LocusCostliest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
