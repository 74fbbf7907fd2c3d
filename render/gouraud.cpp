#include "render/gouraud.h"

#include "render/effect.h"
#include "render/fixed_point.h"

#include <algorithm>
#include <utility>

namespace {

// One edge's 16.16 accumulators for x and colour, and their per-row steps.
struct Edge {
    std::int64_t x, c, dx, dc;
    void advance(std::int64_t rows)
    {
        x += dx * rows;
        c += dc * rows;
    }
};

// Paints rows yStart..yEnd between two edges. Rows off the screen are stepped
// over arithmetically, so a triangle of any height costs only its visible rows;
// products of a step and a row count never exceed the edge's own extent.
void paintRows(std::int64_t yStart, std::int64_t yEnd, Edge longEdge, Edge shortEdge, std::uint8_t* buffer)
{
    const std::int64_t first = std::max<std::int64_t>(yStart, 0);
    const std::int64_t last = std::min<std::int64_t>(yEnd, lastRow);
    if (first > last)
        return;
    longEdge.advance(first - yStart);
    shortEdge.advance(first - yStart);
    for (std::int64_t y = first; y <= last; ++y) {
        Effect::drawSpan(static_cast<int>(longEdge.x >> 16), static_cast<int>(shortEdge.x >> 16),
                         static_cast<int>(longEdge.c >> 16), static_cast<int>(shortEdge.c >> 16), static_cast<int>(y),
                         buffer);
        longEdge.advance(1);
        shortEdge.advance(1);
    }
}

} // namespace

void fillGouraudTriangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                         std::int32_t y3, std::int32_t c1, std::int32_t c2, std::int32_t c3, std::uint8_t* buffer)
{
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        std::swap(c1, c2);
    }
    if (y1 > y3) {
        std::swap(x1, x3);
        std::swap(y1, y3);
        std::swap(c1, c3);
    }
    if (y2 > y3) {
        std::swap(x2, x3);
        std::swap(y2, y3);
        std::swap(c2, c3);
    }
    const std::int64_t upperRows = static_cast<std::int64_t>(y2) - y1;
    const std::int64_t lowerRows = static_cast<std::int64_t>(y3) - y2;
    const std::int64_t allRows = static_cast<std::int64_t>(y3) - y1;
    const std::int64_t fx1 = static_cast<std::int64_t>(x1) * 65536, fc1 = static_cast<std::int64_t>(c1) * 65536;
    const std::int64_t fx2 = static_cast<std::int64_t>(x2) * 65536, fc2 = static_cast<std::int64_t>(c2) * 65536;

    Edge longEdge{fx1, fc1, fixedStep(x1, x3, allRows), fixedStep(c1, c3, allRows)};
    const Edge upperShort{fx1, fc1, fixedStep(x1, x2, upperRows), fixedStep(c1, c2, upperRows)};
    paintRows(y1, y2, longEdge, upperShort, buffer);

    // The long edge goes on from where the upper part left it, one row back:
    // row y2 is painted again with the short edge exactly at corner 2.
    longEdge.advance(upperRows);
    const Edge lowerShort{fx2, fc2, fixedStep(x2, x3, lowerRows), fixedStep(c2, c3, lowerRows)};
    paintRows(y2, y3, longEdge, lowerShort, buffer);
}
