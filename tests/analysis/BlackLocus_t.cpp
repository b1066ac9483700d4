#include "BlackLocus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
struct Loop {
    OpenLoop open;
    FrequencySeries sweep;
};

Loop loopOf(double K, double wi, double wd, double N, const Polynomial &Gn, const Polynomial &Gd) {
    const Corrector c = BuildCorrector(K, wi, wd, N);
    Loop l{BuildOpenLoop(c.Cn, c.Cd, Gn, Gd), {}};
    ComputeFrequencySweep(l.open, 0.01, 1000, 200, l.sweep);
    return l;
}

double extent(const std::vector<double> &v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
}

struct LocusCase {
    const char *name;
    Polynomial Gn, Gd;
};

void PrintTo(const LocusCase &c, std::ostream *os) {
    *os << c.name;
}

class Refined : public testing::TestWithParam<LocusCase> {};

// The dots are on the line unchanged, and between two of them the line moves by small steps
// only: a resonance between grid points is drawn, not jumped over.
TEST_P(Refined, KeepsTheDotsAndClosesTheGaps) {
    const Loop l = loopOf(2, 0.5, 5, 10, GetParam().Gn, GetParam().Gd);
    const FrequencySeries line = RefinedLocus(l.open, l.sweep);
    ASSERT_GE(line.size(), l.sweep.size());
    ASSERT_TRUE(std::is_sorted(line.w.begin(), line.w.end()));
    std::size_t k = 0;
    for (std::size_t i = 0; i < line.size() && k < l.sweep.size(); ++i)
        if (line.w[i] == l.sweep.w[k]) {
            EXPECT_EQ(line.gain[i], l.sweep.gain[k]); // the same doubles: bit for bit
            EXPECT_EQ(line.phase[i], l.sweep.phase[k]);
            ++k;
        }
    EXPECT_EQ(k, l.sweep.size());
    // No step longer than the fraction asked of the extent.
    const double dx = extent(l.sweep.phase) * locusStepFraction;
    const double dy = extent(l.sweep.gain) * locusStepFraction;
    double worst = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
        worst = std::max({worst, std::fabs(line.phase[i] - line.phase[i - 1]) / dx,
                          std::fabs(line.gain[i] - line.gain[i - 1]) / dy});
    EXPECT_LE(worst, 1.0 + 1e-9);
    // On the branch of the sweep: no turn of 360° between neighbours.
    for (std::size_t i = 1; i < line.size(); ++i)
        ASSERT_LT(std::fabs(line.phase[i] - line.phase[i - 1]), 180.0);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, Refined,
    testing::Values(LocusCase{"Lag", {1}, {1, 3, 3, 1}},
                    // ζ = 0.1: the phase turns by 180° within a few grid steps around ω = 1.
                    LocusCase{"Resonant", {1}, {1, 0.2, 1}},
                    LocusCase{"VeryLightlyDamped", {1}, {1, 0.002, 1}}));

TEST(RefinedLocus, SmoothLocusTakesFewPoints) {
    const Loop l = loopOf(1, 0, 0, 0, Polynomial{1}, Polynomial{1, 1});
    EXPECT_LT(RefinedLocus(l.open, l.sweep).size(), 3 * l.sweep.size());
}

TEST(RefinedLocus, GapsStayGaps) {
    Loop l = loopOf(2, 0.5, 5, 10, Polynomial{1}, Polynomial{1, 0.2, 1});
    l.sweep.gain[100] = NAN;
    const FrequencySeries line = RefinedLocus(l.open, l.sweep);
    const auto at = std::find(line.w.begin(), line.w.end(), l.sweep.w[100]) - line.w.begin();
    ASSERT_LT(std::size_t(at), line.size());
    EXPECT_TRUE(std::isnan(line.gain[std::size_t(at)]));
    EXPECT_EQ(line.w[std::size_t(at) - 1], l.sweep.w[99]);
    EXPECT_EQ(line.w[std::size_t(at) + 1], l.sweep.w[101]);
}

// 1/(s + 1): phase −atan ω, gain −10·log10(1 + ω²); the marks are the decades of the sweep.
TEST(DecadeMarks, PowersOfTenOnTheLocus) {
    const Loop l = loopOf(1, 0, 0, 0, Polynomial{1}, Polynomial{1, 1});
    const std::vector<LocusMark> marks = DecadeMarks(RefinedLocus(l.open, l.sweep));
    ASSERT_EQ(marks.size(), 6u); // 0.01 … 1000
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const double w = std::pow(10.0, double(i) - 2);
        EXPECT_NEAR(marks[i].w, w, 1e-12 * w);
        // Interpolated between grid points 6 % apart in ω: a fraction of a degree or dB.
        EXPECT_NEAR(marks[i].phase, -std::atan(w) * 180 / M_PI, 0.3);
        EXPECT_NEAR(marks[i].gain, -10 * std::log10(1 + w * w), 0.2);
    }
    EXPECT_TRUE(DecadeMarks(FrequencySeries{}).empty());
}
} // namespace
