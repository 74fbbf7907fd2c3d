/*
 * Tests TexturedCubeEffect in two parts. The first part feeds its triangle rasteriser faces built
 * straight from screen corners and texture coordinates. The texture's texel values encode their
 * own position, so a drawn pixel shows which texel it read. The second part covers the face list,
 * the palette and mesh setup, the swing of the animation, and clipping over long runs of frames.
 * TexturedTriangle makes a fresh effect and texture for each test, draws into a zeroed 320×200
 * frame, and reduces the frame with row() and litRows(). The Cube tests render frames in sequence
 * and read the mesh state after each one.
 */
#include "effect_fixture.h"
#include "effects/textured_cube_effect.h"
#include "guarded_buffer.h"
#include "render/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

class TexturedTriangle : public testing::Test {
protected:
    void SetUp() override
    {
        cube = std::make_unique<TexturedCubeEffect>();
        // Texel (u, v) holds u + 1 on row 0 and 200 + v / 2 in column 0 below it.
        texture = std::make_unique<std::uint8_t[]>(16384);
        // Row-0 values run from 1 (u 0) to 128 (u 127); rows 1..127 hold 129..192. No texel is 0,
        // so every texel read shows as lit, and every row below row 0 is told apart from row 0.
        for (int v = 0; v < 128; ++v)
            for (int u = 0; u < 128; ++u)
                texture[static_cast<std::size_t>(u + 128 * v)] =
                    static_cast<std::uint8_t>(v == 0 ? u + 1 : 129 + v / 2);
    }

    // A face with corners (x, y, u, v) wearing `faceTexture`.
    static MeshFace makeFace(std::initializer_list<std::array<int, 4>> corners, const std::uint8_t* faceTexture)
    {
        // Zero-initialised, so fields not set here, such as visibility, are 0; callers pass three
        // corners.
        MeshFace face{};
        int j = 0;
        for (const auto& c : corners) {
            face.screen[j][0] = c[0];
            face.screen[j][1] = c[1];
            face.texCoord[j][0] = c[2];
            face.texCoord[j][1] = c[3];
            ++j;
        }
        face.texture = faceTexture;
        return face;
    }

    std::vector<std::uint8_t> draw(std::initializer_list<std::array<int, 4>> corners)
    {
        // Zero marks an unlit pixel for row() and litRows().
        std::vector<std::uint8_t> frame(64000, 0);
        cube->drawTexturedTriangle(makeFace(corners, texture.get()), frame.data());
        return frame;
    }

    // Lists each nonzero pixel of row y, from left to right.
    static std::vector<std::pair<int, int>> row(const std::vector<std::uint8_t>& f, int y) // (x, texel) lit
    {
        std::vector<std::pair<int, int>> out;
        for (int x = 0; x < 320; ++x)
            if (f[static_cast<std::size_t>(y * 320 + x)])
                out.emplace_back(x, f[static_cast<std::size_t>(y * 320 + x)]);
        return out;
    }

    // Counts the distinct rows holding any nonzero pixel.
    static int litRows(const std::vector<std::uint8_t>& f)
    {
        std::set<int> rows;
        for (int i = 0; i < 64000; ++i)
            if (f[static_cast<std::size_t>(i)])
                rows.insert(i / 320);
        return static_cast<int>(rows.size());
    }

    std::unique_ptr<TexturedCubeEffect> cube;
    std::unique_ptr<std::uint8_t[]> texture;
};

using Row = std::vector<std::pair<int, int>>;

// For example, texels(10, 20, 0) gives (10, 1) through (20, 11), since texel u on row 0 holds u +
// 1.
Row texels(int x0, int x1, int u0) // columns x0..x1 reading u0, u0 + 1, ... on texture row 0
{
    Row r;
    for (int x = x0; x <= x1; ++x)
        r.emplace_back(x, u0 + (x - x0) + 1);
    return r;
}

