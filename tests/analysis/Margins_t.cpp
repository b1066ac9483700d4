#include "Margins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {
constexpr double deg = 180 / std::numbers::pi;

struct Loop {
    OpenLoop open;
    FrequencySeries sweep;
};

Loop openLoop(double K, double wi, double wd, double N, const Polynomial &Gn, const Polynomial &Gd,
              double wmin = 0.01, double wmax = 1000) {
    const Corrector c = BuildCorrector(K, wi, wd, N);
    Loop l{BuildOpenLoop(c.Cn, c.Cd, Gn, Gd), {}};
    ComputeFrequencySweep(l.open, wmin, wmax, 200, l.sweep);
    return l;
}

// Crossovers are Newton-polished on the polynomials: agreement to rounding, loosened for the
// derived quantities (degrees, dB) by their condition.
constexpr double pulsation = 1e-12, angle = 1e-9, decibel = 1e-9;

// K/(s(s + 1)(s + 2)): the phase −90 − atan ω − atan(ω/2) reaches −180° at ω = √2, where
// |L| = K/6; the gain crosses 0 dB where ω²(1 + ω²)(4 + ω²) = K².
class ThirdOrderType1 : public testing::TestWithParam<double> {};

TEST_P(ThirdOrderType1, MarginsFromTheClosedForm) {
    const double K = GetParam();
    const Loop l = openLoop(K, 0, 0, 0, Polynomial{1}, Polynomial{0, 2, 3, 1});
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);

    ASSERT_EQ(m.phaseCrossovers.size(), 1u);
    ASSERT_EQ(m.gainMargin.state, MarginState::Defined);
    EXPECT_NEAR(m.gainMargin.w, std::sqrt(2.0), pulsation);
    EXPECT_NEAR(m.gainMargin.value, 20 * std::log10(6 / K), decibel);
    EXPECT_NEAR(m.phaseCrossovers[0].phaseDeg, -180, angle);

    double lo = 0, hi = 10; // ω² by bisection on the increasing cubic
    for (int i = 0; i < 200; ++i) {
        const double y = 0.5 * (lo + hi);
        (y * (1 + y) * (4 + y) < K * K ? lo : hi) = y;
    }
    const double wc = std::sqrt(lo);
    ASSERT_EQ(m.gainCrossovers.size(), 1u);
    ASSERT_EQ(m.phaseMargin.state, MarginState::Defined);
    EXPECT_NEAR(m.phaseMargin.w, wc, 1e-9);
    EXPECT_NEAR(m.phaseMargin.value, 90 - (std::atan(wc) + std::atan(wc / 2)) * deg, 1e-7);
    EXPECT_NEAR(m.gainCrossovers[0].gainDb, 0, decibel);
}

// Stable below K = 6, unstable above (negative margins).
INSTANTIATE_TEST_SUITE_P(Gains, ThirdOrderType1, testing::Values(0.5, 2.0, 10.0));

// PI with ωi = 1 on (s + 1)²/s²: L = K(s + 1)³/s³, phase −270 + 3·atan ω from ω = 0.
// |L| = 1 where K^(2/3)(1 + ω²) = ω²; −180° at ω = 1/√3 where |L| = 8K, so a gain margin of
// −20·log10(8K). Stable for K > 1/8 (Routh on (1 + K)s³ + 3Ks² + 3Ks + K).
class PhaseFromMinus270 : public testing::TestWithParam<double> {};

