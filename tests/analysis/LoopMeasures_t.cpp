#include "LoopMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
LoopSeries loopRun(double K, double wi, const Polynomial &Gn, const Polynomial &Gd,
                   const LoopRealism &realism, double Tmax = 30) {
    LoopSeries out;
    ComputeLoopPhase(K, wi, 0, 0, Gn, Gd, realism, Tmax, 0.01, out);
    return out;
}
} // namespace

// 1/s under P with K = 10 and |u| ≤ 0.5 stays at the limit until y = 0.95, at t = 1.9.
TEST(LoopMeasures, OneSaturationIntervalFromTheStep) {
    LoopRealism realism;
    realism.saturation = true, realism.uMin = -0.5, realism.uMax = 0.5;
    const LoopMeasures m = ComputeLoopMeasures(loopRun(10, 0, {1}, {0, 1}, realism, 4), realism);
    ASSERT_EQ(m.saturation.size(), 1u);
    EXPECT_EQ(m.saturation[0].from, 0.0);
    EXPECT_NEAR(m.saturation[0].to, 1.89, 1e-9);
    EXPECT_FALSE(m.disturbance.present);
    EXPECT_EQ(LoopMeasureLines(m, PlainNumber),
              std::vector<std::string>{"Saturation de 0 à 1.89 s"});
}

// PI with ωi = 1 on 1/(s + 1): C·G = 1/s, and a unit step at the plant input moves Y by
// G/(1 + C·G) = s/(s + 1)², that is τ·e^(−τ) after it acts: the largest deviation 1/e at τ = 1,
// back within 5 % of Y ≈ 1 when τ·e^(−τ) = 0.05.
TEST(LoopMeasures, DisturbanceDeviationAndRecoveryMatchTheClosedForm) {
    LoopRealism realism;
    realism.disturbance = 1, realism.disturbanceTime = 20;
    const LoopSeries s = loopRun(1, 1, {1}, {1, 1}, realism);
    const DisturbanceMeasures d = ComputeLoopMeasures(s, realism).disturbance;
    ASSERT_TRUE(d.present);
    EXPECT_NEAR(d.time, 20, 1e-9);
    EXPECT_NEAR(d.baseline, 1, 1e-8);
    // The largest sample, within a period of the peak: e^(−1) less a second-order term.
    EXPECT_NEAR(d.deviation, std::exp(-1.0), 1e-4);
    EXPECT_NEAR(d.peakTime, 21, 0.011);
    double tau = 4.5; // Newton on τ·e^(−τ) = 0.05·baseline
    for (int i = 0; i < 20; ++i)
        tau -= (tau * std::exp(-tau) - 0.05 * d.baseline) / ((1 - tau) * std::exp(-tau));
    ASSERT_TRUE(d.recovery.defined());
    EXPECT_NEAR(d.recovery.value, tau, 1e-4);
    // The step measures see the set point's step alone.
    const TimeSeries before = SetPointPart(s, realism);
    EXPECT_LT(before.t.back(), 20);
    EXPECT_EQ(before.size(), 2001u); // the values at 0 twice, then 0 … 19.99 s
}

// P on 1/s: the disturbance shifts Y for good by A/K, which never comes back. The baseline is
// Y at 9.99 s, 1 − e^(−9.99).
TEST(LoopMeasures, OffsetThatNeverComesBack) {
    LoopRealism realism;
    realism.disturbance = -0.5, realism.disturbanceTime = 10;
    const LoopMeasures m = ComputeLoopMeasures(loopRun(1, 0, {1}, {0, 1}, realism), realism);
    const DisturbanceMeasures &d = m.disturbance;
    EXPECT_NEAR(d.deviation, -0.5 * (1 - std::exp(-20.0)) + std::exp(-9.99), 1e-6);
    EXPECT_EQ(d.recovery.state, MetricState::NotReached);
    const auto lines = LoopMeasureLines(m, PlainNumber);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Perturbation : écart maximal de Y -0.5 à 30 s");
    EXPECT_EQ(lines[1], "Retour à 5 % après la perturbation : non atteint dans l'horizon");
}

TEST(LoopMeasures, DisturbanceAtTheStepHasNoSeparateMeasure) {
    LoopRealism realism;
    realism.disturbance = 1, realism.disturbanceTime = 0;
    const LoopSeries s = loopRun(1, 1, {1}, {1, 1}, realism);
    EXPECT_FALSE(ComputeLoopMeasures(s, realism).disturbance.present);
    EXPECT_EQ(SetPointPart(s, realism).size(), 1u);
}

TEST(LoopMeasures, ManyIntervalsShowTheFirstThree) {
    LoopMeasures m;
    for (int i = 0; i < 5; ++i)
        m.saturation.push_back({double(i), i + 0.5});
    const auto lines = LoopMeasureLines(m, PlainNumber);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Saturation de 2 à 2.5 s");
    EXPECT_EQ(lines[3], "… et 2 autres intervalles de saturation");
    m.saturation.pop_back();
    EXPECT_EQ(LoopMeasureLines(m, PlainNumber)[3], "… et 1 autre intervalle de saturation");
}
