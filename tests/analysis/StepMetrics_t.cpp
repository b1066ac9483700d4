#include "StepMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {
struct Result {
    ClosedLoopPoles poles;
    StepMetrics metrics;
};

Result measure(double K, double wi, double wd, double N, const Polynomial &Gn, const Polynomial &Gd,
               double Tmax = 30.0) {
    const Corrector c = BuildCorrector(K, wi, wd, N);
    const ClosedLoop cl = BuildClosedLoop(c.Cn, c.Cd, Gn, Gd);
    TimeSeries ts;
    ComputeStepResponse(cl, Tmax, 0.01, ts);
    Result r{ComputeClosedLoopPoles(cl), {}};
    r.metrics = ComputeStepMetrics(ts, Tmax, r.poles, false);
    return r;
}

// The first t in [lo, hi] where f changes sign, by bisection (f(lo) and f(hi) of opposite signs).
double bisect(const std::function<double(double)> &f, double lo, double hi) {
    const bool rising = f(lo) < 0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((f(mid) < 0) == rising ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// K/(s(s + 1)) under a unit gain: Y/R = ωn²/(s² + 2ζωn·s + ωn²) with ωn = √K, ζ = 1/(2√K).
class SecondOrder : public testing::TestWithParam<double> {};

TEST_P(SecondOrder, MatchesTheClosedForm) {
    const double zeta = GetParam(), wn = 1 / (2 * zeta), K = wn * wn;
    const double wd = wn * std::sqrt(1 - zeta * zeta);
    auto y = [&](double t) {
        return 1 - std::exp(-zeta * wn * t) *
                       (std::cos(wd * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(wd * t));
    };
    const double peakTime = std::numbers::pi / wd;
    const double t10 = bisect([&](double t) { return y(t) - 0.1; }, 0, peakTime);
    const double t90 = bisect([&](double t) { return y(t) - 0.9; }, 0, peakTime);
    // The last exit from the ±5 % band: scan back from the horizon in steps far shorter than a
    // half period, then bisect.
    double settle = 0;
    for (double t = 30; t > 0; t -= 1e-3)
        if (std::fabs(y(t) - 1) > 0.05) {
            const double level = y(t) > 1 ? 1.05 : 0.95;
            settle = bisect([&](double s) { return y(s) - level; }, t, t + 1e-3);
            break;
        }

    const StepMetrics m = measure(K, 0, 0, 0, Polynomial{1}, Polynomial{0, 1, 1}).metrics;
    ASSERT_TRUE(m.overshoot.defined());
    // The samples are RK4 at dt = 0.01 (error ~1e-9); the peak is refined by a parabola, the
    // crossings interpolated linearly (error below dt²·|y''|/|y'|, ~1e-4 s here).
    EXPECT_NEAR(m.overshoot.value,
                100 * std::exp(-zeta * std::numbers::pi / std::sqrt(1 - zeta * zeta)), 1e-4);
    EXPECT_NEAR(m.peakTime, peakTime, 1e-4);
    ASSERT_TRUE(m.riseTime.defined());
    EXPECT_NEAR(m.rise10, t10, 1e-4);
    EXPECT_NEAR(m.riseTime.value, t90 - t10, 2e-4);
    ASSERT_TRUE(m.settlingTime.defined());
    EXPECT_NEAR(m.settlingTime.value, settle, 1e-4);
    EXPECT_EQ(m.finalValue.value, 1.0);
    EXPECT_EQ(m.staticError.value, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Damping, SecondOrder, testing::Values(0.2, 0.5, 0.7));

struct StateCase {
    const char *name;
    double K, wi, wd, N;
    Polynomial Gn, Gd;
    double Tmax;
    MetricState finalValue, overshoot, riseTime, settlingTime;
    double expectedFinal; // when defined
};

void PrintTo(const StateCase &c, std::ostream *os) {
    *os << c.name;
}

class MetricStates : public testing::TestWithParam<StateCase> {};

TEST_P(MetricStates, SayWhyAMeasureIsMissing) {
    const StateCase &c = GetParam();
    const StepMetrics m = measure(c.K, c.wi, c.wd, c.N, c.Gn, c.Gd, c.Tmax).metrics;
    EXPECT_EQ(m.finalValue.state, c.finalValue);
    EXPECT_EQ(m.staticError.state, c.finalValue);
    EXPECT_EQ(m.overshoot.state, c.overshoot);
    EXPECT_EQ(m.riseTime.state, c.riseTime);
    EXPECT_EQ(m.settlingTime.state, c.settlingTime);
    if (m.finalValue.defined()) {
        // The static gain of the closed loop, exact up to the rounding of its coefficients.
        EXPECT_NEAR(m.finalValue.value, c.expectedFinal, 1e-15);
        EXPECT_NEAR(m.staticError.value, 1 - c.expectedFinal, 1e-15);
    }
}

constexpr auto D = MetricState::Defined;
INSTANTIATE_TEST_SUITE_P(
    Loops, MetricStates,
    testing::Values(
        // 2/(s + 1)³ in a unit loop: static gain 2/3, and it has not settled after 5 s.
        StateCase{"ProportionalKeepsAStaticError",
                  2,
                  0,
                  0,
                  0,
                  {1},
                  {1, 3, 3, 1},
                  30,
                  D,
                  D,
                  D,
                  D,
                  2.0 / 3.0},
        // Integral action: the final value is exactly 1 whatever the horizon.
        StateCase{"IntegralActionShortHorizon",
                  2,
                  0.5,
                  5,
                  10,
                  {1},
                  {1, 3, 3, 1},
                  0.5,
                  D,
                  MetricState::NotReached,
                  MetricState::NotReached,
                  MetricState::NotReached,
                  1},
        StateCase{"UnstableLoop",
                  10,
                  0,
                  0,
                  0,
                  {1},
                  {0, 2, 3, 1},
                  30,
                  MetricState::Unstable,
                  MetricState::Unstable,
                  MetricState::Unstable,
                  MetricState::Unstable,
                  0},
        // s/(s + 1) under a unit gain: Y/R = s/(2s + 1) goes back to 0.
        StateCase{"ZeroFinalValue",
                  1,
                  0,
                  0,
                  0,
                  {0, 1},
                  {1, 1},
                  30,
                  D,
                  MetricState::ZeroFinalValue,
                  MetricState::ZeroFinalValue,
                  MetricState::ZeroFinalValue,
                  0}));

TEST(StepMetrics, InterruptedOrCoarseRunsGiveNoTimeMeasures) {
    Result r = measure(2, 0.5, 5, 10, Polynomial{1}, Polynomial{1, 3, 3, 1});
    TimeSeries partial;
    partial.t = {0, 0, 0.01}, partial.y = {0, 0, 1e-6};
    partial.u = partial.e = partial.y;
    const StepMetrics cut = ComputeStepMetrics(partial, 30, r.poles, false);
    EXPECT_EQ(cut.finalValue.state, MetricState::Defined);
    EXPECT_EQ(cut.overshoot.state, MetricState::Interrupted);
    EXPECT_EQ(ComputeStepMetrics(partial, 30, r.poles, true).riseTime.state,
              MetricState::CoarseSampling);
    EXPECT_EQ(ComputeStepMetrics(TimeSeries{}, 30, r.poles, false).riseTime.state,
              MetricState::NoData);
}

TEST(StepMetricLines, FrenchTextsWithTheirReasons) {
    const auto defined = StepMetricLines(
        measure(1, 0, 0, 0, Polynomial{1}, Polynomial{0, 1, 1}).metrics, PlainNumber);
    EXPECT_EQ(defined, (std::vector<std::string>{
                           "Valeur finale : 1", "Erreur statique : 0", "Dépassement : 16.3 %",
                           "Temps de montée : 1.638 s", "Temps de réponse à 5 % : 5.289 s"}));
    const auto unstable = StepMetricLines(
        measure(10, 0, 0, 0, Polynomial{1}, Polynomial{0, 2, 3, 1}).metrics, PlainNumber);
    EXPECT_EQ(unstable, std::vector<std::string>{"Mesures : non définies (boucle instable)"});
    const auto short_ = StepMetricLines(
        measure(2, 0.5, 5, 10, Polynomial{1}, Polynomial{1, 3, 3, 1}, 0.5).metrics, PlainNumber);
    EXPECT_EQ(short_[2], "Dépassement : non déterminé dans l'horizon");
    EXPECT_EQ(short_[4], "Temps de réponse à 5 % : non atteint dans l'horizon");
}
} // namespace