TEST_P(PhaseFromMinus270, MarginsOnTheChartsBranch) {
    const double K = GetParam();
    const Loop l = openLoop(K, 1, 0, 0, Polynomial{1, 2, 1}, Polynomial{0, 0, 1});
    ASSERT_LT(l.sweep.phase.front(), -268); // the Bode chart starts on this branch
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);

    const double k23 = std::cbrt(K * K), wc = std::sqrt(k23 / (1 - k23));
    const double phase = -270 + 3 * std::atan(wc) * deg;
    ASSERT_EQ(m.gainCrossovers.size(), 1u);
    EXPECT_NEAR(m.gainCrossovers[0].w, wc, pulsation);
    EXPECT_NEAR(m.gainCrossovers[0].phaseDeg, phase, angle);
    EXPECT_NEAR(m.phaseMargin.value, 180 + phase, angle);
    EXPECT_EQ(m.phaseMargin.value > 0, K > 1.0 / 8);

    ASSERT_EQ(m.phaseCrossovers.size(), 1u);
    EXPECT_NEAR(m.gainMargin.w, 1 / std::sqrt(3.0), pulsation);
    EXPECT_NEAR(m.phaseCrossovers[0].phaseDeg, -180, angle);
    EXPECT_NEAR(m.gainMargin.value, -20 * std::log10(8 * K), decibel);
}

// 2^(−3/2): crossover at ω = 1, phase −135°, margin 45°. 1/27: crossover at 1/(2√2), phase
// −211.6°, margin −31.6° (its principal value +148.4° would read as a comfortable loop).
INSTANTIATE_TEST_SUITE_P(Gains, PhaseFromMinus270, testing::Values(std::pow(2.0, -1.5), 1.0 / 27));

TEST(Margins, PhaseOnTheBranchOfTheSweepBeyondMinus360) {
    // 1/(s + 1)^6 under K = 100: the phase −6·atan ω passes −180° at tan 30° and −360° at
    // tan 60°; only the first is a phase crossover. |L| = 1 where (1 + ω²)³ = 100.
    const Loop l = openLoop(100, 0, 0, 0, Polynomial{1}, Polynomial{1, 6, 15, 20, 15, 6, 1});
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);
    ASSERT_EQ(m.phaseCrossovers.size(), 1u);
    EXPECT_NEAR(m.phaseCrossovers[0].w, std::tan(std::numbers::pi / 6), pulsation);
    const double wc = std::sqrt(std::cbrt(100.0) - 1);
    ASSERT_EQ(m.gainCrossovers.size(), 1u);
    EXPECT_NEAR(m.gainCrossovers[0].w, wc, pulsation);
    // Past −360° on the chart: −6·atan(1.91) = −374.1°, a margin of −194.1° (the loop is
    // unstable, as the gain margin says too), not the +165.9° of the nearest −540° line.
    EXPECT_NEAR(m.gainCrossovers[0].phaseDeg, -6 * std::atan(wc) * deg, angle);
    EXPECT_EQ(m.gainCrossovers[0].criticalPhase, -180);
    EXPECT_NEAR(m.phaseMargin.value, 180 - 6 * std::atan(wc) * deg, angle);
    EXPECT_LT(m.gainMargin.value, 0);
}

TEST(Margins, TwoGainCrossoversWorstIsReported) {
    // 0.5/(s² + 0.1s + 1): |L| = 1 where (1 − y)² + 0.01y = 0.25, y = ω²,
    // y = (1.99 ± √0.9601)/2; the phase −atan2(0.1ω, 1 − ω²) nears −180° without crossing it.
    const Loop l = openLoop(0.5, 0, 0, 0, Polynomial{1}, Polynomial{1, 0.1, 1});
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);
    ASSERT_EQ(m.gainCrossovers.size(), 2u);
    const double wLow = std::sqrt((1.99 - std::sqrt(0.9601)) / 2);
    const double wHigh = std::sqrt((1.99 + std::sqrt(0.9601)) / 2);
    auto pm = [](double w) { return 180 - std::atan2(0.1 * w, 1 - w * w) * deg; };
    EXPECT_NEAR(m.gainCrossovers[0].w, wLow, pulsation);
    EXPECT_NEAR(m.gainCrossovers[1].w, wHigh, pulsation);
    EXPECT_NEAR(m.gainCrossovers[0].margin, pm(wLow), angle);
    EXPECT_NEAR(m.gainCrossovers[1].margin, pm(wHigh), angle);
    EXPECT_EQ(m.phaseMargin.index, 1);
    EXPECT_EQ(m.gainMargin.state, MarginState::Infinite);
    EXPECT_TRUE(m.phaseCrossovers.empty());
}

