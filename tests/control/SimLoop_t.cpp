#include "Errors.h"
#include "Loop.h"
#include "Noise.h"
#include "ReferenceSim.h"
#include "Run.h"
#include "SimLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
Polynomial lagPower(int k) { // (s + 1)^k, ascending
    Polynomial p(k + 1);
    p[0] = 1;
    for (int j = 1; j <= k; ++j)
        for (int i = j; i > 0; --i)
            p[i] += p[i - 1];
    return p;
}

struct Pid {
    double K, wi, wd, N;
};

LoopSeries loopRun(const Pid &c, const Polynomial &Gn, const Polynomial &Gd,
                   const LoopRealism &realism = {}, double Tmax = 30, double dt = 0.01) {
    LoopSeries out;
    ComputeLoopResponse(c.K, c.wi, c.wd, c.N, Gn, Gd, realism, Tmax, dt, out);
    return out;
}

TimeSeries closedLoopRun(const Pid &c, const Polynomial &Gn, const Polynomial &Gd, double Tmax = 30,
                         double dt = 0.01) {
    const Corrector corrector = BuildCorrector(c.K, c.wi, c.wd, c.N);
    TimeSeries ts;
    ComputeStepResponse(BuildClosedLoop(corrector.Cn, corrector.Cd, Gn, Gd), Tmax, dt, ts);
    return ts;
}

double range(const std::vector<double> &v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo > 0 ? *hi - *lo : 1.0;
}

// The largest difference between two series, as a fraction of the first one's range.
double relativeGap(const std::vector<double> &p, const std::vector<double> &q) {
    double gap = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        gap = std::max(gap, std::abs(p[i] - q[i]));
    return gap / range(p);
}

double peak(const LoopSeries &s) {
    return *std::max_element(s.y.begin(), s.y.end());
}

// Every series with one of the sampled values of the closed-loop run, point for point.
void expectSameLayout(const LoopSeries &s, const TimeSeries &ts) {
    ASSERT_EQ(s.size(), ts.size());
    for (std::size_t i = 0; i < ts.size(); ++i)
        ASSERT_TRUE(SameBits(s.t[i], ts.t[i])) << i;
    for (const auto *v : {&s.y, &s.u, &s.e, &s.demand, &s.measurement})
        ASSERT_EQ(v->size(), ts.size());
}
} // namespace

// With every setting neutral the loop-level run is the closed-loop step response in other
// coordinates. RK4 commutes with a linear change of state, so the two differ only by rounding.
// 1e-9 of each series' range holds up to the tenth order, where the companion coefficients reach
// 10! (the spread poles): the largest gap measured on this table is 5e-15, since both forms
// integrate well-scaled, stable or briefly unstable loops with 3000 steps at most.
constexpr double agreement = 1e-9;

struct AgreementCase {
    const char *name;
    Pid c;
    Polynomial Gn, Gd;
    double Tmax;
};

void PrintTo(const AgreementCase &c, std::ostream *os) {
    *os << c.name;
}

class LoopAgreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(LoopAgreement, NeutralSettingsGiveTheClosedLoopRun) {
    const auto &c = GetParam();
    const TimeSeries ts = closedLoopRun(c.c, c.Gn, c.Gd, c.Tmax);
    const LoopSeries s = loopRun(c.c, c.Gn, c.Gd, {}, c.Tmax);
    expectSameLayout(s, ts);
    EXPECT_LE(relativeGap(ts.y, s.y), agreement);
    EXPECT_LE(relativeGap(ts.u, s.u), agreement);
    EXPECT_LE(relativeGap(ts.e, s.e), agreement);
    EXPECT_EQ(s.u, s.demand); // no limits
    EXPECT_EQ(s.y, s.measurement);
}

const Pid pid{0.5, 0.2, 2, 10}, pi{0.5, 0.2, 0, 0};

// Feedthrough: the numerator as high as the denominator, 0.5·sⁿ + 1.
Polynomial biproper(int n) {
    Polynomial p(n + 1);
    p[0] = 1, p[n] = 0.5;
    return p;
}

