#include "driver/show.h"

#include "driver/effect_frames.h"
#include "driver/show_timeline.h"
#include "effects/draw_random.h"
#include "platform/console/ptc.h"
#include "platform/sdl/notice.h"
#include "platform/sound/midas.h"
#include "platform/sound/module_player.h"
#include "platform/system/files.h"
#include "platform/system/title.h"
#include "render/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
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

// A time of the show as a viewer reads it: m:ss.s.
struct ShowTime {
    explicit ShowTime(double seconds)
    {
        const auto tenths = static_cast<unsigned>(std::lround(std::clamp(seconds, 0.0, 35999.0) * 10));
        std::snprintf(text, sizeof text, "%u:%02u.%u", tenths / 600 % 1000, tenths / 10 % 60, tenths % 10);
    }
    char text[16];
};

int startPastTheEnd(double start, double length)
{
    const std::string message = std::string("--start ") + ShowTime(start).text +
                                " is not before the show's end at " + ShowTime(length).text;
    std::fprintf(stderr, "%s\n", message.c_str());
    sdl::notify(message);
    MIDASclose();
    return 2;
}

// What a key asks of the show, beyond Escape.
enum class Control { none, pause, forward, back, nextStage, previousStage, home, stepForward, stepBack, seekTo };

Control controlFor(int key)
{
    if (key >= ptc::Key::seekTo)
        return Control::seekTo;
    switch (key) {
    case ' ':
    case 'p':
    case 'P':
        return Control::pause;
    case ptc::Key::right:
        return Control::forward;
    case ptc::Key::left:
        return Control::back;
    case ptc::Key::pageDown:
    case ptc::Key::down:
        return Control::nextStage;
    case ptc::Key::pageUp:
    case ptc::Key::up:
        return Control::previousStage;
    case ptc::Key::home:
        return Control::home;
    case '.':
        return Control::stepForward;
    case ',':
        return Control::stepBack;
    default:
        return Control::none;
    }
}

constexpr double seekSeconds = 5.0;
constexpr double statusSeconds = 2.0;    // the status line stays this long after a key
constexpr double pausedWakeSeconds = 0.25; // paused, a quit signal is seen within this

using Place = ShowTimeline::Place;

// The stages one after another as the song moves them on, and the viewer's
// controls. A place in the show is a stage and a frame of its effect: the
// frame drawn there is the same however the show got there, so the one at
// any time is the ideal show's, drawn by an effect newly made and advanced
// frame by frame to it.
class ShowLoop {
public:
    ShowLoop(const ShowOptions& options, std::span<const Stage> stages, const ShowTimeline& timeline,
             std::vector<std::unique_ptr<Effect>>& effects, ptc::Console& console, ptc::Surface& surface,
             ptc::Timer& timer, MIDASmodulePlayHandle play)
        : stages_(stages), timeline_(timeline), effects_(effects), console_(console), surface_(surface),
          timer_(timer), play_(play), loop_(options.loop), drawn_(stages.size(), 0)
    {
        for (const Stage& stage : stages)
            stageNames_.push_back(stage.name);
    }

    // Sets `soundFailed` when the music can no longer lead the show (it stood
    // still, or would not pause or seek).
    void run(std::optional<double> start, bool& quit, bool& soundFailed)
    {
        quit_ = &quit;
        soundFailed_ = &soundFailed;
        setPalettes();
        if (start && seekable()) { // the music is there already
            moveTo(timeline_.at(*start), *start, false);
            timer_.waitUntil(due_);
        }
        while (!quit && !soundFailed) {
            if (paused_) {
                holdPaused();
                if (!paused_)
                    timer_.waitUntil(due_);
                continue;
            }
            const Stage& stage = stages_[stage_];
            if (stage.frameCap > 0 && drawn_[stage_] >= stage.frameCap) {
                if (!nextStage())
                    break;
                continue;
            }
            const double frameStart = timer_.time();
            const int key = console_.key() ? console_.read().code() : 0;
            if (key == ptc::Key::escape)
                quit = true;
            // A signal or the window's close button ends the show the way Escape
            // does, however many keys are waiting.
            if (console_.quitRequested())
                quit = true;
            if (!quit && act(key)) {
                if (!paused_)
                    timer_.waitUntil(due_);
                continue;
            }
            drawFrame();
            showFrame();
            MIDASplayStatus status{};
            if (!MIDASgetPlayStatus(play_, &status)) {
                quit = soundFailed = true;
                break;
            }
            if (status.position > stage.threshold) {
                if (!nextStage())
                    break;
                continue;
            }
            timer_.waitUntil(frameStart + stage.framePeriod);
        }
        // The stages the show did not reach still take their palettes, as they always have.
        for (std::size_t i = stage_ + 1; i < stages_.size(); ++i) {
            console_.palette(effects_[i]->palette);
            surface_.palette(effects_[i]->palette);
        }
    }

private:
    bool seekable() const { return timeline_.stages() == stages_.size() && !stages_.empty(); }