TEST(Margins, CrossoverOutsideTheSweepIsStillFound) {
    const Loop l = openLoop(2, 0, 0, 0, Polynomial{1}, Polynomial{0, 2, 3, 1}, 0.01, 1);
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);
    ASSERT_EQ(m.phaseCrossovers.size(), 1u);
    EXPECT_FALSE(m.phaseCrossovers[0].inSweep);
    EXPECT_NEAR(m.phaseCrossovers[0].phaseDeg, -180, angle);
    EXPECT_TRUE(m.gainCrossovers.at(0).inSweep);
}

// Open loops that start on a −180° line at ω = 0, with the open-loop poles right of the axis.
struct StartCase {
    const char *name;
    double K;
    Polynomial Gn, Gd;
    int unstablePoles;
    bool crossesAtZero;
    double gainMarginDb; // at ω = 0, when it crosses there
};

void PrintTo(const StartCase &c, std::ostream *os) {
    *os << c.name;
}

class StartOnCritical : public testing::TestWithParam<StartCase> {};

TEST_P(StartOnCritical, PhaseCrossoverAtZeroAndPoleCount) {
    const StartCase &c = GetParam();
    const Loop l = openLoop(c.K, 0, 0, 0, c.Gn, c.Gd);
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);
    EXPECT_EQ(m.unstableOpenLoopPoles, c.unstablePoles);
    const bool atZero = !m.phaseCrossovers.empty() && m.phaseCrossovers[0].w == 0.0;
    ASSERT_EQ(atZero, c.crossesAtZero);
    if (!atZero)
        return;
    const Crossover &zero = m.phaseCrossovers[0];
    EXPECT_FALSE(zero.inSweep);
    EXPECT_NEAR(zero.phaseDeg, l.sweep.phase.front(), 1.0); // the chart's branch
    EXPECT_EQ(zero.criticalPhase, zero.phaseDeg);
    ASSERT_EQ(m.gainMargin.state, MarginState::Defined);
    EXPECT_NEAR(m.gainMargin.value, c.gainMarginDb, decibel);
    EXPECT_EQ(m.gainMargin.w, 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, StartOnCritical,
    testing::Values(
        // |L(0)| = 1/30: 20·log10 30 = 29.54 dB; |L| < 1 everywhere, no gain crossover.
        StartCase{"UnstablePole", 1, {1}, {-30, 1}, 1, true, 20 * std::log10(30.0)},
        // −2/(s + 1): stable pole, the gain at ω = 0 is 2, a negative margin.
        StartCase{"NegativeGain", -2, {1}, {1, 1}, 0, true, -20 * std::log10(2.0)},
        // 1/((s − 1)(s − 2)) = 1/(s² − 3s + 2): L(0) = 1/2 > 0.
        StartCase{"TwoUnstablePolesPositiveStart", 1, {1}, {2, -3, 1}, 2, false, 0},
        // An integrator on the axis is not counted, nor is the start at ω = 0 a crossover.
        StartCase{"Integrator", 1, {1}, {0, 1, 1}, 0, false, 0}));

struct StateCase {
    const char *name;
    double K;
    Polynomial Gn, Gd;
    MarginState phase, gain;
};

void PrintTo(const StateCase &c, std::ostream *os) {
    *os << c.name;
}

class MarginStates : public testing::TestWithParam<StateCase> {};

