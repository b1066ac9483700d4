#include "Analysis.h"
#include "Errors.h"
#include "RootLocus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace {
const Polynomial cubicNum{1}, cubicDen{1, 3, 3, 1}; // 1/(s + 1)³

RunInput defaults(double wd = 5) {
    RunInput in;
    in.K = 2, in.wi = 0.5, in.wd = wd, in.N = 10;
    in.Gn = &cubicNum, in.Gd = &cubicDen;
    in.timeWanted = in.frequencyWanted = true;
    return in;
}

TEST(AnalyseLoop, DefaultLoop) {
    const RunInput in = defaults();
    RunOutput out;
    RunSimulation(in, out);
    const Analysis a = AnalyseLoop(in, out);
    ASSERT_TRUE(a.available);
    EXPECT_EQ(a.poles.stability, Stability::Stable);
    EXPECT_FALSE(a.sampling.tooCoarse);
    EXPECT_TRUE(a.step.settlingTime.defined());
    EXPECT_EQ(a.margins.phaseMargin.state, MarginState::Defined);
    EXPECT_EQ(a.resonance.state, ResonanceState::Peak);
    const auto lines = StepChartLines(a, PlainNumber);
    EXPECT_EQ(lines.front(), "Boucle fermée stable");
    EXPECT_EQ(lines.size(), 6u);
}

TEST(AnalyseLoop, CoarseSamplingAfterTheRunOverflowed) {
    // N·ωd = 1000 with dt = 0.01: the filter pole near −1000 gives |R(λ·dt)| ≈ 291 per step and
    // the samples leave the double range long before the horizon, on a stable loop.
    const RunInput in = defaults(100);
    RunOutput out;
    EXPECT_THROW(RunSimulation(in, out), FloatError);
    ASSERT_TRUE(out.timeRan);
    ASSERT_FALSE(out.frequencyRan);
    const Analysis a = AnalyseLoop(in, out);
    EXPECT_EQ(a.poles.stability, Stability::Stable);
    EXPECT_TRUE(a.sampling.tooCoarse);
    EXPECT_NEAR(a.sampling.fastestPole.real(), -1000, 1);
    EXPECT_EQ(a.step.riseTime.state, MetricState::CoarseSampling);
    EXPECT_EQ(a.step.finalValue.value, 1.0); // exact: the integral action
    const auto lines = StepChartLines(a, PlainNumber);
    EXPECT_EQ(lines.back(),
              "Échantillonnage trop grossier pour la dynamique la plus rapide : réduire la "
              "période");
    // The frequency stage never ran: the margins come from a sweep of the same grid.
    RunInput frequencyOnly = in;
    frequencyOnly.timeWanted = false;
    RunOutput swept;
    RunSimulation(frequencyOnly, swept);
    const Analysis b = AnalyseLoop(frequencyOnly, swept);
    EXPECT_EQ(a.margins.phaseMargin.value, b.margins.phaseMargin.value);
    EXPECT_EQ(a.resonance.gainDb, b.resonance.gainDb);
    EXPECT_EQ(b.step.finalValue.state, MetricState::NoData);
}

TEST(AnalyseLoop, LoopThatCannotBeNormalised) {
    // (1 − s)/(1 + s) under K = 1: Q's leading coefficient vanishes; the open loop still has
    // margins (|L| = 1 everywhere, the phase −2·atan ω never reaches −180°).
    const Polynomial gn{1, -1}, gd{1, 1};
    RunInput in;
    in.Gn = &gn, in.Gd = &gd;
    RunOutput out;
    const Analysis a = AnalyseLoop(in, out);
    ASSERT_TRUE(a.available);
    EXPECT_EQ(a.poles.stability, Stability::NotAvailable);
    EXPECT_EQ(StabilityText(a.poles.stability), "Stabilité de la boucle fermée non déterminée");
    EXPECT_EQ(a.margins.phaseMargin.state, MarginState::Undefined);
    EXPECT_EQ(a.margins.gainMargin.state, MarginState::Infinite);
}

TEST(AnalyseLoop, LoopsBeyondTheDoubleRangeHaveNoMarginsAndNoError) {
    // 2·1.7e308: neither the closed loop nor the open loop can be formed.
    const Polynomial gn{1.7e308}, gd{1};
    RunInput in;
    in.K = 2, in.Gn = &gn, in.Gd = &gd;
    in.frequencyWanted = true;
    RunOutput out;
    EXPECT_THROW(RunSimulation(in, out), FloatError);
    Analysis a;
    ASSERT_NO_THROW(a = AnalyseLoop(in, out));
    EXPECT_EQ(a.poles.stability, Stability::NotAvailable);
    EXPECT_EQ(a.margins.phaseMargin.state, MarginState::NotAvailable);
    EXPECT_EQ(a.resonance.state, ResonanceState::NotAvailable);
}