    // The place of the frame shown (until a stage's first frame, the last of the one before).
    Place here() const { return shown_; }

    void setPalettes()
    {
        console_.palette(effects_[stage_]->palette);
        surface_.palette(effects_[stage_]->palette);
    }

    // False at the show's end.
    bool nextStage()
    {
        if (stage_ + 1 < stages_.size()) {
            ++stage_;
            if (drawn_[stage_] > 0) // drawn before a seek back
                remake(stage_);
            setPalettes();
            return true;
        }
        if (!loop_ || !seekable())
            return false;
        moveTo(Place{0, 0}, 0.0, true);
        timer_.waitUntil(due_);
        return true;
    }

    // The stage's effect as it was at the show's start. The first stage's
    // fire is the only effect to draw random numbers: it begins them again.
    void remake(std::size_t stage)
    {
        effects_[stage] = stages_[stage].make();
        if (stage == 0)
            randomState = randomSeed;
        effects_[stage]->setupPalette();
        drawn_[stage] = 0;
    }

    void drawFrame()
    {
        drawEffectFrame(*effects_[stage_], surface_);
        ++drawn_[stage_];
    }

    void showFrame()
    {
        shown_ = Place{stage_, drawn_[stage_] - 1};
        updateStatus();
        const ptc::Area area(0, 0, frameWidth, frameHeight);
        surface_.copy(console_, area, area);
        console_.update();
        surface_.clear();
    }

    // The picture at a place, and the music at `seconds` (unless it is there).
    void moveTo(Place place, double seconds, bool music)
    {
        if (place == shown_) {
            updateStatus();
            console_.refresh();
        } else {
            if (place.stage != stage_ || drawn_[place.stage] > place.frame) {
                stage_ = place.stage;
                if (drawn_[stage_] > place.frame)
                    remake(stage_);
                setPalettes();
            }
            while (drawn_[stage_] < place.frame + 1) {
                surface_.clear();
                drawFrame();
            }
            showFrame();
        }
        if (music && !midas::seekMusic(play_, seconds))
            *quit_ = *soundFailed_ = true;
        standsAt_ = seconds;
        scheduleNext();
    }

    // The next frame when the music reaches its time, from where it stands:
    // so the show goes on exactly as it would have from there.
    void scheduleNext() { due_ = timer_.time() + std::max(0.0, timeline_.time(timeline_.next(here())) - standsAt_); }

    void seekTo(double seconds)
    {
        seconds = std::clamp(seconds, 0.0, timeline_.time(timeline_.last()));
        moveTo(timeline_.at(seconds), seconds, true);
    }

    void step(Place place)
    {
        if (paused_)
            moveTo(place, timeline_.time(place), true);
    }

    // True when the key's control was acted on: the frame shown, or the
    // pause changed, instead of the next frame.
    bool act(int key)
    {
        const Control control = controlFor(key);
        if (control == Control::none)
            return false;
        statusUntil_ = timer_.time() + statusSeconds;
        if (control == Control::pause) {
            pause(!paused_);
            return true;
        }
        if (!seekable())
            return false;
        const double now = timeline_.time(here());
        switch (control) {
        case Control::forward:
            seekTo(now + seekSeconds);
            break;
        case Control::back:
            seekTo(now - seekSeconds);
            break;
        case Control::nextStage:
            if (stage_ + 1 >= stages_.size())
                return false;
            seekTo(timeline_.stageStart(stage_ + 1));
            break;
        case Control::previousStage:
            seekTo(timeline_.stageStart(stage_ > 0 ? stage_ - 1 : 0));
            break;
        case Control::home:
            seekTo(0.0);
            break;
        case Control::seekTo:
            seekTo((key - ptc::Key::seekTo) / 1000.0);
            break;
        case Control::stepForward:
            step(timeline_.next(here()));
            break;
        case Control::stepBack:
            step(timeline_.previous(here()));
            break;
        default:
            return false;
        }
        return true;
    }

