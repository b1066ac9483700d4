#include "Errors.h"
#include "ReferenceSim.h"
#include "Run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {
// RK4 with dt = 0.01 on these slow loops is far more accurate than this.
constexpr double closedForm = 1e-6;

RunOutput run(double K, double wi, double wd, double N, const Polynomial &Gn, const Polynomial &Gd,
              SimulationSettings s = {}) {
    RunInput in;
    in.K = K, in.wi = wi, in.wd = wd, in.N = N;
    in.Gn = &Gn, in.Gd = &Gd;
    in.timeWanted = in.frequencyWanted = true;
    in.settings = s;
    RunOutput out;
    RunSimulation(in, out);
    return out;
}

TEST(StepResponse, StartUpLoopIsHalfEverywhere) {
    const RunOutput out = run(1, 0, 0, 0, Polynomial{1}, Polynomial{1});
    ASSERT_EQ(out.time.size(), 3002u);
    for (std::size_t i = 0; i < out.time.size(); ++i) {
        EXPECT_DOUBLE_EQ(out.time.y[i], 0.5);
        EXPECT_DOUBLE_EQ(out.time.u[i], 0.5);
        EXPECT_DOUBLE_EQ(out.time.e[i], i == 0 ? -0.5 : 0.5);
    }
}

TEST(StepResponse, EachValueAtItsOwnTimeWithTheStepEdgeAtZero) {
    const RunOutput out = run(1, 0, 0, 0, Polynomial{1}, Polynomial{1, 1});
    const TimeSeries &ts = out.time;
    ASSERT_EQ(ts.size(), 3002u);
    EXPECT_EQ(ts.t[0], 0.0);
    EXPECT_EQ(ts.t[1], 0.0);
    EXPECT_EQ(ts.t[2], 0.01);
    EXPECT_EQ(ts.t.back(), 30.00000000000189);
    // Strictly proper plant: Y and E start at 0, U at the corrector's instantaneous gain.
    EXPECT_EQ(ts.y[0], 0.0);
    EXPECT_EQ(ts.e[0], 0.0);
    EXPECT_EQ(ts.e[1], 1.0);
    EXPECT_DOUBLE_EQ(ts.u[0], 1.0);
    // Y/R = 1/(s + 2): y = (1 − e^−2t)/2, sampled at the time it is plotted at.
    for (std::size_t i = 0; i < ts.size(); ++i)
        EXPECT_NEAR(ts.y[i], 0.5 * (1 - std::exp(-2 * ts.t[i])), closedForm) << i;
}

struct ClosedFormCase {
    const char *name;
    double K, wi, wd, N;
    Polynomial Gn, Gd;
    std::function<double(double)> y;
};

void PrintTo(const ClosedFormCase &c, std::ostream *os) {
    *os << c.name;
}

class StepResponseClosedForm : public testing::TestWithParam<ClosedFormCase> {};

TEST_P(StepResponseClosedForm, StepResponseMatches) {
    const auto &c = GetParam();
    const RunOutput out = run(c.K, c.wi, c.wd, c.N, c.Gn, c.Gd);
    for (std::size_t i = 1; i < out.time.size(); ++i) {
        ASSERT_NEAR(out.time.y[i], c.y(out.time.t[i]), closedForm) << "t = " << out.time.t[i];
        ASSERT_NEAR(out.time.e[i], 1 - c.y(out.time.t[i]), closedForm);
    }
}

const double zeta = 1 / (2 * std::sqrt(2.0)), wn = std::sqrt(2.0),
             wdamped = wn * std::sqrt(1 - zeta * zeta);

