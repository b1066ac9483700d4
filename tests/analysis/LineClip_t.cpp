#include "LineClip.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {
// The box [0, 10] × [0, 5]; every expected bound below is exact in binary.
constexpr ClipBox box{0, 10, 0, 5};

struct ClipCase {
    const char *name;
    double ax, ay, dx, dy; // the line a + t·d
    double from, to;       // the parameters it may take
    bool hits;
    double t0, t1; // when it hits
};

std::ostream &operator<<(std::ostream &os, const ClipCase &c) {
    return os << c.name;
}

class ClipLineTest : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipLineTest, Parameters) {
    const ClipCase &c = GetParam();
    double t0 = c.from, t1 = c.to;
    ASSERT_EQ(ClipLine(c.ax, c.ay, c.dx, c.dy, box, t0, t1), c.hits);
    if (c.hits) {
        EXPECT_EQ(t0, c.t0);
        EXPECT_EQ(t1, c.t1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipLineTest,
    testing::Values(ClipCase{"inside", 2, 1, 4, 2, 0, 1, true, 0, 1},
                    ClipCase{"through", -2, 2, 16, 0, 0, 1, true, 0.125, 0.75},
                    ClipCase{"backwards", 12, 2, -16, 0, 0, 1, true, 0.125, 0.75},
                    ClipCase{"diagonal", -1, -1, 12, 12, 0, 1, true, 1.0 / 12, 0.5},
                    ClipCase{"misses", -2, 6, 16, 0, 0, 1, false, 0, 0},
                    ClipCase{"stops short", -8, 2, 4, 0, 0, 1, false, 0, 0},
                    ClipCase{"parallel on the edge", 0, -1, 0, 2, 0, 8, true, 0.5, 3},
                    ClipCase{"parallel outside", -1, -1, 0, 2, 0, 8, false, 0, 0},
                    ClipCase{"corner only", -1, 1, 1, -1, 0, 8, true, 1, 1},
                    ClipCase{"half-line", 5, 2, -1, 0, 0, 1e12, true, 0, 5}),
    [](const testing::TestParamInfo<ClipCase> &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (ch == ' ' || ch == '-')
                ch = '_';
        return name;
    });

TEST(ClipSegment, TheSegmentFromZeroToOne) {
    double t0 = -1, t1 = -1;
    ASSERT_TRUE(ClipSegment(-2, 2, 14, 2, box, t0, t1));
    EXPECT_EQ(t0, 0.125);
    EXPECT_EQ(t1, 0.75);
    EXPECT_FALSE(ClipSegment(11, 0, 12, 5, box, t0, t1));
}
} // namespace
