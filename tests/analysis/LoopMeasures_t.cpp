#include "Analysis.h"
#include "LoopMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {
LoopSeries loopRun(double K, double wi, const Polynomial &Gn, const Polynomial &Gd,
                   const LoopRealism &realism, double Tmax = 30) {
    LoopSeries out;
    ComputeLoopResponse(K, wi, 0, 0, Gn, Gd, realism, Tmax, 0.01, out);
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
    EXPECT_EQ(lines[0], "Perturbation : écart max. -0.5 à 30 s");
    EXPECT_EQ(lines[1], "Retour à 5 % : non atteint");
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

namespace {
Polynomial thirdOrderLag() {
    return Polynomial{1, 3, 3, 1};
}

RunInput runInput(const Polynomial &Gn, const Polynomial &Gd, const LoopRealism &realism) {
    RunInput in;
    in.K = 2, in.wi = 0.5, in.wd = 5, in.N = 10;
    in.Gn = &Gn, in.Gd = &Gd;
    in.timeWanted = in.frequencyWanted = true;
    in.realism = realism;
    return in;
}

bool sameBits(const std::vector<double> &p, const std::vector<double> &q) {
    return p.size() == q.size() && std::memcmp(p.data(), q.data(), p.size() * sizeof(double)) == 0;
}
} // namespace

// Settings that act on nothing leave the run as it is without them, bit for bit.
TEST(RunRealism, InactiveSettingsLeaveTheRunAsItIs) {
    const Polynomial Gn{1}, Gd = thirdOrderLag();
    RunOutput plain;
    RunSimulation(runInput(Gn, Gd, {}), plain);
    LoopRealism idle; // limits without saturation, a disturbance time without an amplitude
    idle.uMin = -0.2, idle.uMax = 0.3, idle.disturbanceTime = 4;
    idle.antiWindup = AntiWindup::Clamping, idle.automaticTracking = false;
    RunOutput out;
    RunSimulation(runInput(Gn, Gd, idle), out);
    EXPECT_FALSE(out.loopRan);
    EXPECT_EQ(out.loop.size(), 0u);
    for (auto member : {&TimeSeries::t, &TimeSeries::y, &TimeSeries::u, &TimeSeries::e})
        EXPECT_TRUE(sameBits(plain.time.*member, out.time.*member));
    for (auto member : {&FrequencySeries::w, &FrequencySeries::gain, &FrequencySeries::phase})
        EXPECT_TRUE(sameBits(plain.frequency.*member, out.frequency.*member));
    const Analysis a = AnalyseLoop(runInput(Gn, Gd, idle), out);
    EXPECT_FALSE(a.loopRan);
    EXPECT_EQ(StepChartLines(a, PlainNumber),
              StepChartLines(AnalyseLoop(runInput(Gn, Gd, {}), plain), PlainNumber));
}

// A late disturbance: the linear run stays as it was, the loop-level one is added, and the step
// measures of its set-point part are the linear run's.
TEST(RunRealism, LateDisturbanceKeepsTheStepMeasures) {
    const Polynomial Gn{1}, Gd = thirdOrderLag();
    RunOutput plain;
    RunSimulation(runInput(Gn, Gd, {}), plain);
    LoopRealism realism;
    realism.disturbance = 0.5, realism.disturbanceTime = 25;
    const RunInput in = runInput(Gn, Gd, realism);
    RunOutput out;
    RunSimulation(in, out);
    ASSERT_TRUE(out.loopRan);
    EXPECT_TRUE(sameBits(plain.time.y, out.time.y));
    EXPECT_EQ(out.loop.size(), plain.time.size());

    const Analysis linear = AnalyseLoop(runInput(Gn, Gd, {}), plain), a = AnalyseLoop(in, out);
    ASSERT_TRUE(a.loopRan);
    for (auto metric : {&StepMetrics::finalValue, &StepMetrics::overshoot, &StepMetrics::riseTime,
                        &StepMetrics::settlingTime}) {
        ASSERT_TRUE((a.step.*metric).defined());
        EXPECT_NEAR((a.step.*metric).value, (linear.step.*metric).value, 1e-9);
    }
    EXPECT_TRUE(a.loop.disturbance.present);
    const auto lines = StepChartLines(a, PlainNumber);
    EXPECT_EQ(lines.back().rfind("Retour à 5 % : ", 0), 0u) << lines.back();
}

// Without integral action, b scales Y's final value: K·b·G(0)/(1 + K·G(0)).
TEST(RunRealism, WeightedFinalValueWithoutIntegral) {
    const Polynomial Gn{1}, Gd{1, 1};
    LoopRealism realism;
    realism.b = 0.5;
    RunInput in = runInput(Gn, Gd, realism);
    in.K = 3, in.wi = 0, in.wd = 0, in.N = 0;
    RunOutput out;
    RunSimulation(in, out);
    const Analysis a = AnalyseLoop(in, out);
    ASSERT_TRUE(a.step.finalValue.defined());
    EXPECT_NEAR(a.step.finalValue.value, 3 * 0.5 / 4, 1e-12);
    EXPECT_NEAR(out.loop.y.back(), 3 * 0.5 / 4, 1e-9);
    EXPECT_TRUE(a.step.settlingTime.defined());
}
