/*
 * Draws the three edges of every face in one colour from the screen corners cullAndLight stored,
 * culled faces included.
 */
#include "effects/scene_effect.h"

void SceneEffect::drawWireframe(Mesh& mesh, std::uint8_t colour)
{
    for (int f = 1; f <= mesh.faceCount; ++f) {
        const std::int32_t(*p)[2] = mesh.faces[f].screen;
        drawLine(p[0][0], p[0][1], p[1][0], p[1][1], colour, pixels);
        drawLine(p[1][0], p[1][1], p[2][0], p[2][1], colour, pixels);
        drawLine(p[0][0], p[0][1], p[2][0], p[2][1], colour, pixels);
    }
}
