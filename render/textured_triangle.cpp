#include "render/textured_triangle.h"

#include "render/effect.h"
#include "render/fixed_point.h"

#include <algorithm>
#include <utility>

namespace {

struct Corner {
    std::int64_t x, y, u, v;
};

// Walks one edge from its upper corner a to its lower corner b, storing the
// rows that lie on screen. Rows above the screen are stepped over at once; a
// step times a row count never exceeds the edge's own extent.
void walkEdge(const Corner& a, const Corner& b, EdgeRow* rows)
{
    const std::int64_t height = b.y - a.y;
    const std::int64_t dx = fixedStep(a.x, b.x, height), du = fixedStep(a.u, b.u, height),
                       dv = fixedStep(a.v, b.v, height);
    const std::int64_t first = std::max<std::int64_t>(a.y, 0);
    const std::int64_t last = std::min<std::int64_t>(b.y, lastRow);
    const std::int64_t skipped = first - a.y;
    std::int64_t x = a.x * 65536 + skipped * dx, u = a.u * 65536 + skipped * du, v = a.v * 65536 + skipped * dv;
    for (std::int64_t y = first; y <= last; ++y) {
        rows[y] = EdgeRow{static_cast<std::int32_t>(x >> 16), static_cast<std::int32_t>(u >> 16),
                          static_cast<std::int32_t>(v >> 16)};
        x += dx;
        u += du;
        v += dv;
    }
}

// Fills row y between its two edge ends with texels interpolated across it.
void fillRow(std::int64_t y, const EdgeRow& s, const EdgeRow& l, const std::uint8_t* texture, std::uint8_t* buffer)
{
    const bool shortIsLeft = s.x <= l.x;
    const EdgeRow& left = shortIsLeft ? s : l;
    const EdgeRow& right = shortIsLeft ? l : s;
    std::int64_t xL = left.x, uL = left.u, vL = left.v;
    std::int64_t xR = right.x;
    const std::int64_t stepU = fixedStep(uL, right.u, xR - xL), stepV = fixedStep(vL, right.v, xR - xL);
    if (xL < 0) {
        if (xR <= 0)
            return;
        // The fraction at column 0 is dropped: the walk restarts on a whole texel.
        uL = (uL * 65536 - xL * stepU) >> 16;
        vL = (vL * 65536 - xL * stepV) >> 16;
        xL = 0;
    }
    if (xL > lastColumn)
        return;
    if (xR > lastColumn) {
        if (xL >= lastColumn)
            return;
        xR = lastColumn;
    }
    std::int64_t u = uL * 65536, v = vL * 65536;
    for (std::int64_t x = xL; x <= xR; ++x) {
        // The dropped fraction can carry a coordinate one texel below 0 at a
        // span's end; the offset wraps into the texture instead of before it.
        const std::int64_t offset = (u >> 16) + (v >> 16) * 128;
        Effect::putPixel(static_cast<int>(x), static_cast<int>(y), texture[offset & 16383], buffer);
        u += stepU;
        v += stepV;
    }
}

} // namespace

void fillTexturedTriangle(const MeshFace& face, EdgeRow* shortSideRows, EdgeRow* longSideRows, std::uint8_t* buffer)
{
    Corner c[3];
    for (int j = 0; j < 3; ++j)
        c[j] = Corner{face.screen[j][0], face.screen[j][1], face.texCoord[j][0], face.texCoord[j][1]};
    if (c[0].y > c[1].y)
        std::swap(c[0], c[1]);
    if (c[0].y > c[2].y)
        std::swap(c[0], c[2]);
    if (c[1].y > c[2].y)
        std::swap(c[1], c[2]);

    walkEdge(c[0], c[1], shortSideRows);
    walkEdge(c[0], c[2], longSideRows);
    walkEdge(c[1], c[2], shortSideRows);

    const std::int64_t top = std::max<std::int64_t>(c[0].y, 0);
    const std::int64_t bottom = std::min<std::int64_t>(c[2].y, lastRow);
    for (std::int64_t y = top; y <= bottom; ++y)
        fillRow(y, shortSideRows[y], longSideRows[y], face.texture, buffer);
}
