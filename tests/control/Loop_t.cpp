#include "Errors.h"
#include "Loop.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {
std::vector<double> ascending(const Polynomial &p) {
    return std::vector<double>(p.data(), p.data() + p.count);
}
using V = std::vector<double>;

struct CorrectorCase {
    const char *name;
    double K, wi, wd, N;
    V Cn, Cd;
};

void PrintTo(const CorrectorCase &c, std::ostream *os) {
    *os << c.name;
}

class BuildCorrectorTest : public testing::TestWithParam<CorrectorCase> {};

TEST_P(BuildCorrectorTest, Coefficients) {
    const auto &c = GetParam();
    const Corrector r = BuildCorrector(c.K, c.wi, c.wd, c.N);
    EXPECT_EQ(ascending(r.Cn), c.Cn);
    EXPECT_EQ(ascending(r.Cd), c.Cd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildCorrectorTest,
    testing::Values(CorrectorCase{"FullPid", 2, 3, 5, 10, {300, 106, 22}, {0, 50, 1}},
                    CorrectorCase{"NoFilter", 2, 3, 5, 0, {0, 6, 2}, {0, 0, 1}},
                    CorrectorCase{"NoIntegral", 1, 0, 5, 10, {0, 50, 11}, {0, 50, 1}},
                    CorrectorCase{"ZeroDerivativeCorner", 1, 2, 0, 3, {0, 2, 4}, {0, 0, 1}},
                    CorrectorCase{"Proportional", 1, 0, 0, 0, {0, 0, 1}, {0, 0, 1}},
                    CorrectorCase{"ZeroGain", 0, 3, 5, 10, {0, 0, 0}, {0, 50, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BuildCorrector, OverflowIsAnError) {
    EXPECT_THROW(BuildCorrector(1e200, 1e200, 1e200, 1e200), FloatError);
}

struct LoopCase {
    const char *name;
    Polynomial Gn, Gd;
    double K, N;
    V P, M, Q, olNum, olDen;
};

void PrintTo(const LoopCase &c, std::ostream *os) {
    *os << c.name;
}

class BuildLoopsTest : public testing::TestWithParam<LoopCase> {};

TEST_P(BuildLoopsTest, ClosedAndOpenLoop) {
    const auto &c = GetParam();
    const Corrector k = BuildCorrector(c.K, 0, 0, c.N);
    const ClosedLoop cl = BuildClosedLoop(k.Cn, k.Cd, c.Gn, c.Gd);
    EXPECT_EQ(ascending(cl.P), c.P);
    EXPECT_EQ(ascending(cl.M), c.M);
    EXPECT_EQ(ascending(cl.Q), c.Q);
    const OpenLoop ol = BuildOpenLoop(k.Cn, k.Cd, c.Gn, c.Gd);
    EXPECT_EQ(ascending(ol.numerator), c.olNum);
    EXPECT_EQ(ascending(ol.denominator), c.olDen);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, BuildLoopsTest,
    testing::Values(
        LoopCase{
            "StartUp", {1}, {1}, 1, 0, {0, 0, 0.5}, {0, 0, 0.5}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
        LoopCase{"FirstOrderLag",
                 {1},
                 {1, 1},
                 1,
                 0,
                 {0, 0, 1},
                 {0, 0, 1, 1},
                 {0, 0, 2, 1},
                 {0, 0, 1},
                 {0, 0, 1, 1}},
        // q = Gd[1] + K·(N + 1)·Gn[1] = 1 + 1 = 2
        LoopCase{"Biproper",
                 {1, 1},
                 {2, 1},
                 1,
                 0,
                 {0, 0, 0.5, 0.5},
                 {0, 0, 1, 0.5},
                 {0, 0, 1.5, 1},
                 {0, 0, 1, 1},
                 {0, 0, 2, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BuildClosedLoop, ZeroNormalisingCoefficientIsDivisionByZero) {
    // (1 − s)/(1 + s) with K = 1, N = 0: q = 1 + 1·(−1) = 0.
    const Corrector k = BuildCorrector(1, 0, 0, 0);
    try {
        BuildClosedLoop(k.Cn, k.Cd, Polynomial{1, -1}, Polynomial{1, 1});
        FAIL() << "no error";
    } catch (const FloatError &e) {
        EXPECT_EQ(e.kind(), FloatError::Kind::DivisionByZero);
        EXPECT_STREQ(e.what(), "Division par zéro");
    }
    // A leading zero in the denominator with a lower-degree numerator.
    EXPECT_THROW(BuildClosedLoop(k.Cn, k.Cd, Polynomial{1}, Polynomial{1, 0}), FloatError);
}

TEST(BuildClosedLoop, OverflowingCoefficientsAreAnError) {
    const Corrector k = BuildCorrector(1e300, 0, 0, 0);
    EXPECT_THROW(BuildClosedLoop(k.Cn, k.Cd, Polynomial{1e300}, Polynomial{1, 1}), FloatError);
}

TEST(PlantIsRunnable, NeedsAProperNonEmptyPlant) {
    EXPECT_TRUE(PlantIsRunnable(Polynomial{1}, Polynomial{1, 1}));
    EXPECT_TRUE(PlantIsRunnable(Polynomial{1, 1}, Polynomial{2, 1}));
    EXPECT_FALSE(PlantIsRunnable(Polynomial{1, 1}, Polynomial{1}));
    EXPECT_FALSE(PlantIsRunnable(Polynomial{}, Polynomial{1}));
    EXPECT_FALSE(PlantIsRunnable(Polynomial{1}, Polynomial{}));
    EXPECT_FALSE(PlantIsRunnable(Polynomial{1}, Polynomial(40000)));
}
} // namespace
