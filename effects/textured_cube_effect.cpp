/*
 * Runs the third stage. The constructor loads the cube into the first mesh slot, points each face
 * at the texture buffer and gives it texture coordinates, and setupPalette decodes the picture
 * into that buffer. Each frame turns, projects and culls the cube, draws its visible faces
 * textured from back to front, moves it along z and stamps the credits.
 */
#include "effects/textured_cube_effect.h"
#include "effects/credit_stamps.h"

#include "render/picture.h"

#include <algorithm>

namespace {

// u, v of corners 1..3 of faces 1..12; each side shows the whole texture once.
constexpr std::int32_t cubeTexCoords[12][3][2] = {
    {{127, 127}, {0, 127}, {0, 0}},   {{127, 127}, {0, 0}, {127, 0}},   {{127, 0}, {127, 127}, {0, 127}},
    {{127, 0}, {0, 127}, {0, 0}},     {{127, 127}, {0, 127}, {0, 0}},   {{127, 127}, {0, 0}, {127, 0}},
    {{127, 0}, {127, 127}, {0, 127}}, {{127, 0}, {0, 127}, {0, 0}},     {{0, 0}, {127, 0}, {127, 127}},
    {{0, 0}, {127, 127}, {0, 127}},   {{0, 127}, {0, 0}, {127, 0}},     {{0, 127}, {127, 0}, {127, 127}},
};

} // namespace

TexturedCubeEffect::TexturedCubeEffect()
{
    // This runs after SceneEffect's constructor, so it replaces the first mesh with the cube and
    // sets this effect's own stage name.
    setName(stageName);
    frameCount = 0;
    motionStep = 1;
    moveCount = 0;
    lightDirection[0] = 0;
    lightDirection[1] = 0;
    lightDirection[2] = -1;
    viewerDistance = 400;
    loadCubeMesh(firstMesh);
    for (int f = 1; f <= firstMesh.faceCount; ++f)
        firstMesh.faces[f].texture = cubeTexture;
    computeNormals(firstMesh, lightDirection, lightUnit);
    loadCubeTexCoords();
}

void TexturedCubeEffect::loadCubeTexCoords()
{
    // Expects the cube to have 12 faces, with one table row for each.
    for (int f = 1; f <= 12; ++f)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k)
                firstMesh.faces[f].texCoord[j][k] = cubeTexCoords[f - 1][j][k];
}

void TexturedCubeEffect::drawTexturedFaces(Mesh& mesh)
{
    depthSort(1, visibleCount, mesh);
    for (int k = visibleCount; k >= 1; --k) {
        const MeshFace& face = mesh.faces[mesh.sortList[k].face];
        // sortList holds only faces that cullAndLight marked visible, and this test skips any
        // others.
        if (face.visibility == 2)
            drawTexturedTriangle(face, pixels);
    }
}

void TexturedCubeEffect::drawTexturedTriangle(const MeshFace& face, std::uint8_t* buffer)
{
    fillTexturedTriangle(face, shortSideRows, longSideRows, buffer);
}

void TexturedCubeEffect::setupPalette()
{
    std::uint32_t* entries = palette.lock();
    // The buffer is cleared first so any bytes the decoder leaves unwritten stay 0.
    std::fill(cubeTexture, cubeTexture + sizeof cubeTexture, std::uint8_t{0});
    // 16384 is 128 * 128, the size of the whole texture.
    decodePicture(16384, cubeTexture, texture_picture, static_cast<int>(texture_pictureSize));
    for (int i = 0; i < 256; ++i)
        entries[i] = sharedPaletteEntry(i);
    palette.unlock();
}

void TexturedCubeEffect::renderFrame()
{
    const std::int32_t f = frameCount;
    stepAngles(firstMesh);
    rotateMesh(firstMesh);
    projectMesh(firstMesh);
    cullAndLight(firstMesh);
    drawTexturedFaces(firstMesh);
    if (f % 2 == 0) {
        ++moveCount;
        // Frames 0, 2, ..., 138 make 70 moves of 2 units, 140 in all, and then the direction
        // flips; each swing lasts 140 frames.
        firstMesh.position[2] -= 2 * motionStep;
    }
    if (moveCount == 70) {
        moveCount = 0;
        motionStep = -motionStep;
    }
    // From frame 400 on, the cube turns 2 steps per frame about the first axis and 1 step about
    // the second.
    if (f == 400) {
        firstMesh.angleStep[0] = 2;
        firstMesh.angleStep[1] = 1;
    }
    stampActive(credits->stamps, credits->colour);
    ++frameCount;
}
