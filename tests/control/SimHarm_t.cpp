#include "Loop.h"
#include "SimHarm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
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
    const double zero[] = {0, 0, 0}, one[] = {1}, den[] = {1, 0, 1}, lag[] = {1, 1};
    SimHarm zeroNum(zero, 3, one, 1);
    const Response r = evaluate(zeroNum, 1);
    EXPECT_EQ(r.gain, -INFINITY);
    EXPECT_TRUE(std::isnan(r.phase)); // no angle for a zero numerator
    SimHarm pole(one, 1, den, 3);
    EXPECT_EQ(evaluate(pole, 1).gain, INFINITY); // exactly on the pole at s = ±j
    SimHarm both(zero, 3, zero, 3);
    EXPECT_TRUE(std::isnan(evaluate(both, 1).gain));

    // (1 + s²)/(1 + s) has its zero at s = j exactly on a pulsation: a gap in both curves, then
    // the phase goes on from the branch it had.
    SimHarm zeroOnTheGrid(den, 3, lag, 2);
    const Response before = evaluate(zeroOnTheGrid, 0.5);
    const Response at = evaluate(zeroOnTheGrid, 1);
    const Response after = evaluate(zeroOnTheGrid, 2);
    EXPECT_NEAR(before.phase, -std::atan(0.5) * 180 / M_PI, tight);
    EXPECT_EQ(at.gain, -INFINITY);
    EXPECT_TRUE(std::isnan(at.phase));
    EXPECT_NEAR(after.phase, 180 - std::atan(2.0) * 180 / M_PI, tight);
}

// The formula every ordinary point keeps, bit for bit: squared moduli of PolyAtJw, their
// quotient in dB, and the difference of the two angles.
void plainResponse(double w, const Polynomial &n, const Polynomial &d, double &gain, double &raw) {
    double rN, iN, rD, iD;
    SimHarm::PolyAtJw(w, n.data(), n.count, rN, iN);
    SimHarm::PolyAtJw(w, d.data(), d.count, rD, iD);
    gain = 10.0 * std::log10((rN * rN + iN * iN) / (rD * rD + iD * iD));
    raw = (std::atan2(iN, rN) - std::atan2(iD, rD)) * 180.0 * (1.0 / std::numbers::pi);
}

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SimHarm, OrdinaryLoopsKeepThePlainFormulaBitForBit) {
    struct Loop {
        double K, wi, wd, N;
        Polynomial Gn, Gd;
    } loops[] = {
        {1, 0, 0, 0, {1}, {1}},                   // start-up
        {2, 0.5, 5, 10, {1}, {1, 3, 3, 1}},       // PID on (s + 1)³
        {10, 0, 0, 0, {1}, {0, 2, 3, 1}},         // unstable type 1
        {1, 1, 2, 10, {1, -1}, {2, 3, 1}},        // right-half-plane zero
        {0.3, 0.1, 20, 3, {5, 1}, {1, 0.2, 1}},   // lightly damped pair
        {7, 2, 0, 4, {1, 2, 1}, {0, 0, 1, 1, 1}}, // double integrator, numerator of degree 2
    };
    const struct {
        double wmin, wmax;
        int n;
    } grids[] = {{0.01, 1000, 200}, {1e-5, 1e6, 2000}};
    for (const Loop &l : loops) {
        const Corrector c = BuildCorrector(l.K, l.wi, l.wd, l.N);
        const OpenLoop ol = BuildOpenLoop(c.Cn, c.Cd, l.Gn, l.Gd);
        for (const auto &g : grids) {
            const double ratio = std::pow(g.wmax / g.wmin, 1.0 / (g.n - 1));
            for (int k = 0; k < g.n; ++k) {
                const double w = std::pow(ratio, k) * g.wmin;
                double gain, raw, plainGain, plainRaw;
                SimHarm::Response(w, ol.numerator.data(), ol.numerator.count, ol.denominator.data(),
                                  ol.denominator.count, gain, raw);
                plainResponse(w, ol.numerator, ol.denominator, plainGain, plainRaw);
                ASSERT_TRUE(std::isfinite(plainGain)) << "not an ordinary point: " << w;
                ASSERT_TRUE(sameBits(gain, plainGain) && sameBits(raw, plainRaw))
                    << "K = " << l.K << ", ω = " << w;
            }
        }
    }
}

