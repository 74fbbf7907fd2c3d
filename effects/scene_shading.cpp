/*
 * Draws a culled mesh with Gouraud shading, back to front, from the corners, intensities and
 * sortList that cullAndLight left.
 */
#include "effects/scene_effect.h"

#include "render/gouraud.h"

void SceneEffect::drawGouraudTriangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                      std::int32_t x3, std::int32_t y3, std::int32_t c1, std::int32_t c2,
                                      std::int32_t c3, std::uint8_t* buffer)
{
    fillGouraudTriangle(x1, y1, x2, y2, x3, y3, c1, c2, c3, buffer);
}

void SceneEffect::drawShadedFaces(Mesh& mesh)
{
    // After the ascending sort by depth, walking down from the last entry draws the largest depth
    // first, so nearer faces overwrite farther ones.
    depthSort(1, visibleCount, mesh);
    for (int k = visibleCount; k >= 1; --k) {
        const MeshFace& f = mesh.faces[mesh.sortList[k].face];
        drawGouraudTriangle(f.screen[0][0], f.screen[0][1], f.screen[1][0], f.screen[1][1], f.screen[2][0],
                            f.screen[2][1], mesh.intensity[f.vertexIndex[0]], mesh.intensity[f.vertexIndex[1]],
                            mesh.intensity[f.vertexIndex[2]], pixels);
    }
}