INSTANTIATE_TEST_SUITE_P(
    Loops, StepResponseClosedForm,
    testing::Values(
        // PI on 1/(s + 1) with ωi = 1 cancels the pole: C·G = 1/s, Y/R = 1/(s + 1).
        ClosedFormCase{
            "PiCancelsThePole", 1, 1, 0, 0, {1}, {1, 1}, [](double t) { return 1 - std::exp(-t); }},
        // K = 2 on 1/(s(s + 1)): Y/R = 2/(s² + s + 2), ζ = 1/(2√2), ωn = √2.
        ClosedFormCase{"UnderdampedSecondOrder",
                       2,
                       0,
                       0,
                       0,
                       {1},
                       {0, 1, 1},
                       [](double t) {
                           return 1 -
                                  std::exp(-zeta * wn * t) *
                                      (std::cos(wdamped * t) +
                                       zeta / std::sqrt(1 - zeta * zeta) * std::sin(wdamped * t));
                       }},
        // Derivative branch as a constant gain (ωd = 0, N = 3): C = 4, Y/R = 4/(s + 5).
        ClosedFormCase{"ZeroDerivativeCorner",
                       1,
                       0,
                       0,
                       3,
                       {1},
                       {1, 1},
                       [](double t) { return 0.8 * (1 - std::exp(-5 * t)); }}),
    [](const auto &info) { return std::string(info.param.name); });

// The time stage as two separate simulators of the plain formulas would give it, output and
// command each with their own state: the series must match it bit for bit.
struct TwoSimulatorCase {
    const char *name;
    double K, wi, wd, N;
    Polynomial Gn, Gd;
};

void PrintTo(const TwoSimulatorCase &c, std::ostream *os) {
    *os << c.name;
}

class StepResponseTwoSimulators : public testing::TestWithParam<TwoSimulatorCase> {};

TEST_P(StepResponseTwoSimulators, SeriesAreBitIdentical) {
    const auto &c = GetParam();
    const Corrector corrector = BuildCorrector(c.K, c.wi, c.wd, c.N);
    const ClosedLoop loop = BuildClosedLoop(corrector.Cn, corrector.Cd, c.Gn, c.Gd);
    const double Tmax = 30, dt = 0.01;
    TimeSeries ts;
    ComputeStepResponse(loop, Tmax, dt, ts);

    const std::vector<double> Q(loop.Q.data(), loop.Q.data() + loop.Q.count - 1);
    ReferenceSim output(Q, std::vector<double>(loop.P.data(), loop.P.data() + loop.P.count), dt);
    ReferenceSim command(Q, std::vector<double>(loop.M.data(), loop.M.data() + loop.M.count), dt);
    std::vector<double> t, y, u, e;
    double r = 0;
    for (;;) {
        const double yk = output.step(), uk = command.step();
        if (t.empty()) { // the values at 0, before the step's edge
            t.push_back(0), y.push_back(yk), u.push_back(uk), e.push_back(r - yk);
            r = 1;
        }
        t.push_back(output.time()), y.push_back(yk), u.push_back(uk), e.push_back(r - yk);
        if (!(output.time() < Tmax))
            break;
    }
    ASSERT_EQ(ts.size(), t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        ASSERT_TRUE(SameBits(ts.t[i], t[i])) << i;
        ASSERT_TRUE(SameBits(ts.y[i], y[i])) << i << ": " << ts.y[i] << " vs " << y[i];
        ASSERT_TRUE(SameBits(ts.u[i], u[i])) << i << ": " << ts.u[i] << " vs " << u[i];
        ASSERT_TRUE(SameBits(ts.e[i], e[i])) << i;
    }
}