TEST(SimHarm, ScaledEvaluationAgreesWithThePlainOneWhereBothHold) {
    // 1/(s + 1)³ times 2^-600 over and under the line: the quotient is the same, but only the
    // scaled evaluation can form the squared moduli, 2^-1200.
    const double num[] = {1}, den[] = {1, 3, 3, 1};
    const double small = std::ldexp(1.0, -600);
    const double tinyNum[] = {small}, tinyDen[] = {small, 3 * small, 3 * small, small};
    for (double w : {0.01, 0.7, 1.0, 3.0, 1000.0}) {
        double gain, raw, scaledGain, scaledRaw;
        SimHarm::Response(w, num, 1, den, 4, gain, raw);
        SimHarm::Response(w, tinyNum, 1, tinyDen, 4, scaledGain, scaledRaw);
        EXPECT_NEAR(scaledGain, gain, 1e-12 * std::max(1.0, std::fabs(gain))) << w;
        EXPECT_NEAR(scaledRaw, raw, 1e-12) << w;
    }
}

// The sweep in passes against Evaluate point after point, bit for bit: ordinary points, gaps,
// points only the scaled evaluation can form, and branches chosen on the way.
struct PassesCase {
    const char *name;
    std::vector<double> num, den, w;
};

void PrintTo(const PassesCase &c, std::ostream *os) {
    *os << c.name;
}

std::vector<double> logGrid(double wmin, double wmax, int n) {
    std::vector<double> w;
    for (int k = 0; k < n; ++k)
        w.push_back(wmin * std::pow(wmax / wmin, double(k) / (n - 1)));
    return w;
}

class SimHarmPasses : public testing::TestWithParam<PassesCase> {};

TEST_P(SimHarmPasses, SameBitsAsOnePointAfterAnother) {
    const PassesCase &c = GetParam();
    SimHarm one(c.num.data(), std::uint32_t(c.num.size()), c.den.data(),
                std::uint32_t(c.den.size()));
    SimHarm all(c.num.data(), std::uint32_t(c.num.size()), c.den.data(),
                std::uint32_t(c.den.size()));
    std::vector<double> gain(c.w.size()), phase(c.w.size());
    all.EvaluateAll(c.w.data(), c.w.size(), gain.data(), phase.data());
    for (std::size_t k = 0; k < c.w.size(); ++k) {
        const Response r = evaluate(one, c.w[k]);
        ASSERT_TRUE(sameBits(gain[k], r.gain) && sameBits(phase[k], r.phase))
            << "ω = " << c.w[k] << ": " << gain[k] << ", " << phase[k] << " vs " << r.gain << ", "
            << r.phase;
    }
    // It goes on from where it stopped, as Evaluate does.
    const double w = c.w.back() * 2;
    double g, ph;
    all.EvaluateAll(&w, 1, &g, &ph);
    const Response r = evaluate(one, w);
    EXPECT_TRUE(sameBits(g, r.gain) && sameBits(ph, r.phase));
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, SimHarmPasses,
    testing::Values(
        // The default PID on (s + 1)³: K·[N·ωi·ωd, N·ωd + ωi, N + 1] over s·(s + 50)·(s + 1)³
        PassesCase{
            "DefaultLoop", {50, 101, 22}, {0, 50, 151, 153, 53, 1}, logGrid(0.01, 1000, 200)},
        // (1 + s²)/(1 + s)² crosses its zero at ω = 1 exactly: a gap, then the next branch
        PassesCase{"ZeroOnTheGrid", {1, 0, 1}, {1, 2, 1}, {0.5, 0.9, 1, 1.1, 2, 10}},
        // 1/(1 + s²): on the pole at ω = 1
        PassesCase{"PoleOnTheGrid", {1}, {1, 0, 1}, {0.5, 1, 2}},
        // A zero numerator from the first point: NaN phases throughout
        PassesCase{"ZeroNumerator", {0, 0}, {1, 1}, {0.1, 1, 10}},
        // 1/(s + 1)^60 up to 1e10: the squared moduli leave the double range
        PassesCase{"SixtiethOrderFar",
                   {1},
                   [] {
                       std::vector<double> d(61, 0.0);
                       d[0] = 1, d[60] = 1;
                       return d;
                   }(),
                   logGrid(0.01, 1e10, 300)},
        // Coefficients of 1e-170: every squared modulus underflows
        PassesCase{"TinyCoefficients",
                   {1e-170},
                   {1e-170, 3e-170, 3e-170, 1e-170},
                   logGrid(0.01, 1000, 50)},
        // A double integrator's phase starts at −180 and turns past −360
        PassesCase{"TurnsPastMinus360", {1, 2, 1}, {0, 0, 1, 1, 1}, logGrid(1e-3, 1e3, 120)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SimHarm, TwoEvaluatorsChooseTheirBranchIndependently) {
    const double num[] = {0, 0, 1}, den[] = {1};
    SimHarm a(num, 3, den, 1);
    evaluate(a, 1);
    evaluate(a, 2);
    SimHarm b(num, 3, den, 1);
    EXPECT_NEAR(evaluate(b, 1).phase, -180, tight);
}
} // namespace
