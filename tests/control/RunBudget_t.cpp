#include "Loop.h"
#include "RunBudget.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
struct WorkCase {
    const char *name;
    double Tmax, dt;
    int denominatorCount;
    bool accepted;
};

class WorkBound : public testing::TestWithParam<WorkCase> {};

TEST_P(WorkBound, AcceptsUpToTheBound) {
    const WorkCase &c = GetParam();
    EXPECT_EQ(WithinWorkBound(c.Tmax, c.dt, c.denominatorCount), c.accepted);
}

// 1.1·10⁷ samples × coefficients; Tmax/dt as typed, rounding included.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkBound,
    testing::Values(WorkCase{"defaults", 30, 0.01, 1, true},
                    WorkCase{"defaults_order_3665", 30, 0.01, 3666, true},
                    WorkCase{"defaults_order_3666", 30, 0.01, 3667, false},
                    WorkCase{"million_samples_order_10", 1000, 0.001, 11, true},
                    WorkCase{"million_samples_order_11", 1000, 0.001, 12, false},
                    WorkCase{"rounded_above_the_bound", 300, 0.0003, 11, true},
                    WorkCase{"shorter_than_a_period_order_limit", 0.001, 0.01, 10000, true},
                    WorkCase{"shorter_than_a_period_past_the_order_limit", 0.001, 0.01, 10001,
                             false},
                    WorkCase{"empty_plant_counts_as_one", 1000, 0.001, 0, true},
                    WorkCase{"nan_period", 30, NAN, 1, false}),
    [](const testing::TestParamInfo<WorkCase> &info) { return std::string(info.param.name); });

TEST(WorkBound, LimitsNamedInTheMessagesMeetTheBound) {
    EXPECT_EQ(MaxDenominatorCountFor(30, 0.01), 3666);
    EXPECT_TRUE(WithinWorkBound(30, 0.01, MaxDenominatorCountFor(30, 0.01)));
    EXPECT_EQ(MaxDenominatorCountFor(1000, 0.001), 11);
    EXPECT_EQ(MaxDenominatorCountFor(0.001, 0.01), MaxDenominatorCount);
    EXPECT_EQ(MaxRunSamplesFor(1), double(MaxRunSamples));
    EXPECT_EQ(MaxRunSamplesFor(16), 687'500.0);
    EXPECT_TRUE(WithinWorkBound(687.5, 0.001, 16));
}

TEST(WorkBound, SampleBoundAsTyped) {
    EXPECT_TRUE(WithinSampleBound(1000, 0.001));
    EXPECT_TRUE(WithinSampleBound(300, 0.0003)); // 10⁶ and one ulp
    EXPECT_FALSE(WithinSampleBound(1000.001, 0.001));
    EXPECT_FALSE(WithinSampleBound(NAN, 0.01));
}

// The largest denominator the budget lets through is one a run takes.
TEST(WorkBound, OrderLimitWithinTheSimulators) {
    const Polynomial one{1.0};
    EXPECT_TRUE(PlantIsRunnable(one, Polynomial(MaxDenominatorCount)));
}
} // namespace