TEST_P(MarginStates, InfiniteOrUndefined) {
    const StateCase &c = GetParam();
    const Loop l = openLoop(c.K, 0, 0, 0, c.Gn, c.Gd);
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);
    EXPECT_EQ(m.phaseMargin.state, c.phase);
    EXPECT_EQ(m.gainMargin.state, c.gain);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, MarginStates,
    testing::Values(
        StateCase{"UnitLoopEveryPulsationCrosses",
                  1,
                  {1},
                  {1},
                  MarginState::Undefined,
                  MarginState::Infinite},
        // (1 − s)/(1 + s): |L| = 1 throughout, the phase −2·atan ω only tends to −180°.
        StateCase{"AllPassEveryPulsationCrosses",
                  1,
                  {1, -1},
                  {1, 1},
                  MarginState::Undefined,
                  MarginState::Infinite},
        StateCase{
            "GainAboveEverywhere", 2, {1}, {1}, MarginState::Undefined, MarginState::Infinite},
        StateCase{
            "NegativeRealEverywhere", -2, {1}, {1}, MarginState::Undefined, MarginState::Undefined},
        StateCase{
            "GainBelowEverywhere", 0.5, {1}, {1, 1}, MarginState::Infinite, MarginState::Infinite},
        StateCase{"NoOpenLoop", 0, {1}, {1, 1}, MarginState::Undefined, MarginState::Undefined}));

TEST(MarginLines, CompactFrenchTexts) {
    const Loop l = openLoop(0.5, 0, 0, 0, Polynomial{1}, Polynomial{1, 0.1, 1});
    EXPECT_EQ(MarginLines(ComputeMargins(l.open, l.sweep), PlainNumber),
              (std::vector<std::string>{"MP = 14.11° à 1.219 rad/s",
                                        "Autres coupures : 171.8° à 0.7107 rad/s", "MG = ∞"}));
    const Loop one = openLoop(1, 0, 0, 0, Polynomial{1}, Polynomial{1});
    EXPECT_EQ(MarginLines(ComputeMargins(one.open, one.sweep), PlainNumber)[0], "MP : non définie");
    const Loop unstable = openLoop(1, 0, 0, 0, Polynomial{1}, Polynomial{-30, 1});
    EXPECT_EQ(MarginLines(ComputeMargins(unstable.open, unstable.sweep), PlainNumber),
              (std::vector<std::string>{"MP = ∞", "MG = 29.54 dB à 0 rad/s",
                                        "Boucle ouverte instable (1 pôle à partie réelle > 0) :",
                                        "marges à lire avec le critère de Nyquist"}));
}

// A unit gain on 1/(s(s + 2ζ)): T = 1/(s² + 2ζs + 1), whose peak is 1/(2ζ√(1 − ζ²)) at
// ω = √(1 − 2ζ²) for ζ < 1/√2.
class ResonancePeak : public testing::TestWithParam<double> {};