TEST(AnalyseLoop, UnstableVerdictInTheText) {
    const Polynomial gn{1}, gd{0, 2, 3, 1};
    RunInput in;
    in.K = 10, in.Gn = &gn, in.Gd = &gd;
    in.timeWanted = true;
    RunOutput out;
    RunSimulation(in, out);
    const auto lines = StepChartLines(AnalyseLoop(in, out), PlainNumber);
    // Said once: the measures do not repeat the reason.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Boucle fermée instable", "Mesures : non définies"}));
}

// The verdict speaks of the poles the pole map shows at the same K: at K = 0 the integral
// action keeps its pole at 0, which is no stable pole.
struct VerdictCase {
    const char *name;
    double K, wi;
    const char *verdict;
};

void PrintTo(const VerdictCase &c, std::ostream *os) {
    *os << c.name;
}

class VerdictAndMap : public testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictAndMap, AgreeOnThePoles) {
    const VerdictCase &c = GetParam();
    RunInput in = defaults();
    in.K = c.K, in.wi = c.wi;
    RunOutput out;
    RunSimulation(in, out);
    const Analysis a = AnalyseLoop(in, out);
    const auto lines = StepChartLines(a, PlainNumber);
    EXPECT_EQ(lines.front(), c.verdict);
    EXPECT_EQ(a.step.finalValue.value, c.K == 0 ? 0.0 : 1.0);

    const RootLocus locus =
        ComputeRootLocus(MakeLocusInput(cubicNum, cubicDen, in.wi, in.wd, in.N, 0, 10));
    std::vector<std::complex<double>> map = LocusPolesAt(locus, c.K);
    ASSERT_EQ(a.poles.poles.size(), map.size());
    for (std::complex<double> p : a.poles.poles) {
        const auto nearest = std::min_element(map.begin(), map.end(), [&](auto x, auto y) {
            return std::abs(x - p) < std::abs(y - p);
        });
        EXPECT_LT(std::abs(*nearest - p), 1e-4) << p; // a triple pole to about ε^(1/3)
        map.erase(nearest);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gains, VerdictAndMap,
    testing::Values(VerdictCase{"ZeroGainWithIntegral", 0, 0.5,
                                "Boucle fermée à la limite de stabilité : pôle en s = 0"},
                    VerdictCase{"ZeroGainWithoutIntegral", 0, 0, "Boucle fermée stable"},
                    VerdictCase{"OrdinaryGain", 2, 0.5, "Boucle fermée stable"}));

// Above the dear degree, the solves started ahead of the run are every one the analysis and the
// locus then ask for: none is done again.
struct AheadCase {
    const char *name;
    int order; // of the plant 1/(s + 1)^order
    double K, wi, wd, N;
};

void PrintTo(const AheadCase &c, std::ostream *os) {
    *os << c.name;
}

class SolvedAhead : public testing::TestWithParam<AheadCase> {};

TEST_P(SolvedAhead, NothingLeftToSolve) {
    const AheadCase &c = GetParam();
    Polynomial den(c.order + 1);
    for (int i = 0; i <= c.order; ++i)
        den[i] = std::round(std::tgamma(c.order + 1.0) /
                            (std::tgamma(i + 1.0) * std::tgamma(c.order - i + 1.0)));
    RunInput in = defaults();
    in.Gd = &den;
    in.K = c.K, in.wi = c.wi, in.wd = c.wd, in.N = c.N;
    const LocusInput locus = MakeLocusInput(cubicNum, den, in.wi, in.wd, in.N, -10, 10);
    const long before = DearSolveCount();
    { const SolvesAhead ahead = SolveAnalysisAhead(in, &locus); }
    const long ahead = DearSolveCount();
    EXPECT_GE(ahead - before, 3); // at least the poles and the locus at both bounds
    const Analysis a = AnalyseLoop(in, RunOutput{});
    EXPECT_EQ(DearSolveCount(), ahead);
    const RootLocus l = ComputeRootLocus(locus);
    EXPECT_EQ(DearSolveCount(), ahead);
    EXPECT_EQ(a.poles.poles.size(), std::size_t(c.order + (c.wi != 0) + (c.N != 0)));
    EXPECT_TRUE(l.available);
}

INSTANTIATE_TEST_SUITE_P(Loops, SolvedAhead,
                         testing::Values(AheadCase{"PID", 60, 2, 0.5, 5, 10},
                                         AheadCase{"PI", 80, 1, 0.2, 0, 0},
                                         AheadCase{"ZeroGain", 120, 0, 0.5, 5, 10}));

TEST(AnalyseLoop, NothingForAPlantThatCannotRun) {
    const Polynomial gn{1, 2, 3}, gd{1, 1}; // numerator above the denominator
    RunInput in;
    in.Gn = &gn, in.Gd = &gd;
    EXPECT_FALSE(AnalyseLoop(in, RunOutput{}).available);
}
} // namespace
