#include "Run.h"
#include "StepAccuracy.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {
struct Loop {
    const char *name;
    Polynomial Gn, Gd;
    double K, wi, wd, N;
    double Tmax, dt;
    bool insufficient;
};

void PrintTo(const Loop &c, std::ostream *os) {
    *os << c.name;
}

StepAccuracy Check(const Loop &c, TimeSeries *kept = nullptr) {
    const Corrector cor = BuildCorrector(c.K, c.wi, c.wd, c.N);
    const ClosedLoop loop = BuildClosedLoop(cor.Cn, cor.Cd, c.Gn, c.Gd);
    TimeSeries ts;
    ComputeStepResponse(loop, c.Tmax, c.dt, ts);
    if (kept)
        *kept = ts;
    return CheckStepAccuracy(loop, c.dt, ts);
}

class Accuracy : public testing::TestWithParam<Loop> {};

TEST_P(Accuracy, WarnsWhereTheCurvesAreOff) {
    const Loop &c = GetParam();
    const StepAccuracy a = Check(c);
    ASSERT_TRUE(a.checked);
    EXPECT_EQ(a.insufficient, c.insufficient) << "Y " << a.outputGap << ", U " << a.commandGap;
}

const Polynomial one{1};
const Polynomial lag{1, 3, 3, 1};     // (s + 1)³
const Polynomial fast{1e4, 200, 1};   // (s + 100)²
const Polynomial resonant{1, 0.2, 1}; // s² + 0.2·s + 1
const Polynomial unstable{-2, 1, 1};  // (s − 1)(s + 2)

INSTANTIATE_TEST_SUITE_P(
    Loops, Accuracy,
    testing::Values(
        // |λ·dt| about 1: RK4 is stable, Y is about 2 % off, U about 4 %.
        Loop{"fast_plant_PI", {1e4}, fast, 1, 1, 0, 0, 30, 0.01, true},
        // N·ωd = 250: U falls from 22 through the first samples, about half of it off.
        Loop{"lag_wd_25", one, lag, 2, 0.5, 25, 10, 30, 0.01, true},
        // The same loops sampled finely enough, and the examples as they open.
        Loop{"fast_plant_PI_1ms", {1e4}, fast, 1, 1, 0, 0, 3, 0.001, false},
        Loop{"lag_example", one, lag, 2, 0.5, 5, 10, 30, 0.01, false},
        Loop{"resonant_example", one, resonant, 1, 0.1, 0, 0, 60, 0.01, false},
        Loop{"unstable_example", one, unstable, 1, 0, 0, 0, 10, 0.01, false},
        Loop{"start_up", one, one, 1, 0, 0, 0, 30, 0.01, false},
        Loop{"zero_corrector", one, lag, 0, 0.5, 5, 10, 30, 0.01, false}),
    [](const testing::TestParamInfo<Loop> &info) { return std::string(info.param.name); });

// Sampled finely, RK4 is the exact response to rounding: the exact recurrence agrees with it
// where the coarse one is percents off.
TEST(Accuracy, TheExactSamplesAreTheConvergedResponse) {
    const StepAccuracy fine = Check({"fine", {1e4}, fast, 1, 1, 0, 0, 3, 0.0001, false});
    EXPECT_LT(fine.outputGap, 1e-9);
    EXPECT_LT(fine.commandGap, 1e-9);
    const StepAccuracy coarse = Check({"coarse", {1e4}, fast, 1, 1, 0, 0, 30, 0.01, true});
    EXPECT_GT(coarse.outputGap, 0.015);
    EXPECT_LT(coarse.outputGap, 0.025);
}

// A run cut short by an overflow is compared as far as it went; an order above the bound and
// an empty series are left unchecked.
TEST(Accuracy, ComparesWhatThereIs) {
    const Corrector cor = BuildCorrector(1, 0, 0, 0);
    const ClosedLoop loop = BuildClosedLoop(cor.Cn, cor.Cd, one, unstable);
    TimeSeries ts;
    ComputeStepResponse(loop, 10, 0.01, ts);
    ts.t.resize(40), ts.y.resize(40), ts.u.resize(40), ts.e.resize(40);
    EXPECT_TRUE(CheckStepAccuracy(loop, 0.01, ts).checked);
    EXPECT_FALSE(CheckStepAccuracy(loop, 0.01, TimeSeries()).checked);

    Polynomial high(accuracyMostOrder); // closed-loop order accuracyMostOrder + 1
    for (int i = 0; i < high.count; ++i)
        high[i] = 1.0;
    const ClosedLoop tooHigh = BuildClosedLoop(cor.Cn, cor.Cd, one, high);
    ComputeStepResponse(tooHigh, 1, 0.01, ts);
    EXPECT_FALSE(CheckStepAccuracy(tooHigh, 0.01, ts).checked);
}
} // namespace