Polynomial lagPower(int k) { // (s + 1)^k, ascending
    Polynomial p(k + 1);
    p[0] = 1;
    for (int j = 1; j <= k; ++j)
        for (int i = j; i > 0; --i)
            p[i] += p[i - 1];
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Loops, StepResponseTwoSimulators,
    testing::Values(TwoSimulatorCase{"StartUpLoop", 1, 0, 0, 0, {1}, {1}},
                    TwoSimulatorCase{"ThirdOrderLagWithPid", 2, 0.5, 5, 10, {1}, lagPower(3)},
                    // Same degrees: the output has a feedthrough too.
                    TwoSimulatorCase{"ProperPlantWithPid", 2, 0.5, 5, 10, {2, 1}, {1, 1}},
                    TwoSimulatorCase{"Integrator", 0.7, 0.2, 1, 4, {1}, {0, 1}},
                    TwoSimulatorCase{"TenthOrderLag", 0.3, 0.1, 0.5, 10, {1}, lagPower(10)},
                    // Twelve states and more: beyond the orders with a step of their own.
                    TwoSimulatorCase{"ThirteenthOrderLoop", 0.1, 0.05, 0.3, 5, {1}, lagPower(11)},
                    TwoSimulatorCase{
                        "FifteenthOrderLoop", 0.1, 0.05, 0.3, 5, {1, 1}, lagPower(13)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StepResponse, HorizonShorterThanThePeriodGivesThreePoints) {
    SimulationSettings s;
    s.Tmax = 0.005;
    const RunOutput out = run(1, 0, 0, 0, Polynomial{1}, Polynomial{1, 1}, s);
    ASSERT_EQ(out.time.size(), 3u);
    EXPECT_EQ(out.time.t[0], 0.0);
    EXPECT_EQ(out.time.t[1], 0.0);
    EXPECT_EQ(out.time.t[2], 0.01);
}

TEST(StepResponse, UnstableLoopStopsAtTheFirstSampleOutOfRange) {
    // 1/(s − 31) with K = 1: closed-loop pole at +30, e^(30·t) leaves the double range near t
    // = 23.6.
    RunInput in;
    const Polynomial Gn{1}, Gd{-31, 1};
    in.Gn = &Gn, in.Gd = &Gd;
    in.timeWanted = in.frequencyWanted = true;
    RunOutput out;
    EXPECT_THROW(RunSimulation(in, out), FloatError);
    EXPECT_TRUE(out.timeRan);
    EXPECT_FALSE(out.frequencyRan);
    ASSERT_GT(out.time.size(), 2000u);
    EXPECT_LT(out.time.t.back(), 30.0);
    for (double v : out.time.y)
        ASSERT_TRUE(std::isfinite(v));
}

// Every input of a run is finite, so whatever leaves the double range is an overflow, even
// where inf·0 or inf − inf has made a NaN of it before the check.
struct OverflowCase {
    const char *name;
    double K, wi, wd, N;
    Polynomial Gn, Gd;
    double Tmax;
    bool time, frequency;
    std::size_t samplesBefore; // at least this many time samples kept
};

void PrintTo(const OverflowCase &c, std::ostream *os) {
    *os << c.name;
}

class RunOverflow : public testing::TestWithParam<OverflowCase> {};

TEST_P(RunOverflow, IsReportedAsOverflow) {
    const OverflowCase &c = GetParam();
    RunInput in;
    in.K = c.K, in.wi = c.wi, in.wd = c.wd, in.N = c.N;
    in.Gn = &c.Gn, in.Gd = &c.Gd;
    in.timeWanted = c.time, in.frequencyWanted = c.frequency;
    in.settings.Tmax = c.Tmax;
    RunOutput out;
    out.frequency.w = {42};
    try {
        RunSimulation(in, out);
        FAIL() << "no error";
    } catch (const FloatError &e) {
        EXPECT_EQ(e.kind(), FloatError::Kind::Overflow);
        EXPECT_STREQ(e.what(), "Dépassement de capacité en virgule flottante");
    }
    EXPECT_GE(out.time.size(), c.samplesBefore);
    for (double y : out.time.y)
        ASSERT_TRUE(std::isfinite(y));
    // The frequency stage never starts on an open loop out of range.
    EXPECT_FALSE(out.frequencyRan);
    EXPECT_EQ(out.frequency.w, std::vector<double>{42});
}

INSTANTIATE_TEST_SUITE_P(
    Reproducers, RunOverflow,
    testing::Values(
        // s² − s − 1: the output's two states grow until their difference is inf − inf.
        OverflowCase{"DivergingSlowly", 1, 0, 0, 0, {1}, {-1, -1, 1}, 1000, true, false, 1000},
        OverflowCase{"DivergingFast", 1, 0, 0, 0, {1}, {-900, 0, 1}, 30, true, false, 100},
        // K·N = inf, then inf·0 in Cn[0].
        OverflowCase{"CorrectorInfTimesZero", 1e300, 0, 0, 1e10, {1}, {1, 1}, 30, true, true, 0},
        OverflowCase{"CorrectorProduct", 1e200, 0, 1, 1e200, {1}, {1, 1}, 30, true, true, 0},
        // Cn·Gn = 2·1.7e308, and Q[2] = inf: P/q is inf/inf.
        OverflowCase{"ClosedLoop", 2, 0, 0, 0, {1.7e308}, {1}, 30, true, true, 0},
        OverflowCase{"OpenLoop", 2, 0, 0, 0, {1.7e308}, {1}, 30, false, true, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RunSimulation, NormalisationErrorComesBeforeAnySample) {
    RunInput in;
    const Polynomial Gn{1, -1}, Gd{1, 1};
    in.Gn = &Gn, in.Gd = &Gd;
    in.timeWanted = in.frequencyWanted = true;
    RunOutput out;
    out.time.t = {42};
    EXPECT_THROW(RunSimulation(in, out), FloatError);
    EXPECT_FALSE(out.timeRan);
    EXPECT_EQ(out.time.t, std::vector<double>{42});
}

TEST(RunSimulation, PlantBreakingThePreconditionSkipsBothStages) {
    for (const auto &[Gn, Gd] :
         {std::pair{Polynomial{1, 0}, Polynomial{1}}, std::pair{Polynomial{}, Polynomial{1}},
          std::pair{Polynomial{1}, Polynomial{}}}) {
        RunInput in;
        in.Gn = &Gn, in.Gd = &Gd;
        in.timeWanted = in.frequencyWanted = true;
        RunOutput out;
        RunSimulation(in, out);
        EXPECT_FALSE(out.timeRan);
        EXPECT_FALSE(out.frequencyRan);
    }
}

TEST(FrequencySweep, LogarithmicGridFromWminToWmax) {
    SimulationSettings s;
    s.pointCount = 50;
    s.wmin = 1;
    s.wmax = 100;
    const RunOutput out = run(1, 0, 0, 0, Polynomial{1}, Polynomial{1, 1}, s);
    ASSERT_EQ(out.frequency.size(), 50u);
    EXPECT_EQ(out.frequency.w[0], 1.0);
    EXPECT_NEAR(out.frequency.w[49], 100.0, 1e-12);
    const double ratio = std::pow(100.0, 1.0 / 49);
    for (std::size_t k = 1; k < 50; ++k)
        EXPECT_NEAR(out.frequency.w[k] / out.frequency.w[k - 1], ratio, 1e-12);
}

TEST(FrequencySweep, EachSweepHasTheGridOfItsOwnSettings) {
    // One grid after another, back to the first, then one bound or the count changed alone:
    // each as the formula gives it, bit for bit, whatever the sweep before.
    const struct {
        double wmin, wmax;
        std::uint32_t n;
    } grids[] = {{0.01, 1000, 200}, {0.1, 100, 200},   {0.01, 1000, 200}, {0.01, 1000, 201},
                 {0.02, 1000, 201}, {0.02, 1001, 201}, {0.02, 1001, 2}};
    const OpenLoop loop{{1}, {1, 1}};
    FrequencySeries out;
    for (const auto &g : grids) {
        ComputeFrequencySweep(loop, g.wmin, g.wmax, g.n, out);
        ASSERT_EQ(out.size(), g.n);
        const double ratio = std::pow(g.wmax / g.wmin, 1.0 / (double(g.n) - 1.0));
        for (std::uint32_t k = 0; k < g.n; ++k)
            ASSERT_EQ(out.w[k], std::pow(ratio, double(k)) * g.wmin)
                << g.wmin << ".." << g.wmax << ", n = " << g.n << ", k = " << k;
    }
}

TEST(FrequencySweep, GridWiderThanTheDoubleRangeStaysFinite) {
    // ωmax/ωmin is not a double here, though both bounds are valid settings; the square root
    // of the second span (1.7e618) is not a double either.
    const struct {
        double wmin, wmax;
        std::uint32_t n;
    } grids[] = {{1e-10, 1e300, 50}, {1e-310, 1.7e308, 2000}};
    for (const auto &g : grids) {
        SimulationSettings s;
        s.pointCount = g.n, s.wmin = g.wmin, s.wmax = g.wmax;
        const RunOutput out = run(1, 0, 0, 0, Polynomial{1}, Polynomial{1, 1}, s);
        const std::vector<double> &w = out.frequency.w;
        ASSERT_EQ(w.size(), g.n);
        EXPECT_EQ(w[0], g.wmin);
        // Relative: ρ's rounding grows n-fold by ωmax; a neighbour ratio sees a few roundings
        // (and 1e-310, a subnormal, has 13 significant digits).
        EXPECT_NEAR(w.back() / g.wmax, 1.0, 1e-11);
        const double ratio = std::exp((std::log(g.wmax) - std::log(g.wmin)) / (g.n - 1));
        for (std::size_t k = 1; k < g.n; ++k)
            ASSERT_NEAR(w[k] / w[k - 1] / ratio, 1.0, 1e-12) << g.wmin << " k = " << k;
    }
}

TEST(FrequencySweep, ZeroCorrectorGivesGapsNotErrors) {
    RunInput in;
    const Polynomial Gn{1}, Gd{1, 1};
    in.K = 0;
    in.Gn = &Gn, in.Gd = &Gd;
    in.frequencyWanted = true;
    RunOutput out;
    ASSERT_NO_THROW(RunSimulation(in, out));
    ASSERT_EQ(out.frequency.size(), 200u);
    for (std::size_t k = 0; k < 200; ++k) {
        EXPECT_EQ(out.frequency.gain[k], -INFINITY);
        EXPECT_TRUE(std::isnan(out.frequency.phase[k])) << "the phase of 1/(Cd·Gd) at " << k;
    }
}

// log10(1 + x) without losing x ≪ 1 or overflowing for large x.
double log10OnePlus(double x) {
    return x > 1 ? std::log10(x) + std::log1p(1 / x) / std::log(10.0)
                 : std::log1p(x) / std::log(10.0);
}

// Gains the double range holds while |N(jω)|² or |D(jω)|² does not: at extreme pulsations or
// with extreme coefficients. The start-up corrector K = 1 throughout.
struct ExtremeCase {
    const char *name;
    Polynomial Gn, Gd;
    double wmin, wmax;
    std::function<double(double)> gainDb, phaseDeg;
};

void PrintTo(const ExtremeCase &c, std::ostream *os) {
    *os << c.name;
}

class FrequencySweepExtremes : public testing::TestWithParam<ExtremeCase> {};

TEST_P(FrequencySweepExtremes, EveryGainIsFiniteAndRight) {
    const ExtremeCase &c = GetParam();
    SimulationSettings s;
    s.wmin = c.wmin, s.wmax = c.wmax;
    const FrequencySeries f = run(1, 0, 0, 0, c.Gn, c.Gd, s).frequency;
    ASSERT_EQ(f.size(), 200u);
    for (std::size_t k = 0; k < f.size(); ++k) {
        const double w = f.w[k], gain = c.gainDb(w);
        ASSERT_NEAR(f.gain[k], gain, 1e-9 * std::max(1.0, std::fabs(gain))) << "ω = " << w;
        ASSERT_NEAR(f.phase[k], c.phaseDeg(w), 1e-9) << "ω = " << w;
    }
}

const auto one = [](double) { return 0.0; };
const auto cubeGain = [](double w) { return -30 * log10OnePlus(w * w); };
const auto cubePhase = [](double w) { return -3 * std::atan(w) * 180 / M_PI; };

Polynomial sixtiethPower(double constant) {
    Polynomial p(61);
    p[0] = constant;
    p[60] = 1;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Reproducers, FrequencySweepExtremes,
    testing::Values(
        ExtremeCase{"StartUpUpTo1e300", {1}, {1}, 0.01, 1e300, one, one},
        ExtremeCase{"StartUpFrom1eMinus200", {1}, {1}, 1e-200, 1000, one, one},
        ExtremeCase{"CubicLagUpTo1e60", {1}, {1, 3, 3, 1}, 0.01, 1e60, cubeGain, cubePhase},
        ExtremeCase{"TinyCoefficients",
                    {1e-170},
                    {1e-170, 3e-170, 3e-170, 1e-170},
                    0.01,
                    1000,
                    cubeGain,
                    cubePhase},
        ExtremeCase{"HugeCoefficients",
                    {1e160},
                    {1e160, 3e160, 3e160, 1e160},
                    0.01,
                    1000,
                    cubeGain,
                    cubePhase},
        // ω⁶⁰/(ω⁶⁰ + 1), real and positive: |D|² overflows above 306 rad/s.
        ExtremeCase{"HighPowers", sixtiethPower(0), sixtiethPower(1), 0.01, 1000,
                    [](double w) { return -20 * log10OnePlus(std::pow(w, -60)); }, one}),
    [](const auto &info) { return std::string(info.param.name); });
} // namespace
