#include "driver/options.h"

#include <cstring>

CommandLine parseCommandLine(int argc, const char* const* argv, bool windowedByDefault)
{
    CommandLine line;
    line.windowed = windowedByDefault;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            line.action = CommandLine::Action::help;
        } else if (std::strcmp(arg, "--version") == 0) {
            if (line.action == CommandLine::Action::show)
                line.action = CommandLine::Action::version;
        } else if (std::strcmp(arg, "--fullscreen") == 0) {
            line.windowed = false;
        } else if (std::strcmp(arg, "--window") == 0) {
            line.windowed = true;
        } else if (std::strcmp(arg, "--nosound") == 0) {
            line.sound = false;
        } else {
            line.action = CommandLine::Action::usageError;
            line.error = std::string("unknown option '") + arg + "'";
            return line;
        }
    }
    return line;
}

std::string usageText(const char* program)
{
    return std::string("usage: ") + program +
           " [--fullscreen | --window] [--nosound] [--help] [--version]\n"
           "Plays the Zantor demo with zantor.xm from the current folder.\n"
           "  --fullscreen  show it on the whole screen\n"
           "  --window      show it in a window\n"
           "  --nosound     play without sound (no audio device is opened)\n"
           "While it plays: Escape ends the show, Alt+Enter or F11 switches between\n"
           "full screen and a window, F12 or Print Screen saves zantor-NNNN.png.\n";
}
