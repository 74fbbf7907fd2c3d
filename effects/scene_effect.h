#pragma once
#include "effects/credit_stamps.h"
#include "render/effect.h"
#include "render/mesh.h"

#include <array>
#include <cstdint>

// The 3D effect: two mesh slots, the light, the sine and cosine tables, a
// background, and the pipeline and drawing operations every 3D effect shares.
// It is also the second effect of the show, "3D1", and the base the textured
// cube and the plasma build on.
class SceneEffect : public Effect {
public:
    // Its name and the credits it stamps, and its stage's in the show table.
    static constexpr const char* stageName = "3D1";
    static constexpr const CreditStamps* credits = &sceneStamps;
    static constexpr double systemPi = 3.1415192; // the demo's own value of pi

    SceneEffect();
    void setupPalette() override;
    void renderFrame() override;

    void buildBackground(int pattern);

    // The 3D pipeline.
    void buildTrigTables();
    void computeNormals(Mesh& mesh, const std::int32_t light[3], float unit[3]);
    std::array<float, 3> faceCross(const Mesh& mesh, int face) const;
    void stepAngles(Mesh& mesh);
    void rotateMesh(Mesh& mesh);
    void projectMesh(Mesh& mesh);
    void cullAndLight(Mesh& mesh);
    void depthSort(int first, int last, Mesh& mesh);

    // Drawing.
    void drawShadedFaces(Mesh& mesh);
    static void drawGouraudTriangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                    std::int32_t x3, std::int32_t y3, std::int32_t c1, std::int32_t c2,
                                    std::int32_t c3, std::uint8_t* buffer);
    void drawWireframe(Mesh& mesh, std::uint8_t colour);

    std::int32_t motionStep = 1;
    std::int32_t moveCount = 0;
    std::int32_t lightDirection[3] = {0, 0, -1};
    std::int32_t viewerDistance = 400;
    Mesh firstMesh{};
    Mesh secondMesh{};
    float lightUnit[3] = {};
    float sinTable[361] = {};
    float cosTable[361] = {};
    std::uint8_t background[frameBytes] = {};
    std::int32_t visibleCount = 0;

protected:
    // The rotation of a mesh's current angles, entries stored as float.
    void rotationMatrix(const Mesh& mesh, float m[3][3]) const;
};
