/*
 * Draws the closing plasma. Each frame advances four phases and fills the whole frame from a
 * 256-entry sine table indexed by column and row. It then turns the star mesh through the shared
 * 3D pipeline, draws it as a wireframe and stamps the credits. Only the low byte of each phase
 * matters, and plasmaSpeed swings between -5 and 5, so the drift of the plasma slows, reverses and
 * comes back.
 */
#include "effects/plasma_effect.h"
#include "effects/credit_stamps.h"
#include "render/exact_trig.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Key colours of the four ramps.
constexpr int keys[5][3] = {{0, 0, 0}, {41, 41, 41}, {121, 121, 125}, {85, 87, 255}, {0, 0, 0}};

// Phases grow without bound; only their low 8 bits matter, so they wrap.
void addPhase(std::int32_t& phase, std::int32_t delta)
{
    // The sum is taken in unsigned arithmetic, which wraps modulo 2^32 instead of overflowing a
    // signed integer, and is then converted back.
    phase = static_cast<std::int32_t>(static_cast<std::uint32_t>(phase) + static_cast<std::uint32_t>(delta));
}

} // namespace

PlasmaEffect::PlasmaEffect()
{
    // SceneEffect's constructor has already run; this uses PlasmaEffect's own stageName and then
    // rebuilds what this effect needs.
    setName(stageName);
    frameCount = 0;
    for (std::int32_t& p : plasmaPhase)
        p = 0;
    moveCount = 0;
    plasmaSpeed = -5;
    speedStep = 1;
    lightDirection[0] = 0;
    lightDirection[1] = 0;
    lightDirection[2] = -1;
    viewerDistance = 400;
    buildTrigTables();
    buildPlasmaTable();
    // The star is reloaded into secondMesh before computeNormals, because the normals are averaged
    // from the cross products of the faces just loaded.
    loadStarMesh(secondMesh);
    computeNormals(secondMesh, lightDirection, lightUnit);
    secondMesh.angleStep[0] = 3;
    secondMesh.angleStep[2] = 3;
    // Near its centre projectMesh divides by about 400 - 270 = 130, so the star is drawn larger
    // than it would be at z = 0.
    secondMesh.position[2] = -270;
}

void PlasmaEffect::buildPlasmaTable()
{
    for (int n = 0; n < 256; ++n)
        plasmaTable[n] = static_cast<std::int32_t>(80 * exactSin(std::abs(n - 128) * 0.012271559375));
}

void PlasmaEffect::setupPalette()
{
    std::uint32_t* entries = palette.lock();
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 64; ++k) {
            std::uint32_t colour = 0;
            for (int ch = 0; ch < 3; ++ch) {
                // Each ramp steps in whole numbers from key r (k = 0) to key r + 1 (k = 63), and
                // division truncates toward zero. For example, ramp 2 at k = 32 gives red 121 +
                // (-36 * 32) / 63 = 121 - 18 = 103 and blue 125 + 130 * 32 / 63 = 191.
                const int value = keys[r][ch] + (keys[r + 1][ch] - keys[r][ch]) * k / 63;
                // The first channel ends up in the highest byte, giving 0xRRGGBB.
                colour = colour << 8 | static_cast<std::uint32_t>(value);
            }
            entries[64 * r + k] = colour;
        }
    palette.unlock();
}

