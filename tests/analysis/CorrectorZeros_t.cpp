#include "CorrectorZeros.h"

#include "Loop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using complex = std::complex<double>;

struct ZeroCase {
    const char *name;
    double wi, wd, N;
    std::size_t count; // zeros shown
};

void PrintTo(const ZeroCase &c, std::ostream *os) {
    *os << c.name;
}

class ZeroRoundTrip : public testing::TestWithParam<ZeroCase> {};

// The zeros are those of the core's Cn, and the ωi, ωd found from them are the ones they came
// from: from the zeros alone both assignments of the roots fit, the nearer one is kept.
TEST_P(ZeroRoundTrip, ZerosOfCnAndBack) {
    const ZeroCase &c = GetParam();
    const std::vector<complex> z = CorrectorZeros(c.wi, c.wd, c.N);
    ASSERT_EQ(z.size(), c.count);
    const Corrector k = BuildCorrector(1.0, c.wi, c.wd, c.N);
    for (complex s : z) {
        const complex cn = k.Cn[0] + s * (k.Cn[1] + s * k.Cn[2]);
        EXPECT_LT(std::abs(cn), 1e-12 * (1 + std::norm(s)) * (1 + c.N) * (1 + c.wi + c.wd)) << s;
    }
    const auto back = CorrectorForZeros(z, c.N, c.wi * 1.01, c.wd * 0.99);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->wi, c.wi, 1e-12 * (1 + c.wi));
    // Without the derivative ωd moves no zero: it stays where it was.
    const double wd = c.N == 0 ? c.wd * 0.99 : c.wd;
    EXPECT_NEAR(back->wd, wd, 1e-12 * (1 + c.wd));
}

INSTANTIATE_TEST_SUITE_P(Correctors, ZeroRoundTrip,
                         testing::Values(ZeroCase{"example_real_pair", 0.5, 5, 10, 2},
                                         ZeroCase{"derivative_below_integral", 4, 0.2, 10, 2},
                                         ZeroCase{"complex_pair", 1, 1, 1,
                                                  2}, // 2s² + 2s + 1: −½ ± ½j
                                         ZeroCase{"no_derivative", 0.5, 3, 0, 1},
                                         ZeroCase{"derivative_as_gain", 0.5, 0, 10, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CorrectorForZeros, OneZeroMovedTheOtherKept) {
    // The example's zeros, the one near −0.5 moved to −0.3: ωi + 10·ωd = 11·(0.3 − z2),
    // 10·ωi·ωd = 11·(−0.3)·z2.
    const std::vector<complex> z = CorrectorZeros(0.5, 5, 10);
    const complex far = std::abs(z[0]) > std::abs(z[1]) ? z[0] : z[1];
    const auto moved = CorrectorForZeros({complex(-0.3, 0), far}, 10, 0.5, 5);
    ASSERT_TRUE(moved);
    const std::vector<complex> now = CorrectorZeros(moved->wi, moved->wd, 10);
    const complex near = std::abs(now[0]) < std::abs(now[1]) ? now[0] : now[1];
    const complex other = std::abs(now[0]) < std::abs(now[1]) ? now[1] : now[0];
    EXPECT_NEAR(near.real(), -0.3, 1e-12);
    EXPECT_NEAR(other.real(), far.real(), 1e-12);
}

TEST(CorrectorForZeros, WhatNoRealCorrectorGives) {
    // N·ωi·ωd/(N + 1) and (N·ωd + ωi)/(N + 1) real and the roots t real: zeros in the right
    // half-plane give negative ωi, ωd, which the parameter's bounds then refuse; a pair too
    // far from the real axis for this N has no real ωi, ωd at all.
    EXPECT_FALSE(CorrectorForZeros({complex(-1, 3)}, 1, 1, 1));
    EXPECT_FALSE(CorrectorForZeros({complex(-1, 0.5)}, 0, 1, 1));
    const auto right = CorrectorForZeros({complex(1, 0), complex(-2, 0)}, 10, 1, 1);
    ASSERT_TRUE(right);
    EXPECT_LT(std::min(right->wi, right->wd), 0);
}
} // namespace
