#include "SimTemp.h"

#include "Loop.h"
#include "ReferenceSim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {
// RK4 at dt = 0.01 is accurate to about 1e-12 on these samples; 1e-10 leaves room for rounding.
constexpr double rk4Tolerance = 1e-10;

struct FirstSteps {
    const char *name;
    std::vector<double> den, num;
    std::vector<double> samples; // first Step, second Step
};

void PrintTo(const FirstSteps &c, std::ostream *os) {
    *os << c.name;
}

class SimTempFirstSteps : public testing::TestWithParam<FirstSteps> {};

TEST_P(SimTempFirstSteps, ZeroLengthStepThenDt) {
    const auto &c = GetParam();
    SimTemp sim(c.den.data(), std::int16_t(c.den.size()), c.num.data(), std::int16_t(c.num.size()));
    sim.dt = 0.01;
    EXPECT_NEAR(sim.Step(), c.samples[0], rk4Tolerance);
    EXPECT_EQ(sim.t, 0.0);
    EXPECT_NEAR(sim.Step(), c.samples[1], rk4Tolerance);
    EXPECT_EQ(sim.t, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Models, SimTempFirstSteps,
                         testing::Values(
                             // 1/(s + 1): exact 1 − e^−0.01 = 0.0099501662508
                             FirstSteps{"FirstOrderLag", {1}, {1}, {0.0, 0.00995016625}},
                             // s/(s + 1): the jump at t = 0, then 1 − x[0]
                             FirstSteps{"DirectFeedthrough", {1}, {0, 1}, {1.0, 0.99004983375}},
                             // 1/(s² + 3s + 2) = 1/((s+1)(s+2)): y(0.01) = 1/2 − e^−t + e^−2t/2
                             FirstSteps{"SecondOrder",
                                        {2, 3},
                                        {1},
                                        {0.0, 0.5 - std::exp(-0.01) + 0.5 * std::exp(-0.02)}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SimTemp, NumeratorAboveDenominatorDegreeLeavesItEmpty) {
    const double den[] = {1}, num[] = {1, 1, 1};
    SimTemp sim(den, 1, num, 3);
    sim.dt = 0.01;
    EXPECT_TRUE(sim.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sim.Step(), 0.0);
        EXPECT_EQ(sim.t, 0.0);
    }
}

TEST(SimTemp, SecondNumeratorAboveDenominatorDegreeLeavesItEmpty) {
    const double den[] = {1}, num[] = {1}, num2[] = {1, 1, 1};
    SimTemp sim(den, 1, num, 1, num2, 3);
    sim.dt = 0.01;
    EXPECT_TRUE(sim.empty());
    double y = 1, y2 = 1;
    sim.Step(y, y2);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(y2, 0.0);
    EXPECT_EQ(sim.t, 0.0);
}

// Orders 1 to 12, each with the first output strictly proper and the second with a feedthrough,
// and the other way round: one state read through two numerators gives, bit for bit, what two
// simulators of the plain formulas give, and so does the one-output step.
class SimTempSharedState : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(SimTempSharedState, MatchesTwoPlainSimulatorsBitForBit) {
    const auto [n, firstHasFeedthrough] = GetParam();
    // (s + 1)^n, its leading 1 left out: stable at every order, so no sample overflows.
    std::vector<double> den(std::size_t(n), 1.0);
    for (int k = 1; k < n; ++k)
        for (int i = k; i > 0; --i)
            den[std::size_t(i)] += den[std::size_t(i - 1)];
    std::vector<double> strict, proper;
    for (int i = 0; i < n; ++i)
        strict.push_back(1.0 + 0.37 * i * (i % 2 ? -1 : 1));
    proper = strict;
    proper.push_back(0.8);
    const std::vector<double> &first = firstHasFeedthrough ? proper : strict;
    const std::vector<double> &second = firstHasFeedthrough ? strict : proper;

    const double dt = 0.01;
    SimTemp both(den.data(), std::int16_t(n), first.data(), std::int16_t(first.size()),
                 second.data(), std::int16_t(second.size()));
    SimTemp one(den.data(), std::int16_t(n), first.data(), std::int16_t(first.size()));
    both.dt = one.dt = dt;
    ReferenceSim refFirst(den, first, dt), refSecond(den, second, dt);
    for (int k = 0; k < 3000; ++k) {
        double y, y2;
        both.Step(y, y2);
        const double r = refFirst.step(), r2 = refSecond.step();
        ASSERT_TRUE(SameBits(y, r)) << "step " << k << ": " << y << " vs " << r;
        ASSERT_TRUE(SameBits(y2, r2)) << "step " << k << ": " << y2 << " vs " << r2;
        ASSERT_TRUE(SameBits(one.Step(), r)) << "step " << k;
        ASSERT_TRUE(SameBits(both.t, refFirst.time()));
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, SimTempSharedState,
                         testing::Combine(testing::Range(1, 13), testing::Bool()),
                         [](const auto &info) {
                             return "Order" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "FirstWithFeedthrough"
                                                             : "SecondWithFeedthrough");
                         });

TEST(SimTemp, EmptyNumeratorGivesZeroWhileTimeAdvances) {
    const double den[] = {1};
    SimTemp sim(den, 1, nullptr, 0);
    sim.dt = 0.5;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sim.Step(), 0.0);
    EXPECT_EQ(sim.t, 1.5);
}

TEST(SimTemp, DefaultsAndStepInput) {
    const double den[] = {1}, num[] = {1};
    SimTemp sim(den, 1, num, 1);
    EXPECT_EQ(sim.dt, 1e-6);
    EXPECT_EQ(SimTemp::Echelon(0.0), 1.0);
    EXPECT_EQ(SimTemp::Echelon(-1e-9), 0.0);
}

TEST(SimTemp, ResetRestartsFromZero) {
    const double den[] = {1}, num[] = {1};
    SimTemp sim(den, 1, num, 1);
    sim.dt = 0.1;
    sim.Step();
    const double second = (sim.Step(), sim.Step());
    sim.Reset();
    EXPECT_EQ(sim.t, 0.0);
    EXPECT_EQ(sim.Step(), 0.0);
    sim.Step();
    EXPECT_EQ(sim.Step(), second);
}

// Each build of the steps against the baseline's, on closed loops as the time stage makes them:
// the same samples, bit for bit, up to the same end.
struct BuildCase {
    const char *name;
    double K, wi, wd, N;
    Polynomial Gn, Gd;
    double Tmax;
};

void PrintTo(const BuildCase &c, std::ostream *os) {
    *os << c.name;
}

struct Samples {
    std::vector<double> t, y, u;
    bool finite = true;
};

Samples stepsOf(const ClosedLoop &loop, double Tmax, const SimTemp::Isa *isa) {
    SimTemp sim(loop.Q.data(), std::int16_t(loop.Q.count - 1), loop.P.data(),
                std::int16_t(loop.P.count), loop.M.data(), std::int16_t(loop.M.count));
    sim.dt = 0.01;
    Samples s;
    double y, u;
    sim.Step(y, u);
    s.t.push_back(sim.t), s.y.push_back(y), s.u.push_back(u);
    s.finite = isa ? sim.StepUntil(*isa, Tmax, s.t, s.y, s.u) : sim.StepUntil(Tmax, s.t, s.y, s.u);
    return s;
}

bool sameBits(const std::vector<double> &p, const std::vector<double> &q) {
    return p.size() == q.size() && std::memcmp(p.data(), q.data(), p.size() * sizeof(double)) == 0;
}

enum class Build { V3, V4, Newest };

class SimTempBuilds : public testing::TestWithParam<std::tuple<BuildCase, Build>> {};

TEST_P(SimTempBuilds, SameBitsAsTheBaseline) {
    const auto &[c, build] = GetParam();
    const SimTemp::Isa isa = build == Build::V4 ? SimTemp::Isa::V4 : SimTemp::Isa::V3;
    if (build != Build::Newest && !SimTemp::Runs(isa))
        GTEST_SKIP() << "this machine cannot run the "
                     << (build == Build::V4 ? "x86-64-v4 (AVX-512)" : "x86-64-v3 (AVX2, FMA)")
                     << " build";
    const Corrector corrector = BuildCorrector(c.K, c.wi, c.wd, c.N);
    const ClosedLoop loop = BuildClosedLoop(corrector.Cn, corrector.Cd, c.Gn, c.Gd);
    const SimTemp::Isa baseline = SimTemp::Isa::Baseline;
    const Samples plain = stepsOf(loop, c.Tmax, &baseline);
    const Samples built = stepsOf(loop, c.Tmax, build == Build::Newest ? nullptr : &isa);
    ASSERT_GT(plain.t.size(), 100u);
    EXPECT_EQ(built.finite, plain.finite);
    EXPECT_TRUE(sameBits(built.t, plain.t));
    EXPECT_TRUE(sameBits(built.y, plain.y));
    EXPECT_TRUE(sameBits(built.u, plain.u));
}

INSTANTIATE_TEST_SUITE_P(
    Loops, SimTempBuilds,
    testing::Combine(
        testing::Values(
            BuildCase{"Defaults", 2, 0.5, 5, 10, Polynomial{1}, Polynomial{1, 3, 3, 1}, 30},
            BuildCase{"ThirdOrderLagP", 3, 0, 0, 0, Polynomial{1}, Polynomial{1, 3, 3, 1}, 30},
            // (s + 1)^10: the highest fixed order
            BuildCase{"TenthOrderLag", 2, 0.1, 2, 10, Polynomial{1},
                      Polynomial{1, 10, 45, 120, 210, 252, 210, 120, 45, 10, 1}, 30},
            // (s + 1)^14: past the fixed orders, the steps in the block
            BuildCase{"FourteenthOrderLag", 0.5, 0.05, 0, 0, Polynomial{1},
                      Polynomial{1, 14, 91, 364, 1001, 2002, 3003, 3432, 3003, 2002, 1001, 364, 91,
                                 14, 1},
                      30},
            BuildCase{"Resonant", 1, 0.1, 0, 0, Polynomial{1}, Polynomial{1, 0.2, 1}, 30},
            // 1/((s − 1)(s + 2)) with K = 1 diverges: the run ends on its first overflow
            BuildCase{"UnstableUntilOverflow", 1, 0, 0, 0, Polynomial{1}, Polynomial{-2, 1, 1},
                      1e4},
            BuildCase{"GainOnlyDerivative", 1.5, 0.5, 0, 4, Polynomial{1}, Polynomial{1, 3, 3, 1},
                      30},
            // Y with a feedthrough too: (s + 2)/(s + 1)
            BuildCase{"ProperPlant", 1, 1, 10, 5, Polynomial{2, 1}, Polynomial{1, 1}, 30}),
        testing::Values(Build::V3, Build::V4, Build::Newest)),
    [](const auto &info) {
        const Build b = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) + (b == Build::V3   ? "V3"
                                                            : b == Build::V4 ? "V4"
                                                                             : "Newest");
    });
} // namespace
