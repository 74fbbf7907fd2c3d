#include "render/effect.h"
#include "render/fixed_point.h"

#include <cmath>
#include <cstdlib>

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

struct Segment {
    std::int64_t ax, ay, bx, by;
};

// Clips to rows 0..lastRow, a at the top; false when nothing is left.
bool clipRows(Segment& s)
{
    if (s.by < 0 || s.ay > lastRow)
        return false;
    if (s.ay < 0) {
        s.ax = s.ax - truncate(product(s.bx - s.ax, s.ay) / static_cast<double>(s.by - s.ay));
        s.ay = 0;
    }
    if (s.by > lastRow) {
        s.bx = truncate(static_cast<double>(s.ax) +
                        product(s.bx - s.ax, lastRow - s.ay) / static_cast<double>(s.by - s.ay));
        s.by = lastRow;
    }
    return true;
}

// Clips to columns 0..lastColumn; false when nothing is left. A line that still
// runs leftward after its own clip skips the rightward clip.
bool clipColumns(Segment& s)
{
    bool leftward = false;
    if (s.bx < s.ax) {
        if (s.ax < 0 || s.bx > lastColumn)
            return false;
        if (s.ax > lastColumn) {
            s.ay = s.ay + truncate(product(s.by - s.ay, lastColumn - s.ax) / static_cast<double>(s.bx - s.ax));
            s.ax = lastColumn;
        }
        if (s.bx < 0) {
            s.by = truncate(static_cast<double>(s.ay) - product(s.by - s.ay, s.ax) / static_cast<double>(s.bx - s.ax));
            s.bx = 0;
        }
        leftward = s.bx < s.ax;
    }
    if (!leftward) {
        if (s.ax > lastColumn || s.bx < 0)
            return false;
        if (s.ax < 0) {
            s.ay = s.ay - truncate(product(s.by - s.ay, s.ax) / static_cast<double>(s.bx - s.ax));
            s.ax = 0;
        }
        if (s.bx > lastColumn) {
            s.by = truncate(static_cast<double>(s.ay) +
                            product(s.by - s.ay, lastColumn - s.ax) / static_cast<double>(s.bx - s.ax));
            s.bx = lastColumn;
        }
    }
    return true;
}

} // namespace

void Effect::drawLine(int x0, int y0, int x1, int y1, std::uint8_t colour, std::uint8_t* buffer)
{
    Segment s = y0 > y1 ? Segment{x1, y1, x0, y0} : Segment{x0, y0, x1, y1};
    if (!clipRows(s) || !clipColumns(s))
        return;
    const std::int64_t dx = s.bx - s.ax;
    const std::int64_t dy = s.by - s.ay;
    if (std::llabs(dy) >= std::llabs(dx)) {
        // Steep, exact diagonals and single points alike: one pixel per row.
        const std::int64_t step = fixedStep(s.ax, s.bx, dy);
        std::int64_t x = s.ax * 65536;
        for (std::int64_t y = s.ay; y <= s.by; ++y) {
            putPixel(static_cast<int>(x >> 16), static_cast<int>(y), colour, buffer);
            x += step;
        }
    } else {
        if (s.bx < s.ax)
            s = Segment{s.bx, s.by, s.ax, s.ay};
        const std::int64_t step = fixedStep(s.ay, s.by, s.bx - s.ax);
        std::int64_t y = s.ay * 65536;
        for (std::int64_t x = s.ax; x <= s.bx; ++x) {
            putPixel(static_cast<int>(x), static_cast<int>(y >> 16), colour, buffer);
            y += step;
        }
    }
}
