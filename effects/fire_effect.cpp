/*
 * Renders the fire stage. Each frame, renderFrame adds the blob sprites along their sine paths,
 * stamps the credits, seeds random heat into the bottom heat rows and averages heat upward, then
 * copies the heat rows into the frame's lower part. The constructor precomputes each path's
 * reciprocals. heatPrevious carries the heat rows into the next frame's spread, and frameCount
 * advances the blob paths.
 */
#include "effects/fire_effect.h"
#include "effects/credit_stamps.h"

#include "effects/draw_random.h"
#include "render/blob_sprite.h"

#include <cmath>
#include <cstring>

namespace {

// A path term's divisor, and whether the product of time and reciprocal is rounded to float
// precision before the trig call.
struct Divisor {
    double value;
    bool roundArgument;
};

// Per blob: the base point, the first x and y divisors, and the second terms' amplitudes and
// divisors; the first terms' amplitudes come from the constructor.
struct PathTable {
    double baseX, baseY;
    Divisor dx1, dy1;
    double ax;
    Divisor dx2;
    double ay;
    Divisor dy2;
};

constexpr Divisor d(double v) { return {v, false}; }
constexpr Divisor s(double v) { return {v, true}; }

// Groups of five share base and first divisors.
constexpr PathTable pathTable[FireEffect::blobCount] = {
    {160, 60, d(28), d(26), 18, d(25), 18, s(25)},
    {160, 60, d(28), d(26), 18, d(24), 18, d(26)},
    {160, 60, d(28), d(26), 18, d(23), 18, d(26.5)},
    {160, 60, d(28), d(26), 10, d(23), 10, d(20)},
    {160, 60, d(28), d(26), 10, d(24), 10, d(20.5)},
    {190, 40, d(23), d(27), 18, s(26), 18, d(22)},
    {190, 40, d(23), d(27), 18, s(27), 18, d(23.5)},
    {190, 40, d(23), d(27), 18, d(27.5), 18, s(23)},
    {190, 40, d(23), d(27), 10, d(26.5), 10, s(25)},
    {190, 40, d(23), d(27), 10, s(26), 10, d(25.5)},
    {220, 80, d(25), s(29), 18, d(21), 18, d(21.5)},
    {220, 80, d(25), s(29), 18, s(22), 18, d(22.5)},
    {220, 80, d(25), s(29), 18, d(23), 18, d(23.5)},
    {220, 80, d(25), s(29), 10, s(29), 10, d(28.5)},
    {220, 80, d(25), s(29), 10, d(29.5), 10, d(28.5)},
};

// A whole divisor gets a float reciprocal widened to double, any other a double one; e.g. 28 gives
// the float nearest 1/28, while 26.5 gives 1.0/26.5 in double.
double reciprocal(double divisor)
{
    const bool whole = divisor == std::floor(divisor);
    return whole ? static_cast<double>(1.0f / static_cast<float>(divisor)) : 1.0 / divisor;
}

double argument(float t, const double recip, bool roundArgument)
{
    const double a = static_cast<double>(t) * recip;
    return roundArgument ? static_cast<double>(static_cast<float>(a)) : a;
}

constexpr int coolRowsEnd = 180 * frameWidth;
constexpr int shownHeat = 160 * frameWidth;

using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
using Words8 = std::uint16_t __attribute__((vector_size(16)));

} // namespace

// The first x and y terms use fixed amplitudes 15 and 10; Path is filled in x1, x2, y1, y2 order,
// while the table lists dx1 and dy1 before the second terms.
FireEffect::FireEffect()
{
    setName(stageName);
    frameCount = 0;
    for (int i = 0; i < blobCount; ++i) {
        const PathTable& p = pathTable[i];
        paths_[static_cast<std::size_t>(i)] = Path{
            p.baseX,
            p.baseY,
            {15.0, reciprocal(p.dx1.value), p.dx1.roundArgument},
            {p.ax, reciprocal(p.dx2.value), p.dx2.roundArgument},
            {10.0, reciprocal(p.dy1.value), p.dy1.roundArgument},
            {p.ay, reciprocal(p.dy2.value), p.dy2.roundArgument},
        };
    }
}

// Entries are written between lock and unlock. Entries 1 to 21 rise by 12 in the low byte, from 12
// to 252. Entries 22 to 26 keep the low byte at 0xFF and raise both upper bytes by 63 per step,
// ending at 0xFCFCFF.
void FireEffect::setupPalette()
{
    std::uint32_t* entries = palette.lock();
    entries[0] = 0x000000;
    for (std::uint32_t i = 1; i <= 21; ++i)
        entries[i] = 12 * i;
    for (std::uint32_t i = 22; i <= 26; ++i) {
        const std::uint32_t rg = 63 * (i - 22);
        entries[i] = rg << 16 | rg << 8 | 0xFF;
    }
    for (int i = 27; i <= 253; ++i)
        entries[i] = 0xFFFFFF;
    entries[254] = 0xFF0000;
    entries[255] = 0xFFFFFF;
    palette.unlock();
}

