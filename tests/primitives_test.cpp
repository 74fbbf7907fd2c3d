/*
 * Checks the software drawing primitives on `Effect` and how an `Effect` binds to a console, a
 * surface and a palette. Line, span and text tests each draw into a fresh 320×200 byte frame and
 * compare the set of non-zero pixels with an expected set, so a pixel drawn in colour 0 goes
 * unseen by these checks. `StampText` swaps the global `CreditSheet` for one filled with 255 and
 * puts it back after each test. `EffectBinding` resets the headless platform before and after each
 * test, so keys and locks never leak between tests.
 */
#include "platform/console/ptc.h"
#include "render/effect.h"
#include "render/picture.h"
#include "support/headless.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Frame = std::vector<std::uint8_t>;
using Pixel = std::pair<int, int>;

// Every byte starts at 0, which `litPixels` treats as unlit.
Frame blankFrame() { return Frame(frameBytes, 0); }

// Turns each non-zero byte index into (x, y) with rows 320 wide; index 32100, for example, becomes
// (100, 100).
std::set<Pixel> litPixels(const Frame& f)
{
    std::set<Pixel> lit;
    for (int i = 0; i < frameBytes; ++i)
        if (f[static_cast<std::size_t>(i)] != 0)
            lit.insert({i % 320, i / 320});
    return lit;
}

TEST(DrawLine, ClipsAHorizontalLineToTheScreen)
{
    Frame f = blankFrame();
    // The ends lie 10 columns past each side, so clipping must keep exactly columns 0 to 319 of
    // row 100 and nothing else.
    Effect::drawLine(-10, 100, 330, 100, 7, f.data());
    std::set<Pixel> expected;
    for (int x = 0; x < 320; ++x)
        expected.insert({x, 100});
    EXPECT_EQ(litPixels(f), expected);
}

TEST(DrawLine, DrawsNothingWhollyOffScreen)
{
    // The lines lie wholly above, left of, right of and below the 320×200 area: y ends at -1, x
    // ends at -1, x starts at 330, and y starts at 200.
    const int lines[][4] = {{5, -20, 100, -1}, {-30, 5, -1, 150}, {330, 10, 400, 190}, {10, 200, 300, 250}};
    for (const auto& l : lines) {
        Frame f = blankFrame();
        Effect::drawLine(l[0], l[1], l[2], l[3], 9, f.data());
        EXPECT_TRUE(litPixels(f).empty()) << l[0] << "," << l[1] << " " << l[2] << "," << l[3];
    }
}

TEST(DrawLine, SteepLineStepsWithTheTruncatedStep)
{
    Frame f = blankFrame();
    // With dx 2 over dy 10, the expected pixels show that the x step per row falls just short of
    // 0.2: x stays at column 10 through row 15, ends at column 11 and never reaches 12.
    Effect::drawLine(10, 10, 12, 20, 3, f.data());
    std::set<Pixel> expected;
    for (int y = 10; y <= 15; ++y)
        expected.insert({10, y});
    for (int y = 16; y <= 20; ++y)
        expected.insert({11, y});
    EXPECT_EQ(litPixels(f), expected);
}

TEST(DrawLine, DiagonalsAndPointsTakeOnePixelPerRow)
{
    Frame f = blankFrame();
    // The line is drawn from its lower-right end back to the origin and must give the same six
    // pixels (i, i).
    Effect::drawLine(5, 5, 0, 0, 1, f.data());
    std::set<Pixel> diagonal;
    for (int i = 0; i <= 5; ++i)
        diagonal.insert({i, i});
    EXPECT_EQ(litPixels(f), diagonal);

    Frame g = blankFrame();
    // A line whose ends coincide lights exactly its one pixel.
    Effect::drawLine(42, 17, 42, 17, 1, g.data());
    EXPECT_EQ(litPixels(g), (std::set<Pixel>{{42, 17}}));
}

TEST(DrawLine, ClipsAtTheBottomAndSides)
{
    Frame f = blankFrame();
    // Rows 150 to 199 survive the bottom clip, one pixel each, which gives 50.
    Effect::drawLine(160, 150, 160, 260, 1, f.data()); // through the bottom edge
    EXPECT_EQ(litPixels(f).size(), 50u);
    EXPECT_TRUE(litPixels(f).count({160, 199}));

    Frame g = blankFrame();
    // Through the right edge: B is clipped to (319, 54), and the truncated step
    // 13797 leaves the last pixel one row short of it.
    Effect::drawLine(300, 50, 340, 60, 1, g.data());
    // That is one pixel for each column from 300 to 319.
    EXPECT_EQ(litPixels(g).size(), 20u);
    EXPECT_TRUE(litPixels(g).count({300, 50}));
    EXPECT_TRUE(litPixels(g).count({319, 53}));
}

