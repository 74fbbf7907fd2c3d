/*
 * Tests PlasmaEffect through the EffectTest fixture, which supplies effect, render, at and
 * bindFrame. The tests cover its table and palette, the first rendered frame, how the fill treats
 * 255, the fill against a direct four-term sum, the speed's triangle wave, and a 1500-frame run
 * into a guarded buffer. The first-frame and speed tests depend on starting from a fresh effect.
 */
#include "effect_fixture.h"
#include "effects/plasma_effect.h"

#include "guarded_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Plasma = EffectTest<PlasmaEffect>;

TEST_F(Plasma, TableUsesTheSystemsPi)
{
    // The table peaks at 79 at both ends, is 0 from 127 to 129, and matches at 64 and 192.
    const std::pair<int, int> expected[] = {{0, 79}, {255, 79}, {127, 0}, {128, 0}, {129, 0},
                                            {64, 56}, {192, 56}, {126, 1}};
    for (auto [n, v] : expected)
        EXPECT_EQ(effect->plasmaTable[n], v) << n;
    EXPECT_EQ(*std::max_element(effect->plasmaTable, effect->plasmaTable + 256), 79);
}

TEST_F(Plasma, PaletteRamps)
{
    const std::uint32_t* p = effect->palette.data();
    // The pairs on either side of 64, 128 and 192 are equal, and both ends are 0.
    const std::pair<int, std::uint32_t> expected[] = {{0, 0x000000}, {63, 0x292929}, {64, 0x292929},
                                                      {121, 0x717175}, {127, 0x79797D}, {128, 0x79797D},
                                                      {191, 0x5557FF}, {192, 0x5557FF}, {255, 0x000000}};
    for (auto [i, colour] : expected)
        EXPECT_EQ(p[i], colour) << i;
}

TEST_F(Plasma, FirstFrame)
{
    render(1);
    EXPECT_EQ(effect->plasmaPhase[0], -2);
    EXPECT_EQ(effect->plasmaPhase[1], -5);
    EXPECT_EQ(effect->plasmaPhase[2], 3);
    EXPECT_EQ(effect->plasmaPhase[3], -15);
    EXPECT_EQ(at(0, 0), 59);
    EXPECT_EQ(at(100, 50), 155);
    EXPECT_EQ(at(319, 199), 184);
    EXPECT_EQ(effect->plasmaSpeed, -4);
    EXPECT_EQ(effect->moveCount, 1);
}

TEST_F(Plasma, SumsWrapAnd255ShowsAsZero)
{
    // With table entry n = n and all phases 0, pixel (x, y) sums to 2x + 3y.
    for (int n = 0; n < 256; ++n)
        effect->plasmaTable[n] = n;
    // A sum of exactly 255 is drawn as 0, while 256 and 300 just wrap under & 255, to 0 and 44.
    effect->drawPlasma();
    EXPECT_EQ(at(0, 85), 0);  // 255
    EXPECT_EQ(at(2, 84), 0);  // 256
    EXPECT_EQ(at(0, 100), 44); // 300
    EXPECT_EQ(at(1, 84), 254); // 254
}

// The fill takes shortcuts (column and row sums, byte arithmetic); every pixel
// must still be the four-term sum of its definition.
TEST_F(Plasma, FillMatchesTheFourTermSumForAnyPhases)
{
    std::uint32_t seed = 99;
    for (int trial = 0; trial < 300; ++trial) {
        for (std::int32_t& phase : effect->plasmaPhase) {
            // Phases anywhere in int32, negatives included, must still pick the right entry
            // through & 255.
            seed = seed * 1664525u + 1013904223u;
            phase = static_cast<std::int32_t>(seed);
        }
        effect->drawPlasma();
        const std::int32_t* t = effect->plasmaTable;
        const std::int32_t* ph = effect->plasmaPhase;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                int s = t[(ph[0] + x) & 255] + t[(ph[1] + x) & 255] + t[(ph[2] + 2 * y) & 255] + t[(ph[3] + y) & 255];
                if (s == 255)
                    s = 0;
                ASSERT_EQ(at(x, y), s & 255) << x << "," << y;
            }
    }
}

TEST_F(Plasma, SpeedSwingsAsATriangleWave)
{
    // Renders until frameCount passes frameIndex, then returns the phase-0 step of the last frame
    // with its constant 3 removed.
    auto speedUsedBy = [this](int frameIndex) {
        // Renders up to and including frameIndex; the phase-0 step is speed + 3.
        std::int32_t before = 0;
        while (effect->frameCount <= frameIndex) {
            before = effect->plasmaPhase[0];
            render(1);
        }
        return effect->plasmaPhase[0] - before - 3;
    };
    // Speed starts at -5 on frame 0 and rises by one every 20 frames: -4 through frame 20, -3 from
    // 21, up to 5 at frame 181. There speedStep turns to -1, and the speed falls back to -5 by
    // frame 400.
    EXPECT_EQ(speedUsedBy(0), -5);
    EXPECT_EQ(speedUsedBy(1), -4);
    EXPECT_EQ(speedUsedBy(20), -4);
    EXPECT_EQ(speedUsedBy(21), -3);
    EXPECT_EQ(speedUsedBy(179), 4);
    EXPECT_EQ(speedUsedBy(180), 4);
    EXPECT_EQ(effect->plasmaSpeed, 5);
    EXPECT_EQ(effect->moveCount, 0);
    EXPECT_EQ(effect->speedStep, -1);
    EXPECT_EQ(speedUsedBy(181), 5);
    EXPECT_EQ(speedUsedBy(200), 5);
    EXPECT_EQ(speedUsedBy(201), 4);
    EXPECT_EQ(speedUsedBy(400), -5);
    EXPECT_EQ(speedUsedBy(401), -4);
}

// The whole stage: the star's vertex 25 passes behind the viewer in frames
// 125-129 (and every 360 frames after), and the wireframe stays in the frame.
TEST_F(Plasma, WholeStageWithTheStarBehindTheViewer)
{
    // A 64000-byte frame with guard bytes of 0xA5, checked after each frame for any write outside
    // the frame.
    GuardedBuffer guarded(64000, 0xA5);
    bindFrame(*effect, guarded.data());
    int behind = 0;
    for (int f = 0; f < 1500; ++f) {
        // Clearing each frame makes the count of colour 121 reflect only this frame's wireframe.
        std::fill(guarded.begin(), guarded.end(), 0);
        effect->renderFrame();
        ASSERT_TRUE(guarded.guardsIntact()) << "frame " << f << " wrote outside the frame";
        // The wireframe's own colour, which the plasma's ramps never take.
        ASSERT_GT(std::count(guarded.begin(), guarded.end(), 121), 150) << "frame " << f << " lost the star";
        // d is negative while vertex 25 is behind the viewer; the four windows of five frames give
        // the 20 counted below.
        const double d = effect->viewerDistance + static_cast<double>(effect->secondMesh.rotated[25][2]);
        if (d < 0) {
            ++behind;
            EXPECT_TRUE((f >= 125 && f <= 129) || (f >= 485 && f <= 489) || (f >= 845 && f <= 849) ||
                        (f >= 1205 && f <= 1209))
                << f;
        }
    }
    EXPECT_EQ(behind, 20);
}

} // namespace
