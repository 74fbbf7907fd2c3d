/*
 * Checks `SceneEffect` through the `EffectTest` fixture, where `render(n)` shows n more frames and
 * leaves the last one in `frame`. The tests cover sampled palette entries, the background
 * patterns, the first frame and first vertex move, the order in which the two meshes are culled
 * and drawn, the 2400-frame motion cycle, and whether equal state gives equal frames. The
 * draw-order test rebuilds one frame step by step on fresh `SceneEffect` objects and compares it
 * with the fixture's output.
 */
#include "assets/mesh_tables.h"
#include "effect_fixture.h"
#include "effects/scene_effect.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Scene = EffectTest<SceneEffect>;

TEST_F(Scene, Palette)
{
    const std::uint32_t* p = effect->palette.data();
    const std::pair<int, std::uint32_t> expected[] = {
        {1, 0xFFFFFF},       {2, 0x7B7E7D},   {50, 0x134127},  {60, 0x08361A},  {76, 0x02260A},
        {100, 0x111302},     {128, 0x44050E}, {150, 0x7B0227}, {200, 0xEB1380}, {220, 0xFE22A8},
        {255, 0xEC47E1},     {0, 0x000000}};
    for (auto [i, colour] : expected)
        EXPECT_EQ(p[i], colour) << i;
}

TEST_F(Scene, BackgroundPatterns)
{
    // The default pattern is built on construction and spans 11 to 249.
    EXPECT_EQ(effect->background[0], 130);
    EXPECT_EQ(effect->background[100 * 320 + 160], 13);
    EXPECT_EQ(effect->background[199 * 320 + 319], 177);
    const auto [lowest, highest] = std::minmax_element(effect->background, effect->background + 64000);
    EXPECT_EQ(*lowest, 11);
    EXPECT_EQ(*highest, 249);
    // Patterns 1 to 4 must each stay within 10 to 250 and spread over more than 100 shades.
    for (int pattern : {1, 2, 3, 4}) {
        effect->buildBackground(pattern);
        const auto [lo, hi] = std::minmax_element(effect->background, effect->background + 64000);
        EXPECT_GE(*lo, 10) << pattern;
        EXPECT_LE(*hi, 250) << pattern;
        EXPECT_GT(*hi - *lo, 100) << pattern;
    }
    // Any other pattern number gives a flat fill of 130.
    for (int pattern : {0, 6, -1}) {
        effect->buildBackground(pattern);
        EXPECT_EQ(std::count(effect->background, effect->background + 64000, 130), 64000) << pattern;
    }
}

TEST_F(Scene, FirstFrameAndFirstMove)
{
    render(1);
    EXPECT_EQ(effect->firstMesh.angle[0], 1);
    EXPECT_EQ(effect->secondMesh.angle[2], 2);
    // The first move follows frame 0: tips 31 from the centre, the star one unit nearer.
    EXPECT_EQ(effect->firstMesh.vertices[1][1], 31);
    EXPECT_EQ(effect->firstMesh.vertices[12][2], -31);
    EXPECT_EQ(effect->firstMesh.vertices[2][0], -20) << "cube corners do not move";
    EXPECT_EQ(effect->secondMesh.position[2], -1);
    EXPECT_EQ(effect->moveCount, 1);
    // Every pixel is the background or an object's shade.
    for (std::size_t i = 0; i < frame.size(); ++i)
        ASSERT_TRUE(frame[i] == effect->background[i] || (frame[i] >= 60 && frame[i] <= 220)) << i;
    EXPECT_NE(frame[100 * 320 + 160], effect->background[100 * 320 + 160]) << "the tetrakis covers the centre";
}

// visibleCount belongs to the scene, not to a mesh: each mesh must be drawn
// before the next one is culled.
TEST_F(Scene, EachMeshIsDrawnWithItsOwnVisibleCount)
{
    render(1);
    // This repeats one frame by hand on a fresh scene. Culling the second mesh before the first is
    // drawn changes the shared `visibleCount`, so that order must give a different frame.
    auto drawByHand = [](SceneEffect& s, bool cullBothFirst) {
        std::vector<std::uint8_t> out(64000, 0);
        bindFrame(s, out.data());
        std::copy(s.background, s.background + 64000, out.begin());
        for (Mesh* m : {&s.firstMesh, &s.secondMesh}) {
            s.stepAngles(*m);
            s.rotateMesh(*m);
            s.projectMesh(*m);
        }
        s.cullAndLight(s.firstMesh);
        if (cullBothFirst)
            s.cullAndLight(s.secondMesh);
        s.drawShadedFaces(s.firstMesh);
        if (!cullBothFirst)
            s.cullAndLight(s.secondMesh);
        s.drawShadedFaces(s.secondMesh);
        return out;
    };
    SceneEffect right, wrong;
    EXPECT_EQ(drawByHand(right, false), frame);
    EXPECT_NE(drawByHand(wrong, true), frame);
}

TEST_F(Scene, MotionReversesAfterFortyMovesAndCyclesIn2400Frames)
{
    // Moves happen every 30 frames starting at frame 0, so frame 1170 is move 40 and vertex 1 has
    // risen from 30 to 70.
    render(1171); // frames 0..1170: 40 moves
    EXPECT_EQ(effect->firstMesh.vertices[1][1], 70);
    EXPECT_EQ(effect->motionStep, -1);
    EXPECT_EQ(effect->secondMesh.position[2], -40);
    render(30); // frame 1200 is move 41
    EXPECT_EQ(effect->firstMesh.vertices[1][1], 69);
    // This brings the total to 2400 frames, 40 moves out and 40 back, so every vertex must be back
    // at its table value.
    render(2400 - 1201);
    // Mesh vertices start at index 1, and each matches table row v - 1.
    for (int v = 1; v <= 14; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(effect->firstMesh.vertices[v][k], tetrakisVertices[v - 1][k]);
    for (int v = 1; v <= 26; ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(effect->secondMesh.vertices[v][k], starVertices[v - 1][k]);
    EXPECT_EQ(effect->secondMesh.position[2], 0);
    EXPECT_EQ(effect->motionStep, 1);
}

TEST_F(Scene, SameAnglesAndVerticesGiveTheSameFrame)
{
    render(1);
    const std::vector<std::uint8_t> first = frame;
    // 7200 frames is three motion cycles.
    render(7199); // 7200 frames: a whole motion cycle and whole turns of both meshes
    render(1);
    EXPECT_EQ(frame, first);
}

} // namespace