// Every corner lies on row 50, so the span runs from a to b and c only sets the shape. For -10..5,
// u goes from 0 to 15 over 15 columns, so column 0 reads u 10 (value 11).
TEST_F(TexturedTriangle, OneRowFacesDrawTheSpanOfTheirFirstTwoCornersWithClipping)
{
    struct Case {
        const char* what;
        std::array<int, 4> a, b, c;
        Row expected;
    };
    const Case cases[] = {
        {"on screen", {10, 50, 0, 0}, {20, 50, 10, 0}, {300, 50, 127, 0}, texels(10, 20, 0)},
        {"-10..0 draws nothing", {-10, 50, 0, 0}, {0, 50, 10, 0}, {5, 50, 0, 0}, {}},
        {"-10..5 starts on the whole texel at column 0", {-10, 50, 0, 0}, {5, 50, 15, 0}, {100, 50, 0, 0},
         texels(0, 5, 10)},
        {"319..330 draws nothing", {319, 50, 0, 0}, {330, 50, 11, 0}, {0, 50, 0, 0}, {}},
        {"300..330 is cut at 319", {300, 50, 0, 0}, {330, 50, 30, 0}, {0, 50, 0, 0}, texels(300, 319, 0)},
        {"ends in one column take the short side", {50, 50, 3, 0}, {50, 50, 9, 0}, {80, 50, 0, 0}, {{50, 10}}},
    };
    for (const Case& c : cases) {
        const auto frame = draw({c.a, c.b, c.c});
        EXPECT_EQ(row(frame, 50), c.expected) << c.what;
        // Nothing may be drawn off row 50.
        EXPECT_LE(litRows(frame), 1) << c.what;
    }
}

TEST_F(TexturedTriangle, FlatTopFillsFromItsTopRow)
{
    // Covers rows 10 to 30, which is 21 rows; the apex at x 20 reads u 10, which is value 11.
    const auto frame = draw({{10, 10, 0, 0}, {30, 10, 20, 0}, {20, 30, 10, 0}});
    EXPECT_EQ(row(frame, 10), texels(10, 30, 0));
    EXPECT_EQ(row(frame, 30), (Row{{20, 11}}));
    EXPECT_EQ(litRows(frame), 21);
}

TEST_F(TexturedTriangle, CrossingTheTopAndBottomRowsDrawsEveryRowBetween)
{
    const auto frame = draw({{0, -100, 0, 0}, {200, 300, 100, 0}, {0, 300, 0, 0}});
    EXPECT_EQ(litRows(frame), 200);
    // Row 0 is stepped from the corner above the screen: the long edge runs from
    // x 0 to 200 over 400 rows, so row 0 ends at column 50.
    EXPECT_EQ(row(frame, 0).back().first, 50);
    // The long edge at row 199 is (199 + 100) / 2 = 149.5, which is drawn to column 149.
    EXPECT_EQ(row(frame, 199).back().first, 149);
    // One face lies wholly above row 0 and one wholly below row 199; neither may light a pixel.
    const auto above = draw({{0, -100, 0, 0}, {200, -1, 100, 0}, {0, -50, 0, 0}});
    const auto below = draw({{0, 200, 0, 0}, {200, 300, 100, 0}, {0, 250, 0, 0}});
    EXPECT_EQ(litRows(above) + litRows(below), 0);
}

TEST_F(TexturedTriangle, TexturesAreInterpolatedDownAndAcross)
{
    // A right triangle over texture column 0: row y reads texel (0, y).
    const auto frame = draw({{100, 0, 0, 0}, {100, 127, 0, 127}, {150, 127, 0, 127}});
    // Texel (0, 64) holds 129 + 64 / 2 = 161 and texel (0, 127) holds 192, each at the left edge,
    // x 100.
    EXPECT_EQ(row(frame, 64).front(), std::make_pair(100, 129 + 32));
    EXPECT_EQ(row(frame, 127).front(), std::make_pair(100, 129 + 63));
}

