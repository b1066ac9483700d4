#include "NicholsGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

namespace {
constexpr double deg = 180 / std::numbers::pi;

// The closed loop T = L/(1 + L) at a point of the chart, computed here from scratch.
std::complex<double> closedLoop(double phaseDeg, double gainDb) {
    const std::complex<double> l = std::polar(std::pow(10.0, gainDb / 20), phaseDeg / deg);
    return l / (1.0 + l);
}

// How far a point is from the contour: in |T| (dB) for iso-gain curves, in arg T modulo 360 for
// iso-phase ones. Every iso-phase curve ends at the critical point, where T has no value.
double offContour(ContourKind kind, double value, double phase, double gain) {
    const std::complex<double> l = std::polar(std::pow(10.0, gain / 20), phase / deg);
    if (std::abs(1.0 + l) < 1e-6)
        return 0;
    const std::complex<double> t = closedLoop(phase, gain);
    if (kind == ContourKind::IsoGain)
        return std::fabs(20 * std::log10(std::abs(t)) - value);
    return std::fabs(std::remainder(std::arg(t) * deg - value, 360.0));
}

// Vertices are computed on the curve, to rounding. The ends of a piece, where it leaves the
// view, are interpolated on the chord between two vertices: off the curve by the sampling's own
// tolerance, a fraction of a dB or a degree.
constexpr double onCurve = 1e-9;
double chordEnd(ContourKind kind) {
    return kind == ContourKind::IsoGain ? 0.05 : 0.5;
}

struct ViewCase {
    const char *name;
    NicholsView view;
};

void PrintTo(const ViewCase &c, std::ostream *os) {
    *os << c.name;
}

class GridViews : public testing::TestWithParam<ViewCase> {};

// Every vertex on its curve, inside the view, close to its neighbours; labels on their curves.
TEST_P(GridViews, CurvesAreTheClosedLoopContours) {
    const NicholsView v = GetParam().view;
    const NicholsGrid grid = BuildNicholsGrid(v);
    const double w = v.phaseMax - v.phaseMin, h = v.gainMax - v.gainMin;
    std::size_t vertices = 0;
    for (const NicholsContour &c : grid.contours) {
        for (const GridPolyline &p : c.pieces) {
            ASSERT_GE(p.phase.size(), 2u);
            for (std::size_t i = 0; i < p.phase.size(); ++i) {
                ++vertices;
                const bool end = i == 0 || i + 1 == p.phase.size();
                ASSERT_LE(offContour(c.kind, c.value, p.phase[i], p.gain[i]),
                          end ? chordEnd(c.kind) : onCurve)
                    << c.value << " at " << p.phase[i] << ", " << p.gain[i];
                ASSERT_GE(p.phase[i], v.phaseMin - 1e-9 * w);
                ASSERT_LE(p.phase[i], v.phaseMax + 1e-9 * w);
                ASSERT_GE(p.gain[i], v.gainMin - 1e-9 * h);
                ASSERT_LE(p.gain[i], v.gainMax + 1e-9 * h);
                if (i > 0) {
                    // No segment longer than a twentieth of the view: smooth at any zoom.
                    const double dx = (p.phase[i] - p.phase[i - 1]) / w;
                    const double dy = (p.gain[i] - p.gain[i - 1]) / h;
                    ASSERT_LE(std::hypot(dx, dy), 0.05);
                }
            }
        }
    }
    EXPECT_GT(vertices, 100u);
    for (const NicholsLabel &l : grid.labels) {
        EXPECT_LE(offContour(l.kind, l.value, l.phase, l.gain), chordEnd(l.kind))
            << NicholsLabelText(l, PlainNumber);
        EXPECT_TRUE(l.phase >= v.phaseMin && l.phase <= v.phaseMax && l.gain >= v.gainMin &&
                    l.gain <= v.gainMax);
    }
}

INSTANTIATE_TEST_SUITE_P(Views, GridViews,
                         testing::Values(ViewCase{"OneTurn", {-360, 0, -40, 40}},
                                         ViewCase{"DefaultLoopAutorange", {-280, -80, -160, 45}},
                                         ViewCase{"ZoomOnTheCriticalPoint", {-190, -170, -3, 3}},
                                         ViewCase{"SecondTurn", {-720, -360, -20, 30}},
                                         ViewCase{"ThreeTurnsHighGain", {-1000, 100, 20, 80}}));

TEST(NicholsGrid, RepeatsEveryTurnWithShiftedPhaseLabels) {
    const NicholsGrid grid = BuildNicholsGrid({-900, 0, -30, 30});
    int sixDb = 0;
    std::vector<double> thirty;
    for (const NicholsLabel &l : grid.labels) {
        sixDb += l.kind == ContourKind::IsoGain && l.value == 6;
        if (l.kind == ContourKind::IsoPhase && std::fmod(l.value + 30, 360.0) == 0)
            thirty.push_back(l.value);
    }
    // Critical points at −180, −540 and −900 (on the border): one 6 dB curve around each.
    EXPECT_EQ(sixDb, 3);
    // −30° right of −180°, −390° right of −540°, −750° right of −900°: the label follows the
    // turn.
    std::sort(thirty.begin(), thirty.end());
    EXPECT_EQ(thirty, (std::vector<double>{-750, -390, -30}));
}

TEST(NicholsGrid, CopiesAreCappedOnAHugeView) {
    const NicholsGrid grid = BuildNicholsGrid({-36000, 0, -20, 20});
    int sixDb = 0;
    for (const NicholsLabel &l : grid.labels)
        sixDb += l.kind == ContourKind::IsoGain && l.value == 6;
    EXPECT_EQ(sixDb, maxGridCopies);
}

// Zoomed out by the wheel, panned far away, or shrunk to nothing: a few copies or none, a bounded
// number of vertices, each inside the view; never an overflow or an exception.
class AbsurdViews : public testing::TestWithParam<ViewCase> {};

TEST_P(AbsurdViews, GridStaysSmall) {
    const NicholsView v = GetParam().view;
    NicholsGrid grid;
    ASSERT_NO_THROW(grid = BuildNicholsGrid(v));
    // Inside, to the rounding of the ends clipped on the border.
    const double w = 1e-6 * (v.phaseMax - v.phaseMin), h = 1e-6 * (v.gainMax - v.gainMin);
    std::size_t vertices = 0;
    for (const NicholsContour &c : grid.contours)
        for (const GridPolyline &p : c.pieces) {
            vertices += p.phase.size();
            for (std::size_t i = 0; i < p.phase.size(); ++i)
                ASSERT_TRUE(p.phase[i] >= v.phaseMin - w && p.phase[i] <= v.phaseMax + w &&
                            p.gain[i] >= v.gainMin - h && p.gain[i] <= v.gainMax + h)
                    << c.value << " at " << p.phase[i] << ", " << p.gain[i];
        }
    EXPECT_LT(vertices, 2'000'000u);
    EXPECT_LE(grid.labels.size(),
              2 * maxGridCopies * (std::size(gridGainsDb) + 2 * std::size(gridPhasesDeg)));
    ASSERT_NO_THROW(IsoGainContour(4.018, v));
}

constexpr double notches140 = 360 / 1.1e-10; // 0.85^140 of a turn's zoom, outwards
INSTANTIATE_TEST_SUITE_P(
    Views, AbsurdViews,
    testing::Values(ViewCase{"WheelOut140Notches",
                             {-180 - notches140, -180 + notches140, -1e11, 1e11}},
                    ViewCase{"BeyondIntTurns", {-1e13, 1e13, -40, 40}},
                    ViewCase{"FarAwayNarrow", {-1e12 - 360, -1e12, -40, 40}},
                    ViewCase{"FarAwayPositive", {5e11, 5e11 + 720, -40, 40}},
                    ViewCase{"LargestDoubles", {-1.7e308, 1.7e308, -1.7e308, 1.7e308}},
                    ViewCase{"SpanOverflows", {-1e308, 1e308, -40, 40}},
                    ViewCase{"HugeGainOnly", {-360, 0, -1e300, 1e300}},
                    ViewCase{"TinyAtTheCriticalPoint", {-180 - 1e-12, -180 + 1e-12, -1e-12, 1e-12}},
                    ViewCase{"Denormal", {-4.9e-324, 4.9e-324, -4.9e-324, 4.9e-324}},
                    ViewCase{"ThinBand", {-360, 0, -6.02, -6.02 + 1e-13}}));

// Every vertex and label over a thousand ordinary views, bit for bit, as the grid was drawn before
// its turns were counted in doubles: a change of its arithmetic shows here first.
TEST(NicholsGrid, SamePointsAtOrdinaryViews) {
    std::uint64_t state = 12345, hash = 1469598103934665603ull;
    const auto uniform = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) * 0x1p-53;
    };
    const auto mix = [&hash](double d) {
        hash = (hash ^ std::bit_cast<std::uint64_t>(d)) * 1099511628211ull;
    };
    for (int i = 0; i < 1000; ++i) {
        const double phase = -2000 + 2500 * uniform(), width = 0.01 + 3000 * uniform();
        const double gain = -300 + 600 * uniform(), height = 0.01 + 500 * uniform();
        const NicholsView v = i % 4 == 0
                                  ? NicholsView{-360.0 * (i % 7), 360 - 360.0 * (i % 7), -40, 40}
                                  : NicholsView{phase - width / 2, phase + width / 2,
                                                gain - height / 2, gain + height / 2};
        const NicholsGrid grid = BuildNicholsGrid(v);
        for (const NicholsContour &c : grid.contours) {
            mix(c.value);
            for (const GridPolyline &p : c.pieces) {
                for (double x : p.phase)
                    mix(x);
                for (double y : p.gain)
                    mix(y);
            }
        }
        for (const NicholsLabel &l : grid.labels)
            mix(l.value), mix(l.phase), mix(l.gain), mix(l.priority);
        for (const GridPolyline &p : IsoGainContour(4.018, v).pieces)
            for (std::size_t j = 0; j < p.phase.size(); ++j)
                mix(p.phase[j]), mix(p.gain[j]);
    }
    EXPECT_EQ(hash, 0xd9684746560fe1d1u) << std::hex << hash;
}