// Coordinates of any size: every write stays inside the 64000-byte frame (the
// sanitizer build checks the buffer bounds) and the line never hangs.
TEST(DrawLine, AnyCoordinatesStayInsideTheFrame)
{
    // The fixed seed makes a failing case repeat on every run.
    std::mt19937 random(1999);
    // The scales give lines near the screen, lines far off it, and lines near the int limits,
    // where the difference of two coordinates no longer fits in an int.
    const int scales[] = {400, 40000, 2000000000};
    for (int scale : scales) {
        std::uniform_int_distribution<int> coordinate(-scale, scale);
        for (int i = 0; i < 3000; ++i) {
            Frame f = blankFrame();
            Effect::drawLine(coordinate(random), coordinate(random), coordinate(random), coordinate(random), 1,
                             f.data());
            // The bound is the screen width, so it holds whether a line lights one pixel per
            // column or one per row.
            EXPECT_LE(litPixels(f).size(), 320u);
        }
    }
    Frame f = blankFrame();
    // These two diagonals span the whole int range; nothing is asserted, and the test only needs
    // them to return without writing outside the frame.
    Effect::drawLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1, f.data());
    Effect::drawLine(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, 1, f.data());
}

TEST(DrawSpan, Cases)
{
    struct Case {
        int xa, xb, ca, cb, y;
        // Only sampled pixels are listed; the loop over `litPixels` below also rejects anything
        // lit off row y.
        std::vector<std::pair<int, int>> expected; // (x, colour) on row y
    };
    // The colour moves by 1 per column from -10 to 10, so the left clip starts column 0 at 10, not
    // at `ca`. In the last case the colour reaches 259 rather than 260 at x 3, and only its low
    // byte 3 is stored.
    const Case cases[] = {
        {50, 50, 33, 90, 7, {{50, 33}}},
        {-10, 10, 0, 20, 3, {{0, 10}, {1, 11}, {9, 19}, {10, 20}}},
        {10, -10, 20, 0, 3, {{0, 10}, {10, 20}}},          // ends in either order
        {310, 330, 100, 120, 199, {{310, 100}, {319, 109}}}, // right clip keeps the step
        {0, 3, 250, 260, 0, {{0, 250}, {3, 3}}},           // low 8 bits stored
    };
    for (const Case& c : cases) {
        Frame f = blankFrame();
        Effect::drawSpan(c.xa, c.xb, c.ca, c.cb, c.y, f.data());
        for (auto [x, colour] : c.expected)
            EXPECT_EQ(f[static_cast<std::size_t>(c.y * 320 + x)], colour)
                << "span " << c.xa << ".." << c.xb << " x " << x;
        for (const Pixel& p : litPixels(f))
            EXPECT_EQ(p.second, c.y);
    }
}

TEST(DrawSpan, RowsOffScreenDrawNothing)
{
    // These are rows just past each edge and at both int limits.
    for (int y : {-1, 200, INT32_MIN, INT32_MAX}) {
        Frame f = blankFrame();
        Effect::drawSpan(0, 319, 5, 5, y, f.data());
        EXPECT_TRUE(litPixels(f).empty()) << y;
    }
}

TEST(DrawSpan, ExtremeEndsStayInsideTheRow)
{
    Frame f = blankFrame();
    // The ends and colours are at the int limits, and only the row is checked: every write must
    // land on row 100 or 101.
    Effect::drawSpan(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 100, f.data());
    Effect::drawSpan(-2000000000, 5, 0, 255, 101, f.data());
    for (const Pixel& p : litPixels(f))
        EXPECT_TRUE(p.second == 100 || p.second == 101);
}

// Fills the sheet with 255 so that only the bytes a test sets to 0 count as ink. `TearDown`
// restores the sheet so later tests see it unchanged.
class StampText : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = CreditSheet;
        CreditSheet.fill(255);
    }
    void TearDown() override { CreditSheet = saved_; }
    std::array<std::uint8_t, 64000> saved_{};
};

