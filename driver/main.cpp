#include "driver/options.h"
#include "driver/show.h"
#include "platform/notice.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const CommandLine line = parseCommandLine(argc, argv, ZANTOR_WINDOWED != 0);
    const char* program = argc > 0 ? argv[0] : "demo";
    switch (line.action) {
    case CommandLine::Action::help:
        std::fputs(usageText(program).c_str(), stdout);
        return 0;
    case CommandLine::Action::version:
        std::puts(versionText);
        return 0;
    case CommandLine::Action::usageError:
        std::fprintf(stderr, "%s: %s\n%s", program, line.error.c_str(), usageText(program).c_str());
        return 2;
    case CommandLine::Action::show:
        break;
    }
    ptc::showNoticesInMessageBoxes(true); // where a windowed program has no console (Windows)
    ShowPlatform platform;
    if (!line.sound)
        platform.sound = midas::makeSilentSound;
    return runShow(ShowOptions{line.windowed}, platform);
}
