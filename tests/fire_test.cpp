/*
 * Tests the fire effect's parts against fixed expectations: the blob paths for chosen frames and
 * the band they stay in, where a blob sprite lands and how overlapping blobs add with byte
 * wraparound, the palette, the random sequence and heat seeding, and the heat filter's neighbours
 * and cooling. The Fire fixture resets the shared show state before each test, so drawRandom
 * starts again from its first value, and it binds a zeroed 320x200 frame that addBlob draws into.
 * The last test draws 60 frames through drawEffectFrame on a cleared surface, as the show does,
 * and checks that the bottom rows show heatCurrent.
 */
#include "effect_fixture.h"
#include "effects/draw_random.h"
#include "effects/fire_effect.h"
#include "render/blob_sprite.h"
#include "render/picture.h"
#include "support/show_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Default equality lets whole vectors of positions be compared.
struct Position {
    int x, y;
    bool operator==(const Position&) const = default;
};

// One position per blob, in blob order, for the given frame.
std::vector<Position> positions(const FireEffect& fire, int frame)
{
    std::vector<Position> out;
    for (int b = 0; b < FireEffect::blobCount; ++b) {
        Position p{};
        fire.blobPosition(b, frame, p.x, p.y);
        out.push_back(p);
    }
    return out;
}

class Fire : public testing::Test {
protected:
    void SetUp() override
    {
        resetShowState();
        fire = std::make_unique<FireEffect>();
        bindFrame(*fire, frame.data());
    }
    std::unique_ptr<FireEffect> fire;
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(64000, 0);
};

TEST_F(Fire, BlobPathsOfTheFirstTwoFrames)
{
    // Between frame 0 and frame 1 only some blobs move, each by at most one pixel in x or y.
    EXPECT_EQ(positions(*fire, 0), (std::vector<Position>{{163, 76}, {163, 85}, {151, 87}, {149, 79}, {156, 76},
                                                          {200, 36}, {187, 35}, {182, 32}, {193, 53}, {197, 56},
                                                          {216, 74}, {221, 62}, {238, 66}, {223, 82}, {224, 82}}));
    EXPECT_EQ(positions(*fire, 1), (std::vector<Position>{{164, 75}, {163, 85}, {151, 87}, {149, 79}, {156, 76},
                                                          {200, 36}, {187, 35}, {182, 31}, {193, 53}, {197, 56},
                                                          {216, 75}, {221, 62}, {237, 65}, {223, 82}, {224, 82}}));
}

// Frames where the precision of the paths decides a position: a double
// reciprocal for a whole divisor, or a plain division, moves the first three;
// an argument not rounded to float before its sine moves the first.
TEST_F(Fire, BlobPathsFollowTheirPrecisionRules)
{
    struct Case {
        int frame, blob;
        Position expected;
    };
    // Each case is a frame, a blob index and that blob's expected position.
    const Case cases[] = {
        {627, 5, {165, 44}}, {931, 3, {165, 53}}, {1695, 3, {171, 40}}, {2898, 1, {169, 68}}};
    for (const Case& c : cases)
        EXPECT_EQ(positions(*fire, c.frame)[static_cast<std::size_t>(c.blob)], c.expected) << "frame " << c.frame;
}

TEST_F(Fire, BlobPathsStayInTheirBand)
{
    // Every seventh frame up to 20000; ASSERT stops at the first position outside the band.
    for (int f = 0; f < 20000; f += 7)
        for (const Position& p : positions(*fire, f)) {
            ASSERT_GE(p.x, 127);
            ASSERT_LE(p.x, 252);
            ASSERT_GE(p.y, 12);
            ASSERT_LE(p.y, 107);
        }
}

TEST_F(Fire, BlobLandsOneRowBelowAndEightyColumnsLeftOfItsPosition)
{
    // The sprite's top-left lands at row y + 1 and column x - 80, here row 77 and column 83, and
    // row 76 stays clear.
    fire->addBlob(163, 76);
    for (int c = 0; c < 80; ++c)
        EXPECT_EQ(frame[77 * 320 + 83 + c], blob_sprite[c]);
    for (int x = 0; x < 320; ++x)
        EXPECT_EQ(frame[76 * 320 + x], 0);
    EXPECT_EQ(frame[(77 + 27) * 320 + 83 + 37], 30);
}

