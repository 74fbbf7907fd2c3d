// Renders frames of one effect without a display, for tests, inspection and
// regression checks.
//   demo_render --effect {fire|3D1|3D2|Plasma} --frames A-B --out DIR [--format raw|png]
//   demo_render --sheet --out DIR      (the decoded credits sheet and texture as PNG)
#include "driver/show_table.h"
#include "platform/ptc.h"
#include "render/picture.h"
#include "tools/effect_frames.h"
#include "platform/png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const usage =
    "usage: demo_render --effect {fire|3D1|3D2|Plasma} --frames A-B --out DIR [--format raw|png] | --sheet --out DIR";

// first and last stay -1 unless --frames was given.
struct Options {
    std::string effect;
    long first = -1;
    long last = -1;
    std::string out;
    bool png = false;
    bool sheet = false;
};

// Parses A-B, for example "10-12" into 10 and 12. Up to 7 digits a side keeps stol in range, and A
// must not exceed B.
bool parseFrames(const std::string& text, long& first, long& last)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= text.size())
        return false;
    const std::string a = text.substr(0, dash), b = text.substr(dash + 1);
    if (a.find_first_not_of("0123456789") != std::string::npos ||
        b.find_first_not_of("0123456789") != std::string::npos || a.size() > 7 || b.size() > 7)
        return false;
    first = std::stol(a);
    last = std::stol(b);
    return first <= last;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--sheet") {
            o.sheet = true;
        } else if (arg == "--effect" && hasValue) {
            o.effect = argv[++i];
        } else if (arg == "--frames" && hasValue) {
            if (!parseFrames(argv[++i], o.first, o.last))
                return false;
        } else if (arg == "--out" && hasValue) {
            o.out = argv[++i];
        } else if (arg == "--format" && hasValue) {
            const std::string f = argv[++i];
            if (f != "raw" && f != "png")
                return false;
            o.png = f == "png";
        } else {
            return false;
        }
    }
    if (o.out.empty())
        return false;
    // Sheet mode refuses an effect or a frame range.
    if (o.sheet)
        return o.effect.empty() && o.first < 0;
    // Effect mode needs a known effect name and a frame range.
    return findStage(o.effect.c_str()) != nullptr && o.first >= 0;
}

// The fclose result is checked too, since buffered data may fail only when it is flushed.
bool writeFile(const std::string& path, const void* data, std::size_t size, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !ok) {
        error = path + ": cannot write";
        return false;
    }
    return true;
}

// 1024 bytes: each of the 256 entries as four bytes, lowest byte first.
bool writePalette(const std::string& path, const std::uint32_t* palette, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<std::uint8_t>((palette[i] >> (8 * k)) & 0xFF));
    return writeFile(path, bytes.data(), bytes.size(), error);
}

bool writeSheet(const std::string& dir, std::string& error)
{
    std::uint32_t grey[256];
    // Index i becomes grey level i in every channel; for example, 0x80 gives 0x808080.
    for (std::uint32_t i = 0; i < 256; ++i)
        grey[i] = i * 0x010101u;
    if (!writeIndexedPng(dir + "/credits.png", frameWidth, frameHeight, CreditSheet.data(), grey, error))
        return false;
    std::vector<std::uint8_t> texture(128 * 128, 0);
    // 16384 bytes is exactly the 128 by 128 texture.
    decodePicture(16384, texture.data(), texture_picture, static_cast<int>(texture_pictureSize));
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = sharedPaletteEntry(i);
    return writeIndexedPng(dir + "/texture.png", 128, 128, texture.data(), colours, error);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }
    // writeSheet reads CreditSheet, so it is decoded before either mode runs.
    decodePicture(frameBytes, CreditSheet.data(), credits_picture, static_cast<int>(credits_pictureSize));
    std::string error;
    if (o.sheet) {
        if (!writeSheet(o.out, error)) {
            std::fprintf(stderr, "demo_render: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }

    try {
        // parse has already checked that findStage finds this effect.
        EffectFrames frames(findStage(o.effect.c_str())->make());
        // Raw frames hold only indices, so the palette goes in a file of its own; PNGs carry their
        // palette.
        if (!o.png && !writePalette(o.out + "/" + o.effect + "-palette.raw", frames.palette(), error)) {
            std::fprintf(stderr, "demo_render: %s\n", error.c_str());
            return 1;
        }
        char frameName[24];
        // Frames come only in order from next(), so those before A are rendered and thrown away.
        for (long frame = 0; frame <= o.last; ++frame) {
            const std::uint8_t* pixels = frames.next();
            if (frame < o.first)
                continue;
            std::snprintf(frameName, sizeof frameName, "%05ld", frame);
            const std::string base = o.out + "/" + o.effect + "-" + frameName;
            const bool ok = o.png ? writeIndexedPng(base + ".png", frameWidth, frameHeight, pixels,
                                                    frames.palette(), error)
                                  : writeFile(base + ".raw", pixels, frameBytes, error);
            if (!ok) {
                std::fprintf(stderr, "demo_render: %s\n", error.c_str());
                return 1;
            }
        }
    } catch (const ptc::DynamicError& failure) {
        // Effect setup or rendering failures are reported here and end with status 1.
        failure.error().report();
        return 1;
    }
    return 0;
}
