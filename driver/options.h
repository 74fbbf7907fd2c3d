#pragma once
#include <string>

// What the command line asks of a show program.
struct CommandLine {
    enum class Action { show, help, version, usageError };
    Action action = Action::show;
    bool windowed = false;
    bool sound = true;
    std::string error; // for usageError: what was wrong
};

// Reads --help, --version, --fullscreen, --window and --nosound; the program's
// own default decides between a window and the full screen.
CommandLine parseCommandLine(int argc, const char* const* argv, bool windowedByDefault);

// The usage text, for --help and after a usage error.
std::string usageText(const char* program);

inline constexpr const char* versionText = "Zantor 1.1 - Norix 1999, re-created";