TEST_F(Fire, OverlappingBlobsAddAndWrap)
{
    // The sprite cell at row 27, column 37, which holds 30, for a blob at (160, 50): row 51 + 27,
    // column 80 + 37.
    const std::size_t core = (51 + 27) * 320 + 80 + 37;
    fire->addBlob(160, 50);
    fire->addBlob(160, 50);
    EXPECT_EQ(frame[core], 60);
    for (int i = 0; i < 7; ++i)
        fire->addBlob(160, 50);
    // Nine blobs add 9 · 30 = 270, which the byte wraps to 14.
    EXPECT_EQ(frame[core], 270 - 256);
}

TEST_F(Fire, Palette)
{
    fire->setupPalette();
    const std::uint32_t* p = fire->palette.data();
    // Pairs of palette index and expected 32-bit value.
    const std::pair<int, std::uint32_t> expected[] = {
        {0, 0x000000}, {1, 0x00000C}, {21, 0x0000FC}, {22, 0x0000FF}, {23, 0x3F3FFF},
        {26, 0xFCFCFF}, {27, 0xFFFFFF}, {253, 0xFFFFFF}, {254, 0xFF0000}, {255, 0xFFFFFF}};
    for (auto [index, colour] : expected)
        EXPECT_EQ(p[index], colour) << index;
}

TEST_F(Fire, RandomSequenceAndFirstSeeding)
{
    // After the reset the sequence starts at these values; resetting again makes seedHeat below
    // begin from the first draw too.
    EXPECT_EQ(drawRandom(), 41);
    EXPECT_EQ(drawRandom(), 18467);
    EXPECT_EQ(drawRandom(), 6334);
    EXPECT_EQ(drawRandom(), 26500);
    EXPECT_EQ(drawRandom(), 19169);
    resetShowState();

    const int hotSpots[] = {136, 71, 314};
    // Three successive seedHeat calls put hot spots at columns 136, 71 and 314, each a 3x3 block
    // of 55 over rows 200 to 202.
    for (int h : hotSpots) {
        fire->seedHeat();
        for (int row = 200; row <= 202; ++row)
            for (int d = -1; d <= 1; ++d)
                EXPECT_EQ(fire->heatCurrent[row][h + d], 55) << "hot spot " << h;
        // Only the first call also checks cells outside the hot spot at columns 0 and 1.
        if (h == 136) {
            EXPECT_EQ(fire->heatCurrent[200][0], 42);
            EXPECT_EQ(fire->heatCurrent[201][0], 18);
            EXPECT_EQ(fire->heatCurrent[200][1], 35);
            EXPECT_EQ(fire->heatCurrent[201][1], 1);
        }
    }
}

TEST_F(Fire, HotSpotAtTheRowEndWrapsOntoTheNextRow)
{
    // Draw until the hot spot falls on column 319, then look at its wrapped column.
    for (int i = 0; i < 5000; ++i) {
        fire->seedHeat();
        // Column 317 not being 55 while 318 and 319 are places the spot's centre on column 319, so
        // its right column falls at the next row's column 0.
        if (fire->heatCurrent[201][319] == 55 && fire->heatCurrent[201][318] == 55 &&
            fire->heatCurrent[201][317] != 55) {
            EXPECT_EQ(fire->heatCurrent[202][0], 55);
            EXPECT_EQ(fire->heatCurrent[201][0], 55); // row 200's right neighbour is row 201, column 0
            return;
        }
    }
    FAIL() << "no hot spot on column 319 within 5000 frames";
}

TEST_F(Fire, FilterCoolsOnlyTheUpperHalf)
{
    struct Case {
        std::uint8_t fill;
        int upper, lower; // rows 160..179, rows 180..199
    };
    // Every cell of heatPrevious is filled with one byte, so the four-neighbour average is that
    // byte. Rows 160 to 179 then lose 1 when nonzero and rows 180 to 199 keep it: a fill of 1
    // gives 0 above and 1 below.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 2}, {40, 39, 40}};
    for (const Case& c : cases) {
        std::memset(fire->heatPrevious, c.fill, sizeof fire->heatPrevious);
        fire->spreadHeat();
        EXPECT_EQ(fire->heatCurrent[160][5], c.upper);
        EXPECT_EQ(fire->heatCurrent[179][319], c.upper);
        EXPECT_EQ(fire->heatCurrent[180][0], c.lower);
        EXPECT_EQ(fire->heatCurrent[199][200], c.lower);
    }
}

