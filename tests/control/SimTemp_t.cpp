#include "SimTemp.h"

#include "ReferenceSim.h"

#include <gtest/gtest.h>

#include <cmath>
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
} // namespace
