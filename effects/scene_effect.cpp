/*
 * Runs the second stage. The constructor builds the background and loads both meshes with their
 * normals. Each frame restores the background, takes both meshes through the pipeline and shades
 * them, then stamps the credits. Every 30 frames the vertices are pushed along their normals, and
 * the direction reverses after 40 pushes.
 */
#include "effects/scene_effect.h"
#include "effects/credit_stamps.h"
#include "render/exact_trig.h"

#include <cmath>
#include <cstring>

namespace {

// Red lands in bits 16 to 23 and green in bits 8 to 15 as long as each channel is at most 255.
std::uint32_t packRgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r * 65536 + g * 256 + b; }

} // namespace

SceneEffect::SceneEffect()
{
    setName(stageName);
    frameCount = 0;
    motionStep = 1;
    moveCount = 0;
    lightDirection[0] = 0;
    lightDirection[1] = 0;
    lightDirection[2] = -1;
    buildBackground(5);
    viewerDistance = 400;
    loadTetrakisMesh(firstMesh);
    loadStarMesh(secondMesh);
    buildTrigTables();
    computeNormals(secondMesh, lightDirection, lightUnit);
    computeNormals(firstMesh, lightDirection, lightUnit);
}

void SceneEffect::setupPalette()
{
    std::uint32_t* entries = palette.lock();
    // Entry 0 is never written here, and entry 1 is computed only to be overwritten with white
    // below.
    for (int i = 255; i >= 1; --i) {
        const auto r = static_cast<std::uint32_t>(129 - 127 * exactSin(i * systemPi / 152));
        const auto g = static_cast<std::uint32_t>(129 - 127 * exactSin(i * systemPi / 300));
        const auto b = static_cast<std::uint32_t>(129 - 127 * exactSin(i * systemPi / 200));
        entries[i] = packRgb(r, g, b);
    }
    entries[1] = packRgb(255, 255, 255);
    palette.unlock();
}

void SceneEffect::renderFrame()
{
    const std::int32_t f = frameCount;
    // The whole background is copied over the previous frame, so nothing drawn earlier survives.
    std::memcpy(pixels, background, frameBytes);
    stepAngles(firstMesh);
    stepAngles(secondMesh);
    rotateMesh(firstMesh);
    rotateMesh(secondMesh);
    projectMesh(firstMesh);
    projectMesh(secondMesh);
    // visibleCount is shared: each mesh is drawn before the next is culled.
    cullAndLight(firstMesh);
    drawShadedFaces(firstMesh);
    cullAndLight(secondMesh);
    drawShadedFaces(secondMesh);
    stampActive(credits->stamps, credits->colour);

    // Frame 0 counts. With 40 moves per direction, each direction of the motion lasts 1200 frames.
    if (f % 30 == 0) {
        ++moveCount;
        secondMesh.position[2] -= motionStep;
        for (int v = 1; v <= firstMesh.vertexCount; ++v)
            for (int k = 0; k < 3; ++k)
                firstMesh.vertices[v][k] +=
                    static_cast<std::int32_t>(motionStep * static_cast<double>(firstMesh.vertexNormal[v][k]));
        // Along x the second mesh moves twice as far as along z, and along y three times as far.
        const double scale[3] = {2, 3, 1};
        for (int v = 1; v <= secondMesh.vertexCount; ++v)
            for (int k = 0; k < 3; ++k)
                secondMesh.vertices[v][k] += static_cast<std::int32_t>(
                    static_cast<double>(secondMesh.vertexNormal[v][k]) * scale[k] * motionStep);
    }
    if (moveCount == 40) {
        motionStep = -motionStep;
        moveCount = 0;
    }
    ++frameCount;
}
