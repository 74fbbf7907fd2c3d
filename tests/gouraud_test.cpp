#include "guarded_buffer.h"
#include "render/gouraud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<std::uint8_t>;

Frame triangle(int x1, int y1, int x2, int y2, int x3, int y3, int c1, int c2, int c3)
{
    Frame f(64000, 0);
    fillGouraudTriangle(x1, y1, x2, y2, x3, y3, c1, c2, c3, f.data());
    return f;
}

int at(const Frame& f, int x, int y) { return f[static_cast<std::size_t>(y * 320 + x)]; }

std::vector<int> rowSpan(const Frame& f, int y) // columns lit on row y
{
    std::vector<int> xs;
    for (int x = 0; x < 320; ++x)
        if (at(f, x, y))
            xs.push_back(x);
    return xs;
}

TEST(GouraudTriangle, InterpolatesColourDownTheEdgesAndAcrossTheRows)
{
    // Corners (0,0) c=20, (0,10) c=100, (10,10) c=200: row y runs from x 0 to y,
    // the colour from 20 + 8y on the short edge to 20 + 18y on the long one.
    const Frame f = triangle(0, 0, 0, 10, 10, 10, 20, 100, 200);
    EXPECT_EQ(rowSpan(f, 5), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(at(f, 0, 5), 60);
    EXPECT_EQ(at(f, 5, 5), 110);
    EXPECT_EQ(at(f, 2, 5), 60 + 2 * (50 * 256 / 5) / 256);
    // Row 10 is painted again from the long edge to exactly corner 2.
    EXPECT_EQ(at(f, 0, 10), 100);
    EXPECT_EQ(at(f, 10, 10), 200);
    EXPECT_TRUE(rowSpan(f, 11).empty());
}

// Which columns a triangle lights on chosen rows: (row, first, last), or a
// first column of -1 for a row left dark.
struct SpanCase {
    const char* what;
    int x1, y1, x2, y2, x3, y3;
    std::vector<std::array<int, 3>> rows;
};

void PrintTo(const SpanCase& c, std::ostream* out) { *out << c.what; }

class GouraudSpans : public testing::TestWithParam<SpanCase> {};

TEST_P(GouraudSpans, LightTheirRowsFromFirstToLastColumn)
{
    const SpanCase& c = GetParam();
    const Frame f = triangle(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, 80, 80, 80);
    for (const auto& [y, first, last] : c.rows) {
        std::vector<int> expected;
        for (int x = first; first >= 0 && x <= last; ++x)
            expected.push_back(x);
        EXPECT_EQ(rowSpan(f, y), expected) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GouraudSpans,
    testing::Values(
        // A flat top paints its first corner's row across, down to the last corner.
        SpanCase{"flat_top", 10, 10, 30, 10, 10, 30, {{10, 10, 30}, {30, 10, 10}, {9, -1, -1}}},
        // One row: only the span of the first two corners.
        SpanCase{"one_row", 5, 50, 15, 50, 100, 50, {{50, 5, 15}, {49, -1, -1}, {51, -1, -1}}},
        // A right angle: row y spans from column 0 to column y, and no further down.
        SpanCase{"right_angle", 0, 0, 0, 10, 10, 10, {{0, 0, 0}, {5, 0, 5}, {10, 0, 10}, {11, -1, -1}}}),
    [](const testing::TestParamInfo<SpanCase>& row) { return std::string(row.param.what); });

TEST(GouraudTriangle, EqualCornerColoursFillUniformly)
{
    const Frame f = triangle(100, 20, 180, 90, 40, 150, 99, 99, 99);
    int lit = 0;
    for (std::uint8_t v : f) {
        if (v) {
            EXPECT_EQ(v, 99);
            ++lit;
        }
    }
    EXPECT_GT(lit, 4000);
}

TEST(GouraudTriangle, DrawsOnlyItsOnScreenPart)
{
    const Frame partly = triangle(-50, -40, 400, 100, 160, 260, 60, 60, 60);
    EXPECT_FALSE(rowSpan(partly, 0).empty());
    EXPECT_FALSE(rowSpan(partly, 199).empty());
    EXPECT_EQ(rowSpan(partly, 100).back(), 319);
    const Frame off = triangle(-50, -40, -10, -100, -30, -5, 60, 60, 60);
    EXPECT_EQ(std::count(off.begin(), off.end(), 0), 64000);
}

// Corners anywhere in the projection's range: nothing written outside the
// frame, no overflow (the sanitizer build checks), and off-screen rows skipped
// arithmetically (a row-by-row walk over 10^9 rows would never return).
TEST(GouraudTriangle, HugeTrianglesStayInTheFrameAndFinishAtOnce)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> coordinate(-1000000000, 1000000000);
    std::uniform_int_distribution<int> colour(60, 220);
    GuardedBuffer f(64000, 0xAB);
    int covering = 0; // triangles that reached the screen
    for (int i = 0; i < 2000; ++i) {
        std::fill(f.begin(), f.end(), 0);
        fillGouraudTriangle(coordinate(random), coordinate(random), coordinate(random),
                                         coordinate(random), coordinate(random), coordinate(random), colour(random),
                                         colour(random), colour(random), f.data());
        covering += std::count(f.begin(), f.end(), 0) < 64000;
        ASSERT_TRUE(f.guardsIntact()) << "triangle " << i << " wrote outside the frame";
    }
    EXPECT_GT(covering, 20);
    std::fill(f.begin(), f.end(), 0);
    fillGouraudTriangle(INT_MIN, INT_MIN, INT_MAX, 0, 0, INT_MAX, INT_MIN, INT_MAX, 0, f.data());
    EXPECT_TRUE(f.guardsIntact());
    EXPECT_LT(std::count(f.begin(), f.end(), 0), 64000) << "the triangle covers the whole screen";
}

} // namespace
