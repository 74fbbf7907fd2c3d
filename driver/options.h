#pragma once
#include <string>

// What the command line asks of a show program.
struct CommandLine {
    enum class Action { show, help, version, usageError };
    Action action = Action::show;
    bool windowed = false;
    bool sound = true;
    bool desktop = false; // started from the desktop: no terminal shows what it prints
    double startSeconds = 0.0; // --start TIME
    int startStage = -1;       // --start STAGE: its index in the show table
    bool loop = false;
    std::string error; // for usageError: what was wrong
};

// Reads --help, --version, --fullscreen, --window, --nosound, --desktop, --start
// and --loop; the program's own default decides between a window and the full screen.
CommandLine parseCommandLine(int argc, const char* const* argv, bool windowedByDefault);

// The usage text, for --help and after a usage error.
std::string usageText(const char* program);

// The platform a program was built for, as --version names it.
#if defined(__EMSCRIPTEN__)
#define ZANTOR_PLATFORM "WebAssembly"
#elif defined(_WIN32) && defined(__x86_64__)
#define ZANTOR_PLATFORM "Windows x86_64"
#elif defined(__linux__) && defined(__x86_64__)
#define ZANTOR_PLATFORM "Linux x86_64"
#elif defined(__linux__) && defined(__aarch64__)
#define ZANTOR_PLATFORM "Linux arm64"
#else
#define ZANTOR_PLATFORM "unknown platform"
#endif

// ZANTOR_VERSION comes from the build (the project's version, stated once).
inline constexpr const char* versionText = "Zantor " ZANTOR_VERSION " (" ZANTOR_PLATFORM ") - Norix 1999, re-created";
