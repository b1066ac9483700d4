#include "SimTemp.h"

#include <gtest/gtest.h>

#include <cmath>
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
