#pragma once
#include "render/mesh.h"

#include <cstdint>

// One screen row's end of a texture-mapped triangle.
struct EdgeRow {
    std::int32_t x;
    std::int32_t u;
    std::int32_t v;
};

// Fills one face with its texture, row by row, into a 320x200 frame. The two
// tables (a row each of the frame) are scratch space owned by the caller: the short
// edges go into one, the long edge into the other.
void fillTexturedTriangle(const MeshFace& face, EdgeRow* shortSideRows, EdgeRow* longSideRows, std::uint8_t* buffer);
