#include "render/effect.h"

#include <utility>

void Effect::drawSpan(int xa, int xb, int ca, int cb, int y, std::uint8_t* buffer)
{
    std::int64_t left = xa, right = xb, cl = ca, cr = cb;
    if (left > right) {
        std::swap(left, right);
        std::swap(cl, cr);
    }
    std::int64_t step = 0;
    if (right != left)
        step = ((cr - cl) * 256) / (right - left);
    if (right < 0 || left > lastColumn || y > lastRow || y < 0)
        return;
    // The colour accumulator runs modulo 2^64: only its bits 8..15 reach the
    // frame, and those equal what 32-bit arithmetic gives wherever that does
    // not overflow, so no input can make the sum undefined.
    std::uint64_t acc = static_cast<std::uint64_t>(cl) * 256u;
    if (left < 0) {
        acc = (acc - static_cast<std::uint64_t>(step) * static_cast<std::uint64_t>(left)) & ~std::uint64_t{255};
        left = 0;
    }
    if (right > lastColumn)
        right = lastColumn;
    std::uint8_t* row = buffer + y * frameWidth;
    for (std::int64_t x = left; x <= right; ++x) {
        row[x] = static_cast<std::uint8_t>(acc >> 8);
        acc += static_cast<std::uint64_t>(step);
    }
}