void FireEffect::blobPosition(int blob, std::int32_t frame, int& x, int& y, double (*sine)(double),
                              double (*cosine)(double)) const
{
    // The frame is offset by 500 and held as a float, so at frame 0 the paths are at the phase of
    // time 500.
    const float t = static_cast<float>(frame + 500);
    const Path& p = paths_[static_cast<std::size_t>(blob)];
    const double fx = p.baseX + p.x1.amplitude * sine(argument(t, p.x1.reciprocal, p.x1.roundArgument)) +
                      p.x2.amplitude * sine(argument(t, p.x2.reciprocal, p.x2.roundArgument));
    const double fy = p.baseY + p.y1.amplitude * cosine(argument(t, p.y1.reciprocal, p.y1.roundArgument)) +
                      p.y2.amplitude * cosine(argument(t, p.y2.reciprocal, p.y2.roundArgument));
    // Truncates toward zero.
    x = static_cast<int>(fx);
    y = static_cast<int>(fy);
}

void FireEffect::addBlob(int x, int y)
{
    // Sixteen bytes at a time in plain vector arithmetic; bytes wrap modulo 256
    // exactly as single additions do.
    static_assert(blobSpriteColumns % 16 == 0);
    // Rows step by frameWidth, while the origin is computed with width; the caller's positions
    // must keep every sprite row inside pixels.
    const std::int64_t origin = static_cast<std::int64_t>(width) * y + x + 240;
    for (int r = 0; r < blobSpriteRows; ++r) {
        std::uint8_t* target = pixels + origin + frameWidth * r;
        const std::uint8_t* source = blob_sprite + r * blobSpriteColumns;
        for (int c = 0; c < blobSpriteColumns; c += 16) {
            Bytes16 sum, add;
            std::memcpy(&sum, target + c, 16);
            std::memcpy(&add, source + c, 16);
            sum += add;
            std::memcpy(target + c, &sum, 16);
        }
    }
}

void FireEffect::seedHeat()
{
    for (int x = 0; x < frameWidth; ++x) {
        // Rows 200 and 201 each get fresh random heat from 1 to 50 in every column.
        heatCurrent[200][x] = static_cast<std::uint8_t>(drawRandom() % 50 + 1);
        heatCurrent[201][x] = static_cast<std::uint8_t>(drawRandom() % 50 + 1);
    }
    // One random column then gets heat 55 in a 3x3 block around row 201, wrapping into the
    // neighbouring row at the side edges. The draws come in a fixed order, 640 for the rows and
    // then one for the column, so runs repeat exactly.
    const int h = drawRandom() % frameWidth;
    std::uint8_t* heat = &heatCurrent[0][0];
    for (int d : {-321, -320, -319, -1, 0, 1, 319, 320, 321})
        heat[201 * frameWidth + h + d] = 55;
}

void FireEffect::spreadHeat()
{
    // Neighbours by linear offset: column 0's left neighbour is the previous
    // row's last byte, column 319's right one the next row's first. Eight cells
    // at a time in 16-bit lanes, wide enough for any four bytes.
    static_assert(shownHeat % 8 == 0 && coolRowsEnd % 8 == 0);
    const std::uint8_t* previous = &heatPrevious[0][0];
    std::uint8_t* current = &heatCurrent[0][0];
    auto load = [previous](int at) {
        Bytes8 bytes;
        std::memcpy(&bytes, previous + at, 8);
        return __builtin_convertvector(bytes, Words8);
    };
    // Each cell becomes the average of the previous frame's three cells one row below and the cell
    // two rows below; e.g. 40, 40, 40 and 44 average to 41.
    for (int j = shownHeat; j < frameBytes; j += 8) {
        const Words8 sum = load(j + 319) + load(j + 320) + load(j + 321) + load(j + 640);
        Words8 v = sum >> 2;
        // Only cells before row 180 cool, and zero stays zero because its mask lane is false; the
        // 41 above becomes 40.
        if (j < coolRowsEnd)
            v += static_cast<Words8>(v != 0); // a true lane is all ones: minus one
        // An average of four bytes is at most 255, so narrowing back to bytes loses nothing.
        const Bytes8 out = __builtin_convertvector(v, Bytes8);
        std::memcpy(current + j, &out, 8);
    }
}

void FireEffect::renderFrame()
{
    for (int i = 0; i < blobCount; ++i) {
        int x = 0;
        int y = 0;
        blobPosition(i, frameCount, x, y);
        addBlob(x, y);
    }
    // credits must be set here, since it is dereferenced.
    stampActive(credits->stamps, credits->colour);
    seedHeat();
    spreadHeat();
    // Heat rows 160 to 199 replace the frame's rows from 160, overwriting whatever the blobs and
    // stamps put there.
    std::memcpy(pixels + shownHeat, &heatCurrent[160][0], 40 * frameWidth);
    // Keeps rows 160 to 201, including the freshly seeded ones, because the next spread reads up
    // to two rows below each cell.
    std::memcpy(&heatPrevious[160][0], &heatCurrent[160][0], 42 * frameWidth);
    ++frameCount;
}
