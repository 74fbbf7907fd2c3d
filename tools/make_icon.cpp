// Writes the program's icon from its own artwork: the textured cube as the
// show draws it, cut square as it looks on a 4:3 screen (180x150 frame
// pixels), enlarged or reduced nearest-neighbour so it keeps its pixels and
// its palette: indexed PNGs of 48, 128 and 256 pixels, an icon file of the
// three (for the Windows programs) and 64x64 0xAARRGGBB little-endian (the
// window's icon).
//   make_icon 48.png 128.png 256.png ICON.ico WINDOW.argb
#include "driver/effect_frames.h"
#include "driver/show_table.h"
#include "platform/system/png_writer.h"
#include "tools/asset_file.h"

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
    if (argc != 6) {
        std::fprintf(stderr, "usage: make_icon 48.png 128.png 256.png ICON.ico WINDOW.argb\n");
        return 2;
    }
    EffectFrames frames(findStage(effectName)->make());
    const std::uint8_t* frame = nullptr;
    for (int i = 0; i <= frameNumber; ++i)
        frame = frames.next();
    const std::uint32_t* palette = frames.palette();

    const int sizes[] = {48, 128, 256};
    std::vector<std::string> pngs;
    for (int i = 0; i < 3; ++i) {
        const int size = sizes[i];
        const std::string path = argv[1 + i];
        std::string error;
        if (!os::writeIndexedPng(path, size, size, cut(frame, size).data(), palette, error)) {
            std::fprintf(stderr, "make_icon: %s\n", error.c_str());
            return 1;
        }
        pngs.push_back(readAll(path));
    }

    // An icon file of PNG images: a directory of one entry per size, then the images.
    std::string ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, static_cast<unsigned>(pngs.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pngs.size());
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        ico += static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]); // 0 means 256
        ico += static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]);
        ico += '\0'; // colours: not a palette icon
        ico += '\0';
        put16(ico, 1);  // planes
        put16(ico, 32); // bits per pixel once decoded
        put32(ico, static_cast<std::uint32_t>(pngs[i].size()));
        put32(ico, offset);
        offset += static_cast<std::uint32_t>(pngs[i].size());
    }
    for (const std::string& png : pngs)
        ico += png;

    std::string argb;
    for (const std::uint8_t index : cut(frame, 64))
        put32(argb, 0xFF000000u | palette[index]);

    if (!writeAsset(argv[4], ico) || !writeAsset(argv[5], argb)) {
        std::fprintf(stderr, "make_icon: cannot write %s or %s\n", argv[4], argv[5]);
        return 1;
    }
    return 0;
}
