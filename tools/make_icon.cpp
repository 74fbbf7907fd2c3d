// Writes the program's icon from its own artwork: the textured cube as the
// show draws it, cut square as it looks on a 4:3 screen (180x150 frame
// pixels), enlarged or reduced nearest-neighbour so it keeps its pixels and
// its palette, the black around it transparent: indexed PNGs of 16, 32, 48,
// 64, 128 and 256 pixels, an icon file of the six (for the Windows programs:
// 32-bit bitmaps, the largest a PNG) and 64x64 0xAARRGGBB little-endian (the
// window's icon).
//   make_icon 16.png 32.png 48.png 64.png 128.png 256.png ICON.ico WINDOW.argb
#include "driver/effect_frames.h"
#include "driver/show_table.h"
#include "platform/system/png_writer.h"
#include "tools/asset_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* effectName = "3D2";
constexpr int frameNumber = 300;
// A square on the 4:3 screen: each frame pixel is 1.2 times taller than wide.
constexpr int cropX = 75, cropY = 17, cropW = 180, cropH = 150;

std::vector<std::uint8_t> cut(const std::uint8_t* frame, int size)
{
    std::vector<std::uint8_t> icon(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            icon[static_cast<std::size_t>(y) * size + x] =
                frame[(cropY + y * cropH / size) * frameWidth + cropX + x * cropW / size];
    return icon;
}

// The black reached from the icon's edge without crossing the cube: what is
// seen through. Black inside the cube's outline stays.
std::vector<bool> background(const std::vector<std::uint8_t>& icon, int size, const std::uint32_t* palette)
{
    std::vector<bool> through(icon.size(), false);
    std::vector<int> pending;
    const auto visit = [&](int x, int y) {
        const std::size_t at = static_cast<std::size_t>(y) * size + x;
        if (x < 0 || y < 0 || x >= size || y >= size || through[at] || (palette[icon[at]] & 0xFFFFFF) != 0)
            return;
        through[at] = true;
        pending.push_back(static_cast<int>(at));
    };
    for (int i = 0; i < size; ++i) {
        visit(i, 0), visit(i, size - 1), visit(0, i), visit(size - 1, i);
    }
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        const int x = at % size, y = at / size;
        visit(x + 1, y), visit(x - 1, y), visit(x, y + 1), visit(x, y - 1);
    }
    return through;
}

void put16(std::string& out, unsigned v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8 & 0xFF);
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main(int argc, char** argv)
{
    constexpr int sizes[] = {16, 32, 48, 64, 128, 256};
    constexpr int count = static_cast<int>(std::size(sizes));
    if (argc != count + 3) {
        std::fprintf(stderr, "usage: make_icon 16.png 32.png 48.png 64.png 128.png 256.png ICON.ico WINDOW.argb\n");
        return 2;
    }
    EffectFrames frames(findStage(effectName)->make());
    const std::uint8_t* frame = nullptr;
    for (int i = 0; i <= frameNumber; ++i)
        frame = frames.next();
    // The background takes an entry the cut never uses, so only it is transparent.
    std::array<std::uint32_t, 256> palette{};
    std::copy(frames.palette(), frames.palette() + 256, palette.begin());
    std::array<bool, 256> used{};
    for (const std::uint8_t index : cut(frame, sizes[count - 1]))
        used[index] = true;
    const int clear = static_cast<int>(std::find(used.begin(), used.end(), false) - used.begin());
    if (clear == 256) {
        std::fprintf(stderr, "make_icon: the picture uses every colour; none is left to be transparent\n");
        return 1;
    }
    palette[static_cast<std::size_t>(clear)] = 0;

    std::vector<std::string> images; // as the icon file holds them
    std::vector<std::uint32_t> window; // 0xAARRGGBB
    for (int i = 0; i < count; ++i) {
        const int size = sizes[i];
        std::vector<std::uint8_t> icon = cut(frame, size);
        const std::vector<bool> through = background(icon, size, palette.data());
        std::vector<std::uint32_t> argb(icon.size());
        for (std::size_t p = 0; p < icon.size(); ++p) {
            if (through[p])
                icon[p] = static_cast<std::uint8_t>(clear);
            argb[p] = through[p] ? 0u : 0xFF000000u | palette[icon[p]];
        }
        std::string error;
        if (!os::writeIndexedPng(argv[1 + i], size, size, icon.data(), palette.data(), error, clear)) {
            std::fprintf(stderr, "make_icon: %s\n", error.c_str());
            return 1;
        }
        if (size == 64)
            window = argb;
        if (size == 256) {
            // A 256-pixel bitmap would be a quarter of a megabyte: the icon file takes a PNG there.
            const std::string path = std::string(argv[count + 1]) + ".png";
            if (!os::writeRgbaPng(path, size, size, argb.data(), error)) {
                std::fprintf(stderr, "make_icon: %s\n", error.c_str());
                return 1;
            }
            images.push_back(readAll(path));
            std::remove(path.c_str());
            continue;
        }
        // A 32-bit bitmap: its header, the rows bottom up in BGRA, then the 1-bit mask (unused with alpha).
        std::string bitmap;
        put32(bitmap, 40);
        put32(bitmap, static_cast<std::uint32_t>(size));
        put32(bitmap, static_cast<std::uint32_t>(2 * size)); // the picture and its mask
        put16(bitmap, 1);
        put16(bitmap, 32);
        for (int field = 0; field < 6; ++field)
            put32(bitmap, 0);
        for (int y = size - 1; y >= 0; --y)
            for (int x = 0; x < size; ++x)
                put32(bitmap, argb[static_cast<std::size_t>(y) * size + x]);
        const int maskRow = (size + 31) / 32 * 4;
        for (int y = size - 1; y >= 0; --y) {
            std::string row(static_cast<std::size_t>(maskRow), '\0');
            for (int x = 0; x < size; ++x)
                if (argb[static_cast<std::size_t>(y) * size + x] >> 24 == 0)
                    row[static_cast<std::size_t>(x / 8)] =
                        static_cast<char>(row[static_cast<std::size_t>(x / 8)] | (0x80 >> (x % 8)));
            bitmap += row;
        }
        images.push_back(bitmap);
    }

    // An icon file: a directory of one entry per size, then the images.
    std::string ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        ico += static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]); // 0 means 256
        ico += static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]);
        ico += '\0'; // colours: not a palette icon
        ico += '\0';
        put16(ico, 1);  // planes
        put16(ico, 32); // bits per pixel
        put32(ico, static_cast<std::uint32_t>(images[i].size()));
        put32(ico, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const std::string& image : images)
        ico += image;

    std::string argb;
    for (const std::uint32_t pixel : window)
        put32(argb, pixel);

    if (!writeAsset(argv[count + 1], ico) || !writeAsset(argv[count + 2], argb)) {
        std::fprintf(stderr, "make_icon: cannot write %s or %s\n", argv[count + 1], argv[count + 2]);
        return 1;
    }
    return 0;
}
