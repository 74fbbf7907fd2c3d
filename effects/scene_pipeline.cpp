/*
 * Implements the 3D pipeline the scene effects share. computeNormals runs once per mesh; after
 * that, each frame runs stepAngles, rotateMesh, projectMesh and cullAndLight in that order, each
 * reading what the one before it stored. Angles index 361-entry sine and cosine tables, and
 * positions and shading normals are rotated together and projected to integer screen coordinates.
 * Faces whose screen winding is not positive are left out, while the rest go into sortList with a
 * depth and per-vertex intensities.
 */
#include "effects/scene_effect.h"
#include "render/exact_trig.h"

#include <cmath>
#include <cstdio>

namespace {

// Widens a float so the products below are taken in double.
double wide(float v) { return static_cast<double>(v); }

// A projected coordinate: NaN (0/0 on the viewer plane) becomes 0, and the
// rest is clamped to +-10^9 before truncation so that no later step overflows.
std::int32_t screenCoordinate(double value)
{
    if (std::isnan(value))
        return 0;
    if (value > 1e9)
        value = 1e9;
    if (value < -1e9)
        value = -1e9;
    // The cast truncates toward zero; for example, 2.5e9 becomes 1000000000 and -7.9 becomes -7.
    return static_cast<std::int32_t>(value);
}

} // namespace

void SceneEffect::buildTrigTables()
{
    // There are 361 entries so that angle 360, which stepAngles allows, has an entry of its own.
    for (int i = 0; i <= 360; ++i) {
        sinTable[i] = static_cast<float>(exactSin(i * systemPi / 180));
        cosTable[i] = static_cast<float>(exactCos(i * systemPi / 180));
    }
}

std::array<float, 3> SceneEffect::faceCross(const Mesh& mesh, int face) const
{
    const std::int32_t* a = mesh.vertices[mesh.faces[face].vertexIndex[0]];
    const std::int32_t* b = mesh.vertices[mesh.faces[face].vertexIndex[1]];
    const std::int32_t* c = mesh.vertices[mesh.faces[face].vertexIndex[2]];
    // The differences and products are formed in 64 bits, and only then is the cross product (b -
    // a) x (c - a) rounded to float.
    const std::int64_t u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const std::int64_t w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {static_cast<float>(u[1] * w[2] - u[2] * w[1]), static_cast<float>(u[2] * w[0] - u[0] * w[2]),
            static_cast<float>(u[0] * w[1] - u[1] * w[0])};
}

void SceneEffect::computeNormals(Mesh& mesh, const std::int32_t light[3], float unit[3])
{
    const std::int64_t squares = static_cast<std::int64_t>(light[0]) * light[0] +
                                 static_cast<std::int64_t>(light[1]) * light[1] +
                                 static_cast<std::int64_t>(light[2]) * light[2];
    // unit becomes the light direction scaled to length 1; for example, (0, 0, -1) stays (0, 0,
    // -1).
    const float lightLength = static_cast<float>(std::sqrt(static_cast<double>(squares)));
    for (int k = 0; k < 3; ++k)
        unit[k] = static_cast<float>(light[k] / wide(lightLength));

    for (int v = 1; v <= mesh.vertexCount; ++v) {
        float sum[3] = {0, 0, 0};
        int count = 0;
        // Each face that touches vertex v adds its unnormalised cross product, so larger faces
        // weigh more in the mean.
        for (int f = 1; f <= mesh.faceCount; ++f) {
            const std::int32_t* corners = mesh.faces[f].vertexIndex;
            if (corners[0] != v && corners[1] != v && corners[2] != v)
                continue;
            const std::array<float, 3> cross = faceCross(mesh, f);
            for (int k = 0; k < 3; ++k)
                sum[k] = sum[k] + cross[static_cast<std::size_t>(k)];
            ++count;
        }
        // A vertex that no face uses gets a printed message and keeps whatever normals it already
        // had.
        if (count == 0) {
            std::printf("chyba ve vypoctu pseudonormal\n");
            continue;
        }
        float mean[3];
        for (int k = 0; k < 3; ++k)
            mean[k] = static_cast<float>(wide(sum[k]) / count);
        float length = static_cast<float>(
            std::sqrt(wide(mean[0]) * wide(mean[0]) + wide(mean[1]) * wide(mean[1]) + wide(mean[2]) * wide(mean[2])));
        // A zero mean would otherwise divide by zero; using length 1 leaves the normal at zero
        // instead.
        if (length == 0.0f)
            length = 1.0f;
        for (int k = 0; k < 3; ++k) {
            mesh.vertexNormal[v][k] = static_cast<float>(wide(mean[k]) / wide(length));
            // The shading normal is scaled to length 160 / lightLength. With light (0, 0, -1), a
            // normal of (0, 0, -1) becomes (0, 0, -160), and its dot product with lightUnit is
            // 160.
            mesh.shadeNormal[v][k] = static_cast<float>(wide(mean[k]) / (wide(length) * wide(lightLength)) * 160);
        }
    }
}

void SceneEffect::stepAngles(Mesh& mesh)
{
    for (int k = 0; k < 3; ++k) {
        mesh.angle[k] += mesh.angleStep[k];
        // Only one wrap happens per step, so angles stay in 0 to 360 only while each step is
        // within +-360. With step 3 the angle runs 357, 360, and then 363 becomes 3.
        if (mesh.angle[k] < 0)
            mesh.angle[k] += 360;
        if (mesh.angle[k] > 360)
            mesh.angle[k] -= 360;
    }
}

