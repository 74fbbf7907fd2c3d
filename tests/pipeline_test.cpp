/*
 * Tests SceneEffect's 3D pipeline one stage at a time: trig tables, angle stepping, normals,
 * projection, culling with lighting, and the depth sort. SetUp builds a fresh SceneEffect for each
 * test, so a test may overwrite firstMesh fields and call a single stage. The helpers project,
 * oneFace and sorted plant their inputs from index 1 in the arrays that stage reads, then return
 * what it wrote.
 */
#include "effects/scene_effect.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>

namespace {

class Pipeline : public testing::Test {
protected:
    void SetUp() override
    {
        scene = std::make_unique<SceneEffect>();
    }
    std::unique_ptr<SceneEffect> scene;
};

TEST_F(Pipeline, TrigTablesUseTheSystemsPi)
{
    // EXPECT_FLOAT_EQ allows four ulps, so these small nonzero entries where sine or cosine is
    // zero must keep their magnitude and sign; the EXPECT_EQ checks below demand exactly 1 and -1.
    EXPECT_FLOAT_EQ(scene->sinTable[180], 7.3453593e-05f);
    EXPECT_FLOAT_EQ(scene->cosTable[90], 3.6726797e-05f);
    EXPECT_FLOAT_EQ(scene->cosTable[270], -1.1018039e-04f);
    EXPECT_FLOAT_EQ(scene->sinTable[360], -1.4690717e-04f);
    EXPECT_EQ(scene->sinTable[90], 1.0f);
    EXPECT_EQ(scene->cosTable[0], 1.0f);
    EXPECT_EQ(scene->cosTable[360], 1.0f);
    EXPECT_EQ(scene->cosTable[180], -1.0f);
    EXPECT_EQ(scene->sinTable[270], -1.0f);
}

TEST_F(Pipeline, StepAnglesWrapsOnceAndKeeps360)
{
    struct Case {
        int angle, step, expected;
    };
    // Angles above 360 lose 360 once and angles below 0 gain 360, but 360 itself stays. So 358 + 2
    // = 360 is kept, 362 becomes 2, 0 - 1 becomes 359, and 200 + 360 = 560 becomes 200.
    const Case cases[] = {{358, 2, 360}, {360, 2, 2}, {0, -1, 359}, {359, 2, 1}, {0, 0, 0}, {200, 360, 200}};
    for (const Case& c : cases) {
        Mesh& m = scene->firstMesh;
        m.angle[1] = c.angle;
        m.angleStep[1] = c.step;
        scene->stepAngles(m);
        EXPECT_EQ(m.angle[1], c.expected) << c.angle << " + " << c.step;
    }
}

TEST_F(Pipeline, NormalsOfTheTetrakisTipsLieOnTheAxes)
{
    const Mesh& m = scene->firstMesh;
    EXPECT_EQ(m.vertexNormal[1][0], 0.0f);
    EXPECT_EQ(m.vertexNormal[1][1], 1.0f);
    EXPECT_EQ(m.vertexNormal[4][0], -1.0f);
    EXPECT_EQ(m.shadeNormal[5][2], 160.0f);
    // -0.57735 is -1/√3, a component of a unit vector along a cube diagonal.
    EXPECT_NEAR(m.vertexNormal[2][0], -0.57735, 1e-5);
    EXPECT_EQ(scene->lightUnit[2], -1.0f);
}

TEST_F(Pipeline, AnOrphanVertexIsReportedAndLeftAlone)
{
    Mesh& m = scene->firstMesh;
    // The test expects no face to use vertex 15, so computeNormals prints the message and leaves
    // the planted normal 42 alone.
    m.vertexCount = 15;
    m.vertices[15][0] = 99;
    m.vertexNormal[15][0] = 42.0f;
    testing::internal::CaptureStdout();
    scene->computeNormals(m, scene->lightDirection, scene->lightUnit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "chyba ve vypoctu pseudonormal\n");
    EXPECT_EQ(m.vertexNormal[15][0], 42.0f);
}

// Projection of a single vertex placed directly in viewer space.
std::pair<int, int> project(SceneEffect& scene, float x, float y, float z)
{
    // Writes vertex 1 straight into rotated, skipping the rotation, and reads back its projected
    // screen point.
    Mesh& m = scene.firstMesh;
    m.vertexCount = 1;
    m.rotated[1][0] = x;
    m.rotated[1][1] = y;
    m.rotated[1][2] = z;
    scene.projectMesh(m);
    return {m.projected[1][0], m.projected[1][1]};
}

TEST_F(Pipeline, ProjectionTruncatesTowardZeroAndClampsAtTheViewerPlane)
{
    struct Case {
        float x, y, z;
        std::pair<int, int> expected;
    };
    // The cases fit (160 + 256x / (400 + z), 100 - 256y / (400 + z)). For example, x = -250.78125
    // at z = 0 gives 160 - 160.5 = -0.5, truncated to 0, and (10, 10, -410) divides by -10 to give
    // (-96, 356). When 400 + z is 0, a zero numerator gives 0 and any other value clamps to
    // ±1000000000.
    const Case cases[] = {
        {0, 0, 0, {160, 100}},
        {0, 0, -399.5f, {160, 100}},
        {0, 0, 5000, {160, 100}},
        {-250.78125f, 0, 0, {0, 100}},      // -0.5 truncates to 0
        {249.84375f, 0, 0, {319, 100}},     // 319.9 truncates to 319
        {10, 10, -410, {-96, 356}},         // behind the viewer: mirrored
        {0, 0, -400, {0, 0}},               // 0/0 is no number: 0
        {5, 5, -400, {1000000000, -1000000000}},
        {-5, -5, -400, {-1000000000, 1000000000}},
        {300, 0, -399.99f, {7672667, 100}},          // huge but inside the clamp: unchanged
        {3000, 0, -399.9999f, {1000000000, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(project(*scene, c.x, c.y, c.z), c.expected) << c.x << "," << c.y << "," << c.z;
}

// One face with the given screen corners; rotatedShadeNormal of its vertices set to n.
void oneFace(Mesh& m, int ax, int ay, int bx, int by, int cx, int cy, const float n[3])
{
    // Face 1 uses vertices 1 to 3, with z of 10, 20 and 30 and the same shade normal at each;
    // every case expects a face depth of 20.
    m.vertexCount = 3;
    m.faceCount = 1;
    const int xy[3][2] = {{ax, ay}, {bx, by}, {cx, cy}};
    for (int j = 0; j < 3; ++j) {
        m.faces[1].vertexIndex[j] = j + 1;
        m.projected[j + 1][0] = xy[j][0];
        m.projected[j + 1][1] = xy[j][1];
        m.rotated[j + 1][2] = static_cast<float>(10 * (j + 1));
        for (int k = 0; k < 3; ++k)
            m.rotatedShadeNormal[j + 1][k] = n[k];
    }
}

TEST_F(Pipeline, CullingAndLighting)
{
    Mesh& m = scene->firstMesh;
    const float facingLight[3] = {0, 0, -160};
    const float sideways[3] = {160, 0, 0};
    const float away[3] = {0, 0, 160};
    struct Case {
        int corners[6];
        const float* normal;
        int visibility, visible, shade;
    };
    // Faces facing the viewer (visibility 2) are counted and lit: 220 with the normal toward the
    // light (lightUnit z is -1), and 60 when the normal is sideways or turned away. Culled faces
    // (visibility 1) keep the planted -1.
    const Case cases[] = {
        {{0, 0, 10, 0, 0, 10}, facingLight, 2, 1, 220}, // clockwise on screen: facing
        {{0, 0, 0, 10, 10, 0}, facingLight, 1, 0, -1},  // the other winding: away
        {{0, 0, 5, 5, 10, 10}, facingLight, 1, 0, -1},  // edge-on
        {{0, 0, 10, 0, 0, 10}, sideways, 2, 1, 60},
        {{0, 0, 10, 0, 0, 10}, away, 2, 1, 60},
        // Corners far beyond 32 bits of cross product.
        {{-2000000000, -2000000000, 1000000000, -2000000000, -2000000000, 1000000000}, facingLight, 2, 1, 220},
        {{-2000000000, -2000000000, -2000000000, 1000000000, 1000000000, -2000000000}, facingLight, 1, 0, -1},
    };
    // The large-corner cases have edge products near 9e18, which fit in 64 bits but not in 32, and
    // must give the same verdicts as the small ones.
    for (const Case& c : cases) {
        m.intensity[1] = -1;
        const int* p = c.corners;
        oneFace(m, p[0], p[1], p[2], p[3], p[4], p[5], c.normal);
        scene->cullAndLight(m);
        EXPECT_EQ(m.faces[1].visibility, c.visibility);
        EXPECT_EQ(scene->visibleCount, c.visible);
        EXPECT_EQ(m.intensity[1], c.shade);
        EXPECT_EQ(m.faces[1].depth, 20);
        EXPECT_EQ(m.faces[1].screen[2][0], p[4]);
    }
}

std::vector<std::pair<int, int>> sorted(SceneEffect& scene, const std::vector<std::pair<int, int>>& entries)
{
    Mesh& m = scene.firstMesh;
    const int n = static_cast<int>(entries.size());
    // Sentinels on both sides of the range must keep their places, which the two checks after
    // depthSort confirm.
    m.sortList[0] = DepthEntry{-1, INT_MIN};     // neighbours that must never be read or moved
    m.sortList[n + 1] = DepthEntry{-2, INT_MIN};
    for (int i = 0; i < n; ++i)
        m.sortList[i + 1] =
            DepthEntry{entries[static_cast<std::size_t>(i)].first, entries[static_cast<std::size_t>(i)].second};
    // Sorts entries 1 to n inclusive by ascending depth.
    scene.depthSort(1, n, m);
    EXPECT_EQ(m.sortList[0].face, -1);
    EXPECT_EQ(m.sortList[n + 1].face, -2);
    std::vector<std::pair<int, int>> out;
    for (int i = 1; i <= n; ++i)
        out.emplace_back(m.sortList[i].face, m.sortList[i].depth);
    return out;
}

TEST_F(Pipeline, DepthSortKeepsItsOrderOfEqualDepths)
{
    using V = std::vector<std::pair<int, int>>;
    // Equal depths come out in a fixed order that is not the input order: of two, they swap; of
    // three, the first two swap.
    EXPECT_EQ(sorted(*scene, {{7, 10}, {3, 10}}), (V{{3, 10}, {7, 10}}));
    EXPECT_EQ(sorted(*scene, {{1, 5}, {2, 5}, {3, 5}}), (V{{2, 5}, {1, 5}, {3, 5}}));
    EXPECT_EQ(sorted(*scene, {{1, 3}, {2, 1}, {3, 2}}), (V{{2, 1}, {3, 2}, {1, 3}}));
    EXPECT_EQ(sorted(*scene, {{4, 9}}), (V{{4, 9}}));
    // An empty range calls depthSort(1, 0, m) and must leave both sentinels as they were.
    EXPECT_EQ(sorted(*scene, {}), V{});
}

TEST_F(Pipeline, DepthSortSortsAnyList)
{
    // With seed 7, lengths run from 0 to 59 and depths from -4 to 3, so most lists hold many equal
    // depths.
    std::mt19937 random(7);
    for (int trial = 0; trial < 500; ++trial) {
        std::vector<std::pair<int, int>> entries;
        const int n = static_cast<int>(random() % 60);
        for (int i = 0; i < n; ++i)
            entries.emplace_back(i + 1, static_cast<int>(random() % 8) - 4);
        const auto out = sorted(*scene, entries);
        ASSERT_EQ(out.size(), entries.size());
        for (std::size_t i = 1; i < out.size(); ++i)
            ASSERT_LE(out[i - 1].second, out[i].second);
    }
}

} // namespace
