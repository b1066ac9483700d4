#include "RootLocus.h"
#include "Roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <thread>

namespace {
using complex = std::complex<double>;
const double r2 = std::sqrt(2.0), r3 = std::sqrt(3.0);

LocusInput input(Coefficients Gn, Coefficients Gd, double Kmin, double Kmax, double wi = 0,
                 double wd = 0, double N = 0) {
    LocusInput in;
    in.Gn = std::move(Gn), in.Gd = std::move(Gd);
    in.wi = wi, in.wd = wd, in.N = N;
    in.Kmin = Kmin, in.Kmax = Kmax;
    return in;
}

// Each expected root matched with the nearest one found, which is then used up.
double worstMismatch(std::vector<complex> found, const std::vector<complex> &expected) {
    if (found.size() != expected.size())
        return INFINITY;
    double worst = 0.0;
    for (complex e : expected) {
        auto nearest = std::min_element(found.begin(), found.end(), [&](complex p, complex q) {
            return std::abs(p - e) < std::abs(q - e);
        });
        worst = std::max(worst, std::abs(*nearest - e));
        found.erase(nearest);
    }
    return worst;
}

std::vector<complex> samplesAt(const RootLocus &locus, std::size_t j) {
    std::vector<complex> roots;
    for (const auto &branch : locus.branches)
        roots.push_back(branch[j]);
    return roots;
}

struct CrossingCase {
    const char *name;
    LocusInput in;
    std::vector<LimitCrossing> expected;
};

void PrintTo(const CrossingCase &c, std::ostream *os) {
    *os << c.name;
}

class LimitGains : public testing::TestWithParam<CrossingCase> {};

TEST_P(LimitGains, CrossingsInsideTheBounds) {
    const CrossingCase &c = GetParam();
    const RootLocus locus = ComputeRootLocus(c.in);
    ASSERT_TRUE(locus.available);
    ASSERT_EQ(locus.crossings.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_NEAR(locus.crossings[i].K, c.expected[i].K, 1e-10);
        EXPECT_NEAR(locus.crossings[i].w, c.expected[i].w, 1e-10);
        EXPECT_EQ(locus.crossings[i].destabilising, c.expected[i].destabilising);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loops, LimitGains,
    testing::Values(
        // s³ + 3s² + 2s + K: Routh gives K = 6, where s² = −2.
        CrossingCase{"IntegratorAndTwoLags", input({1}, {0, 2, 3, 1}, 1, 10), {{6, r2, true}}},
        // From K = 0 the open loop's pole at 0 is on the axis: that is no limit gain.
        CrossingCase{"FromZeroGain", input({1}, {0, 2, 3, 1}, 0, 10), {{6, r2, true}}},
        CrossingCase{"BoundsBelowTheLimit", input({1}, {0, 2, 3, 1}, 1, 5), {}},
        // (s + 1)³ + K: K = 8 where s² = −3; K = −1 puts a root at 0, outside the bounds.
        CrossingCase{"TripleLag", input({1}, {1, 3, 3, 1}, 1, 10), {{8, r3, true}}},
        CrossingCase{"TripleLagNegativeGains",
                     input({1}, {1, 3, 3, 1}, -2, 10),
                     {{-1, 0, false}, {8, r3, true}}},
        // The same plant under PI with ωi = 1: s(s + 1)³ + K(s + 1) keeps (s + 1) whatever K,
        // and the rest, s(s + 1)² + K, crosses at K = 2, s² = −1.
        CrossingCase{"PiCancellingAPole", input({1}, {1, 3, 3, 1}, 0.5, 5, 1), {{2, 1, true}}},
        // −0.1 ± j·√(0.99 + K): the resonant plant never reaches the axis.
        CrossingCase{"ResonantPlant", input({1}, {1, 0.2, 1}, 0, 10), {}}));

TEST(LimitGains, TheText) {
    EXPECT_EQ(LimitGainLine({6, r2, true}, PlainNumber), "K limite = 6 à ω = 1.414 rad/s");
}

// s² + 2s + K = 0 on 1/(s(s + 2)): −1 ± √(1 − K), a breakaway at K = 1 and s = −1.
TEST(RootLocusSamples, SecondOrderLoopFollowsItsClosedForm) {
    const RootLocus locus = ComputeRootLocus(input({1}, {0, 2, 1}, 0, 5));
    ASSERT_TRUE(locus.available);
    ASSERT_EQ(locus.branches.size(), 2u);
    EXPECT_EQ(locus.K.front(), 0.0);
    EXPECT_EQ(locus.K.back(), 5.0);
    EXPECT_TRUE(std::is_sorted(locus.K.begin(), locus.K.end()));
    for (std::size_t j = 0; j < locus.K.size(); ++j) {
        const complex d = std::sqrt(complex(1.0 - locus.K[j]));
        // A double root comes out to about √ε of its size.
        EXPECT_LT(worstMismatch(samplesAt(locus, j), {-1.0 + d, -1.0 - d}), 1e-7)
            << "K = " << locus.K[j];
    }
    EXPECT_LT(worstMismatch(locus.openLoopPoles, {0, -2}), 1e-12);
    EXPECT_TRUE(locus.zeros.empty());
    EXPECT_TRUE(locus.crossings.empty());
    EXPECT_EQ(locus.cancelledAtOrigin, 2); // the pure gain's s² over s²
    EXPECT_TRUE(locus.outOfFocus.empty());
    EXPECT_EQ(locus.focus.left, locus.view.left);
    EXPECT_EQ(locus.focus.top, locus.view.top);
}

// The spacing follows the moves: about 300 gains, closer together near the breakaway point of
// K/(s(s + 1)(s + 2)) (K ≈ 0.385, s ≈ −0.423), where the roots move as √(K − Kb), and every
// branch goes on to the next root nearest to it, never to one of its neighbours'.
TEST(RootLocusSamples, BranchesStayContinuousThroughABreakaway) {
    const RootLocus locus = ComputeRootLocus(input({1}, {0, 2, 3, 1}, 0, 10));
    ASSERT_TRUE(locus.available);
    ASSERT_EQ(locus.branches.size(), 3u);
    EXPECT_GT(locus.K.size(), 150u);
    EXPECT_LT(locus.K.size(), 600u);
    const double kb = 2.0 * std::sqrt(3.0) / 9.0; // s(s + 1)(s + 2) at s = −1 + 1/√3, negated
    double nearBreakaway = INFINITY, farAway = INFINITY;
    for (std::size_t j = 1; j < locus.K.size(); ++j) {
        const double gap = locus.K[j] - locus.K[j - 1];
        if (std::abs(locus.K[j] - kb) < 0.05)
            nearBreakaway = std::min(nearBreakaway, gap);
        if (locus.K[j] > 8)
            farAway = std::min(farAway, gap);
    }
    EXPECT_LT(nearBreakaway, farAway / 10);

    for (std::size_t j = 0; j + 1 < locus.K.size(); ++j)
        for (std::size_t i = 0; i < 3; ++i) {
            const complex here = locus.branches[i][j];
            const double own = std::abs(locus.branches[i][j + 1] - here);
            for (std::size_t l = 0; l < 3; ++l) {
                if (l == i)
                    continue;
                EXPECT_LE(own, std::abs(locus.branches[l][j + 1] - here) + 1e-12)
                    << "branch " << i << " at K = " << locus.K[j];
            }
        }
    // And the points are the roots: s³ + 3s² + 2s + K = 0 at each.
    for (std::size_t j = 0; j < locus.K.size(); ++j)
        for (const auto &branch : locus.branches) {
            const complex s = branch[j];
            EXPECT_LT(std::abs(s * (s + 1.0) * (s + 2.0) + locus.K[j]), 1e-9);
        }
}

// (1 − s)/(1 + s) under a pure gain: (1 − K)s + 1 + K, whose one root runs off to infinity at
// K = 1 and comes back from the other side.
TEST(RootLocusSamples, DegreeDropLeavesAGap) {
    const RootLocus locus = ComputeRootLocus(input({1, -1}, {1, 1}, 0, 2));
    ASSERT_TRUE(locus.available);
    ASSERT_EQ(locus.branches.size(), 1u);
    EXPECT_LT(locus.K.size(), 1000u);
    for (std::size_t j = 0; j < locus.K.size(); ++j) {
        const complex s = locus.branches[0][j];
        const double K = locus.K[j];
        if (K == 1.0) {
            EXPECT_TRUE(std::isnan(s.real()));
            continue;
        }
        EXPECT_NEAR(std::abs(s - (1 + K) / (K - 1)), 0.0, 1e-9 * std::abs(s)) << K;
    }
}

// (s² + 2s + 5)/(s² + s + 1) under PI with ωi = 1: s(s² + s + 1) + K(s + 1)(s² + 2s + 5), whose
// degree drops at K = −1, a gain the sweep does not land on by itself. The root that runs off
// there comes back on its own branch, with a gap at infinity; the two others stay near.
TEST(RootLocusSamples, RootThroughInfinityKeepsItsBranch) {
    const RootLocus locus = ComputeRootLocus(input({5, 2, 1}, {1, 1, 1}, -3, 3, 1));
    ASSERT_TRUE(locus.available);
    ASSERT_EQ(locus.branches.size(), 3u);
    int far = -1;
    for (int i = 0; i < 3; ++i)
        for (complex z : locus.branches[std::size_t(i)])
            if (!(std::abs(z) < 50)) {
                EXPECT_TRUE(far == -1 || far == i) << "branches " << far << " and " << i;
                far = i;
            }
    ASSERT_NE(far, -1);
    const auto gap = std::find(locus.K.begin(), locus.K.end(), -1.0);
    ASSERT_NE(gap, locus.K.end());
    EXPECT_TRUE(
        std::isnan(locus.branches[std::size_t(far)][std::size_t(gap - locus.K.begin())].real()));
    for (std::size_t j = 0; j < locus.K.size(); ++j)
        for (const auto &branch : locus.branches) {
            const complex s = branch[j];
            const double K = locus.K[j];
            if (std::isnan(s.real()))
                continue;
            EXPECT_LT(std::abs(s * (s * s + s + 1.0) + K * (s + 1.0) * (s * s + 2.0 * s + 5.0)),
                      1e-9 * std::pow(std::abs(s) + 1, 3))
                << "K = " << K;
        }
}

// PID on 1/(s + 1)³ with K = 2, ωi = 0.5, ωd = 5, N = 10: Cd = s(s + 50), Ĉn = 11s² + 50.5s + 25.
TEST(RootLocusSamples, PolesAndZerosOfThePid) {
    const RootLocus locus = ComputeRootLocus(input({1}, {1, 3, 3, 1}, 1, 10, 0.5, 5, 10));
    ASSERT_TRUE(locus.available);
    EXPECT_EQ(locus.cancelledAtOrigin, 0);
    EXPECT_LT(worstMismatch(locus.openLoopPoles, {0, -50, -1, -1, -1}), 1e-4); // a triple root
    const double d = std::sqrt(50.5 * 50.5 - 4 * 11 * 25);
    EXPECT_LT(worstMismatch(locus.zeros, {(-50.5 + d) / 22, (-50.5 - d) / 22}), 1e-12);
    ASSERT_EQ(locus.branches.size(), 5u);
    // The filter's pole at −50 stands apart: the close-up leaves it out, the full view has it.
    EXPECT_LT(locus.view.left, -50);
    EXPECT_GT(locus.focus.left, -10);
    EXPECT_LT(locus.focus.left, -4); // the zero at −4.06 stays in
    ASSERT_EQ(locus.outOfFocus.size(), 1u);
    EXPECT_NEAR(locus.outOfFocus[0].real(), -50, 1e-9);
    // The poles at any K are those of the closed loop: Cd·Gd + K·Ĉn·Gn.
    for (double K : {1.0, 2.0, 7.5}) {
        const std::vector<complex> poles = LocusPolesAt(locus, K);
        ASSERT_EQ(poles.size(), 5u);
        for (complex s : poles)
            EXPECT_LT(std::abs(s * (s + 50.0) * std::pow(s + 1.0, 3) +
                               K * (11.0 * s * s + 50.5 * s + 25.0)),
                      1e-8 * std::pow(std::abs(s) + 1, 5));
    }
}

// K/(s + 1)²: s² + 2s + 1 + K, −1 ± j√K. The sweep starts on the double pole, whose two roots
// come out of the solver a rounding apart on the real axis.
TEST(RootLocusSamples, DoublePoleSplitsIntoItsPair) {
    const RootLocus locus = ComputeRootLocus(input({1}, {1, 2, 1}, 0, 10));
    ASSERT_TRUE(locus.available);
    ASSERT_EQ(locus.branches.size(), 2u);
    for (std::size_t j = 0; j < locus.K.size(); ++j) {
        const complex d(0.0, std::sqrt(locus.K[j]));
        EXPECT_LT(worstMismatch(samplesAt(locus, j), {-1.0 + d, -1.0 - d}), 1e-7)
            << "K = " << locus.K[j];
    }
}

// (s + p)^n, ascending.
Coefficients powerOf(int n, double p) {
    Coefficients c{1};
    for (int k = 0; k < n; ++k) {
        c.push_back(0.0);
        for (std::size_t i = c.size() - 1; i > 0; --i)
            c[i] = p * c[i] + c[i - 1];
        c[0] *= p;
    }
    return c;
}

// Loci whose sweep would take seconds under the default PID, K from −100 to 100: order 298,
// where each solve costs as the cube of the degree, and (s + 2)^38/(s + 1)^38, where the
// continuation fails at nearly every step and twenty thousand eigenvalue solves took 4 s. The
// sweep keeps within its budget (most: a hundred gains at order 298; at degree 40, seven thousand
// continuation steps and the hundred that end the sweep), still from one bound to the other, with
// the closed-loop roots at each.
struct CostlyLocus {
    const char *name;
    LocusInput in;
    std::size_t branches, mostSamples;
};

void PrintTo(const CostlyLocus &c, std::ostream *os) {
    *os << c.name;
}

class CostlyLoci : public testing::TestWithParam<CostlyLocus> {};

TEST_P(CostlyLoci, SweepKeepsWithinItsBudget) {
    const CostlyLocus &c = GetParam();
    const RootLocus locus = ComputeRootLocus(c.in);
    ASSERT_TRUE(locus.available);
    ASSERT_EQ(locus.branches.size(), c.branches);
    EXPECT_EQ(locus.K.front(), -100);
    EXPECT_EQ(locus.K.back(), 100);
    EXPECT_LE(locus.K.size(), c.mostSamples);
    EXPECT_EQ(samplesAt(locus, 0).size(), LocusPolesAt(locus, -100).size());
}

INSTANTIATE_TEST_SUITE_P(
    Plants, CostlyLoci,
    testing::Values(
        CostlyLocus{"Order298", input({1}, powerOf(298, 1), -100, 100, 0.5, 5, 10), 300, 100},
        CostlyLocus{"Biproper38", input(powerOf(38, 2), powerOf(38, 1), -100, 100, 0.5, 5, 10), 40,
                    7100}));

// Bounds closer than the spacing of doubles at K, or subnormal: the sweep still ends, in few
// steps, from one bound to the other, with roots at every gain.
struct NarrowBounds {
    const char *name;
    double Kmin, Kmax;
};

void PrintTo(const NarrowBounds &c, std::ostream *os) {
    *os << c.name;
}

class NarrowLocus : public testing::TestWithParam<NarrowBounds> {};

TEST_P(NarrowLocus, EndsInABoundedNumberOfSteps) {
    const NarrowBounds &c = GetParam();
    for (const LocusInput &in : {input({1}, {1, 3, 3, 1}, c.Kmin, c.Kmax),
                                 input({1}, {1, 3, 3, 1}, c.Kmin, c.Kmax, 0.5, 5, 10)}) {
        const RootLocus locus = ComputeRootLocus(in);
        ASSERT_TRUE(locus.available);
        ASSERT_GE(locus.K.size(), 2u);
        EXPECT_LE(locus.K.size(), 1000u);
        EXPECT_EQ(locus.K.front(), c.Kmin);
        EXPECT_EQ(locus.K.back(), c.Kmax);
        EXPECT_TRUE(std::adjacent_find(locus.K.begin(), locus.K.end(), std::greater_equal<>()) ==
                    locus.K.end());
        for (const auto &branch : locus.branches)
            for (complex z : branch)
                EXPECT_TRUE(std::isfinite(std::abs(z)));
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, NarrowLocus,
                         testing::Values(NarrowBounds{"NearOne", 1, 1.00000000000001},
                                         NarrowBounds{"NearAThousand", 1000, 1000.00000000001},
                                         NarrowBounds{"Subnormal", 4.9e-324, 1e-323}));

// The continuation step of the sweep: from guesses near the roots to the roots, each from its
// own guess; a wrong count of guesses is left to the eigenvalue solver.
TEST(RefineRoots, FromNearbyGuesses) {
    const Coefficients c{6, 11, 6, 1}; // (s + 1)(s + 2)(s + 3)
    const auto roots = RefineRoots(c, {{-1.1, 0.05}, {-1.9, -0.05}, {-3.2, 0.0}});
    ASSERT_TRUE(roots);
    const std::vector<complex> expected{-1, -2, -3};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_LT(std::abs((*roots)[i] - expected[i]), 1e-13) << i;
    // s² + 1 from guesses off the axis, and a root at 0 exactly.
    EXPECT_LT(worstMismatch(*RefineRoots({1, 0, 1}, {{0.1, 0.9}, {-0.1, -1.2}}), {{0, 1}, {0, -1}}),
              1e-14);
    EXPECT_LT(worstMismatch(*RefineRoots({0, 2, 1}, {{0.01, 0}, {-2.1, 0}}), {0, -2}), 1e-14);
    // (s + 1)²: a double root to about √ε, as the eigenvalues give it.
    EXPECT_LT(worstMismatch(*RefineRoots({1, 2, 1}, {{-0.9, 0.1}, {-1.1, -0.1}}), {-1, -1}), 1e-6);
    EXPECT_FALSE(RefineRoots(c, {{-1, 0}, {-2, 0}}));
    // Two real guesses a rounding apart for the pair −1 ± 0.158j stay real, with steps that
    // vanish: that is no convergence.
    const Coefficients pair{1.025, 2, 1};
    if (const auto r = RefineRoots(pair, {-0.99999999999999989, -0.99999999999999978})) {
        EXPECT_LT(worstMismatch(*r, {{-1, std::sqrt(0.025)}, {-1, -std::sqrt(0.025)}}), 1e-12);
    }
}

TEST(Damping, GridCirclesAreRoundAndCrossTheView) {
    // From the origin to the far corner (√(4² + 3²) = 5): steps of 1.
    EXPECT_EQ(DampingCircles({-4, 0.5, -3, 3}), (std::vector<double>{1, 2, 3, 4, 5}));
    // A view far from the origin: only the radii that reach into it.
    EXPECT_EQ(DampingCircles({-52, -48, -1, 1}), (std::vector<double>{48, 49, 50, 51, 52}));
    EXPECT_TRUE(DampingCircles({0, 0, 0, 0}).empty());
}

TEST(Damping, OfAPole) {
    const Damping d = DampingOf({-3, 4});
    EXPECT_DOUBLE_EQ(d.wn, 5);
    EXPECT_DOUBLE_EQ(d.zeta, 0.6);
    EXPECT_DOUBLE_EQ(DampingOf({0, 2}).zeta, 0);
    EXPECT_TRUE(std::isnan(DampingOf(0).zeta));
    EXPECT_EQ(ComplexText({-0.5, -1.25}, PlainNumber), "-0.5 - 1.25j");
    EXPECT_EQ(ComplexText({0, 3}, PlainNumber), "3j");
    EXPECT_EQ(ComplexText({-2, 0}, PlainNumber), "-2");
}

struct TuningCase {
    const char *name;
    Coefficients Gn, Gd;
    bool found;
    double Ku, wu;
};

void PrintTo(const TuningCase &c, std::ostream *os) {
    *os << c.name;
}

class ZieglerNicholsTable : public testing::TestWithParam<TuningCase> {};

TEST_P(ZieglerNicholsTable, UltimateGainAndTheProposal) {
    const TuningCase &c = GetParam();
    const ZieglerNicholsTuning z = ZieglerNichols(c.Gn, c.Gd);
    ASSERT_EQ(z.found, c.found);
    if (!c.found)
        return;
    EXPECT_NEAR(z.Ku, c.Ku, 1e-10);
    EXPECT_NEAR(z.wu, c.wu, 1e-10);
    EXPECT_NEAR(z.K, 0.6 * c.Ku, 1e-10);
    EXPECT_NEAR(z.wi, c.wu / std::numbers::pi, 1e-10);
    EXPECT_NEAR(z.wd, 4 * c.wu / std::numbers::pi, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, ZieglerNicholsTable,
    testing::Values(TuningCase{"TripleLag", {1}, {1, 3, 3, 1}, true, 8, r3},
                    TuningCase{"IntegratorAndTwoLags", {1}, {0, 2, 3, 1}, true, 6, r2},
                    // Leading zeros of a stored list change nothing.
                    TuningCase{"StoredLeadingZeros", {1, 0}, {1, 3, 3, 1, 0}, true, 8, r3},
                    // (s + 1)² + K(1 − s): the zero in the right half-plane limits K to 2.
                    TuningCase{"RightHalfPlaneZero", {1, -1}, {1, 2, 1}, true, 2, r3},
                    TuningCase{"SecondOrderNeverUnstable", {1}, {1, 2, 1}, false, 0, 0},
                    TuningCase{"ResonantPlant", {1}, {1, 0.2, 1}, false, 0, 0},
                    TuningCase{"FirstOrder", {1}, {1, 1}, false, 0, 0}));
} // namespace

// Above the ordinary degree the eigenvalues come from the QR iteration run on its active window
// alone: the same bits as Eigen's own solver, on the loops met there (lags with a gain, random
// coefficients over six decades, a resonance with an unstable pole) and a few small ones.
TEST(CompanionEigenvalues, WindowOnlyGivesEigensBits) {
    const auto lag = [](int n, double gain) { // (s + 1)^n + gain·(s + 2)
        Coefficients c{1.0};
        for (int k = 0; k < n; ++k) {
            c.push_back(0.0);
            for (std::size_t i = c.size() - 1; i > 0; --i)
                c[i] += c[i - 1];
        }
        c[0] += 2.0 * gain;
        c[1] += gain;
        return c;
    };
    std::vector<std::pair<std::string, Coefficients>> cases = {
        {"lag 3", lag(3, 2.0)},
        {"lag 41", lag(41, 0.0)},
        {"lag 80 K = 3", lag(80, 3.0)},
        {"lag 150 K = -100", lag(150, -100.0)},
        {"lag 298 K = 100", lag(298, 100.0)},
        {"lag 298 K = -0.5", lag(298, -0.5)},
    };
    std::uint64_t state = 12345; // a generator of its own: the same draws on every machine
    const auto random = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) / double(1ULL << 53) * 2.0 - 1.0;
    };
    for (int n : {5, 45, 100, 200, 300}) {
        Coefficients c(std::size_t(n) + 1);
        for (double &v : c)
            v = random() * std::pow(10.0, 3.0 * random());
        c.back() = 1.0;
        cases.push_back({"random " + std::to_string(n), c});
    }
    Coefficients resonant{1.0}; // (s² + 0.2 s + 1)^30 · (s − 1)
    for (int k = 0; k < 30; ++k) {
        Coefficients next(resonant.size() + 2, 0.0);
        for (std::size_t i = 0; i < resonant.size(); ++i) {
            next[i] += resonant[i];
            next[i + 1] += 0.2 * resonant[i];
            next[i + 2] += resonant[i];
        }
        resonant = next;
    }
    Coefficients unstable(resonant.size() + 1, 0.0);
    for (std::size_t i = 0; i < resonant.size(); ++i) {
        unstable[i + 1] += resonant[i];
        unstable[i] -= resonant[i];
    }
    cases.push_back({"resonant 61 unstable", unstable});
    for (const auto &[name, c] : cases) {
        SCOPED_TRACE(name);
        const auto window = CompanionEigenvalues(c, true), eigen = CompanionEigenvalues(c, false);
        ASSERT_TRUE(eigen.has_value());
        ASSERT_TRUE(window.has_value());
        ASSERT_EQ(window->size(), eigen->size());
        for (std::size_t i = 0; i < window->size(); ++i) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>((*window)[i].real()),
                      std::bit_cast<std::uint64_t>((*eigen)[i].real()))
                << i;
            EXPECT_EQ(std::bit_cast<std::uint64_t>((*window)[i].imag()),
                      std::bit_cast<std::uint64_t>((*eigen)[i].imag()))
                << i;
        }
    }
}

