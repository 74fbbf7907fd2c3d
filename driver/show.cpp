#include "driver/show.h"

#include "driver/effect_frames.h"
#include "platform/console/ptc.h"
#include "platform/sdl/notice.h"
#include "platform/sound/midas.h"
#include "platform/system/title.h"
#include "render/picture.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

int soundFailure(const ShowPlatform& platform)
{
    const std::string message = MIDASgetErrorMessage(MIDASgetLastError());
    const bool closed = MIDASclose();
    const std::string panic = closed ? "" : MIDASgetErrorMessage(MIDASgetLastError());
    if (platform.soundFailure) {
        platform.soundFailure(closed ? message : message + "; closing the sound failed too: " + panic);
        return 1;
    }
    std::printf("\nMIDAS error: %s\n", message.c_str());
    std::string shown = "MIDAS error: " + message;
    if (!closed) {
        std::printf("\nBIG PANIC! MIDASclose Failed: %s\n", panic.c_str());
        shown += "\nBIG PANIC! MIDASclose Failed: " + panic;
    }
    std::fflush(stdout);
    sdl::notify(shown);
    return 1;
}

// Ends the stage, and sets `soundFailed` when the music can no longer lead the
// show (it stood still), which ends the remaining stages too.
void runStage(Effect& effect, const Stage& stage, ptc::Console& console, ptc::Surface& surface, ptc::Timer& timer,
              MIDASmodulePlayHandle play, bool& quit, bool& soundFailed)
{
    console.palette(effect.palette);
    surface.palette(effect.palette);
    int frames = 0;
    while (!quit) {
        if (stage.frameCap > 0 && frames >= stage.frameCap)
            break;
        ++frames;
        const double frameStart = timer.time();
        if (effect.escapePressed(console))
            quit = true;
        // A signal or the window's close button ends the show the way Escape
        // does, however many keys are waiting.
        if (console.quitRequested())
            quit = true;
        drawEffectFrame(effect, surface);
        const ptc::Area area(0, 0, frameWidth, frameHeight);
        surface.copy(console, area, area);
        console.update();
        surface.clear();
        MIDASplayStatus status{};
        if (!MIDASgetPlayStatus(play, &status)) {
            quit = soundFailed = true;
            break;
        }
        if (status.position > stage.threshold)
            break;
        timer.waitUntil(frameStart + stage.framePeriod);
    }
}

// Everything between sound start-up and sound shut-down. Console failures are
// reported here; the objects made so far are released in reverse order.
// False after such a failure.
bool runDisplay(const ShowOptions& options, const ShowPlatform& platform, std::span<const Stage> stages,
                MIDASmodulePlayHandle play, bool& soundFailed)
{
    try {
        std::vector<std::unique_ptr<Effect>> effects;
        effects.reserve(stages.size());
        for (const Stage& stage : stages)
            effects.push_back(stage.make());

        auto format = std::make_unique<ptc::Format>(8);
        auto console = std::make_unique<ptc::Console>(platform.display());
        auto timer = std::make_unique<ptc::Timer>(*platform.clock);
        decodePicture(frameBytes, CreditSheet.data(), credits_picture, static_cast<int>(credits_pictureSize));
        auto surface = std::make_unique<ptc::Surface>(frameWidth, frameHeight, *format);
        if (options.windowed)
            console->option("windowed output");
        console->open(os::showTitle, frameWidth, frameHeight, *format, 0);
        for (auto& effect : effects)
            effect->setupPalette();
        timer->start();

        bool quit = false;
        for (std::size_t i = 0; i < effects.size(); ++i)
            runStage(*effects[i], stages[i], *console, *surface, *timer, play, quit, soundFailed);

        for (auto& effect : effects)
            effect.reset();
        console->close();
        timer->stop();
        surface.reset();
        timer.reset();
        console.reset();
        format.reset();
    } catch (const ptc::DynamicError& failure) {
        failure.error().report();
        sdl::notify(failure.error().message()); // this one ends the show
        return false;
    }
    return true;
}

} // namespace

int runShow(const ShowOptions& options, const ShowPlatform& platform, std::span<const Stage> stages)
{
    midas::selectSoundBackend(platform.sound());
    if (!MIDASstartup() || !MIDASconfig() || !MIDASinit() || !MIDASstartBackgroundPlay(0))
        return soundFailure(platform);
    MIDASmodule module = MIDASloadModule("zantor.xm");
    if (module == nullptr)
        return soundFailure(platform);
    // A play that cannot start would leave the show stuck in its first stage in silence.
    MIDASmodulePlayHandle play = MIDASplayModule(module, 1);
    if (play == 0)
        return soundFailure(platform);

    bool soundFailed = false;
    const bool shown = runDisplay(options, platform, stages, play, soundFailed);
    if (soundFailed)
        return soundFailure(platform);

    if (!MIDASstopModule(play) || !MIDASfreeModule(module) || !MIDASstopBackgroundPlay() || !MIDASclose())
        return soundFailure(platform);
    // A show the console could not give is a failure, even though it was reported.
    return shown ? 0 : 1;
}
