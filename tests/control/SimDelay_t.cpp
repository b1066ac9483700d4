#include "Delay.h"
#include "SimLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {
std::complex<double> atJw(const Polynomial &p, double w) {
    std::complex<double> v = 0.0, s(0.0, w);
    for (int i = p.count; i-- > 0;)
        v = v * s + p[i];
    return v;
}

TEST(Pade, FirstOrderIsTheTextbookFraction) {
    const PadeFraction p = Pade(0.8, 1);
    ASSERT_EQ(p.numerator.count, 2);
    EXPECT_DOUBLE_EQ(p.numerator[0], 1.0);
    EXPECT_DOUBLE_EQ(p.numerator[1], -0.4);
    EXPECT_DOUBLE_EQ(p.denominator[1], 0.4);
}

// An all-pass fraction: gain 1 exactly, phase −ω·τ while ω·τ is small, and its error grows with
// ω·τ as the order allows (at the order the program uses, 0.001° up to ω·τ = 2, 2° at 5).
TEST(Pade, AllPassWithTheDelaysPhase) {
    const double tau = 2.0;
    const PadeFraction p = Pade(tau);
    ASSERT_EQ(p.numerator.count, padeOrder + 1);
    EXPECT_DOUBLE_EQ(p.numerator[4], 1.0 / 1680 * std::pow(tau, 4)); // 4!·4!/(8!·4!)·τ⁴
    const struct {
        double wt, degrees;
    } table[] = {{0.01, 1e-12}, {0.5, 1e-6}, {2.0, 1.1e-3}, {5.0, 2.0}};
    for (const auto [wt, degrees] : table) {
        const double w = wt / tau;
        const std::complex<double> ratio = atJw(p.numerator, w) / atJw(p.denominator, w);
        EXPECT_NEAR(std::abs(ratio), 1.0, 1e-14) << wt;
        const double error = std::remainder(std::arg(ratio) + wt, 2 * std::numbers::pi);
        EXPECT_LT(std::fabs(error) * 180 / std::numbers::pi, degrees) << wt;
    }
}

// e^(−τs)/(1 + Ts) by the method of steps. In open loop (a unit step at the plant input, the
// corrector at K = 0): y = 0 up to τ, then 1 − e^(−(t−τ)/T). Under P (u = K·(1 − y)): 0 on
// [0, τ]; K·(1 − e^(−(t−τ)/T)) on [τ, 2τ]; on [2τ, 3τ], with σ = t − 2τ and y1 = y(2τ),
// (K − K²) + (K²/T)·σ·e^(−σ/T) + (y1 − K + K²)·e^(−σ/T).
double lagDelayExact(double K, bool openLoop, double tau, double T, double t) {
    if (t <= tau)
        return 0.0;
    if (openLoop)
        return 1.0 - std::exp(-(t - tau) / T);
    if (t <= 2 * tau)
        return K * (1.0 - std::exp(-(t - tau) / T));
    const double y1 = K * (1.0 - std::exp(-tau / T)), s = t - 2 * tau;
    return (K - K * K) + K * K / T * s * std::exp(-s / T) + (y1 - K + K * K) * std::exp(-s / T);
}

double worstError(double K, bool openLoop, double tau, double T, double dt) {
    LoopRealism realism;
    if (openLoop)
        realism.disturbance = 1.0; // at t = 0, the corrector silent
    LoopSeries out;
    ComputeLoopResponse(openLoop ? 0.0 : K, 0, 0, 0, Polynomial{1}, Polynomial{1, T}, realism,
                        3 * tau, dt, out, tau);
    double worst = 0.0;
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out.t[i] <= 3 * tau + 1e-9)
            worst =
                std::max(worst, std::fabs(out.y[i] - lagDelayExact(K, openLoop, tau, T, out.t[i])));
    const double finalValue = openLoop ? 1.0 : K / (1 + K);
    return worst / finalValue;
}

struct StepsCase {
    const char *name;
    double K;
    bool openLoop;
    double tau, T;
};

class MethodOfSteps : public testing::TestWithParam<StepsCase> {};

// Under 1e-4 of the final value at the default period, and fourth order: halving dt cuts the
// error about sixteenfold (fourfold only when the interpolation reaches across the kink the
// input's jump leaves at 2τ).
TEST_P(MethodOfSteps, AgainstTheClosedForm) {
    const StepsCase c = GetParam();
    const double coarse = worstError(c.K, c.openLoop, c.tau, c.T, 0.01);
    const double fine = worstError(c.K, c.openLoop, c.tau, c.T, 0.005);
    EXPECT_LT(coarse, 1e-4);
    if (coarse > 1e-12) { // the open loop's samples are exact up to rounding
        EXPECT_GT(coarse / fine, 12.0) << coarse << " " << fine;
    }
}

INSTANTIATE_TEST_SUITE_P(LagPlusDeadTime, MethodOfSteps,
                         testing::Values(StepsCase{"openLoop", 0, true, 1.0, 5.0},
                                         StepsCase{"P", 2.0, false, 1.0, 5.0},
                                         StepsCase{"fastLag", 0.8, false, 0.5, 0.2}),
                         [](const auto &info) { return std::string(info.param.name); });

// A delay between two periods is read between the samples, and the period in which the delayed
// step arrives is split there: the response is that of the delay rounded to neither neighbour.
TEST(LoopDelay, BetweenSamples) {
    LoopRealism realism;
    realism.disturbance = 1.0;
    LoopSeries out;
    ComputeLoopResponse(0, 0, 0, 0, Polynomial{1}, Polynomial{1, 1}, realism, 3, 0.01, out, 1.005);
    for (std::size_t i = 1; i < out.size(); ++i) {
        const double t = out.t[i], exact = t <= 1.005 ? 0.0 : 1.0 - std::exp(-(t - 1.005));
        EXPECT_NEAR(out.y[i], exact, 1e-4) << t;
    }
}

// A biproper plant behind a delay has its direct term read τ late: no algebraic loop, so even
// 1 + K·(N + 1)·G(∞) = 0 runs.
TEST(LoopDelay, BiproperPlantNeedsNoInstantSolve) {
    LoopSeries out;
    EXPECT_NO_THROW(ComputeLoopResponse(-1, 0, 0, 0, Polynomial{1, 1}, Polynomial{1, 1}, {}, 1,
                                        0.01, out, 0.5));
    EXPECT_EQ(out.y[50], 0.0); // nothing reaches the output before τ
}

} // namespace
