#pragma once
#include <cstdint>

// One face of a mesh; corners 1..3 are elements 0..2.
struct MeshFace {
    std::int32_t screen[3][2];           // screen x, y of each corner (cullAndLight)
    std::int32_t vertexIndex[3];         // vertex numbers, in winding order
    std::int32_t depth;                  // truncated mean of the corners' viewer-space z
    std::int32_t visibility;             // 1 facing away, 2 facing the viewer
    const std::uint8_t* texture;         // 128x128 texels (textured cube only)
    std::int32_t texCoord[3][2];         // u, v of each corner (textured cube only)
};

struct DepthEntry {
    std::int32_t face;
    std::int32_t depth;
};

// One rigid triangle object and everything the pipeline computes for it each
// frame. Vertices, faces and sort entries are numbered from 1; slot 0 is unused.
struct Mesh {
    static constexpr int slots = 2000;

    std::int32_t angleStep[3];
    std::int32_t angle[3];
    std::int32_t vertexCount;
    std::int32_t faceCount;
    MeshFace faces[slots];
    std::int32_t vertices[slots][3];
    float rotated[slots][3];
    std::int32_t projected[slots][2];
    DepthEntry sortList[slots];
    std::int32_t position[3];
    float shadeNormal[slots][3];
    float rotatedShadeNormal[slots][3];
    float vertexNormal[slots][3];
    std::int32_t intensity[slots];
};

// Each writes the table's counts, angle step, start angle, position, vertices
// and face corners, and nothing else.
void loadTetrakisMesh(Mesh& mesh);
void loadStarMesh(Mesh& mesh);
void loadCubeMesh(Mesh& mesh);
