// Renders frames of one effect without a display, for tests, inspection and
// regression checks.
//   demo_render --effect {fire|3D1|3D2|Plasma} --frames A-B --out DIR [--format raw|png]
//   demo_render --sheet --out DIR      (the decoded credits sheet and texture as PNG)
#include "driver/effect_frames.h"
#include "driver/option_reader.h"
#include "driver/options.h"
#include "driver/show_table.h"
#include "platform/console/ptc.h"
#include "platform/sdl/notice.h"
#include "platform/system/files.h"
#include "platform/system/png_writer.h"
#include "render/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The figures it quotes (64000 indices, 20000 frames) are written out by hand, so a change to
// frameBytes or maxFrames must be made in this text too.
std::string renderUsage(const std::string& program)
{
    return "usage: " + program + " --effect {fire|3D1|3D2|Plasma} --frames A-B --out DIR [--format raw|png] [--force]\n"
           "       " + program + " --sheet --out DIR [--force]\n"
           "Renders frames A to B of one effect as the show draws them, without a display:\n"
           "raw writes DIR/<effect>-<frame>.raw (64000 palette indices) and DIR/<effect>-palette.raw\n"
           "(256 little-endian 0x00RRGGBB); png writes indexed PNGs. --sheet writes the decoded\n"
           "credits sheet and texture. DIR is created when missing; at most 20000 frames a run.\n"
           "An existing file is never written over (nor through a link) unless --force replaces it.\n";
}

// Twice the golden tables' 3000 frames and more than any stage shows; a
// mistyped range would otherwise fill a disk.
constexpr long maxFrames = 20000;

// first and last stay -1 until --frames is read, and parse takes first < 0 to mean the range is
// missing. png false means raw output.
struct Options {
    std::string effect;
    long first = -1;
    long last = -1;
    std::string out;
    bool png = false;
    bool sheet = false;
    bool force = false;
    bool help = false;
    bool version = false;
};

// Splits at the first dash. Each side must be 1 to 9 decimal digits, so signs and spaces are
// refused. Example: '5-12' gives 5 and 12. '7' and '-3' fail on an empty side, '1-2-3' fails
// because '2-3' is not digits, and '10-2' fails on order.
bool parseFrames(const std::string& text, long& first, long& last, std::string& error)
{
    const std::size_t dash = text.find('-');
    const std::string a = dash == std::string::npos ? "" : text.substr(0, dash);
    const std::string b = dash == std::string::npos ? "" : text.substr(dash + 1);
    const auto number = [](const std::string& t) {
        return !t.empty() && t.size() <= 9 && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!number(a) || !number(b)) {
        error = "--frames '" + text + "': expected two frame numbers A-B, such as 0-99";
        return false;
    }
    // At most 9 digits stays below 2^31, so stol cannot overflow even a 32-bit long.
    first = std::stol(a);
    last = std::stol(b);
    if (first > last) {
        error = "--frames '" + text + "': the first frame comes after the last";
        return false;
    }
    return true;
}

