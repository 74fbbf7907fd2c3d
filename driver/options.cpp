#include "driver/options.h"

#include "driver/option_reader.h"
#include "platform/system/files.h"

CommandLine parseCommandLine(int argc, const char* const* argv, bool windowedByDefault)
{
    CommandLine line;
    line.windowed = windowedByDefault;
    bool help = false, version = false;
    const Option options[] = {
        {"--help", "-h", false, setting(help)},
        {"--version", nullptr, false, setting(version)},
        {"--fullscreen", nullptr, false, setting(line.windowed, false)},
        {"--window", nullptr, false, setting(line.windowed, true)},
        {"--nosound", nullptr, false, setting(line.sound, false)},
        {"--desktop", nullptr, false, setting(line.desktop)},
    };
    // Both at once has no meaning a viewer could rely on: refused, not guessed.
    const OptionConflict conflicts[] = {{"--fullscreen", "--window"}};
    if (!readOptions(argc, argv, options, conflicts, line.error))
        line.action = CommandLine::Action::usageError;
    else if (help)
        line.action = CommandLine::Action::help;
    else if (version)
        line.action = CommandLine::Action::version;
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
