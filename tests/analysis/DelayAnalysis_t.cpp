#include "Analysis.h"
#include "BlackLocus.h"
#include "Delay.h"
#include "Margins.h"
#include "Nyquist.h"
#include "RootLocus.h"
#include "RunResult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace {
constexpr double pi = std::numbers::pi, deg = 180 / pi;

struct Loop {
    OpenLoop open;
    FrequencySeries sweep;
};

Loop delayed(double K, double wi, double wd, double N, const Polynomial &Gn, const Polynomial &Gd,
             double tau, double wmin = 0.01, double wmax = 1000, std::uint32_t points = 200) {
    const Corrector c = BuildCorrector(K, wi, wd, N);
    Loop l{BuildOpenLoop(c.Cn, c.Cd, Gn, Gd), {}};
    l.open.delay = tau;
    ComputeFrequencySweep(l.open, wmin, wmax, points, l.sweep);
    return l;
}

NumberFormat format(int digits) {
    return [digits](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        return std::string(text);
    };
}

// e^(−s)/s under K = 1: |L| = 1/ω crosses 1 at ω = 1, where the phase is −90° − 57.30°.
TEST(DelayMargins, IntegratorBehindOneSecond) {
    const Loop l = delayed(1, 0, 0, 0, Polynomial{1}, Polynomial{0, 1}, 1.0);
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);
    ASSERT_EQ(m.phaseMargin.state, MarginState::Defined);
    EXPECT_NEAR(m.phaseMargin.w, 1.0, 1e-12);
    EXPECT_NEAR(m.phaseMargin.value, 90.0 - deg, 1e-9); // 32.70°
    ASSERT_EQ(m.delayMargin.state, MarginState::Defined);
    EXPECT_NEAR(m.delayMargin.value, pi / 2 - 1, 1e-11); // 0.5708 s
    // The first phase crossover: ω + π/2 = π, |L| = 2/π.
    ASSERT_FALSE(m.phaseCrossovers.empty());
    EXPECT_NEAR(m.phaseCrossovers.front().w, pi / 2, 1e-12);
    EXPECT_NEAR(m.gainMargin.value, 20 * std::log10(pi / 2), 1e-9);
    const std::vector<std::string> lines = MarginLines(m, format(4));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Marge de retard = 0.5708 s"), lines.end());
}

// k·e^(−τs)/(1 + Ts): every phase crossover inside the sweep solves ω·τ + arctan(ω·T) = π + 2πm
// and has the gain margin 20·log10(√(1 + ω²T²)/k). One root per m from the first on.
struct LagCase {
    const char *name;
    double k, tau, T;
};

class LagPhaseCrossovers : public testing::TestWithParam<LagCase> {};

TEST_P(LagPhaseCrossovers, SolveTheTranscendentalEquation) {
    const LagCase c = GetParam();
    const Loop l = delayed(c.k, 0, 0, 0, Polynomial{1}, Polynomial{1, c.T}, c.tau);
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);
    ASSERT_FALSE(m.phaseCrossovers.empty());
    for (std::size_t i = 0; i < m.phaseCrossovers.size(); ++i) {
        const Crossover &x = m.phaseCrossovers[i];
        const double w = x.w;
        EXPECT_NEAR(w * c.tau + std::atan(w * c.T), pi + 2 * pi * double(i), 1e-9 * w * c.tau);
        EXPECT_NEAR(x.margin, 20 * std::log10(std::sqrt(1 + w * w * c.T * c.T) / c.k), 1e-8);
        EXPECT_NEAR(x.phaseDeg, -180.0 - 360.0 * double(i), 1e-7);
    }
    // Up to the sweep's end: the last root below 1000 rad/s is there.
    const double last = m.phaseCrossovers.back().w;
    EXPECT_GT(last + 2 * pi / c.tau, 1000.0);
}