// False with `error` naming what is wrong with the command line.
bool parse(int argc, char** argv, Options& o, std::string& error)
{
    // readOptions calls these actions in command-line order and each writes straight into o, so a
    // repeated value option keeps its last value.
    const Option options[] = {
        {"--help", "-h", false, setting(o.help)},
        {"--version", nullptr, false, setting(o.version)},
        {"--sheet", nullptr, false, setting(o.sheet)},
        {"--force", nullptr, false, setting(o.force)},
        {"--effect", nullptr, true,
         [&o](const std::string& value, std::string& why) {
             o.effect = value;
             if (findStage(value.c_str()) != nullptr)
                 return true;
             why = "--effect '" + value + "': no such effect (";
             // The error lists every stage name in table order; the last one closes the
             // parenthesis.
             for (const Stage& stage : showTable)
                 why += std::string(stage.name) + (&stage == &showTable.back() ? ")" : ", ");
             return false;
         }},
        {"--frames", nullptr, true,
         [&o](const std::string& value, std::string& why) { return parseFrames(value, o.first, o.last, why); }},
        {"--out", nullptr, true,
         [&o](const std::string& value, std::string&) {
             o.out = value;
             return true;
         }},
        {"--format", nullptr, true,
         [&o](const std::string& value, std::string& why) {
             if (value != "raw" && value != "png") {
                 why = "--format '" + value + "': raw or png";
                 return false;
             }
             o.png = value == "png";
             return true;
         }},
    };
    // No conflict table: --sheet against --effect and --frames is checked below, once all options
    // are read.
    if (!readOptions(argc, argv, options, {}, error))
        return false;
    // Help and version skip the checks below, so they work without --out.
    if (o.help || o.version)
        return true;
    // Only the first failing check is reported. o.first >= 0 stands for --frames having been
    // given.
    if (o.out.empty())
        error = "--out DIR is missing";
    else if (o.sheet && (!o.effect.empty() || o.first >= 0))
        error = "--sheet takes no --effect or --frames";
    else if (!o.sheet && o.effect.empty())
        error = "--effect is missing";
    else if (!o.sheet && o.first < 0)
        error = "--frames is missing";
    else if (!o.sheet && o.last - o.first + 1 > maxFrames) {
        // Its bytes outgrow a long of 32 bits (Windows, WebAssembly).
        const long long count = o.last - o.first + 1;
        // Example: 0-19999 is 20000 frames and passes; 0-20000 is 20001 and fails. The MB figure
        // is shown only for raw output, where each frame is exactly frameBytes; PNG sizes vary.
        error = "--frames " + std::to_string(o.first) + "-" + std::to_string(o.last) + " would write " +
                std::to_string(count) + " files" +
                (o.png ? "" : " (" + std::to_string(count * frameBytes / 1000000) + " MB)") + "; at most " +
                std::to_string(maxFrames) + " frames a run";
    }
    // Success is an empty error, so every branch above that sets error makes parse fail.
    return error.empty();
}

// Writes a new file at `path`: never through a link, never over an existing
// file unless `force` (which removes it first, a link itself and not what it
// names); a file that could not be written whole is removed again.
bool writeNew(const std::string& path, bool force, const std::function<bool(std::FILE*)>& write, std::string& error)
{
    // With force, whatever is at path is removed unless it is a directory. symlink_status looks at
    // a link itself, so a link to a directory is removed, while a real directory is left for
    // createNewFile to fail on. Removal errors are swallowed by ec.
    std::error_code ec;
    if (force && !fs::is_directory(fs::symlink_status(path, ec)))
        fs::remove(path, ec);
    std::FILE* file = os::createNewFile(path.c_str());
    if (file == nullptr) {
        // EEXIST becomes the --force hint; any other errno is shown as its system message.
        error = path + ": " + (errno == EEXIST ? std::string("exists (--force replaces it)") : std::strerror(errno));
        return false;
    }
    // errno is cleared so a reason from the write can be told apart from a stale value. The
    // write's own reason wins over one from fclose.
    errno = 0;
    const bool written = write(file) && std::fflush(file) == 0 && std::ferror(file) == 0;
    int reason = errno;
    // fclose runs even after a failed write, so the handle is always released.
    if (std::fclose(file) != 0 && reason == 0)
        reason = errno;
    if (written && reason == 0)
        return true;
    // A partial file is removed, so a rerun is not refused with EEXIST because of it.
    fs::remove(path, ec);
    // When nothing set errno (for example a short fwrite that only set the stream's error flag), a
    // generic reason is given.
    error = "cannot write " + path + ": " + (reason != 0 ? std::strerror(reason) : "the disk refused it");
    return false;
}

// Succeeds only when every byte went out. A short count fails the write, and writeNew then removes
// the file.
bool writeBytes(const std::string& path, bool force, const void* data, std::size_t size, std::string& error)
{
    return writeNew(
        path, force, [&](std::FILE* file) { return std::fwrite(data, 1, size, file) == size; }, error);
}

bool writePng(const std::string& path, bool force, int width, int height, const std::uint8_t* indices,
              const std::uint32_t* palette, std::string& error)
{
    return writeNew(
        path, force, [&](std::FILE* file) { return os::encodeIndexedPng(file, width, height, indices, palette); },
        error);
}