TEST(NicholsGrid, EmptyForAViewWithoutArea) {
    EXPECT_TRUE(BuildNicholsGrid({-180, -180, -10, 10}).contours.empty());
    EXPECT_TRUE(BuildNicholsGrid({-360, 0, 10, -10}).contours.empty());
    EXPECT_TRUE(BuildNicholsGrid({-INFINITY, 0, -10, 10}).contours.empty());
}

TEST(IsoGainContour, AnyValueForTheResonance) {
    // 4.018 dB, the default loop's peak: a closed curve around the critical point.
    std::vector<NicholsLabel> labels;
    const NicholsContour c = IsoGainContour(4.018, {-280, -80, -160, 45}, &labels);
    ASSERT_EQ(c.pieces.size(), 1u);
    // Closed: one turn of the closed-loop phase, back to its start up to rounding.
    EXPECT_NEAR(c.pieces[0].phase.front(), c.pieces[0].phase.back(), 1e-9);
    EXPECT_NEAR(c.pieces[0].gain.front(), c.pieces[0].gain.back(), 1e-9);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].phase, -180);
    // Below the view, nothing.
    EXPECT_TRUE(IsoGainContour(-12, {-360, 0, 10, 40}).pieces.empty());
}
} // namespace

namespace {
// A contour kept at a scale stays apart from the others where they are packed (below the
// critical point); the most telling ones stay whatever the scale.
TEST(ReadableGridLevels, FewerContoursWhereTheyWouldBePacked) {
    const auto sorted = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    for (double scale : {0.0, 100.0}) {
        const GridLevels all = ReadableGridLevels(scale, scale);
        EXPECT_EQ(sorted(all.gainsDb), sorted(AllGridLevels().gainsDb));
        EXPECT_EQ(sorted(all.phasesDeg), sorted(AllGridLevels().phasesDeg));
    }
    std::size_t previous = AllGridLevels().gainsDb.size() + 1;
    for (double pixelsPerDb : {20.0, 4.0, 1.5, 0.3}) {
        const GridLevels levels = ReadableGridLevels(pixelsPerDb, 2.0);
        const auto &g = levels.gainsDb;
        EXPECT_NE(std::find(g.begin(), g.end(), 0.0), g.end()) << pixelsPerDb;
        EXPECT_LE(g.size(), previous);
        previous = g.size();
        const auto below = [](double db) {
            const double m = std::pow(10.0, db / 20);
            return 20 * std::log10(m / (m + 1));
        };
        for (std::size_t i = 0; i < g.size(); ++i)
            for (std::size_t j = i + 1; j < g.size(); ++j)
                EXPECT_GE(std::fabs(below(g[i]) - below(g[j])) * pixelsPerDb, 6.0 - 1e-9)
                    << g[i] << " and " << g[j] << " at " << pixelsPerDb;
    }
    EXPECT_LT(ReadableGridLevels(1.5, 2).gainsDb.size(), AllGridLevels().gainsDb.size());
    // Many turns in a few hundred pixels: the phases thin out too, −90° first.
    const GridLevels wide = ReadableGridLevels(4, 0.2);
    EXPECT_LT(wide.phasesDeg.size(), AllGridLevels().phasesDeg.size());
    EXPECT_EQ(wide.phasesDeg.front(), -90.0);
    // Only the levels asked for are built.
    const NicholsGrid grid = BuildNicholsGrid({-360, 0, -40, 40}, {{0.0, -12.0}, {-90.0}});
    ASSERT_EQ(grid.contours.size(), 4u); // two iso-gains, −90° and its mirror −270°
    EXPECT_EQ(grid.contours[1].value, -12.0);
}

// Below the critical point the iso-phase labels go down a diagonal, not along one row.
TEST(NicholsGrid, IsoPhaseLabelsDoNotFormARow) {
    const NicholsGrid grid = BuildNicholsGrid({-360, 0, -40, 40});
    std::vector<double> gains;
    for (const NicholsLabel &l : grid.labels)
        if (l.kind == ContourKind::IsoPhase && l.value <= -90 && l.value > -180)
            gains.push_back(std::round(l.gain));
    std::sort(gains.begin(), gains.end());
    ASSERT_GE(gains.size(), 3u);
    EXPECT_EQ(std::unique(gains.begin(), gains.end()) - gains.begin(), 3); // −24, −16, −8 dB
}
} // namespace
