#include "render/effect.h"
#include "render/fixed_point.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Clipping keeps every coordinate it produces between the line's own ends, so
// the clamp only guards the conversion against values no line can reach.
std::int64_t truncate(double value)
{
    if (std::isnan(value))
        return 0;
    if (value > 4e18)
        return 4'000'000'000'000'000'000;
    if (value < -4e18)
        return -4'000'000'000'000'000'000;
    return static_cast<std::int64_t>(value);
}

// Products are formed wide (exact wherever a 32-bit product was), the division in double.
double product(std::int64_t a, std::int64_t b) { return static_cast<double>(a) * static_cast<double>(b); }

} // namespace

void Effect::drawLine(int x0, int y0, int x1, int y1, std::uint8_t colour, std::uint8_t* buffer)
{
    std::int64_t ax = x0, ay = y0, bx = x1, by = y1;
    if (y0 > y1) {
        ax = x1;
        ay = y1;
        bx = x0;
        by = y0;
    }
    if (by < 0 || ay > lastRow)
        return;
    if (ay < 0) {
        ax = ax - truncate(product(bx - ax, ay) / static_cast<double>(by - ay));
        ay = 0;
    }
    if (by > lastRow) {
        bx = truncate(static_cast<double>(ax) + product(bx - ax, lastRow - ay) / static_cast<double>(by - ay));
        by = lastRow;
    }
    // A line that still runs leftward after its own clip skips the rightward clip.
    bool leftward = false;
    if (bx < ax) {
        if (ax < 0 || bx > lastColumn)
            return;
        if (ax > lastColumn) {
            ay = ay + truncate(product(by - ay, lastColumn - ax) / static_cast<double>(bx - ax));
            ax = lastColumn;
        }
        if (bx < 0) {
            by = truncate(static_cast<double>(ay) - product(by - ay, ax) / static_cast<double>(bx - ax));
            bx = 0;
        }
        leftward = bx < ax;
    }
    if (!leftward) {
        if (ax > lastColumn || bx < 0)
            return;
        if (ax < 0) {
            ay = ay - truncate(product(by - ay, ax) / static_cast<double>(bx - ax));
            ax = 0;
        }
        if (bx > lastColumn) {
            by = truncate(static_cast<double>(ay) + product(by - ay, lastColumn - ax) / static_cast<double>(bx - ax));
            bx = lastColumn;
        }
    }

    const std::int64_t dx = bx - ax;
    const std::int64_t dy = by - ay;
    if (std::llabs(dy) >= std::llabs(dx)) {
        // Steep, exact diagonals and single points alike: one pixel per row.
        const std::int64_t step = fixedStep(ax, bx, dy);
        std::int64_t x = ax * 65536;
        for (std::int64_t y = ay; y <= by; ++y) {
            putPixel(static_cast<int>(x >> 16), static_cast<int>(y), colour, buffer);
            x += step;
        }
    } else {
        if (bx < ax) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        const std::int64_t step = fixedStep(ay, by, bx - ax);
        std::int64_t y = ay * 65536;
        for (std::int64_t x = ax; x <= bx; ++x) {
            putPixel(static_cast<int>(x), static_cast<int>(y >> 16), colour, buffer);
            y += step;
        }
    }
}
