#pragma once
#include "effects/scene_effect.h"

#include <cstdint>

// One screen row's end of a texture-mapped triangle.
struct EdgeRow {
    std::int32_t x;
    std::int32_t u;
    std::int32_t v;
};

// The third effect, "3D2": a cube wearing the texture picture on every side,
// turning and swinging toward the viewer, with two credits pieces over it.
class TexturedCubeEffect : public SceneEffect {
public:
    TexturedCubeEffect();
    void setupPalette() override;
    void renderFrame() override;

    void loadCubeTexCoords();
    // render/textured_triangle.cpp
    void drawTexturedFaces(Mesh& mesh);
    void drawTexturedTriangle(const MeshFace& face, std::uint8_t* buffer);

    std::uint8_t cubeTexture[128 * 128] = {};
    EdgeRow shortSideRows[200] = {};
    EdgeRow longSideRows[200] = {};
};
