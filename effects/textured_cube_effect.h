#pragma once
#include "effects/credit_stamps.h"
#include "effects/scene_effect.h"
#include "render/textured_triangle.h"

#include <cstdint>

// The third effect, "3D2": a cube wearing the texture picture on every side,
// turning and swinging toward the viewer, with two credits pieces over it.
class TexturedCubeEffect : public SceneEffect {
public:
    // Its name and the credits it stamps, and its stage's in the show table.
    static constexpr const char* stageName = "3D2";
    static constexpr const CreditStamps* credits = &cubeStamps;
    TexturedCubeEffect();
    void setupPalette() override;
    void renderFrame() override;

    void loadCubeTexCoords();
    void drawTexturedFaces(Mesh& mesh);
    void drawTexturedTriangle(const MeshFace& face, std::uint8_t* buffer);

    std::uint8_t cubeTexture[128 * 128] = {};
    EdgeRow shortSideRows[frameHeight] = {};
    EdgeRow longSideRows[frameHeight] = {};
};
