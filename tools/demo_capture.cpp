// The whole show, exactly, to a video file with its sound: no display and no
// sound device needed.
//   demo_capture [--out FILE] [--size WxH] [--codec lossless|h264] [--frames-only DIR] [--null] [--quiet]
#include "tools/capture/show_capture.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Printed to stdout for --help or -h, and to stderr after a bad command line.
const char* const usage = "usage: demo_capture [--out FILE] [--size WxH] [--codec lossless|h264] "
                          "[--frames-only DIR] [--null] [--quiet]\n"
                          "Captures the show, with zantor.xm from the current folder, to zantor.mkv (1600x1200,\n"
                          "every source pixel 5x6; lossless H.264 in RGB, or --codec h264 for upload; FLAC sound).\n"
                          "--frames-only writes indexed PNGs, frames.txt and zantor.wav to DIR instead.\n";

// Accepts only WxH made of digits. The 11-character limit leaves at most 9 digits on either side,
// so stoi cannot overflow.
bool parseSize(const std::string& text, int& w, int& h)
{
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 11 ||
        text.find_first_not_of("0123456789x") != std::string::npos)
        return false;
    w = std::stoi(text.substr(0, x));
    h = std::stoi(text.substr(x + 1));
    // Even sizes: the upload codec halves its colour planes.
    return w >= 32 && h >= 24 && w <= 7680 && h <= 4320 && w % 2 == 0 && h % 2 == 0;
}

// A flag that needs a value but is the last argument falls through to the final branch and fails.
bool parse(int argc, char** argv, CaptureOptions& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--out" && hasValue) {
            o.out = argv[++i];
        } else if (arg == "--size" && hasValue) {
            if (!parseSize(argv[++i], o.width, o.height))
                return false;
        } else if (arg == "--codec" && hasValue) {
            const std::string codec = argv[++i];
            if (codec != "lossless" && codec != "h264")
                return false;
            // Any value other than lossless selects the upload codec.
            o.lossless = codec == "lossless";
        } else if (arg == "--frames-only" && hasValue) {
            o.framesDir = argv[++i];
        } else if (arg == "--null") {
            o.nullSink = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else {
            return false;
        }
    }
    // An empty output name is refused.
    return !o.out.empty();
}

} // namespace

int main(int argc, char** argv)
{
    CaptureOptions options;
    // Help is given only when it is the sole argument.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!parse(argc, argv, options)) {
        std::fputs(usage, stderr);
        // Exit code 2 marks a command-line error, apart from the 1 that a failed capture returns.
        return 2;
    }
    return captureShow(options);
}
