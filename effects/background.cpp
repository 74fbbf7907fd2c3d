#include "render/scene_effect.h"

#include <cmath>

namespace {

double pattern(int number, int x, int y)
{
    const double fx = x, fy = y;
    switch (number) {
    case 1:
        return 120 * std::cos(std::sin(std::sqrt(320 - fx)) * std::sqrt(200 - fy));
    case 2:
        return 120 * std::sin(std::cos(fx / 30) * std::sqrt(static_cast<double>(x * y)));
    case 3:
        return 120 * std::cos(static_cast<double>(x * y) / 8);
    case 4:
        return std::cos(fx / 10) * (120 * std::sin(fy / 10));
    case 5: {
        const double a = 10 * fy / (fx + 200);
        const double b = 10 * fx / (fy + 200);
        return std::sin(a * a) * (120 * std::cos(b * b));
    }
    default:
        return 0; // no such pattern: a flat 130
    }
}

} // namespace

void SceneEffect::buildBackground(int number)
{
    for (int x = 0; x < frameWidth; ++x)
        for (int y = 0; y < frameHeight; ++y)
            putPixel(x, y, static_cast<std::uint8_t>(130 + static_cast<int>(pattern(number, x, y))), background);
}
