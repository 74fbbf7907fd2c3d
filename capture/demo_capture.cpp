// The whole show, exactly, to a video file with its sound: no display and no
// sound device needed.
#include "capture/show_capture.h"
#include "driver/option_reader.h"
#include "driver/options.h"
#include "platform/sdl/notice.h"
#include "platform/system/files.h"
#include "platform/system/interrupt.h"

#include <cstdio>
#include <set>
#include <string>

namespace {

// Builds the help text. The second usage line is indented by the program name's length plus the 8
// characters of "usage: " and the space after the name, so it lines up under the first option: for
// a program called "capture" (7 characters) that is 15 spaces.
std::string captureUsage(const std::string& program)
{
    const std::string indent(program.size() + 8, ' ');
    return "usage: " + program +
           " [--preset archive|upload] [--out FILE] [--size WxH] [--fps N] [--codec lossless|h264]\n" + indent +
           "[--from TIME] [--to TIME] [--frames-only DIR] [--null] [--force] [--quiet]\n"
           "Captures the show as an ideal machine shows it, with zantor.xm looked for in " +
           os::dataFileFolders() + ".\n"
           "  --preset archive   lossless H.264 in RGB and FLAC in Matroska, each frame at its own time,\n"
           "                     1600x1200 (the default): palette-exact when decoded\n"
           "  --preset upload    for a video site: 1920x1080 (the 4:3 picture pillarboxed), 60 fps, H.264 High\n"
           "                     in yuv420p (BT.709) and AAC at 320 kb/s, in MP4 with its index at the front\n"
           "                     (default zantor.mp4); --size, --fps and --out still choose\n"
           "  --out FILE         the video (default zantor.mkv, about 1.8 GB for the whole show), a plain file\n"
           "                     name: .mp4 makes an MP4 file (upload preset only), anything else Matroska;\n"
           "                     written as FILE.part and renamed when complete\n"
           "  --size WxH         picture size (default 1600x1200, every source pixel 5x6), even numbers; a shape\n"
           "                     other than 4:3 shows the picture at full height with black bars at its sides\n"
           "  --fps N            a constant frame rate, 1 to 240: each output frame shows the show's frame of\n"
           "                     that moment (default: each frame at its own time, none stated)\n"
           "  --codec lossless   H.264 in RGB at qp 0 (the archive preset's)\n"
           "  --codec h264       H.264 in yuv420p at CRF 18, with FLAC\n"
           "  --from TIME        capture from this moment of the show (seconds, or m:ss)\n"
           "  --to TIME          and up to this one: frames and sound exactly those of a whole capture\n"
           "  --frames-only DIR  instead of a video: indexed PNGs, frames.txt and zantor.wav in DIR\n"
           "  --null             render every frame and the music but write nothing: how fast a capture can be\n"
           "  --force, -y        replace an existing FILE (a regular file, never the module), or the frames\n"
           "                     of an earlier capture in DIR; without it neither is touched\n"
           "  --quiet            no progress line and no summary\n"
           "Every preset and --frames-only write the same bytes on every run. Sound is at 48 kHz.\n"
           "Exit status: 0 when written, 1 after a failure, 2 for a bad command line, 130 when\n"
           "interrupted (Ctrl+C, SIGTERM, SIGHUP); after 1 or 130 nothing is left at FILE.\n";
}

// Accepts only digits around exactly one 'x', with at least one digit on each side, in at most 9
// characters. So "1600x1200" gives 1600 by 1200, while "x480", "640x", "64x4x8" and "640X480" are
// refused before any number is read.
bool parseSize(const std::string& text, int& w, int& h)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 9 ||
        text.find_first_not_of("0123456789x") != std::string::npos || text.find('x', x + 1) != std::string::npos)
        return false;
    // Each side is a non-empty run of digits, and the 9-character limit keeps it to at most 7
    // digits, so std::stoi can neither throw nor overflow here.
    w = std::stoi(text.substr(0, x));
    h = std::stoi(text.substr(x + 1));
    // Even sizes: the upload codec halves its colour planes.
    return w >= 32 && h >= 24 && w <= 7680 && h <= 4320 && w % 2 == 0 && h % 2 == 0;
}

// What the command line asks for. Help takes precedence over version when both are given.
enum class Request { capture, help, version };

// Options that mean nothing together: the frames-only folder has no video
// name, size, rate, codec, preset or span, --null writes nothing, and a preset
// chooses the codec.
constexpr OptionConflict conflicts[] = {
    {"--out", "--frames-only"}, {"--size", "--frames-only"}, {"--codec", "--frames-only"},
    {"--fps", "--frames-only"}, {"--preset", "--frames-only"}, {"--from", "--frames-only"},
    {"--to", "--frames-only"},  {"--null", "--frames-only"}, {"--null", "--out"},
    {"--preset", "--codec"},    {"--null", "--force"}};

// A value that is `a` or `b`, else the option's words for it.
auto oneOf(const char* option, const char* a, const char* b, std::string& to)
{
    // The returned handler keeps a reference to `to`, so the string must outlive the option table.
    // In parse, codec and preset are locals that do.
    return [option, a, b, &to](const std::string& value, std::string& why) {
        if (value == a || value == b) {
            to = value;
            return true;
        }
        why = std::string(option) + " '" + value + "': " + a + " or " + b;
        return false;
    };
}