void PlasmaEffect::drawPlasma()
{
    // Only the low byte of each phase is used, and term() masks again, so the column and row
    // offsets also wrap round the table.
    const unsigned p0 = plasmaPhase[0] & 0xFF, p1 = plasmaPhase[1] & 0xFF;
    const unsigned p2 = plasmaPhase[2] & 0xFF, p3 = plasmaPhase[3] & 0xFF;
    auto term = [this](unsigned index) { return static_cast<std::uint32_t>(plasmaTable[index & 0xFF]); };
    // Two terms depend only on the column and two only on the row.
    std::uint32_t columnSum[frameWidth];
    std::uint32_t rowSum[frameHeight];
    std::uint32_t widest = 0;
    for (unsigned x = 0; x < frameWidth; ++x)
        widest = std::max(widest, columnSum[x] = term(p0 + x) + term(p1 + x));
    std::uint32_t tallest = 0;
    for (unsigned y = 0; y < frameHeight; ++y)
        tallest = std::max(tallest, rowSum[y] = term(p2 + 2 * y) + term(p3 + y));

    if (widest + tallest < 511) {
        // Every sum is below 511, so its low byte is 255 exactly when the sum is
        // 255: sixteen pixels at a time in byte arithmetic (plain vector code,
        // nothing specific to one processor).
        using Bytes = std::uint8_t __attribute__((vector_size(16)));
        constexpr int lanes = 16;
        static_assert(frameWidth % lanes == 0);
        Bytes columns[frameWidth / lanes];
        for (unsigned x = 0; x < frameWidth; ++x)
            columns[x / lanes][x % lanes] = static_cast<std::uint8_t>(columnSum[x]);
        for (unsigned y = 0; y < frameHeight; ++y) {
            const auto r = static_cast<std::uint8_t>(rowSum[y]);
            std::uint8_t* row = pixels + y * frameWidth;
            for (int i = 0; i < frameWidth / lanes; ++i) {
                // Byte addition wraps modulo 256, giving the same low byte as casting the 32-bit
                // sum.
                Bytes sum = columns[i] + r;
                // The vector comparison gives all-ones lanes where a byte is 255; the inverted
                // mask clears those lanes to 0, matching the scalar path.
                sum &= ~static_cast<Bytes>(sum == 255);
                std::memcpy(row + i * lanes, &sum, lanes);
            }
        }
        return;
    }
    // The scalar path handles sums of any size: a sum of exactly 255 is drawn as 0, and every
    // other sum keeps its low byte.
    for (unsigned y = 0; y < frameHeight; ++y) {
        std::uint8_t* row = pixels + y * frameWidth;
        for (unsigned x = 0; x < frameWidth; ++x) {
            const std::uint32_t sum = columnSum[x] + rowSum[y];
            row[x] = sum == 255 ? std::uint8_t{0} : static_cast<std::uint8_t>(sum);
        }
    }
}

void PlasmaEffect::rotateVertices(Mesh& mesh)
{
    float m[3][3];
    rotationMatrix(mesh, m);
    // Vertices are numbered from 1. Only positions are rotated here, with the mesh position added
    // after the rotated terms; the shading normals are left untouched.
    for (int v = 1; v <= mesh.vertexCount; ++v) {
        const double x = mesh.vertices[v][0], y = mesh.vertices[v][1], z = mesh.vertices[v][2];
        for (int r = 0; r < 3; ++r)
            mesh.rotated[v][r] = static_cast<float>(x * static_cast<double>(m[r][0]) +
                                                    y * static_cast<double>(m[r][1]) +
                                                    z * static_cast<double>(m[r][2]) + mesh.position[r]);
    }
}

void PlasmaEffect::renderFrame()
{
    const std::int32_t c = plasmaSpeed;
    addPhase(plasmaPhase[0], c + 3);
    addPhase(plasmaPhase[1], -5);
    addPhase(plasmaPhase[2], 3);
    addPhase(plasmaPhase[3], 3 * c);
    // This test sees the count from before this frame's increment, so frame 0 counts. Starting at
    // -5 with step 1, frames 0 to 180 raise the speed to 5; the step then flips, and frames 200 to
    // 380 bring it back to -5.
    if (frameCount % 20 == 0) {
        plasmaSpeed += speedStep;
        ++moveCount;
    }
    if (moveCount == 10) {
        moveCount = 0;
        speedStep = -speedStep;
    }
    drawPlasma();

    // cullAndLight copies the screen corners that drawWireframe reads, so it has to run after
    // projectMesh and before the drawing.
    stepAngles(secondMesh);
    rotateVertices(secondMesh);
    projectMesh(secondMesh);
    cullAndLight(secondMesh);
    drawWireframe(secondMesh, 121);

    // The credits are stamped last so they lie over both the plasma and the wireframe.
    stampActive(credits->stamps, credits->colour);
    ++frameCount;
}
