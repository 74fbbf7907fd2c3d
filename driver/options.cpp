/*
 * Turns a show program's command line into a CommandLine. parseCommandLine builds an option table
 * whose actions write straight into the result. --start takes either a stage name or a time, and
 * --fullscreen with --window is refused. The usage text and the --start error list the stage names
 * from the show table, so they follow any change to it.
 */
#include "driver/options.h"

#include "driver/option_reader.h"
#include "driver/show_table.h"
#include "platform/system/files.h"

#include <cctype>

namespace {

// Compares byte by byte, ignoring case. The cast keeps tolower defined for bytes above 127.
bool sameName(const std::string& a, const char* b)
{
    const std::string other = b;
    if (a.size() != other.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

// Comma-separated names in table order: stages A, B and C give 'A, B, C'.
std::string stageNames()
{
    std::string names;
    for (const Stage& stage : showTable)
        names += (names.empty() ? "" : ", ") + std::string(stage.name);
    return names;
}

// A time of the show, or a stage's name (in any case).
auto startAt(CommandLine& line)
{
    // A stage name is tried before a time, so a stage whose name would also parse as a time is
    // taken as the stage.
    return [&line](const std::string& value, std::string& why) {
        for (std::size_t i = 0; i < showTable.size(); ++i)
            if (sameName(value, showTable[i].name)) {
                line.startStage = static_cast<int>(i);
                return true;
            }
        // parseTime writes startSeconds only on success. Choosing a time resets startStage to -1,
        // so when several --start options are given, the last one decides.
        if (parseTime(value, line.startSeconds)) {
            line.startStage = -1;
            return true;
        }
        why = "--start '" + value + "': expected " + timeExpected + " or a stage (" + stageNames() + ")";
        return false;
    };
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, bool windowedByDefault)
{
    CommandLine line;
    // Set before the options are read, so --fullscreen or --window can override the program's
    // default.
    line.windowed = windowedByDefault;
    bool help = false, version = false;
    const Option options[] = {
        {"--help", "-h", false, setting(help)},
        {"--version", nullptr, false, setting(version)},
        {"--fullscreen", nullptr, false, setting(line.windowed, false)},
        {"--window", nullptr, false, setting(line.windowed, true)},
        {"--nosound", nullptr, false, setting(line.sound, false)},
        {"--desktop", nullptr, false, setting(line.desktop)},
        {"--start", nullptr, true, startAt(line)},
        {"--loop", nullptr, false, setting(line.loop)},
    };
    // Both at once has no meaning a viewer could rely on: refused, not guessed.
    const OptionConflict conflicts[] = {{"--fullscreen", "--window"}};
    // A usage error wins over a --help given earlier on the line, and help wins over version.
    // Otherwise the action stays show.
    if (!readOptions(argc, argv, options, conflicts, line.error))
        line.action = CommandLine::Action::usageError;
    else if (help)
        line.action = CommandLine::Action::help;
    else if (version)
        line.action = CommandLine::Action::version;
    return line;
}

// The folders named come from os::dataFileFolders, so the text follows where the platform looks
// for the module.
std::string usageText(const char* program)
{
    return std::string("usage: ") + program +
           " [--fullscreen | --window] [--nosound] [--start TIME|STAGE] [--loop] [--desktop]\n"
           "       [--help] [--version]\n"
           "Plays the Zantor demo, with zantor.xm looked for in " + os::dataFileFolders() + ".\n"
           "  --fullscreen  show it on the whole screen\n"
           "  --window      show it in a window\n"
           "  --nosound     play without sound (no audio device is opened)\n"
           "  --start TIME|STAGE  start there, exactly as a seek would: seconds (95, 95.5),\n"
           "                minutes and seconds (1:35) or a stage (" + stageNames() + ")\n"
           "  --loop        start again from the beginning when the show ends\n"
           "  --desktop     started from the desktop's menu: a failure that ends the show\n"
           "                is also shown in a message box\n"
           "While it plays: Escape ends the show, Alt+Enter or F11 switches between\n"
           "full screen and a window, F12 or Print Screen saves zantor-NNNN.png (the frame\n"
           "shown, paused too). Space or P pauses and resumes; Right and Left seek 5 s on\n"
           "and back; Page Down or Down goes to the next stage, Page Up or Up to the one\n"
           "before, Home to the start; paused, . and , step one frame on and back.\n";
}