// A name of something to write, never empty.
auto named(const char* whenEmpty, std::string& to)
{
    // The value is stored even when empty; only then is the given message reported and the option
    // refused.
    return [whenEmpty, &to](const std::string& value, std::string& why) {
        to = value;
        if (value.empty())
            why = whenEmpty;
        return !value.empty();
    };
}

// False with `error` naming what is wrong with the command line.
bool parse(int argc, char** argv, CaptureOptions& o, Request& request, std::string& error)
{
    // These locals are filled by the option handlers during readOptions and are read only after it
    // returns.
    bool help = false, version = false;
    std::string codec, preset;
    const Option options[] = {
        {"--help", "-h", false, setting(help)},
        {"--version", nullptr, false, setting(version)},
        {"--out", nullptr, true, named("--out needs a file name", o.out)},
        {"--size", nullptr, true,
         [&o](const std::string& value, std::string& why) {
             // A refused size may leave o.width and o.height partly set, but parse then fails and
             // the program exits with status 2.
             if (parseSize(value, o.width, o.height))
                 return true;
             why = "--size '" + value + "': expected WIDTHxHEIGHT, even, from 32x24 to 7680x4320";
             return false;
         }},
        {"--fps", nullptr, true,
         [&o](const std::string& value, std::string& why) {
             // The length and digit checks run before std::stoi, so it cannot throw: "0" fails the
             // lower bound, "240" is accepted and "241" and "1000" are refused.
             if (value.empty() || value.size() > 3 || value.find_first_not_of("0123456789") != std::string::npos ||
                 std::stoi(value) < 1 || std::stoi(value) > 240) {
                 why = "--fps '" + value + "': a whole number of frames a second, from 1 to 240";
                 return false;
             }
             o.fps = std::stoi(value);
             return true;
         }},
        {"--codec", nullptr, true, oneOf("--codec", "lossless", "h264", codec)},
        {"--preset", nullptr, true, oneOf("--preset", "archive", "upload", preset)},
        {"--from", nullptr, true, moment("--from", o.from)},
        {"--to", nullptr, true, moment("--to", o.to)},
        {"--frames-only", nullptr, true, named("--frames-only needs a folder", o.framesDir)},
        {"--null", nullptr, false, setting(o.nullSink)},
        {"--force", "-y", false, setting(o.force)},
        {"--quiet", nullptr, false, setting(o.quiet)},
    };
    // Collects the names of the options actually given, so the upload preset below only supplies
    // values the command line left open.
    std::set<std::string> given;
    if (!readOptions(argc, argv, options, conflicts, error, &given))
        return false;
    // Either help or version skips the capture, and all other options have still been checked.
    request = help ? Request::help : version ? Request::version : Request::capture;
    // An empty codec means --codec was not given, and o.picture keeps its default. --preset and
    // --codec are listed as a conflicting pair, and the archive preset changes nothing here.
    if (!codec.empty())
        o.picture = codec == "lossless" ? VideoWriter::Picture::lossless : VideoWriter::Picture::h264;
    const bool upload = preset == "upload";
    if (upload) {
        // What a video site expects, unless the command line says otherwise.
        o.picture = VideoWriter::Picture::upload;
        // For example, --preset upload --size 1280x720 keeps 1280x720 but still gets 60 fps and
        // zantor.mp4.
        if (given.count("--size") == 0) {
            o.width = 1920;
            o.height = 1080;
        }
        if (given.count("--fps") == 0)
            o.fps = 60;
        if (given.count("--out") == 0)
            o.out = "zantor.mp4";
    }
    // A negative `to` means no --to was given. --from 10 --to 10 is refused, because the span
    // would be empty.
    if (o.to >= 0 && o.to <= o.from) {
        error = "--to must come after --from";
        return false;
    }
    // The same check Capture::prepare repeats. Here it turns, for example, an .mp4 name without
    // the upload preset into a command-line error with status 2.
    error = captureOptionsFault(o);
    return error.empty();
}

} // namespace

// Exits with 2 for a bad command line, with 0 or 1 after help or version text, and otherwise with
// whatever captureShow returns.
int main(int argc, char** argv)
{
    // First of all: a quit request at any moment stops the capture cleanly.
    os::installInterruptHandlers();
    CaptureOptions options;
    // Falls back to the program name already held in options when argv[0] is missing.
    options.program = os::programName(argc > 0 ? argv[0] : nullptr, options.program.c_str());
    Request request = Request::capture;
    std::string error;
    // The error and the full usage text both go to stderr.
    if (!parse(argc, argv, options, request, error)) {
        std::fprintf(stderr, "%s: %s\n%s", options.program.c_str(), error.c_str(),
                     captureUsage(options.program).c_str());
        return 2;
    }
    if (request != Request::capture) {
        const std::string text = request == Request::help ? captureUsage(options.program)
                                                          : options.program + " (" + std::string(versionText) + ")\n";
        // Status 0 only when showText reports that the text was written.
        return sdl::showText(stdout, text) ? 0 : 1;
    }
    return captureShow(options);
}