TEST_F(Fire, FilterTakesNeighboursByLinearOffset)
{
    std::memset(fire->heatPrevious, 0, sizeof fire->heatPrevious);
    // Cell j reads j+319, j+320, j+321 and j+640 in the flat array, so for row 160, column 0 the
    // first neighbour is row 160, column 319. (8+12+20+40)/4 = 20, less 1 for the cooled row,
    // gives 19.
    fire->heatPrevious[160][319] = 8; // the left neighbour of row 161, column 0
    fire->heatPrevious[161][0] = 12;
    fire->heatPrevious[161][1] = 20;
    fire->heatPrevious[162][0] = 40;
    fire->spreadHeat();
    EXPECT_EQ(fire->heatCurrent[160][0], (8 + 12 + 20 + 40) / 4 - 1);
    // Sums of 4..7 vanish in the cooled rows.
    std::memset(fire->heatPrevious, 0, sizeof fire->heatPrevious);
    fire->heatPrevious[190][50] = 7;
    fire->heatPrevious[170][50] = 7;
    fire->spreadHeat();
    // Row 189 reads row 190 at the same column: 7/4 = 1, not cooled. Row 169 reads row 170 and
    // gives 1 - 1 = 0.
    EXPECT_EQ(fire->heatCurrent[189][50], 1);
    EXPECT_EQ(fire->heatCurrent[169][50], 0);
}

// The filter and the blob addition work on many bytes at once; every cell must
// still be what its definition gives, for any byte values.
TEST_F(Fire, FilterAndBlobsMatchTheirDefinitionsForAnyBytes)
{
    std::uint32_t seed = 5;
    // A fixed linear congruential sequence whose top byte fills the cells, so every trial is
    // repeatable.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (int trial = 0; trial < 20; ++trial) {
        std::uint8_t* previous = &fire->heatPrevious[0][0];
        for (std::size_t i = 0; i < sizeof fire->heatPrevious; ++i)
            previous[i] = next();
        fire->spreadHeat();
        for (int j = 160 * 320; j < 200 * 320; ++j) {
            // The filter's definition recomputed for each cell in the flat array.
            int v = (previous[j + 319] + previous[j + 320] + previous[j + 321] + previous[j + 640]) / 4;
            if (v != 0 && j < 180 * 320)
                --v;
            ASSERT_EQ((&fire->heatCurrent[0][0])[j], v) << "cell " << j;
        }

        for (auto& b : frame)
            b = next();
        const std::vector<std::uint8_t> before = frame;
        // x from 80 to 239 and y from 0 to 99 keep the 80x60 sprite inside the frame: columns x-80
        // to x-1, rows y+1 to y+60.
        const int x = 80 + next() % 160, y = next() % 100;
        fire->addBlob(x, y);
        for (int r = 0; r < 60; ++r)
            for (int c = 0; c < 80; ++c) {
                const std::size_t i = static_cast<std::size_t>((y + 1 + r) * 320 + x - 80 + c);
                // The byte cast gives the wrapping sum that the blob addition must match.
                ASSERT_EQ(frame[i], static_cast<std::uint8_t>(before[i] + blob_sprite[r * 80 + c]));
            }
    }
}

TEST_F(Fire, FrameShowsTheHeatAndCarriesItUpward)
{
    fire->setupPalette();
    ptc::Format format(8);
    ptc::Surface surface(frameWidth, frameHeight, format);
    for (int f = 0; f < 60; ++f) { // as the show draws them
        surface.clear();
        drawEffectFrame(*fire, surface);
    }
    std::copy_n(fire->pixels, frame.size(), frame.begin());
    EXPECT_EQ(fire->frameCount, 60);
    // Rows 160 to 199 of the shown frame are exactly the heat values, used as palette indices.
    for (int row = 160; row < 200; ++row)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(frame[static_cast<std::size_t>(row * 320 + x)], fire->heatCurrent[row][x]);
    // After a frame, the 42 rows of heatPrevious from row 160 equal heatCurrent, so each frame's
    // heat is the next frame's input.
    EXPECT_EQ(std::memcmp(fire->heatPrevious[160], fire->heatCurrent[160], 42 * 320), 0);
    int lit = 0;
    for (int x = 0; x < 320; ++x)
        lit += fire->heatCurrent[165][x] > 0;
    // Row 165, near the top of the cooled band, must have more than 100 heated columns.
    EXPECT_GT(lit, 100) << "after 60 frames the fire has risen into the picture";
}

} // namespace
