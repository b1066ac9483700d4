#include "SimHarm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
// A few ulps of the values involved.
constexpr double tight = 1e-9;

struct Response {
    double gain, phase;
};

Response evaluate(SimHarm &h, double w) {
    Response r{};
    h.Evaluate(w, r.gain, r.phase);
    return r;
}

TEST(SimHarm, PolyAtJwSumsTheRealAndImaginaryParts) {
    const double c[] = {1, 2, 3, 4, 5};
    SimHarm h(c, 5, c, 5);
    double re, im;
    h.PolyAtJw(2, c, 5, re, im);
    EXPECT_EQ(re, 69);
    EXPECT_EQ(im, -28);
    h.PolyAtJw(7, c, 1, re, im);
    EXPECT_EQ(re, 1);
    EXPECT_EQ(im, 0);
    EXPECT_FALSE(std::signbit(im));
}

struct FirstCall {
    const char *name;
    std::vector<double> num, den;
    double w, gain, phase;
};

void PrintTo(const FirstCall &c, std::ostream *os) {
    *os << c.name;
}

class SimHarmFirstCall : public testing::TestWithParam<FirstCall> {};

TEST_P(SimHarmFirstCall, GainAndBranch) {
    const auto &c = GetParam();
    SimHarm h(c.num.data(), c.num.size(), c.den.data(), c.den.size());
    const Response r = evaluate(h, c.w);
    EXPECT_NEAR(r.gain, c.gain, tight);
    EXPECT_NEAR(r.phase, c.phase, tight);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimHarmFirstCall,
    testing::Values(FirstCall{"FirstOrderAtCorner", {1}, {1, 1}, 1, 10 * std::log10(0.5), -45},
                    FirstCall{"Integrator", {1}, {0, 1}, 10, -20, -90},
                    FirstCall{"DoubleZeroTakenOneTurnLower", {0, 0, 1}, {1}, 1, 0, -180},
                    FirstCall{"DoubleIntegrator", {1}, {0, 0, 1}, 1, 0, -180},
                    FirstCall{"NinetyDegreesStays", {0, 1}, {1}, 1, 0, 90}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SimHarm, IntegratorIsMinus90EverywhereAndFallsAt20DbPerDecade) {
    const double num[] = {1}, den[] = {0, 1};
    SimHarm h(num, 1, den, 2);
    for (double w : {0.01, 0.1, 1.0, 10.0, 1000.0}) {
        const Response r = evaluate(h, w);
        EXPECT_NEAR(r.gain, -20 * std::log10(w), tight);
        EXPECT_NEAR(r.phase, -90, tight);
    }
}

TEST(SimHarm, CrossingMinus180KeepsThePhaseContinuous) {
    // The phase of 1/(s(s + 1)²), −90° − 2·atan ω, passes −180° at ω = 1, where the raw
    // phase wraps from about −175° to +175°.
    const double num[] = {1}, den[] = {0, 1, 2, 1}; // s(s + 1)^2
    SimHarm h(num, 1, den, 4);
    const Response before = evaluate(h, 0.95);
    const Response after = evaluate(h, 1.05);
    EXPECT_GT(before.phase, -180);
    EXPECT_LT(after.phase, -180);
    EXPECT_NEAR(after.phase, -90 - 2 * std::atan(1.05) * 180 / M_PI, tight);
}

TEST(SimHarm, ThirdOrderLagOnTheDefaultGrid) {
    const double num[] = {1}, den[] = {1, 3, 3, 1};
    SimHarm h(num, 1, den, 4);
    const double ratio = std::pow(1000 / 0.01, 1.0 / 199);
    Response first{}, last{}, previous{};
    for (int k = 0; k < 200; ++k) {
        const Response r = evaluate(h, std::pow(ratio, k) * 0.01);
        if (k == 0)
            first = r;
        else
            EXPECT_LT(std::fabs(r.phase - previous.phase), 10) << "jump at k = " << k;
        previous = last = r;
    }
    EXPECT_NEAR(first.phase, -3 * std::atan(0.01) * 180 / M_PI, tight); // ≈ −1.72°
    EXPECT_NEAR(first.gain, -0.0013, 5e-5);
    EXPECT_NEAR(last.phase, -269.83, 0.01);
    EXPECT_NEAR(last.gain, -180, 0.001);
}

TEST(SimHarm, UndampedPairEndsAndStaysOnTurnsOf360) {
    // 1/(s² + 1): the phase jumps by 180° between grid points around ω = 1. No multiple of 360
    // brings that within ±90°; the evaluator must still return, with the nearest branch.
    const double num[] = {1}, den[] = {1, 0, 1};
    SimHarm h(num, 1, den, 3);
    const Response below = evaluate(h, 0.99);
    const Response above = evaluate(h, 1.01);
    const Response further = evaluate(h, 2.0);
    EXPECT_NEAR(below.phase, 0, tight);
    EXPECT_NEAR(std::fabs(above.phase), 180, tight);
    EXPECT_NEAR(further.phase, above.phase, tight);
}

TEST(SimHarm, ZeroModuliGiveGapsNotErrors) {
    const double zero[] = {0, 0, 0}, one[] = {1}, den[] = {1, 0, 1};
    SimHarm zeroNum(zero, 3, one, 1);
    EXPECT_EQ(evaluate(zeroNum, 1).gain, -INFINITY);
    SimHarm pole(one, 1, den, 3);
    EXPECT_EQ(evaluate(pole, 1).gain, INFINITY); // exactly on the pole at s = ±j
    SimHarm both(zero, 3, zero, 3);
    EXPECT_TRUE(std::isnan(evaluate(both, 1).gain));
}

TEST(SimHarm, TwoEvaluatorsChooseTheirBranchIndependently) {
    const double num[] = {0, 0, 1}, den[] = {1};
    SimHarm a(num, 3, den, 1);
    evaluate(a, 1);
    evaluate(a, 2);
    SimHarm b(num, 3, den, 1);
    EXPECT_NEAR(evaluate(b, 1).phase, -180, tight);
}
} // namespace