// Each entry goes out as four bytes, least significant first, whatever the host's byte order:
// 0x00123456 becomes 56 34 12 00, giving 1024 bytes in all.
bool writePalette(const std::string& path, bool force, const std::uint32_t* palette, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<std::uint8_t>((palette[i] >> (8 * k)) & 0xFF));
    return writeBytes(path, force, bytes.data(), bytes.size(), error);
}

// Reads CreditSheet, which main decodes before calling this. The sheet uses a grey ramp: index i
// becomes i * 0x010101, so 0x80 gives 0x808080.
bool writeSheet(const std::string& dir, bool force, std::string& error)
{
    std::uint32_t grey[256];
    for (std::uint32_t i = 0; i < 256; ++i)
        grey[i] = i * 0x010101u;
    if (!writePng(dir + "/credits.png", force, frameWidth, frameHeight, CreditSheet.data(), grey, error))
        return false;
    std::vector<std::uint8_t> texture(128 * 128, 0);
    // The texture is decoded here into its own 128x128 = 16384 byte buffer and is written with the
    // shared palette.
    decodePicture(16384, texture.data(), texture_picture, static_cast<int>(texture_pictureSize));
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = sharedPaletteEntry(i);
    return writePng(dir + "/texture.png", force, 128, 128, texture.data(), colours, error);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string program = os::programName(argc > 0 ? argv[0] : nullptr, "demo_render");
    const char* const name = program.c_str();
    Options o;
    std::string error;
    // Exit 2 for a command-line mistake, 1 for a failure while creating or writing.
    if (!parse(argc, argv, o, error)) {
        std::fprintf(stderr, "%s: %s\n%s", name, error.c_str(), renderUsage(program).c_str());
        return 2;
    }
    if (o.help || o.version) {
        const std::string text = o.help ? renderUsage(program) : program + " (" + std::string(versionText) + ")\n";
        return sdl::showText(stdout, text) ? 0 : 1;
    }
    std::error_code made;
    // create_directories reports no error when the directory already exists, so an existing DIR is
    // used as is.
    fs::create_directories(o.out, made);
    if (made) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", name, o.out.c_str(), made.message().c_str());
        return 1;
    }
    // Decoded before either branch, because writeSheet reads the sheet.
    decodePicture(frameBytes, CreditSheet.data(), credits_picture, static_cast<int>(credits_pictureSize));
    if (o.sheet) {
        if (!writeSheet(o.out, o.force, error)) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return 1;
        }
        return 0;
    }

    try {
        // findStage cannot return null here: parse already refused an unknown effect.
        EffectFrames frames(findStage(o.effect.c_str())->make());
        // Raw output needs the palette in a file of its own; each PNG carries its palette inside
        // it.
        if (!o.png && !writePalette(o.out + "/" + o.effect + "-palette.raw", o.force, frames.palette(), error)) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return 1;
        }
        char frameName[24];
        // Frames before first are still drawn and thrown away, since EffectFrames only moves on
        // one frame at a time from 0. A range starting at 15000 draws 15000 frames before the
        // first write.
        for (long frame = 0; frame <= o.last; ++frame) {
            const std::uint8_t* pixels = frames.next();
            if (frame < o.first)
                continue;
            // Five zero-padded digits: frame 42 of fire becomes fire-00042. Names sort in frame
            // order while frame numbers stay below 100000.
            std::snprintf(frameName, sizeof frameName, "%05ld", frame);
            const std::string base = o.out + "/" + o.effect + "-" + frameName;
            const bool ok = o.png ? writePng(base + ".png", o.force, frameWidth, frameHeight, pixels,
                                             frames.palette(), error)
                                  : writeBytes(base + ".raw", o.force, pixels, frameBytes, error);
            if (!ok) {
                std::fprintf(stderr, "%s: %s\n", name, error.c_str());
                return 1;
            }
        }
    } catch (const ptc::DynamicError& failure) {
        // The error object reports itself, and the run ends with exit 1.
        failure.error().report();
        return 1;
    }
    return 0;
}