// Solves started ahead run on other threads and land in the roots kept for every thread; whoever
// asks meanwhile waits for them. The roots must be those of a solve in place, bit for bit, for
// each of several threads asking at once, in different orders.
TEST(SolveAhead, GivesTheBitsOfASolveInPlace) {
    std::uint64_t state = 2024;
    const auto random = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) / double(1ULL << 53) * 2.0 - 1.0;
    };
    const auto randomOfDegree = [&](int n, int zeros) {
        Coefficients c(std::size_t(n) + 1, 0.0);
        for (std::size_t i = std::size_t(zeros); i < c.size(); ++i)
            c[i] = random() * std::pow(10.0, 2.0 * random());
        c.back() = 3.0; // not a power of 2: the kept roots are found under a scaled key
        return c;
    };
    const std::vector<Coefficients> polynomials = {randomOfDegree(60, 0), randomOfDegree(150, 2),
                                                   randomOfDegree(299, 1), randomOfDegree(41, 0)};
    std::vector<std::vector<complex>> inPlace;
    for (const Coefficients &c : polynomials) {
        const auto roots = PolynomialRoots(c);
        ASSERT_TRUE(roots.has_value());
        inPlace.push_back(*roots);
    }
    for (int k = 0; k < 64; ++k) // past what is kept: the next solves start afresh
        ASSERT_TRUE(PolynomialRoots(randomOfDegree(45, 0)).has_value());

    constexpr std::size_t askers = 4;
    std::vector<std::vector<std::optional<std::vector<complex>>>> found(askers);
    {
        const SolvesAhead ahead = SolveAhead(polynomials);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < askers; ++t)
            threads.emplace_back([&, t] {
                for (std::size_t i = 0; i < polynomials.size(); ++i)
                    found[t].push_back(PolynomialRoots(polynomials[(i + t) % polynomials.size()]));
            });
        for (std::thread &t : threads)
            t.join();
    }
    for (std::size_t t = 0; t < askers; ++t)
        for (std::size_t i = 0; i < polynomials.size(); ++i) {
            const std::size_t p = (i + t) % polynomials.size();
            SCOPED_TRACE("asker " + std::to_string(t) + ", degree " +
                         std::to_string(polynomials[p].size() - 1));
            ASSERT_TRUE(found[t][i].has_value());
            ASSERT_EQ(found[t][i]->size(), inPlace[p].size());
            for (std::size_t r = 0; r < inPlace[p].size(); ++r) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>((*found[t][i])[r].real()),
                          std::bit_cast<std::uint64_t>(inPlace[p][r].real()))
                    << r;
                EXPECT_EQ(std::bit_cast<std::uint64_t>((*found[t][i])[r].imag()),
                          std::bit_cast<std::uint64_t>(inPlace[p][r].imag()))
                    << r;
            }
        }
}

