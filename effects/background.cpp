/*
 * Fills the scene's background layer pixel by pixel from one of five numbered formulas, each value
 * offset from a base of 130.
 */
#include "effects/scene_effect.h"
#include "render/exact_trig.h"

#include <cmath>

namespace {

double pattern(int number, int x, int y)
{
    const double fx = x, fy = y;
    switch (number) {
    case 1:
        return 120 * exactCos(exactSin(std::sqrt(320 - fx)) * std::sqrt(200 - fy));
    case 2:
        return 120 * exactSin(exactCos(fx / 30) * std::sqrt(static_cast<double>(x * y)));
    case 3:
        return 120 * exactCos(static_cast<double>(x * y) / 8);
    case 4:
        return exactCos(fx / 10) * (120 * exactSin(fy / 10));
    case 5: {
        const double a = 10 * fy / (fx + 200);
        const double b = 10 * fx / (fy + 200);
        return exactSin(a * a) * (120 * exactCos(b * b));
    }
    default:
        return 0; // no such pattern: a flat 130
    }
}

} // namespace

void SceneEffect::buildBackground(int number)
{
    // Walks x in the outer loop and y in the inner one; the pattern is truncated toward zero
    // before 130 is added, so 7.9 gives 137 and -7.9 gives 123.
    for (int x = 0; x < frameWidth; ++x)
        for (int y = 0; y < frameHeight; ++y)
            putPixel(x, y, static_cast<std::uint8_t>(130 + static_cast<int>(pattern(number, x, y))), background);
}
