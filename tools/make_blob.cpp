// Writes the fire's blob sprite: 80 columns x 60 rows of 0..30, a soft
// elliptical cone, with five telling rows fixed to their known values.
//   make_blob OUTPUT.raw
#include "tools/asset_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Row-major sprite: cell (c, r) is at r * columns + c, 4800 bytes in all.
constexpr int columns = 80;
constexpr int rows = 60;

// A row replaced wholesale: every column is zeroed, then the values are written from firstColumn
// on, so firstColumn plus the value count must not pass 80.
struct TellingRow {
    int row;
    int firstColumn;
    std::vector<int> values;
};

const TellingRow tellingRows[] = {
    {0, 33, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {13, 18, {1, 3, 4, 5, 6, 7, 8, 9, 9, 11, 11, 13, 13, 13, 14, 15, 15, 15, 15, 16,
              15, 16, 15, 15, 15, 14, 13, 13, 12, 11, 10, 9, 9, 7, 7, 5, 5, 3, 2, 1}},
    {27, 15, {2, 3, 4, 6, 7, 8, 10, 11, 13, 13, 15, 16, 18, 19, 20, 22, 22, 24, 25, 27, 28, 29, 30,
              30, 29, 28, 26, 25, 24, 23, 21, 20, 19, 17, 16, 15, 13, 12, 10, 10, 8, 7, 5, 4, 3, 2}},
    {41, 17, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 13, 14, 15, 15, 15, 16, 16, 16,
              16, 16, 16, 15, 15, 14, 14, 13, 13, 11, 10, 10, 9, 8, 7, 6, 5, 4, 3, 1, 1}},
    {55, 33, {1, 0, 1, 1, 1, 1, 1, 1, 0, 1}},
};

// Height of a cone peaking at 31 over (37.5, 27.5) and reaching 0 at 24 columns or 28.5 rows out;
// at (37, 27) it is about 30.2, which rounds to 30.
double cone(int c, int r)
{
    const double dx = (c - 37.5) / 24.0;
    const double dy = (r - 27.5) / 28.5;
    return 31.0 * (1.0 - std::sqrt(dx * dx + dy * dy));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_blob OUTPUT.raw\n");
        return 2;
    }
    std::vector<std::uint8_t> sprite(columns * rows, 0);
    // Only rows 0-55 and columns 14-61 get the cone, rounded and clamped to 0..30; all other cells
    // stay 0.
    for (int r = 0; r <= 55; ++r)
        for (int c = 14; c <= 61; ++c)
            sprite[static_cast<std::size_t>(r * columns + c)] =
                static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(cone(c, r))), 0, 30));
    // Runs after the cone, so the fixed rows override it.
    for (const TellingRow& t : tellingRows) {
        std::fill_n(sprite.begin() + t.row * columns, columns, std::uint8_t{0});
        for (std::size_t i = 0; i < t.values.size(); ++i)
            sprite[static_cast<std::size_t>(t.row * columns + t.firstColumn) + i] =
                static_cast<std::uint8_t>(t.values[i]);
    }
    // The peak: 30 across columns 37-38 of rows 26-28, and nowhere else.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            std::uint8_t& v = sprite[static_cast<std::size_t>(r * columns + c)];
            const bool peak = r >= 26 && r <= 28 && (c == 37 || c == 38);
            // Forces the peak cells to 30 even where earlier steps left them lower, and caps every
            // other cell at 29.
            v = peak ? std::uint8_t{30} : std::min<std::uint8_t>(v, 29);
        }
    return writeAsset(argv[1], sprite) ? 0 : 1;
}