TEST_F(StampText, CopiesInkAsOneColourAndLeavesPaperAlone)
{
    CreditSheet[10 * 320 + 20] = 0;
    CreditSheet[12 * 320 + 22] = 0;
    CreditSheet[12 * 320 + 23] = 7; // not ink
    // The frame starts at 5, so pixels left alone can be told apart from stamped ones.
    Frame f(frameBytes, 5);
    // The sheet rectangle (20,10)–(23,12) lands at (100,50), so sheet pixels (20,10) and (22,12)
    // map to (100,50) and (102,52).
    Effect::stampText(20, 10, 23, 12, 100, 50, 254, f.data());
    EXPECT_EQ(f[50 * 320 + 100], 254);
    EXPECT_EQ(f[52 * 320 + 102], 254);
    EXPECT_EQ(f[52 * 320 + 103], 5);
    EXPECT_EQ(std::count(f.begin(), f.end(), 254), 2);
}

TEST_F(StampText, EmptyOrBlankRectanglesChangeNothing)
{
    CreditSheet[10 * 320 + 20] = 0;
    Frame f = blankFrame();
    Effect::stampText(20, 11, 20, 10, 0, 0, 9, f.data()); // y0 > y1
    Effect::stampText(21, 10, 20, 10, 0, 0, 9, f.data()); // x0 > x1
    // The rectangle holds no 0 byte, so nothing is stamped.
    Effect::stampText(30, 30, 60, 40, 0, 0, 9, f.data()); // all paper
    EXPECT_TRUE(litPixels(f).empty());
}

class EffectBinding : public testing::Test {
protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override { headless::reset(); }
};

// Each call reads one key: the first sees 'a' and answers false, the second sees 27 and answers
// true, and the third finds the queue empty.
TEST_F(EffectBinding, EscapeIsFoundOneKeyPerCall)
{
    ptc::Console console(headless::makeDisplay());
    console.open("t", 320, 200, ptc::Format(8), 0);
    Effect effect;
    EXPECT_FALSE(effect.escapePressed(console));
    headless::pressKey('a');
    headless::pressKey(27);
    EXPECT_FALSE(effect.escapePressed(console));
    EXPECT_TRUE(effect.escapePressed(console));
    EXPECT_FALSE(effect.escapePressed(console));
}

TEST_F(EffectBinding, BindRecordsTheSurface)
{
    ptc::Surface surface(320, 200, ptc::Format(8));
    Effect effect;
    EXPECT_EQ(effect.frameCount, 0);
    effect.bindFrameBuffer(surface);
    EXPECT_EQ(effect.surface, &surface);
    EXPECT_EQ(effect.width, 320);
    EXPECT_EQ(effect.height, 200);
    std::uint8_t* bound = effect.pixels;
    // Relocking returns the pointer that was bound, which shows that `pixels` is the surface's own
    // buffer.
    surface.unlock();
    EXPECT_EQ(surface.lock(), bound);
}

TEST_F(EffectBinding, FailedLockDrawsIntoTheEffectsOwnScratchFrame)
{
    ptc::Surface surface(320, 200, ptc::Format(8));
    Effect effect;
    // The surface stays locked, so the lock inside `bindFrameBuffer` fails.
    surface.lock(); // a second lock fails
    testing::internal::CaptureStderr();
    effect.bindFrameBuffer(surface);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("lock"), std::string::npos);
    ASSERT_NE(effect.pixels, nullptr);
    std::uint8_t* scratch = effect.pixels;
    // Writing the last row shows the scratch frame covers the full 320×200.
    Effect::drawSpan(0, 319, 1, 1, 199, scratch); // the whole scratch frame is writable
    surface.unlock();

    // Once the surface is unlocked, binding again takes the surface buffer instead of the scratch
    // frame.
    effect.bindFrameBuffer(surface); // the next lock succeeds and is used
    std::uint8_t* bound = effect.pixels;
    EXPECT_NE(bound, scratch);
    surface.unlock();
    EXPECT_EQ(surface.lock(), bound);
}

// The base effect's palette set-up takes the palette and gives it back
// untouched: all black, and free for the next lock.
TEST_F(EffectBinding, BasePaletteStaysBlackAndUnlocked)
{
    Effect effect;
    effect.setupPalette();
    // The lock throws if the set-up left the palette locked.
    EXPECT_NO_THROW(effect.palette.lock()) << "the set-up left the palette locked";
    effect.palette.unlock();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(effect.palette.data()[i], 0u);
}

} // namespace