TEST_P(ResonancePeak, MatchesTheSecondOrderPeak) {
    const double zeta = GetParam();
    const Loop l = openLoop(1, 0, 0, 0, Polynomial{1}, Polynomial{0, 2 * zeta, 1});
    const Resonance r = ComputeResonance(l.open, l.sweep);
    ASSERT_EQ(r.state, ResonanceState::Peak);
    // Golden-section search on ln ω: the peak value to rounding, its abscissa to √ε.
    EXPECT_NEAR(r.gainDb, -20 * std::log10(2 * zeta * std::sqrt(1 - zeta * zeta)), 1e-10);
    EXPECT_NEAR(r.w, std::sqrt(1 - 2 * zeta * zeta), 1e-6);
    EXPECT_NEAR(ClosedLoopAt(r.openLoopGainDb, r.openLoopPhaseDeg).gainDb, r.gainDb, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Damping, ResonancePeak, testing::Values(0.1, 0.3, 0.5));

TEST(Resonance, NoneWithoutAPeakInTheRange) {
    // ζ = 0.8: |T| decreases from 1 at ω = 0; the highest value is at the sweep's first point.
    const Loop l = openLoop(1, 0, 0, 0, Polynomial{1}, Polynomial{0, 1.6, 1});
    const Resonance r = ComputeResonance(l.open, l.sweep);
    EXPECT_EQ(r.state, ResonanceState::AtEdge);
    EXPECT_EQ(r.w, 0.01);
    EXPECT_NEAR(r.gainDb, 0, 1e-3);
}

bool showsInfinity(const std::vector<std::string> &lines) {
    for (const std::string &line : lines)
        if (line.find("∞") != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> aidLines(const Loop &l) {
    std::vector<std::string> lines = MarginLines(ComputeMargins(l.open, l.sweep), PlainNumber);
    lines.push_back(ResonanceLine(ComputeResonance(l.open, l.sweep), PlainNumber));
    return lines;
}

TEST(ExtremeCoefficients, SamePlantSameTexts) {
    // c·1/(c·(s + 1)³) is 1/(s + 1)³, though c² is out of the double range.
    const Loop plain = openLoop(2, 0.5, 5, 10, Polynomial{1}, Polynomial{1, 3, 3, 1});
    const std::vector<std::string> expected = aidLines(plain);
    ASSERT_FALSE(showsInfinity(expected));
    for (double c : {1e-170, 1e160}) {
        const Loop scaled = openLoop(2, 0.5, 5, 10, Polynomial{c}, Polynomial{c, 3 * c, 3 * c, c});
        EXPECT_EQ(aidLines(scaled), expected) << c;
        // The peak's value to rounding, its place to √ε (golden section).
        const Resonance r = ComputeResonance(scaled.open, scaled.sweep);
        const Resonance p = ComputeResonance(plain.open, plain.sweep);
        EXPECT_NEAR(r.gainDb, p.gainDb, decibel);
        EXPECT_NEAR(r.w, p.w, 1e-6);
    }
}

TEST(ExtremeCoefficients, TinyGainIsFiniteInEveryText) {
    // K = 1e-200 on 1/(s + 1)³: |L|² and |T|² are out of the double range, the gains in dB
    // are not: −180° at √3 with |L| = K/8, and |T| ≈ |L| highest at the first pulsation.
    const Loop l = openLoop(1e-200, 0, 0, 0, Polynomial{1}, Polynomial{1, 3, 3, 1});
    const StabilityMargins m = ComputeMargins(l.open, l.sweep);
    ASSERT_EQ(m.gainMargin.state, MarginState::Defined);
    EXPECT_NEAR(m.gainMargin.w, std::sqrt(3.0), pulsation);
    EXPECT_NEAR(m.gainMargin.value, 4000 + 20 * std::log10(8.0), decibel);
    const Resonance r = ComputeResonance(l.open, l.sweep);
    EXPECT_EQ(r.state, ResonanceState::AtEdge);
    EXPECT_NEAR(r.gainDb, -4000 - 30 * std::log10(1 + 1e-4), decibel);
    EXPECT_NEAR(r.openLoopGainDb, r.gainDb, decibel);
    std::vector<std::string> lines = aidLines(l);
    EXPECT_EQ(lines[0], "MP = ∞"); // no gain crossover: a margin without end, not a gain
    lines.erase(lines.begin());
    EXPECT_FALSE(showsInfinity(lines));
}

TEST(ClosedLoopAt, KeepsTheOpenLoopBranch) {
    struct Row {
        double gain, phase, closedGain, closedPhase;
    } rows[] = {
        {0, 0, -20 * std::log10(2.0), 0},       // T = 1/2
        {0, -90, -10 * std::log10(2.0), -45},   // T = −j/(1 − j)
        {0, -450, -10 * std::log10(2.0), -405}, // the same, one turn further
        {-300, -123, -300, -123},               // T ≈ L at low gain
    };
    for (const Row &r : rows) {
        const ClosedLoopValue t = ClosedLoopAt(r.gain, r.phase);
        EXPECT_NEAR(t.gainDb, r.closedGain, 1e-12) << r.phase;
        EXPECT_NEAR(t.phaseDeg, r.closedPhase, 1e-12) << r.phase;
    }
}
} // namespace
