#include "Margins.h"
#include "Nyquist.h"
#include "Poles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {
using complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

struct Loop {
    double K, wi, wd, N;
    Polynomial Gn, Gd; // ascending powers
};

OpenLoop openLoop(const Loop &l) {
    const Corrector c = BuildCorrector(l.K, l.wi, l.wd, l.N);
    return BuildOpenLoop(c.Cn, c.Cd, l.Gn, l.Gd);
}

int unstableClosedLoopPoles(const Loop &l) {
    const Corrector c = BuildCorrector(l.K, l.wi, l.wd, l.N);
    const ClosedLoopPoles p = ComputeClosedLoopPoles(BuildClosedLoop(c.Cn, c.Cd, l.Gn, l.Gd));
    return int(std::count_if(p.poles.begin(), p.poles.end(),
                             [](complex z) { return z.real() > 1e-9 * std::abs(z); }));
}

struct CountCase {
    const char *name;
    Loop loop;
    int P, N, Z;
    std::vector<std::pair<double, int>> arcs; // pulsation, multiplicity
};

void PrintTo(const CountCase &c, std::ostream *os) {
    *os << c.name;
}

class EncirclementTable : public testing::TestWithParam<CountCase> {};

TEST_P(EncirclementTable, ZAgreesWithTheClosedLoopPoles) {
    const CountCase &c = GetParam();
    const NyquistCount n = CountEncirclements(openLoop(c.loop));
    ASSERT_EQ(n.state, NyquistState::Counted);
    EXPECT_EQ(n.P, c.P);
    EXPECT_EQ(n.N, c.N);
    EXPECT_EQ(n.Z, n.N + n.P);
    EXPECT_EQ(n.Z, unstableClosedLoopPoles(c.loop));
    EXPECT_EQ(n.Z, c.Z);
    ASSERT_EQ(n.arcs.size(), c.arcs.size());
    for (std::size_t i = 0; i < c.arcs.size(); ++i) {
        EXPECT_NEAR(n.arcs[i].w, c.arcs[i].first, 1e-9);
        EXPECT_EQ(n.arcs[i].multiplicity, c.arcs[i].second);
        EXPECT_DOUBLE_EQ(n.arcs[i].sweep, -c.arcs[i].second * pi);
    }
}

const Polynomial one{1};
const Polynomial cubicLag{1, 3, 3, 1}; // (s + 1)³

INSTANTIATE_TEST_SUITE_P(
    Loops, EncirclementTable,
    testing::Values(
        // Routh on (s + 1)³ + K: unstable above K = 8, two poles across.
        CountCase{"lag_gain_4", {4, 0, 0, 0, one, cubicLag}, 0, 0, 0, {}},
        CountCase{"lag_gain_10", {10, 0, 0, 0, one, cubicLag}, 0, 2, 2, {}},
        CountCase{"lag_pid", {2, 0.5, 5, 10, one, cubicLag}, 0, 0, 0, {{0, 1}}},
        CountCase{"lag_pid_high_gain", {20, 0.5, 5, 10, one, cubicLag}, 0, 2, 2, {{0, 1}}},
        // 1/((s − 1)(s + 2)) under K: s² + s + K − 2, stable above K = 2 by one turn
        // counter-clockwise.
        CountCase{"unstable_gain_1", {1, 0, 0, 0, one, {-2, 1, 1}}, 1, 0, 1, {}},
        CountCase{"unstable_gain_3", {3, 0, 0, 0, one, {-2, 1, 1}}, 1, -1, 0, {}},
        CountCase{"two_unstable", {5, 0, 0, 0, one, {2, -3, 1}}, 2, 0, 2, {}},
        CountCase{"integrator", {1, 0, 0, 0, one, {0, 1, 1}}, 0, 0, 0, {{0, 1}}},
        // 1/s² under PI: s³ + K·s + K·ωi lacks its s² term; under PD it is stable.
        CountCase{"double_integrator_pi", {1, 1, 0, 0, one, {0, 0, 1}}, 0, 2, 2, {{0, 3}}},
        CountCase{"double_integrator_pd", {1, 0, 1, 10, one, {0, 0, 1}}, 0, 0, 0, {{0, 2}}},
        // K(s + 1)³/s³: stable only above K = 1/8, the gain margin negative.
        CountCase{"conditional_stable", {1, 1, 0, 0, {1, 2, 1}, {0, 0, 1}}, 0, 0, 0, {{0, 3}}},
        CountCase{
            "conditional_unstable", {1.0 / 27, 1, 0, 0, {1, 2, 1}, {0, 0, 1}}, 0, 2, 2, {{0, 3}}},
        // 1/(s² + 1): poles at ±j. PD: s³ + 10s² + 12s + 20; PI: s³ + 2s + 1.
        CountCase{"oscillator_pd", {1, 0, 1, 10, one, {1, 0, 1}}, 0, 0, 0, {{1, 1}}},
        CountCase{"oscillator_pi", {1, 1, 0, 0, one, {1, 0, 1}}, 0, 2, 2, {{0, 1}, {1, 1}}},
        CountCase{"resonant_example", {1, 0.1, 0, 0, one, {1, 0.2, 1}}, 0, 0, 0, {{0, 1}}},
        // (1 − s)/(s + 1)²: s² + (2 − K)s + 1 + K.
        CountCase{"right_half_plane_zero", {3, 0, 0, 0, {1, -1}, {1, 2, 1}}, 0, 2, 2, {}},
        // A lightly damped pair, 1/(s² + 10⁻⁴s + 1) under K = 3: the locus turns fast there.
        CountCase{"light_damping", {3, 0, 0, 0, one, {1, 1e-4, 1}}, 0, 0, 0, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Encirclements, LocusThroughMinusOne) {
    // 1/(s² + 1) under K = 1: L(j√2) = −1, closed-loop poles ±j√2.
    EXPECT_EQ(CountEncirclements(openLoop({1, 0, 0, 0, one, {1, 0, 1}})).state,
              NyquistState::ThroughCritical);
    // 1/s² under K: L(j√K) = −1.
    EXPECT_EQ(CountEncirclements(openLoop({4, 0, 0, 0, one, {0, 0, 1}})).state,
              NyquistState::ThroughCritical);
}

TEST(Encirclements, ArcStartsWhereTheLocusLeaves) {
    // K/(s(s + 1)) near 0: L ≈ −jK/ω, so the arc runs from +90° (ω = 0−) clockwise to −90°.
    const NyquistCount n = CountEncirclements(openLoop({1, 0, 0, 0, one, {0, 1, 1}}));
    ASSERT_EQ(n.arcs.size(), 1u);
    EXPECT_NEAR(n.arcs[0].fromAngle, pi / 2, 1e-3);
}

TEST(Encirclements, Texts) {
    EXPECT_EQ(
        NyquistLines(CountEncirclements(openLoop({3, 0, 0, 0, one, {-2, 1, 1}}))),
        (std::vector<std::string>{"P = 1 pôle instable en boucle ouverte, N = −1 tour de −1 :",
                                  "Z = N + P = 0 pôle instable en boucle fermée"}));
    EXPECT_EQ(NyquistLines(CountEncirclements(openLoop({1, 1, 0, 0, one, {0, 0, 1}}))),
              (std::vector<std::string>{
                  "P = 0 pôle instable en boucle ouverte, N = 2 tours de −1 :",
                  "Z = N + P = 2 pôles instables en boucle fermée",
                  "Arc à l'infini (tireté) : pôles sur l'axe imaginaire, contournés"}));
}

FrequencySeries sweepOf(const OpenLoop &l, double wmin = 0.01, double wmax = 1000) {
    FrequencySeries s;
    ComputeFrequencySweep(l, wmin, wmax, 200, s);
    return s;
}

TEST(ModulusMargin, HandValueOfTheIntegratingLag) {
    // L = 1/(s(s + 1)): |1 + L|² = (1 − x + x²)/(x + x²), x = ω², least at x = (1 + √3)/2,
    // where the numerator is 3/2 and the denominator 3/2 + √3.
    const OpenLoop l = openLoop({1, 0, 0, 0, one, {0, 1, 1}});
    const ModulusMargin m = ComputeModulusMargin(l, sweepOf(l));
    ASSERT_EQ(m.state, ModulusState::Minimum);
    EXPECT_NEAR(m.value, std::sqrt(1.5 / (1.5 + std::sqrt(3.0))), 1e-12);
    // A flat minimum: its place to about √ε.
    EXPECT_NEAR(m.w, std::sqrt((1 + std::sqrt(3.0)) / 2), 1e-6);
    EXPECT_NEAR(std::abs(1.0 + m.touch), m.value, 1e-12);
    EXPECT_EQ(ModulusMarginLine(m, PlainNumber), "ΔM = 0.6813 à 1.169 rad/s");
}

TEST(ModulusMargin, AgainstADenseSearch) {
    const OpenLoop l = openLoop({2, 0.5, 5, 10, one, cubicLag});
    const ModulusMargin m = ComputeModulusMargin(l, sweepOf(l));
    ASSERT_EQ(m.state, ModulusState::Minimum);
    auto at = [](const Polynomial &p, double w) {
        complex v = 0.0;
        for (int i = p.count; i-- > 0;)
            v = v * complex(0, w) + p[i];
        return v;
    };
    double least = INFINITY, where = 0;
    constexpr int points = 2'000'000;
    for (int k = 0; k < points; ++k) {
        const double w = 0.01 * std::pow(1e5, double(k) / (points - 1));
        const double v = std::abs(1.0 + at(l.numerator, w) / at(l.denominator, w));
        if (v < least)
            least = v, where = w;
    }
    // The grid's step is 6·10⁻⁶ in ln ω: the value to its square, the place to the step.
    EXPECT_NEAR(m.value, least, 1e-9);
    EXPECT_LE(m.value, least);
    EXPECT_NEAR(m.w / where, 1, 2e-5);
}

TEST(ModulusMargin, LeastAtTheEndOfTheSweep) {
    // 2/(s + 1): |1 + L| falls towards 1 as ω grows.
    const OpenLoop l = openLoop({2, 0, 0, 0, one, {1, 1}});
    const ModulusMargin m = ComputeModulusMargin(l, sweepOf(l));
    EXPECT_EQ(m.state, ModulusState::AtEdge);
    EXPECT_EQ(m.w, 1000);
    EXPECT_NEAR(m.value, 1, 1e-5);
}

// The margins it bounds: GM ≥ 1/(1 − ΔM), PM ≥ 2·asin(ΔM/2), on stable loops of the table.
TEST(ModulusMargin, BoundsTheGainAndPhaseMargins) {
    for (const Loop &loop : {Loop{4, 0, 0, 0, one, cubicLag}, Loop{2, 0.5, 5, 10, one, cubicLag},
                             Loop{1, 0, 0, 0, one, {0, 1, 1}}, Loop{1, 0.1, 0, 0, one, {1, 0.2, 1}},
                             Loop{1, 0, 1, 10, one, {1, 0, 1}}}) {
        const OpenLoop l = openLoop(loop);
        const FrequencySeries s = sweepOf(l);
        const ModulusMargin m = ComputeModulusMargin(l, s);
        const StabilityMargins sm = ComputeMargins(l, s);
        ASSERT_EQ(m.state, ModulusState::Minimum);
        if (sm.gainMargin.state == MarginState::Defined) {
            EXPECT_GE(sm.gainMargin.value, -20 * std::log10(1 - m.value) - 1e-9);
        }
        if (sm.phaseMargin.state == MarginState::Defined) {
            EXPECT_GE(sm.phaseMargin.value, 2 * std::asin(m.value / 2) * 180 / pi - 1e-9);
        }
    }
}
} // namespace