// A locus computed ahead on its own thread is the one computed in place, bit for bit; a locus
// of another input, asked for meanwhile, is that input's.
TEST(LocusAhead, GivesTheBitsOfALocusInPlace) {
    const auto sameBits = [](const RootLocus &p, const RootLocus &q) {
        const auto same = [](const auto &a, const auto &b) {
            return a.size() == b.size() &&
                   (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
        };
        if (!same(p.K, q.K) || p.branches.size() != q.branches.size() ||
            p.crossings.size() != q.crossings.size())
            return false;
        for (std::size_t i = 0; i < p.branches.size(); ++i)
            if (!same(p.branches[i], q.branches[i]))
                return false;
        for (std::size_t i = 0; i < p.crossings.size(); ++i)
            if (std::bit_cast<std::uint64_t>(p.crossings[i].K) !=
                std::bit_cast<std::uint64_t>(q.crossings[i].K))
                return false;
        return true;
    };
    const LocusInput pid = input({1}, powerOf(10, 1), -100, 100, 0.5, 5, 10);
    const LocusInput heavy = input({1}, powerOf(60, 1), 0, 10, 0.5, 5, 10); // dear solves
    const RootLocus pidInPlace = ComputeRootLocus(pid), heavyInPlace = ComputeRootLocus(heavy);
    ASSERT_TRUE(pidInPlace.available && heavyInPlace.available);
    {
        const LocusAhead ahead = ComputeRootLocusAhead(heavy);
        EXPECT_TRUE(sameBits(ComputeRootLocus(pid), pidInPlace));
        EXPECT_TRUE(sameBits(ComputeRootLocus(heavy), heavyInPlace));
        EXPECT_TRUE(sameBits(ComputeRootLocus(heavy), heavyInPlace)); // still there
    }
    EXPECT_TRUE(sameBits(ComputeRootLocus(heavy), heavyInPlace));
}
