#include "driver/options.h"
#include "driver/show.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/display.h"
#include "platform/sdl/notice.h"
#ifdef __EMSCRIPTEN__
#include "platform/sound/page_sound.h"
#endif
#include "platform/system/files.h"
#include "platform/system/interrupt.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    // Before anything else, so that a quit request during start-up ends the
    // show the way one during the show does.
    os::installInterruptHandlers();
    sdl::showNoticesInMessageBoxes(sdl::boxesWithoutAsking); // where a windowed program has no console (Windows)
    const CommandLine line = parseCommandLine(argc, argv, ZANTOR_WINDOWED != 0);
    if (line.desktop)
        sdl::showNoticesInMessageBoxes(true);
    const std::string name =
        os::programName(argc > 0 ? argv[0] : nullptr, ZANTOR_WINDOWED != 0 ? "demo_windowed" : "demo");
    const char* program = name.c_str();
    switch (line.action) {
    case CommandLine::Action::help:
        return sdl::showText(stdout, usageText(program)) ? 0 : 1;
    case CommandLine::Action::version:
        return sdl::showText(stdout, std::string(versionText) + "\n") ? 0 : 1;
    case CommandLine::Action::usageError:
        sdl::showText(stderr, std::string(program) + ": " + line.error + "\n" + usageText(program));
        return 2;
    case CommandLine::Action::show:
        break;
    }
    ShowPlatform platform;
    platform.display = sdl::makeDisplay;
#ifdef __EMSCRIPTEN__
    platform.sound = midas::makePageSound; // the page's sound worklet, not SDL's main-thread audio
#else
    platform.sound = sdl::makeLiveSound;
#endif
    if (!line.sound)
        platform.sound = midas::makeSilentSound;
    ShowOptions options;
    options.windowed = line.windowed;
    options.startSeconds = line.startSeconds;
    options.startStage = line.startStage;
    options.loop = line.loop;
    return runShow(options, platform);
}