INSTANTIATE_TEST_SUITE_P(Table, LagPhaseCrossovers,
                         testing::Values(LagCase{"oneOverFivePlusDelay", 1, 1, 5},
                                         LagCase{"longDelay", 2, 10, 1},
                                         LagCase{"shortDelay", 0.5, 0.05, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// ωu solves ω + arctan(5ω) = π (here by fixed point on ω = π − arctan(5ω), which contracts near
// the root since |d/dω arctan(5ω)| = 5/(1 + 25ω²) < 1 there), Ku = √(1 + 25ωu²).
TEST(DelayZieglerNichols, LagPlusDeadTimeByHand) {
    double wu = 1.0;
    for (int i = 0; i < 200; ++i)
        wu = 0.5 * (wu + pi - std::atan(5 * wu));
    const double Ku = std::sqrt(1 + 25 * wu * wu);
    const ZieglerNicholsTuning z = ZieglerNichols({1}, {1, 5}, 1.0);
    ASSERT_TRUE(z.found);
    EXPECT_NEAR(z.wu, wu, 1e-12);
    EXPECT_NEAR(z.Ku, Ku, 1e-10);
    EXPECT_NEAR(z.K, 0.6 * Ku, 1e-10);
    EXPECT_NEAR(z.wi, wu / pi, 1e-12);
    EXPECT_NEAR(z.wd, 4 * wu / pi, 1e-12);
    // Without a delay the plant has no crossover at all.
    EXPECT_FALSE(ZieglerNichols({1}, {1, 5}, 0.0).found);
}

// e^(−s)/s under K is stable for K < π/2 exactly, a pair crossing at each K = π/2 + 2πm;
// e^(−s)/(1 + 5s) up to its Ku ≈ 8.5 (no pole at the origin, the contour starts at s = 0).
struct NyquistCase {
    const char *name;
    double K;
    int Z;
    double lag = 0.0; // T of 1/(1 + Ts) instead of 1/s
};

class DelayedNyquist : public testing::TestWithParam<NyquistCase> {};

TEST_P(DelayedNyquist, CountsTheExactLoop) {
    const NyquistCase c = GetParam();
    const Loop l = delayed(c.K, 0, 0, 0, Polynomial{1},
                           c.lag > 0 ? Polynomial{1, c.lag} : Polynomial{0, 1}, 1.0);
    const NyquistCount count = CountEncirclements(l.open);
    ASSERT_EQ(count.state, NyquistState::Counted);
    EXPECT_EQ(count.P, 0);
    EXPECT_EQ(count.Z, c.Z);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DelayedNyquist,
    testing::Values(NyquistCase{"wellInside", 0.5, 0}, NyquistCase{"justBelow", 1.55, 0},
                    NyquistCase{"justAbove", 1.6, 2}, NyquistCase{"twoPairsOut", 8.0, 4},
                    NyquistCase{"lagBelowKu", 8.0, 0, 5.0}, NyquistCase{"lagAboveKu", 9.0, 2, 5.0}),
    [](const auto &info) { return std::string(info.param.name); });

RunRequest delayedRun(const Polynomial &Gn, const Polynomial &Gd, double tau, double Tmax) {
    RunRequest r;
    r.run.K = 2, r.run.wi = 0.5, r.run.wd = 5, r.run.N = 10;
    r.run.Gn = &Gn, r.run.Gd = &Gd;
    r.run.timeWanted = r.run.frequencyWanted = true;
    r.run.settings.Tmax = Tmax;
    r.run.delay = tau;
    r.Kmin = 0, r.Kmax = 10;
    return r;
}

double envelope(const TimeSeries &s, double from, double to) {
    double most = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s.t[i] >= from && s.t[i] <= to)
            most = std::max(most, std::fabs(s.y[i] - 1.0));
    return most;
}

// The shown delay margin is the limit: 2% below it the loop is stable, by Nyquist and by its
// step response dying out; 2% above it unstable, the response growing.
TEST(DelayMargin, IsTheStabilityLimit) {
    const Polynomial Gn{1}, Gd{1, 3, 3, 1};
    const RunResult none = RunAndAnalyse(delayedRun(Gn, Gd, 0.0, 30));
    ASSERT_EQ(none.analysis.margins.phaseMargin.state, MarginState::Defined);
    const RunResult probe = RunAndAnalyse(delayedRun(Gn, Gd, 1e-9, 30));
    const double tm = probe.analysis.margins.delayMargin.value;
    ASSERT_GT(tm, 0.0);
    EXPECT_NEAR(tm,
                none.analysis.margins.phaseMargin.value / deg / none.analysis.margins.phaseMargin.w,
                1e-6);
    for (const double factor : {0.98, 1.02}) {
        const RunResult r = RunAndAnalyse(delayedRun(Gn, Gd, factor * tm, 300));
        ASSERT_TRUE(r.output.loopRan);
        const bool stable = factor < 1;
        EXPECT_EQ(r.analysis.poles.stability, stable ? Stability::Stable : Stability::Unstable);
        const double early = envelope(r.output.time, 100, 200),
                     late = envelope(r.output.time, 200, 300);
        EXPECT_EQ(late < early, stable) << factor << ": " << early << " → " << late;
    }
}

// τ = 10 s to 1000 rad/s on 200 points: the delay's phase alone turns by 90 000° per decade at
// the top, yet the phase is the rational part's, unwrapped without a jump, minus exactly ω·τ.
TEST(DelayPhase, ContinuousOnACoarseGrid) {
    const Polynomial Gn{1}, Gd{1, 3, 3, 1};
    const Loop l = delayed(2, 0.5, 5, 10, Gn, Gd, 10.0);
    Loop rational = l;
    rational.open.delay = 0;
    ComputeFrequencySweep(rational.open, 0.01, 1000, 200, rational.sweep);
    for (std::size_t k = 0; k < l.sweep.size(); ++k) {
        EXPECT_EQ(l.sweep.phase[k], rational.sweep.phase[k] - l.sweep.w[k] * 10.0 * deg);
        if (k > 0) {
            EXPECT_LT(std::fabs(rational.sweep.phase[k] - rational.sweep.phase[k - 1]), 10.0);
        }
        EXPECT_EQ(l.sweep.gain[k], rational.sweep.gain[k]);
    }
    // The margins follow the same branch: a crossover's phase sits on the chart's curve.
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);
    for (const Crossover &c : m.gainCrossovers)
        EXPECT_NEAR(c.phaseDeg,
                    UnwrappedPhaseAt(rational.open, rational.sweep, c.w) - c.w * 10.0 * deg, 1e-6);
    EXPECT_GT(m.phaseCrossovers.size(), 1000u); // every one up to 1000 rad/s, about ω·τ/2π
}

// τ = 0 is the run without a delay, bit for bit: the linear step response, the rational sweep,
// the plant's own locus and no delay texts.
TEST(DelayZero, IsTheRationalRun) {
    const Polynomial Gn{1}, Gd{1, 3, 3, 1};
    const RunResult r = RunAndAnalyse(delayedRun(Gn, Gd, 0.0, 30));
    const Corrector c = BuildCorrector(2, 0.5, 5, 10);
    TimeSeries step;
    ComputeStepResponse(BuildClosedLoop(c.Cn, c.Cd, Gn, Gd), 30, 0.01, step);
    FrequencySeries sweep;
    ComputeFrequencySweep(BuildOpenLoop(c.Cn, c.Cd, Gn, Gd), 0.01, 1000, 200, sweep);
    const auto same = [](const std::vector<double> &a, const std::vector<double> &b) {
        return a.size() == b.size() &&
               std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    EXPECT_FALSE(r.output.loopRan);
    EXPECT_TRUE(same(r.output.time.y, step.y));
    EXPECT_TRUE(same(r.output.time.u, step.u));
    EXPECT_TRUE(same(r.output.frequency.phase, sweep.phase));
    EXPECT_EQ(r.locus.Gd, (Coefficients{1, 3, 3, 1}));
    EXPECT_TRUE(DelayPoleLines(r.analysis).empty());
    for (const std::string &line : MarginLines(r.analysis.margins, format(3)))
        EXPECT_EQ(line.find("retard"), std::string::npos) << line;
}

// Behind a delay the pole map says what its poles are, and when they tell another story than
// the exact loop.
TEST(DelayPoles, PadeNamedAndDisagreementTold) {
    const Polynomial Gn{1}, Gd{1, 5};
    RunRequest request = delayedRun(Gn, Gd, 1.0, 30);
    const RunResult r = RunAndAnalyse(request);
    ASSERT_EQ(r.locus.Gd.size(), 2u + padeOrder);
    const std::vector<std::string> lines = DelayPoleLines(r.analysis);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Retard approché par Padé d'ordre 4");

    Analysis a = r.analysis;
    a.padeStability = Stability::Stable;
    a.poles.stability = Stability::Unstable;
    ASSERT_EQ(DelayPoleLines(a).size(), 2u);
    EXPECT_NE(DelayPoleLines(a).back().find("exacte est instable"), std::string::npos);
}

// Black's automatic view behind a delay: one turn left of the leftmost margin point, whatever
// the delay adds beyond it; every dot inside that phase range inside the gain range too.
struct BlackViewCase {
    const char *name;
    double K, wi, wd, N, tau, T;
    double wmax;
    double phaseLow; // NAN: no view of its own
};

class DelayBlackView : public testing::TestWithParam<BlackViewCase> {};

TEST_P(DelayBlackView, OneTurnPastTheMargins) {
    const BlackViewCase c = GetParam();
    const Loop l =
        delayed(c.K, c.wi, c.wd, c.N, Polynomial{1}, Polynomial{1, c.T}, c.tau, 0.01, c.wmax);
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);
    const std::optional<BlackView> v = DelayedBlackView(l.sweep, m);
    if (std::isnan(c.phaseLow)) {
        EXPECT_FALSE(v);
        return;
    }
    ASSERT_TRUE(v);
    EXPECT_NEAR(v->phaseLow, c.phaseLow, 0.1);
    EXPECT_LE(v->phaseHigh - v->phaseLow, 720.0);
    EXPECT_LE(v->phaseLow, -180.0);
    EXPECT_GE(v->phaseHigh, -180.0);
    EXPECT_LE(v->gainLow, 0.0);
    EXPECT_GE(v->gainHigh, 0.0);
    std::size_t inside = 0;
    for (std::size_t k = 0; k < l.sweep.size(); ++k)
        if (l.sweep.phase[k] >= v->phaseLow) {
            ++inside;
            EXPECT_LE(l.sweep.phase[k], v->phaseHigh);
            EXPECT_GE(l.sweep.gain[k], v->gainLow);
            EXPECT_LE(l.sweep.gain[k], v->gainHigh);
        }
    EXPECT_GT(inside, 10u);
    EXPECT_LT(inside, l.sweep.size());
}

// e^(−s)/(1 + 5s): under K = 1 |L| < 1 (no gain crossover, the gain margin's at −180°); under
// Ziegler–Nichols' PID the gain crossover at −140.4° is right of it; under K·(1 + N) = 11 the
// loop is unstable, its gain crossover at −210.3°. A delay of 20 s on 1/(1 + 100s) turns the
// phase by 1146° a decade near 1 rad/s. Without a delay, or swept only to where the phase is
// −136°, the view fits the locus as before.
INSTANTIATE_TEST_SUITE_P(
    Table, DelayBlackView,
    testing::Values(BlackViewCase{"proportional", 1, 0, 0, 0, 1, 5, 100, -540},
                    BlackViewCase{"zieglerNichols", 5.101, 0.5375, 2.15, 10, 1, 5, 100, -540},
                    BlackViewCase{"unstable", 1, 0, 0, 10, 1, 5, 100, -570.3},
                    BlackViewCase{"longDelaySlowLag", 1, 0, 0, 0, 20, 100, 1000, -540},
                    BlackViewCase{"noDelay", 1, 0, 0, 0, 0, 5, 100, NAN},
                    BlackViewCase{"sweptShort", 1, 0, 0, 0, 1, 5, 1, NAN}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace
