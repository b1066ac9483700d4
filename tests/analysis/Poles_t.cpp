#include "Poles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace {
using complex = std::complex<double>;

ClosedLoopPoles polesOf(double K, double wi, double wd, double N, const Polynomial &Gn,
                        const Polynomial &Gd) {
    const Corrector c = BuildCorrector(K, wi, wd, N), unit = BuildCorrector(1, wi, wd, N);
    const ClosedLoop shape = BuildClosedLoop(unit.Cn, unit.Cd, Gn, Gd);
    return ComputeClosedLoopPoles(BuildClosedLoop(c.Cn, c.Cd, Gn, Gd), K == 0 ? &shape : nullptr);
}

struct PoleCase {
    const char *name;
    double K, wi, wd, N;
    Polynomial Gn, Gd;
    Stability stability;
    int cancelled;
    std::vector<complex> poles;
    double tolerance;
};

void PrintTo(const PoleCase &c, std::ostream *os) {
    *os << c.name;
}

class ClosedLoopPoleTable : public testing::TestWithParam<PoleCase> {};

TEST_P(ClosedLoopPoleTable, PolesAndVerdict) {
    const PoleCase &c = GetParam();
    const ClosedLoopPoles p = polesOf(c.K, c.wi, c.wd, c.N, c.Gn, c.Gd);
    EXPECT_EQ(p.stability, c.stability);
    EXPECT_EQ(p.cancelledAtOrigin, c.cancelled);
    // Each expected pole matched with the nearest one found, which is then used up.
    std::vector<complex> found = p.poles;
    ASSERT_EQ(found.size(), c.poles.size());
    for (const complex &expected : c.poles) {
        auto nearest = std::min_element(found.begin(), found.end(), [&](complex a, complex b) {
            return std::abs(a - expected) < std::abs(b - expected);
        });
        EXPECT_NEAR(std::abs(*nearest - expected), 0.0, c.tolerance) << expected;
        found.erase(nearest);
    }
}

const double r2 = std::sqrt(2.0);
// Simple roots come out polished to rounding; a double root only to about √ε of its size.
constexpr double simple = 1e-12, doubleRoot = 1e-7;

INSTANTIATE_TEST_SUITE_P(
    Loops, ClosedLoopPoleTable,
    testing::Values(
        // K/(s(s+1)(s+2)) with a pure gain: s³ + 3s² + 2s + K, stable for K < 6 (Routh).
        PoleCase{"GainSixOnTheAxis",
                 6,
                 0,
                 0,
                 0,
                 {1},
                 {0, 2, 3, 1},
                 Stability::Unstable,
                 2,
                 {{-3, 0}, {0, -r2}, {0, r2}},
                 simple},
        // Start-up corrector on 1/(s + 1): Q = s²(s + 2), Y/R = 1/(s + 2).
        PoleCase{"StartUpCorrectorCancelsSSquared",
                 1,
                 0,
                 0,
                 0,
                 {1},
                 {1, 1},
                 Stability::Stable,
                 2,
                 {{-2, 0}},
                 simple},
        // s⁴ + 2s² + 1 once s² cancels: a double pair on the axis, off it by rounding only.
        PoleCase{"DoublePairOnTheAxis",
                 1,
                 0,
                 0,
                 0,
                 {1},
                 {0, 0, 2, 0, 1},
                 Stability::Unstable,
                 2,
                 {{0, -1}, {0, -1}, {0, 1}, {0, 1}},
                 doubleRoot},
        // PI on s/(s + 1): P = s²(s + 1), M = s(s + 1)², Q = s²(2s + 2): only one s cancels in
        // both, and U/R keeps a pole at 0 (the integrator ramps on an error the plant cannot
        // remove).
        PoleCase{"PoleAtOriginOnlyPCancels",
                 1,
                 1,
                 0,
                 0,
                 {0, 1},
                 {1, 1},
                 Stability::Unstable,
                 1,
                 {{-1, 0}, {0, 0}},
                 simple},
        // K = 0: P = M = 0 cancel nothing that the other gains keep, here the integrator's pole;
        // the plant's own pole 1 stays.
        PoleCase{"ZeroCorrectorKeepsThePlantPoles",
                 0,
                 0.5,
                 5,
                 10,
                 {1},
                 {-1, 1},
                 Stability::Unstable,
                 0,
                 {{0, 0}, {-50, 0}, {1, 0}},
                 simple},
        // PI at K = 0 on 1/(s + 1): Q = s²(s + 1), and every K ≠ 0 shares one s only. The
        // integrator's pole at 0 stays, simple, the rest stable: the limit.
        PoleCase{"ZeroGainIntegratorOnTheLimit",
                 0,
                 1,
                 0,
                 0,
                 {1},
                 {1, 1},
                 Stability::Marginal,
                 1,
                 {{0, 0}, {-1, 0}},
                 simple},
        // The same with the plant's own integrator, 1/(s(s + 1)): a double pole at 0.
        PoleCase{"ZeroGainDoubleIntegrator",
                 0,
                 1,
                 0,
                 0,
                 {1},
                 {0, 1, 1},
                 Stability::Unstable,
                 1,
                 {{0, 0}, {0, 0}, {-1, 0}},
                 simple}));

TEST(Rk4Amplification, IsOneOnTheStabilityBoundary) {
    // Where the boundary of RK4's region crosses the axes: −2.7852935634 on the real axis (the
    // real root of 1 + x + x²/2 + x³/6 + x⁴/24 = 1 besides 0) and ±2√2 on the imaginary one.
    EXPECT_NEAR(Rk4Amplification(-2.7852935634), 1.0, 1e-9);
    EXPECT_NEAR(Rk4Amplification(complex(0, 2 * r2)), 1.0, 1e-12);
    EXPECT_LT(Rk4Amplification(-2.7), 1.0);
    EXPECT_GT(Rk4Amplification(-2.9), 1.0);
}

struct SamplingCase {
    const char *name;
    double K, wi, wd, N;
    Polynomial Gn, Gd;
    double dt;
    bool tooCoarse;
    double fastestPoleDt;
};

void PrintTo(const SamplingCase &c, std::ostream *os) {
    *os << c.name;
}

class SamplingTable : public testing::TestWithParam<SamplingCase> {};

TEST_P(SamplingTable, WarnsBeyondTheRk4Region) {
    const SamplingCase &c = GetParam();
    const SamplingCheck check = CheckSampling(polesOf(c.K, c.wi, c.wd, c.N, c.Gn, c.Gd), c.dt);
    EXPECT_EQ(check.tooCoarse, c.tooCoarse);
    // The filter pole sits near −N·ωd, moved a little by the loop.
    EXPECT_NEAR(check.fastestPoleDt, c.fastestPoleDt, 0.01 * c.fastestPoleDt);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, SamplingTable,
    testing::Values(
        SamplingCase{"DefaultsFilterAt50", 2, 0.5, 5, 10, {1}, {1, 3, 3, 1}, 0.01, false, 0.5},
        SamplingCase{"FilterAt1000", 2, 0.5, 100, 10, {1}, {1, 3, 3, 1}, 0.01, true, 10},
        SamplingCase{
            "FilterAt1000FinerPeriod", 2, 0.5, 100, 10, {1}, {1, 3, 3, 1}, 0.002, false, 2},
        // 1/s² under a unit gain: poles ±j, on the axis. Its rounding must not read as growth
        // at a fine period; beyond 2√2 RK4 amplifies it.
        SamplingCase{"OscillatorFine", 1, 0, 0, 0, {1}, {0, 0, 1}, 0.01, false, 0.01},
        SamplingCase{"OscillatorInside", 1, 0, 0, 0, {1}, {0, 0, 1}, 2.7, false, 2.7},
        SamplingCase{"OscillatorBeyond", 1, 0, 0, 0, {1}, {0, 0, 1}, 2.9, true, 2.9},
        // A growing pole grows in the samples for a physical reason: no warning for it.
        SamplingCase{"UnstablePoleIsNotNumerical", 0, 0, 0, 0, {1}, {-1, 1}, 5, false, 5}));
} // namespace