// (s + 1)(s + 2)…(s + n): companion coefficients up to n!.
Polynomial spread(int n) {
    Polynomial p{1};
    for (int k = 1; k <= n; ++k)
        p = Multiply(p, Polynomial{double(k), 1});
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Loops, LoopAgreement,
    testing::Values(AgreementCase{"StartUpLoop", {1, 0, 0, 0}, {1}, {1}, 30},
                    AgreementCase{"Order1Pid", pid, {1}, lagPower(1), 30},
                    AgreementCase{"Order2Pi", pi, {1}, lagPower(2), 30},
                    AgreementCase{"Order3Pid", {2, 0.5, 5, 10}, {1}, lagPower(3), 30},
                    AgreementCase{"Order4Pid", pid, {1}, lagPower(4), 30},
                    AgreementCase{"Order5Pi", pi, {1}, lagPower(5), 30},
                    AgreementCase{"Order6Pid", {0.3, 0.1, 0.5, 10}, {1}, lagPower(6), 30},
                    AgreementCase{"Order7Pi", {0.3, 0.1, 0, 0}, {1}, lagPower(7), 30},
                    AgreementCase{"Order8Pid", {0.3, 0.1, 0.5, 10}, {1}, lagPower(8), 30},
                    AgreementCase{"Order9Pid", {0.3, 0.1, 0.5, 10}, {1}, lagPower(9), 30},
                    AgreementCase{"Order10Pid", {0.3, 0.1, 0.5, 10}, {1}, lagPower(10), 30},
                    AgreementCase{"Order10Pi", {0.3, 0.1, 0, 0}, {1}, lagPower(10), 30},
                    // Past the orders with a loop of their own.
                    AgreementCase{"Order13", {0.1, 0.05, 0.3, 5}, {1, 1}, lagPower(13), 30},
                    AgreementCase{"Order1Feedthrough", pid, biproper(1), lagPower(1), 30},
                    AgreementCase{"Order3Feedthrough", pid, biproper(3), lagPower(3), 30},
                    AgreementCase{"Order10Feedthrough", pi, biproper(10), lagPower(10), 30},
                    AgreementCase{"Integrator", {0.7, 0.2, 1, 4}, {1}, {0, 1}, 30},
                    // The leading coefficient is not 1: the plant is normalised first.
                    AgreementCase{"ScaledPlant", pid, {3, 1}, {2, 6, 4}, 30},
                    // Closed-loop poles at about +0.5 and −1.5: e^(0.5·t) over 8 s.
                    AgreementCase{"UnstableLoop", {1, 0, 0, 0}, {1}, {-2, 1, 1}, 8},
                    AgreementCase{
                        "Order10SpreadPoles", {0.5, 0.2, 2, 10}, {3628800}, spread(10), 30},
                    AgreementCase{"UnstablePid", {1, 0.3, 1, 5}, {1}, {-2, 1, 1}, 8}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LoopRealism, OnlyNonNeutralSettingsAreActive) {
    EXPECT_FALSE(LoopRealism{}.active());
    LoopRealism limitsAlone; // limits and anti-windup change nothing while saturation is off
    limitsAlone.uMin = -0.1, limitsAlone.uMax = 0.1, limitsAlone.disturbanceTime = 3;
    limitsAlone.antiWindup = AntiWindup::BackCalculation;
    EXPECT_FALSE(limitsAlone.active());
    const auto with = [](auto change) {
        LoopRealism r;
        change(r);
        return r.active();
    };
    EXPECT_TRUE(with([](LoopRealism &r) { r.disturbance = 0.2; }));
    EXPECT_TRUE(with([](LoopRealism &r) { r.noiseSigma = 0.01; }));
    EXPECT_TRUE(with([](LoopRealism &r) { r.saturation = true; }));
    EXPECT_TRUE(with([](LoopRealism &r) { r.b = 0; }));
    EXPECT_TRUE(with([](LoopRealism &r) { r.c = 0; }));
}

// A disturbance alone adds A times the response of G/(1 + C·G) to a step delayed to the first
// sample at or after t_d: the loop is linear and the disturbance holds over each period.
TEST(LoopDisturbance, SuperposesOnTheSetPointResponse) {
    const Pid c{2, 0.5, 5, 10};
    const Polynomial Gn{1}, Gd = lagPower(3);
    LoopRealism realism;
    realism.disturbance = 0.7, realism.disturbanceTime = 10.005;
    const LoopSeries alone = loopRun(c, Gn, Gd);
    const LoopSeries disturbed = loopRun(c, Gn, Gd, realism);

    // G/(1 + C·G) = Cd·Gn/(Cn·Gn + Cd·Gd), over the closed loop's own monic denominator.
    const Corrector corrector = BuildCorrector(c.K, c.wi, c.wd, c.N);
    const ClosedLoop loop = BuildClosedLoop(corrector.Cn, corrector.Cd, Gn, Gd);
    const Polynomial CdGn = Multiply(corrector.Cd, Gn), CnGn = Multiply(corrector.Cn, Gn),
                     CdGd = Multiply(corrector.Cd, Gd);
    const int top = Gd.count + 1;
    const double q = (top < CnGn.count ? CnGn[top] : 0.0) + CdGd[top];
    std::vector<double> num(CdGn.count);
    for (int i = 0; i < CdGn.count; ++i)
        num[i] = CdGn[i] / q;
    ReferenceSim load(std::vector<double>(loop.Q.data(), loop.Q.data() + loop.Q.count - 1), num,
                      0.01);

    // Series point i ≥ 1 is sample i − 1; the disturbance acts from the first t >= t_d.
    std::size_t first = 1;
    while (disturbed.t[first] < realism.disturbanceTime)
        ++first;
    std::vector<double> expected(alone.y);
    for (std::size_t i = first; i < expected.size(); ++i)
        expected[i] += realism.disturbance * load.step();
    EXPECT_LE(relativeGap(expected, disturbed.y), 1e-9);
    for (std::size_t i = 0; i < first; ++i)
        ASSERT_EQ(alone.y[i], disturbed.y[i]) << i;
}

// 1/s under P with K = 10 and u ≤ 0.5: u stays at its limit while 10·(1 − y) > 0.5, so y = 0.5·t
// exactly (RK4 integrates a constant slope without error) up to y = 0.95 at t = 1.9; from there
// the loop is linear, y = 1 − 0.05·e^(−10·(t − 1.9)).
TEST(LoopSaturation, IntegratorRampsAtTheLimitThenSettles) {
    LoopRealism realism;
    realism.saturation = true, realism.uMin = -0.5, realism.uMax = 0.5;
    const LoopSeries s = loopRun({10, 0, 0, 0}, {1}, {0, 1}, realism, 4);
    for (std::size_t i = 1; i < s.size(); ++i) {
        const double t = s.t[i];
        if (t < 1.9 - 1e-9) {
            ASSERT_NEAR(s.y[i], 0.5 * t, 1e-12) << t;
            ASSERT_EQ(s.u[i], 0.5) << t;
            ASSERT_GT(s.demand[i], 0.5) << t;
        } else {
            // RK4's error on e^(−10·t) with a step of 0.01, over 0.05 of amplitude.
            ASSERT_NEAR(s.y[i], 1 - 0.05 * std::exp(-10 * (t - 1.9)), 1e-7) << t;
            ASSERT_EQ(s.u[i], s.demand[i]) << t;
        }
    }
}

// Windup on 1/(s + 1)³ with K = 2, ωi = 0.5, ωd = 5, N = 10 and |u| ≤ 1.2. The limits clip the
// derivative kick (u(0+) = 22), which alone would calm the loop, but the integral winds up while
// u sits at 1.2 and the output still overshoots by 20 %; either cure brings it under 1 %.
TEST(LoopSaturation, AntiWindupCutsTheOvershoot) {
    const Pid c{2, 0.5, 5, 10};
    const Polynomial Gn{1}, Gd = lagPower(3);
    LoopRealism realism;
    realism.saturation = true, realism.uMin = -1.2, realism.uMax = 1.2;
    const double linear = peak(loopRun(c, Gn, Gd)) - 1;
    const double none = peak(loopRun(c, Gn, Gd, realism)) - 1;
    realism.antiWindup = AntiWindup::Clamping;
    const double clamping = peak(loopRun(c, Gn, Gd, realism)) - 1;
    realism.antiWindup = AntiWindup::BackCalculation;
    const double backCalculation = peak(loopRun(c, Gn, Gd, realism)) - 1;
    realism.automaticTracking = false, realism.trackingTime = 0.05;
    const double fastTracking = peak(loopRun(c, Gn, Gd, realism)) - 1;

    // The values these settings give, to four decimals: the lesson's numbers.
    EXPECT_NEAR(linear, 0.3096, 5e-5);
    EXPECT_NEAR(none, 0.1975, 5e-5);
    EXPECT_NEAR(clamping, 0.0065, 5e-5);
    EXPECT_NEAR(backCalculation, 0.0083, 5e-5);
    EXPECT_LT(clamping, none);
    EXPECT_LT(backCalculation, none);
    EXPECT_LT(fastTracking, backCalculation); // a shorter Tt unwinds sooner
}

TEST(LoopSaturation, TrackingTimeBetweenTheDerivativeAndIntegralTimes) {
    EXPECT_DOUBLE_EQ(AutomaticTrackingTime(0.5, 5, 10), 1 / std::sqrt(2.5));
    EXPECT_DOUBLE_EQ(AutomaticTrackingTime(0.5, 0, 10), 2); // PI: Ti
    EXPECT_DOUBLE_EQ(AutomaticTrackingTime(0.5, 5, 0), 2);  // N = 0: no derivative
    EXPECT_DOUBLE_EQ(AutomaticTrackingTime(0, 5, 10), 1);   // no integral to unwind
}

// u(0+) = K·b + K·N·c on a strictly proper plant, y(0) = 0: c = 0 removes the derivative kick.
struct WeightCase {
    const char *name;
    double b, c;
};

void PrintTo(const WeightCase &c, std::ostream *os) {
    *os << c.name;
}

class LoopWeights : public testing::TestWithParam<WeightCase> {};

TEST_P(LoopWeights, CommandAtZeroIsTheWeightedJump) {
    const auto &w = GetParam();
    const Pid c{2, 0.5, 5, 10};
    LoopRealism realism;
    realism.b = w.b, realism.c = w.c;
    const LoopSeries s = loopRun(c, {1}, lagPower(3), realism);
    EXPECT_NEAR(s.u[1], c.K * w.b + c.K * c.N * w.c, 1e-12);
    EXPECT_EQ(s.y[1], 0.0);
    // The integral acts on r − y whatever the weights: the loop still settles at 1.
    EXPECT_NEAR(s.y.back(), 1.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Weights, LoopWeights,
                         testing::Values(WeightCase{"ErrorForm", 1, 1},
                                         WeightCase{"DerivativeOnMeasurement", 1, 0},
                                         WeightCase{"Ipd", 0, 0}, WeightCase{"Halves", 0.5, 0.5}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LoopNoise, SameSeedSameSamples) {
    GaussianNoise p(42), q(42), other(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const double x = p.next();
        ASSERT_TRUE(SameBits(x, q.next())) << i;
        differs = differs || x != other.next();
    }
    EXPECT_TRUE(differs);
}

TEST(LoopNoise, SampleDeviationIsSigma) {
    GaussianNoise noise(LoopNoiseSeed);
    std::vector<double> x(100'000);
    for (double &v : x)
        v = noise.next();
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
    double squares = 0;
    for (double v : x)
        squares += (v - mean) * (v - mean);
    const double deviation = std::sqrt(squares / double(x.size() - 1));
    EXPECT_NEAR(deviation, 1.0, 0.02);
    EXPECT_NEAR(mean, 0.0, 0.02); // 4.5 standard errors
}

TEST(LoopNoise, PortableLogMatchesTheLibrary) {
    for (double x : {1e-300, 1e-20, 0.001, 0.5, 0.70710678, 0.99999, 1.0, 1.5, 2.0, 10.0, 1e300})
        EXPECT_NEAR(PortableLog(x), std::log(x), 4e-16 * std::max(1.0, std::abs(std::log(x)))) << x;
    EXPECT_EQ(PortableLog(1.0), 0.0);
}

// The corrector sees y + n: the noise is drawn once per sample, the same on every run, and the
// drawn measurement is the output plus σ times the seed's samples.
TEST(LoopNoise, MeasurementIsTheOutputPlusTheSeedsSamples) {
    LoopRealism realism;
    realism.noiseSigma = 0.05;
    const Pid c{2, 0.5, 5, 10};
    const LoopSeries s = loopRun(c, {1}, lagPower(3), realism, 5);
    const LoopSeries again = loopRun(c, {1}, lagPower(3), realism, 5);
    EXPECT_EQ(s.y, again.y);
    EXPECT_EQ(s.u, again.u);
    GaussianNoise noise(LoopNoiseSeed);
    double n = 0.05 * noise.next();
    EXPECT_EQ(s.measurement[0], s.y[0] + n);
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (i > 1)
            n = 0.05 * noise.next();
        ASSERT_EQ(s.measurement[i], s.y[i] + n) << i;
    }
    // The noise reaches the plant through the corrector.
    EXPECT_NE(s.y, loopRun(c, {1}, lagPower(3), {}, 5).y);
}

TEST(LoopFailures, UnrunnableAndDivergingLoops) {
    LoopSeries s;
    const auto kind = [&](const Polynomial &Gn, const Polynomial &Gd, double Tmax) {
        try {
            ComputeLoopResponse(1, 0, 0, 0, Gn, Gd, {}, Tmax, 0.01, s);
        } catch (const FloatError &e) {
            return int(e.kind());
        }
        return -1;
    };
    EXPECT_EQ(kind({1}, {0, 0}, 1), int(FloatError::Kind::DivisionByZero));
    EXPECT_EQ(kind({1, 1}, {1, 0}, 1), int(FloatError::Kind::DivisionByZero)); // improper
    // G = −1 with K = 1: 1 + K·G(∞) = 0, the loop has no solution.
    EXPECT_EQ(kind({-1}, {1}, 1), int(FloatError::Kind::DivisionByZero));
    // A pole at +30: out of the double range before 30 s, every finite sample kept.
    EXPECT_EQ(kind({1}, {-31, 1}, 30), int(FloatError::Kind::Overflow));
    ASSERT_GT(s.size(), 2000u);
    EXPECT_TRUE(std::all_of(s.y.begin(), s.y.end(), [](double v) { return std::isfinite(v); }));
    EXPECT_LT(s.t.back(), 30);
}