void SceneEffect::rotationMatrix(const Mesh& mesh, float m[3][3]) const
{
    // Each angle must lie in 0 to 360 to index the tables.
    const double sa = sinTable[mesh.angle[0]], ca = cosTable[mesh.angle[0]];
    const double sb = sinTable[mesh.angle[1]], cb = cosTable[mesh.angle[1]];
    const double sc = sinTable[mesh.angle[2]], cc = cosTable[mesh.angle[2]];
    m[0][0] = static_cast<float>(cb * cc);
    m[0][1] = static_cast<float>(cb * sc);
    m[0][2] = static_cast<float>(-sb);
    m[1][0] = static_cast<float>(sa * sb * cc - ca * sc);
    m[1][1] = static_cast<float>(sa * sb * sc + ca * cc);
    m[1][2] = static_cast<float>(sa * cb);
    m[2][0] = static_cast<float>(ca * sb * cc + sa * sc);
    m[2][1] = static_cast<float>(ca * sb * sc - sa * cc);
    m[2][2] = static_cast<float>(ca * cb);
}

void SceneEffect::rotateMesh(Mesh& mesh)
{
    float m[3][3];
    rotationMatrix(mesh, m);
    for (int v = 1; v <= mesh.vertexCount; ++v) {
        const double x = mesh.vertices[v][0], y = mesh.vertices[v][1], z = mesh.vertices[v][2];
        const double nx = mesh.shadeNormal[v][0], ny = mesh.shadeNormal[v][1], nz = mesh.shadeNormal[v][2];
        for (int r = 0; r < 3; ++r) {
            // The mesh position is added to the rotated vertex, while the shading normals get the
            // rotation only.
            mesh.rotated[v][r] = static_cast<float>(mesh.position[r] + x * wide(m[r][0]) + y * wide(m[r][1]) +
                                                    z * wide(m[r][2]));
            mesh.rotatedShadeNormal[v][r] =
                static_cast<float>(nx * wide(m[r][0]) + ny * wide(m[r][1]) + nz * wide(m[r][2]));
        }
    }
}

void SceneEffect::projectMesh(Mesh& mesh)
{
    for (int v = 1; v <= mesh.vertexCount; ++v) {
        const double x = mesh.rotated[v][0], y = mesh.rotated[v][1];
        // For example, vertex (50, 20, 0) with viewerDistance 400 maps to x = 50 * 256 / 400 + 160
        // = 192 and y = -20 * 256 / 400 + 100 = 87.2, truncated to 87. Screen y is flipped.
        const double d = viewerDistance + wide(mesh.rotated[v][2]);
        mesh.projected[v][0] = screenCoordinate(x * 256 / d + 160);
        mesh.projected[v][1] = screenCoordinate(-y * 256 / d + 100);
    }
}

void SceneEffect::cullAndLight(Mesh& mesh)
{
    // visibleCount restarts for every mesh, so sortList and visibleCount describe only the mesh
    // culled last.
    visibleCount = 0;
    for (int f = 1; f <= mesh.faceCount; ++f) {
        MeshFace& face = mesh.faces[f];
        float sum = 0.0f;
        for (int j = 0; j < 3; ++j) {
            const int v = face.vertexIndex[j];
            sum = sum + mesh.rotated[v][2];
            face.screen[j][0] = mesh.projected[v][0];
            face.screen[j][1] = mesh.projected[v][1];
        }
        // Depth is the mean rotated z, truncated, and depthSort orders faces by it.
        face.depth = static_cast<std::int32_t>(wide(sum) / 3);
        // Wide enough for corners anywhere in the clamped range.
        const std::int64_t ax = face.screen[0][0], ay = face.screen[0][1];
        const std::int64_t bx = face.screen[1][0], by = face.screen[1][1];
        const std::int64_t cx = face.screen[2][0], cy = face.screen[2][1];
        // This is the winding of the projected corners, and zero means a degenerate face. Faces
        // with a non-positive value are marked 1 and left out of sortList.
        const std::int64_t cross = (ay - by) * (cx - bx) - (ax - bx) * (cy - by);
        if (cross <= 0) {
            face.visibility = 1;
            continue;
        }
        ++visibleCount;
        // sortList is filled from index 1 because visibleCount is incremented first.
        mesh.sortList[visibleCount] = DepthEntry{f, face.depth};
        for (int j = 0; j < 3; ++j) {
            const int v = face.vertexIndex[j];
            const float* n = mesh.rotatedShadeNormal[v];
            const double dot = wide(n[0]) * wide(lightUnit[0]) + wide(n[1]) * wide(lightUnit[1]) +
                               wide(n[2]) * wide(lightUnit[2]);
            // The dot product is truncated, clamped to 0 to 160 and offset by 60, so intensities
            // run from 60 to 220. A vertex shared by several visible faces is simply written again
            // with the same value.
            std::int32_t s = static_cast<std::int32_t>(dot);
            if (s < 0)
                s = 0;
            if (s > 160)
                s = 160;
            mesh.intensity[v] = s + 60;
        }
        face.visibility = 2;
    }
}
