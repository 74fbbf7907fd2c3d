// The whole show, exactly, to a video file with its sound: no display and no
// sound device needed.
#include "capture/show_capture.h"
#include "driver/options.h"
#include "platform/sdl/notice.h"
#include "platform/system/interrupt.h"

#include <array>
#include <cstdio>
#include <set>
#include <string>

namespace {

const char* const usage =
    "usage: demo_capture [--out FILE] [--size WxH] [--codec lossless|h264] [--frames-only DIR] [--null]\n"
    "                    [--force] [--quiet]\n"
    "Captures the show, with zantor.xm from the current folder, as an ideal machine shows it.\n"
    "  --out FILE         the video (default zantor.mkv), a plain file name; written as FILE.part\n"
    "                     (FILE.2.part, ... while another capture holds that) and renamed when complete\n"
    "  --size WxH         picture size (default 1600x1200, every source pixel 5x6), even numbers\n"
    "  --codec lossless   H.264 in RGB at qp 0: palette-exact when decoded (default)\n"
    "  --codec h264       H.264 in yuv420p at CRF 18, for upload\n"
    "  --frames-only DIR  instead of a video: indexed PNGs, frames.txt and zantor.wav in DIR\n"
    "  --null             render every frame and the music but write nothing: how fast a capture can be\n"
    "  --force, -y        replace an existing FILE (a regular file, never the module), or the frames\n"
    "                     of an earlier capture in DIR; without it neither is touched\n"
    "  --quiet            no progress line and no summary\n"
    "Both codecs and --frames-only write the same bytes on every run. Sound is FLAC at 48 kHz.\n"
    "Exit status: 0 when written, 1 after a failure, 2 for a bad command line, 130 when\n"
    "interrupted (Ctrl+C, SIGTERM, SIGHUP); after 1 or 130 nothing is left at FILE.\n";

bool parseSize(const std::string& text, int& w, int& h)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 9 ||
        text.find_first_not_of("0123456789x") != std::string::npos || text.find('x', x + 1) != std::string::npos)
        return false;
    w = std::stoi(text.substr(0, x));
    h = std::stoi(text.substr(x + 1));
    // Even sizes: the upload codec halves its colour planes.
    return w >= 32 && h >= 24 && w <= 7680 && h <= 4320 && w % 2 == 0 && h % 2 == 0;
}

enum class Request { capture, help, version };

// False with `error` naming what is wrong with the command line.
// Options that mean nothing together: the frames-only folder has no video
// name, size or codec, and --null writes neither.
constexpr std::array<std::array<const char*, 2>, 5> conflicts{{{"--out", "--frames-only"},
                                                               {"--size", "--frames-only"},
                                                               {"--codec", "--frames-only"},
                                                               {"--null", "--frames-only"},
                                                               {"--null", "--out"}}};

bool parse(int argc, char** argv, CaptureOptions& o, Request& request, std::string& error)
{
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        given.insert(arg);
        for (const auto& [a, b] : conflicts)
            if (given.count(a) > 0 && given.count(b) > 0) {
                error = std::string("'") + a + "' and '" + b + "' cannot be given together";
                return false;
            }
        const bool takesValue = arg == "--out" || arg == "--size" || arg == "--codec" || arg == "--frames-only";
        if (takesValue && i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        if (arg == "--help" || arg == "-h") {
            request = Request::help;
        } else if (arg == "--version") {
            if (request == Request::capture)
                request = Request::version;
        } else if (arg == "--out") {
            o.out = argv[++i];
            if (o.out.empty()) {
                error = "--out needs a file name";
                return false;
            }
        } else if (arg == "--size") {
            const std::string size = argv[++i];
            if (!parseSize(size, o.width, o.height)) {
                error = "--size '" + size + "': expected WIDTHxHEIGHT, even, from 32x24 to 7680x4320";
                return false;
            }
        } else if (arg == "--codec") {
            const std::string codec = argv[++i];
            if (codec != "lossless" && codec != "h264") {
                error = "--codec '" + codec + "': lossless or h264";
                return false;
            }
            o.lossless = codec == "lossless";
        } else if (arg == "--frames-only") {
            o.framesDir = argv[++i];
            if (o.framesDir.empty()) {
                error = "--frames-only needs a folder";
                return false;
            }
        } else if (arg == "--null") {
            o.nullSink = true;
        } else if (arg == "--force" || arg == "-y") {
            o.force = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else {
            error = "unknown argument '" + arg + "'";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // First of all: a quit request at any moment stops the capture cleanly.
    os::installInterruptHandlers();
    CaptureOptions options;
    Request request = Request::capture;
    std::string error;
    if (!parse(argc, argv, options, request, error)) {
        std::fprintf(stderr, "demo_capture: %s\n%s", error.c_str(), usage);
        return 2;
    }
    if (request != Request::capture) {
        const std::string text = request == Request::help ? usage : "demo_capture (" + std::string(versionText) + ")\n";
        return sdl::showText(stdout, text) ? 0 : 1;
    }
    return captureShow(options);
}