// Corners anywhere in the projection's range with texels 0..127: nothing
// written outside the frame, no texel read from outside the texture (its guard
// bands hold a colour the texture lacks), and off-screen rows skipped.
TEST_F(TexturedTriangle, AnyCornersStayInsideFrameAndTexture)
{
    // Texture values never exceed 192, so 0xEE appearing in the frame can only come from a guard
    // band; the ASSERT confirms this.
    constexpr std::uint8_t outsideTexel = 0xEE;
    GuardedBuffer guardedTexture(16384, outsideTexel);
    std::copy_n(texture.get(), 16384, guardedTexture.data());
    ASSERT_EQ(std::count(guardedTexture.begin(), guardedTexture.end(), outsideTexel), 0);
    GuardedBuffer f(64000, 0xAB);
    auto drawFace = [&](std::initializer_list<std::array<int, 4>> corners) {
        std::fill(f.begin(), f.end(), 0);
        cube->drawTexturedTriangle(makeFace(corners, guardedTexture.data()), f.data());
        EXPECT_EQ(std::count(f.begin(), f.end(), outsideTexel), 0) << "a texel from outside the texture";
        // True when the face lit any pixel.
        return std::count(f.begin(), f.end(), 0) < 64000;
    };
    // A fixed seed, so every run draws the same 4000 faces.
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> near(-400, 700);
    std::uniform_int_distribution<int> far(-1000000000, 1000000000);
    std::uniform_int_distribution<int> texel(0, 127);
    int covering = 0;
    for (int i = 0; i < 4000; ++i) {
        // Odd faces take corners up to ±1e9, far outside the screen; even faces take corners
        // within a few hundred pixels of it.
        auto coordinate = [&] { return i % 2 ? far(random) : near(random); };
        covering += drawFace({{coordinate(), coordinate(), texel(random), texel(random)},
                              {coordinate(), coordinate(), texel(random), texel(random)},
                              {coordinate(), coordinate(), texel(random), texel(random)}});
        ASSERT_TRUE(f.guardsIntact()) << "face " << i << " wrote outside the frame";
    }
    // More than 100 faces must cover pixels, so the run tests drawing and not only rejection.
    EXPECT_GT(covering, 100);
    // Corners at the int limits must still fill the screen and stay inside it.
    EXPECT_TRUE(drawFace({{INT_MIN, INT_MIN, 0, 127}, {INT_MAX, 0, 127, 0}, {0, INT_MAX, 127, 127}}));
    EXPECT_TRUE(f.guardsIntact());
}

TEST_F(TexturedTriangle, ATexelOneBelowZeroWrapsIntoTheTexture)
{
    // From x -1 (u 127) to x 2 (u 0) the dropped fraction reaches u = -1 at column 2;
    // with v = -1 as well the offset is -129, read as 16384 - 129.
    texture[16384 - 129] = 77;
    const auto frame = draw({{-1, 50, 127, 0}, {2, 50, 0, 0}, {100, 50, 0, 0}});
    // The span from x -1 to 2 is clipped to columns 0..2. Column 0 reads u 127 − 127/3 ≈ 84.7,
    // which truncates to 84 and gives value 85.
    ASSERT_EQ(row(frame, 50).size(), 3u);
    EXPECT_EQ(row(frame, 50)[0], std::make_pair(0, 85));
    EXPECT_EQ(row(frame, 50)[2].first, 2);
    EXPECT_EQ(row(frame, 50)[2].second, texture[16384 - 1 + 0]);
}

// Faces 1..3 are triangles starting at rows 10, 60 and 110; face 2 has visibility 1 and the others
// 2.
TEST_F(TexturedTriangle, OnlyListedFacesThatFaceTheViewerAreDrawn)
{
    Mesh& mesh = cube->firstMesh;
    std::vector<std::uint8_t> frame(64000, 0);
    // drawTexturedFaces draws into the frame bound here.
    bindFrame(*cube, frame.data());
    const int rows[3] = {10, 60, 110};
    for (int f = 1; f <= 3; ++f) {
        MeshFace& face = mesh.faces[f];
        face = MeshFace{};
        const int y = rows[f - 1];
        const int corners[3][2] = {{10, y}, {60, y}, {10, y + 30}};
        for (int j = 0; j < 3; ++j) {
            face.screen[j][0] = corners[j][0];
            face.screen[j][1] = corners[j][1];
        }
        face.texture = texture.get();
        face.visibility = f == 2 ? 1 : 2; // face 2 is listed but faces away
        mesh.sortList[f] = DepthEntry{f, f};
    }
    // visibleCount sets how many sortList entries, from index 1, are drawn.
    cube->visibleCount = 0;
    cube->drawTexturedFaces(mesh);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), 64000) << "an empty list draws nothing";

    cube->visibleCount = 3;
    cube->drawTexturedFaces(mesh);
    // Faces 1 and 3 show at rows 20 and 120; face 2's row 70 stays empty.
    EXPECT_FALSE(row(frame, 20).empty());
    EXPECT_TRUE(row(frame, 70).empty());
    EXPECT_FALSE(row(frame, 120).empty());
}

using Cube = EffectTest<TexturedCubeEffect>;