    void pause(bool paused)
    {
        if (!(paused ? midas::pauseMusic(play_) : midas::resumeMusic(play_))) {
            *quit_ = *soundFailed_ = true;
            return;
        }
        // Paused between frames: the music stands at the next one's time.
        if (paused)
            standsAt_ = timeline_.time(timeline_.next(here()));
        else
            scheduleNext();
        paused_ = paused;
        updateStatus();
        console_.refresh();
    }

    // Paused: asleep until a key or the window wants something.
    void holdPaused()
    {
        console_.wait(pausedWakeSeconds);
        while (!*quit_ && console_.key()) {
            const int key = console_.read().code();
            if (key == ptc::Key::escape)
                *quit_ = true;
            else
                act(key);
        }
        if (console_.quitRequested())
            *quit_ = true;
    }

    bool wantsStatus() { return paused_ || timer_.time() < statusUntil_; }

    // The time, the show's length, the stage and "paused", over the window
    // for a while after a key and all the while paused; never in the frame.
    void updateStatus()
    {
        if (!seekable())
            return;
        ptc::ShowStatus status;
        status.shown = wantsStatus();
        status.seconds = timeline_.time(here());
        status.length = timeline_.length();
        status.paused = paused_;
        status.stageStarts = timeline_.stageStarts();
        status.stageNames = stageNames_;
        char line[80];
        std::snprintf(line, sizeof line, "%s / %s  %s%s", ShowTime(status.seconds).text, ShowTime(status.length).text,
                      stages_[here().stage].name, paused_ ? "  paused" : "");
        status.line = line;
        console_.status(status);
    }

    std::span<const Stage> stages_;
    const ShowTimeline& timeline_;
    std::vector<std::unique_ptr<Effect>>& effects_;
    ptc::Console& console_;
    ptc::Surface& surface_;
    ptc::Timer& timer_;
    MIDASmodulePlayHandle play_;
    bool loop_;
    std::vector<long> drawn_; // frames each stage's effect has drawn
    std::vector<const char*> stageNames_;
    std::size_t stage_ = 0;
    Place shown_;
    bool paused_ = false;
    double statusUntil_ = -1.0;
    double standsAt_ = 0.0; // the music's time, from the last move or pause
    double due_ = 0.0;      // the next frame's time on the timer after a move or resume
    bool* quit_ = nullptr;
    bool* soundFailed_ = nullptr;
};

// Everything between sound start-up and sound shut-down. Console failures are
// reported here; the objects made so far are released in reverse order.
// False after such a failure.
bool runDisplay(const ShowOptions& options, const ShowPlatform& platform, std::span<const Stage> stages,
                const ShowTimeline& timeline, std::optional<double> start, MIDASmodulePlayHandle play,
                bool& soundFailed)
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
        if (!stages.empty()) {
            ShowLoop loop(options, stages, timeline, effects, *console, *surface, *timer, play);
            loop.run(start, quit, soundFailed);
        }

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

// The show on the ideal clock at the music's rate, for finding places in it;
// empty when the module's times cannot be read (the show plays, no seek).
ShowTimeline idealShow(std::span<const Stage> stages)
{
    std::string error;
    const std::vector<double> orderStarts = midas::orderStartTimes(os::dataFile("zantor.xm").c_str(), error);
    if (!error.empty() || midas::musicRate() <= 0)
        return ShowTimeline();
    return ShowTimeline(stages, orderStarts, midas::musicRate());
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
    const ShowTimeline timeline = idealShow(stages);
    std::optional<double> start;
    if ((options.startStage >= 0 || options.startSeconds > 0) && timeline.stages() == stages.size()) {
        start = options.startStage >= 0 ? timeline.stageStart(static_cast<std::size_t>(options.startStage))
                                        : options.startSeconds;
        if (*start >= timeline.length())
            return startPastTheEnd(*start, timeline.length());
    }
    // A play that cannot start would leave the show stuck in its first stage in silence.
    MIDASmodulePlayHandle play = MIDASplayModule(module, 1);
    if (play == 0)
        return soundFailure(platform);
    // The music from there at once, not after a moment of the song's start.
    if (start && !midas::seekMusic(play, *start))
        return soundFailure(platform);

    bool soundFailed = false;
    const bool shown = runDisplay(options, platform, stages, timeline, start, play, soundFailed);
    if (soundFailed)
        return soundFailure(platform);

    if (!MIDASstopModule(play) || !MIDASfreeModule(module) || !MIDASstopBackgroundPlay() || !MIDASclose())
        return soundFailure(platform);
    // A show the console could not give is a failure, even though it was reported.
    return shown ? 0 : 1;
}
