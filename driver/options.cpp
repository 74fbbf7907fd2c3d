#include "driver/options.h"

#include "platform/system/files.h"

#include <cstring>

CommandLine parseCommandLine(int argc, const char* const* argv, bool windowedByDefault)
{
    CommandLine line;
    line.windowed = windowedByDefault;
    const char* placement = nullptr; // the first of --fullscreen and --window given
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            line.action = CommandLine::Action::help;
        } else if (std::strcmp(arg, "--version") == 0) {
            if (line.action == CommandLine::Action::show)
                line.action = CommandLine::Action::version;
        } else if (std::strcmp(arg, "--fullscreen") == 0 || std::strcmp(arg, "--window") == 0) {
            // Both at once has no meaning a viewer could rely on: refused, not guessed.
            if (placement != nullptr && std::strcmp(placement, arg) != 0) {
                line.action = CommandLine::Action::usageError;
                line.error = std::string("'") + placement + "' and '" + arg + "' cannot be given together";
                return line;
            }
            placement = arg;
            line.windowed = std::strcmp(arg, "--window") == 0;
        } else if (std::strcmp(arg, "--nosound") == 0) {
            line.sound = false;
        } else if (std::strcmp(arg, "--desktop") == 0) {
            line.desktop = true;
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
           " [--fullscreen | --window] [--nosound] [--desktop] [--help] [--version]\n"
           "Plays the Zantor demo, with zantor.xm looked for in " + os::dataFileFolders() + ".\n"
           "  --fullscreen  show it on the whole screen\n"
           "  --window      show it in a window\n"
           "  --nosound     play without sound (no audio device is opened)\n"
           "  --desktop     started from the desktop's menu: a failure that ends the show\n"
           "                is also shown in a message box\n"
           "While it plays: Escape ends the show, Alt+Enter or F11 switches between\n"
           "full screen and a window, F12 or Print Screen saves zantor-NNNN.png.\n";
}