TEST_F(Cube, PaletteAndTextureComeFromTheTexturePicture)
{
    // Read straight from the picture's bytes: the 768 after its last marker.
    const unsigned char* colours = texture_picture + texture_pictureSize - 768;
    // Checks that the byte before the 768 palette bytes is 12, so the slice is taken from the
    // right offset.
    ASSERT_EQ(colours[-1], 12);
    const std::uint32_t* p = effect->palette.data();
    EXPECT_EQ(p[0], 0u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(p[i], static_cast<std::uint32_t>(colours[3 * i] << 16 | colours[3 * i + 1] << 8 | colours[3 * i + 2]))
            << i;
    EXPECT_EQ(effect->firstMesh.faces[7].texture, effect->cubeTexture);
    EXPECT_EQ(effect->firstMesh.faces[12].texCoord[1][0], 127);
    EXPECT_EQ(effect->firstMesh.faceCount, 12);
    EXPECT_EQ(std::string(effect->name), "3D2");
}

// angleZ rises by 3 per frame, from 3 at frame 0. nearZ falls from -163 to -303 around frames
// 139–140, then returns to -163 by frame 279.
TEST_F(Cube, SwingAndTurn)
{
    struct Probe {
        int frame;
        int angleZ;
        float nearZ; // viewer-space z of vertex 1 (model z 37) as drawn
    };
    // Until frame 400 the cube turns about z only, so vertex 1 keeps z = position + 37.
    const Probe probes[] = {{0, 3, -163}, {1, 6, -165}, {139, 60, -303}, {140, 63, -303}, {141, 66, -301},
                            {279, 120, -163}, {280, 123, -163}};
    int done = 0;
    for (const Probe& p : probes) {
        // render() advances by the frames still owed, so each probe is read just after its frame
        // is drawn.
        render(p.frame + 1 - done);
        done = p.frame + 1;
        EXPECT_EQ(effect->firstMesh.angle[2], p.angleZ) << p.frame;
        EXPECT_EQ(effect->firstMesh.angle[0], 0) << p.frame;
        EXPECT_EQ(effect->firstMesh.rotated[1][2], p.nearZ) << p.frame;
    }
}

TEST_F(Cube, OnlyTheNearSideFacesTheViewerUntilTheTumbling)
{
    for (int f = 0; f <= 400; ++f) {
        render(1);
        // Every listed face over frames 0..400 must be face 11 or 12, and at least one must be
        // listed each frame.
        for (int k = 1; k <= effect->visibleCount; ++k) {
            const int face = effect->firstMesh.sortList[k].face;
            ASSERT_TRUE(face == 11 || face == 12) << "frame " << f << " face " << face;
        }
        ASSERT_GT(effect->visibleCount, 0) << f;
        if (f == 0) {
            // Uncovered pixels keep the cleared 0, black in this palette.
            EXPECT_GT(std::count(frame.begin(), frame.end(), 0), 20000);
        }
    }
    // After frame 400 the x and y angles step by 2 and 1.
    EXPECT_EQ(effect->firstMesh.angleStep[0], 2);
    EXPECT_EQ(effect->firstMesh.angleStep[1], 1);
}

// The whole stage and beyond, through the nearest approach, where corners pass
// behind the viewer (frames 418-426): every frame is drawn inside its own
// bytes, and those frames still show the cube.
TEST_F(Cube, FramesPastTheViewerPlaneStayClean)
{
    // The frame is zeroed each pass, so the count below sees only this frame's pixels.
    GuardedBuffer guarded(64000, 0xA5);
    bindFrame(*effect, guarded.data());
    int behind = 0;
    for (int f = 0; f <= 1200; ++f) {
        std::fill(guarded.begin(), guarded.end(), 0);
        effect->renderFrame();
        ASSERT_TRUE(guarded.guardsIntact()) << "frame " << f << " wrote outside the frame";
        double nearest = 1e9;
        // A corner is behind the viewer when viewerDistance plus its rotated z is negative.
        for (int v = 1; v <= 8; ++v)
            nearest = std::min(nearest, effect->viewerDistance + static_cast<double>(effect->firstMesh.rotated[v][2]));
        if (nearest < 0) {
            ++behind;
            EXPECT_GT(std::count_if(guarded.begin(), guarded.end(), [](std::uint8_t b) { return b != 0; }), 1000)
                << "frame " << f << " lost the cube";
        }
    }
    // Nine frames, 418 to 426, have a corner behind the viewer.
    EXPECT_EQ(behind, 9) << "frames in which a corner is behind the viewer";
}

} // namespace
