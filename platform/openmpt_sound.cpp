#include "platform/sound_backend.h"

#include "platform/clock.h"
#include "platform/interrupt.h"
#include "platform/system_files.h"
#include "platform/xm_check.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

namespace midas {
namespace {

constexpr int sampleRate = 44100;
// 1024 frames = 23 ms: the reported position never runs more than one such
// buffer ahead of what is heard.
constexpr Uint16 bufferFrames = 1024;
constexpr std::size_t maxModuleBytes = 64u * 1024 * 1024;

// The module, looping forever, or null with `error` saying why it cannot play.
std::unique_ptr<openmpt::module> openModule(const char* fileName, std::string& error)
{
    const std::string name = fileName;
    std::vector<char> data;
    if (!os::readRegularFile(fileName, maxModuleBytes, data, error)) {
        error = name + ": " + error;
        return nullptr;
    }
    if (data.empty()) {
        error = name + ": empty file, not a module that can be played";
        return nullptr;
    }
    if (const std::string fault = extendedModuleFault(data.data(), data.size()); !fault.empty()) {
        error = name + ": " + fault;
        return nullptr;
    }
    try {
        std::ostringstream discard;
        auto module = std::make_unique<openmpt::module>(data, discard);
        if (module->get_num_orders() <= 0) {
            error = name + ": not a module that can be played";
            return nullptr;
        }
        module->set_repeat_count(-1);
        return module;
    } catch (const std::exception&) {
        error = name + ": not a module that can be played";
        return nullptr;
    }
}

// Counts the music rendered while the song stands still: neither its order
// nor its row moving on. A module can be read without fault and still do
// this (an order that jumps to itself, a tempo that never ticks), and no
// format check foresees every way.
class StallWatch {
public:
    // After `frames` frames at `rate` that left the player at order, row.
    void advance(int order, int row, std::size_t frames, int rate)
    {
        if (order != order_ || row != row_) {
            order_ = order;
            row_ = row;
            still_ = 0;
            return;
        }
        still_ += frames;
        if (still_ > static_cast<std::uint64_t>(songStallSeconds * rate))
            stalled_ = true;
    }
    bool stalled() const { return stalled_; }
    void reset()
    {
        order_ = row_ = -1;
        still_ = 0;
        stalled_ = false;
    }

private:
    int order_ = -1, row_ = -1;
    std::uint64_t still_ = 0;
    std::atomic<bool> stalled_{false};
};

std::string stallMessage(const std::string& name)
{
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.0f", songStallSeconds);
    return name + ": the song has not moved on for " + seconds + " s, not a module that can be played";
}

const char* const noSoundHint = " (--nosound plays the show without sound)";

// Stopping ramps the music down over 30 ms instead of cutting it: no click.
constexpr double fadeSeconds = 0.030;

// Scales `frames` stereo frames by a gain falling linearly from 1 to 0 over
// `length` frames, `done` of which have passed; frames past the end are 0.
void fadeOut(std::int16_t* stereo, std::size_t frames, std::size_t& done, std::size_t length)
{
    for (std::size_t i = 0; i < frames; ++i, ++done) {
        const double gain = done < length ? 1.0 - static_cast<double>(done + 1) / static_cast<double>(length) : 0.0;
        for (int c = 0; c < 2; ++c)
            stereo[2 * i + c] = static_cast<std::int16_t>(std::lround(stereo[2 * i + c] * gain));
    }
}

class LiveSound final : public SoundBackend {
public:
    ~LiveSound() override
    {
        std::string ignored;
        close(ignored);
    }

    bool startup(std::string&) override { return true; }
    bool config(std::string&) override { return true; }

    bool init(std::string& error) override
    {
        if (audioStarted_)
            return true;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        int failed = 0;
        {
            const os::QuietStandardError quiet;
            failed = SDL_InitSubSystem(SDL_INIT_AUDIO);
        }
        if (failed != 0) {
            error = std::string("cannot start audio: ") + SDL_GetError() + noSoundHint;
            return false;
        }
        audioStarted_ = true;
        return true;
    }

    bool startOutput(std::string& error) override
    {
        if (!audioStarted_) {
            error = "audio is not started";
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = sampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = bufferFrames;
        want.callback = &LiveSound::fill;
        want.userdata = this;
        {
            const os::QuietStandardError quiet;
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_, 0);
        }
        if (device_ == 0) {
            error = std::string("cannot open the audio device: ") + SDL_GetError() + noSoundHint;
            return false;
        }
        return true;
    }

    bool load(const char* fileName, std::string& error) override
    {
        auto module = openModule(fileName, error);
        if (!module)
            return false;
        name_ = fileName;
        SDL_LockAudioDevice(device_);
        module_ = std::move(module);
        SDL_UnlockAudioDevice(device_);
        return true;
    }

    bool play(std::string& error) override
    {
        if (!module_ || device_ == 0) {
            error = "no module loaded or no audio device open";
            return false;
        }
        SDL_LockAudioDevice(device_);
        module_->set_position_order_row(0, 0);
        heardOrder_.store(0);
        stall_.reset();
        playing_ = true;
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    bool position(std::uint32_t& order, std::string& error) override
    {
        order = heardOrder_.load();
        if (stall_.stalled())
            error = stallMessage(name_);
        return !stall_.stalled();
    }

    bool stop(std::string&) override
    {
        if (device_ != 0) {
            SDL_LockAudioDevice(device_);
            const bool wasPlaying = playing_ && module_;
            fading_ = wasPlaying;
            fadeDone_ = 0;
            SDL_UnlockAudioDevice(device_);
            // The fade plays out in the next buffers; a device that stopped
            // asking for sound is not waited for long.
            for (int waited = 0; wasPlaying && waited < 300; waited += 5) {
                SDL_LockAudioDevice(device_);
                const bool faded = !fading_;
                SDL_UnlockAudioDevice(device_);
                if (faded)
                    break;
                SDL_Delay(5);
            }
            SDL_PauseAudioDevice(device_, 1);
            SDL_LockAudioDevice(device_);
            playing_ = false;
            fading_ = false;
            SDL_UnlockAudioDevice(device_);
        }
        return true;
    }

    bool unload(std::string&) override
    {
        if (device_ != 0)
            SDL_LockAudioDevice(device_);
        module_.reset();
        playing_ = false;
        if (device_ != 0)
            SDL_UnlockAudioDevice(device_);
        return true;
    }

    bool stopOutput(std::string&) override
    {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        return true;
    }

    bool close(std::string& error) override
    {
        stopOutput(error);
        module_.reset();
        playing_ = false;
        if (audioStarted_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audioStarted_ = false;
        }
        return true;
    }

private:
    static void fill(void* self, Uint8* stream, int bytes) { static_cast<LiveSound*>(self)->render(stream, bytes); }

    void render(Uint8* stream, int bytes)
    {
        auto* out = reinterpret_cast<std::int16_t*>(stream);
        const std::size_t frames = static_cast<std::size_t>(bytes) / (2 * sizeof(std::int16_t));
        std::size_t done = 0;
        if (playing_ && module_) {
            // This buffer starts sounding now: its first order is what is heard.
            heardOrder_.store(static_cast<std::uint32_t>(std::max(0, module_->get_current_order())));
            done = module_->read_interleaved_stereo(spec_.freq, frames, out);
            stall_.advance(module_->get_current_order(), module_->get_current_row(), frames, spec_.freq);
        }
        std::memset(out + done * 2, 0, (frames - done) * 2 * sizeof(std::int16_t));
        if (fading_) {
            const auto length = static_cast<std::size_t>(fadeSeconds * spec_.freq);
            fadeOut(out, frames, fadeDone_, length);
            if (fadeDone_ >= length) {
                playing_ = false;
                fading_ = false;
            }
        }
    }

    bool audioStarted_ = false;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec spec_{};
    std::unique_ptr<openmpt::module> module_;
    bool playing_ = false;
    bool fading_ = false;       // stop asked for the fade; the audio thread plays it out
    std::size_t fadeDone_ = 0;
    std::atomic<std::uint32_t> heardOrder_{0};
    StallWatch stall_; // advanced by the audio thread
    std::string name_;
};

// The module played with no device, rendered at the pace of a clock: so the
// song position moves on exactly as it would be heard, and the rendered
// samples go to a sink (or nowhere) in step with the picture.
class ClockedSound final : public SoundBackend {
public:
    ClockedSound(ptc::Clock& clock, int rate, SampleSink sink, bool followsStops = false)
        : clock_(clock), rate_(rate), sink_(std::move(sink)), followsStops_(followsStops)
    {
    }

    bool startup(std::string&) override { return true; }
    bool config(std::string&) override { return true; }
    bool init(std::string&) override { return true; }
    bool startOutput(std::string&) override { return true; }

    bool load(const char* fileName, std::string& error) override
    {
        module_ = openModule(fileName, error);
        if (module_)
            module_->ctl_set_integer("dither", 0); // the same samples on every run
        name_ = fileName;
        return module_ != nullptr;
    }

    bool play(std::string& error) override
    {
        if (!module_) {
            error = "no module loaded";
            return false;
        }
        module_->set_position_order_row(0, 0);
        started_ = clock_.seconds();
        delivered_ = 0;
        stall_.reset();
        blockFrames_ = blockUsed_ = 0;
        playing_ = true;
        return true;
    }

    bool position(std::uint32_t& order, std::string& error) override
    {
        order = 0;
        if (!playing_ || !module_)
            return true;
        renderUntilNow();
        // Where the player stands after the block that holds the clock's
        // present sample: at most one block ahead, as with a device's buffer.
        order = currentOrder();
        if (stall_.stalled())
            error = stallMessage(name_);
        return !stall_.stalled();
    }

    // The music ends where the show does, with the stop's fade after it.
    bool stop(std::string&) override
    {
        if (playing_ && module_) {
            renderUntilNow();
            const auto length = static_cast<std::size_t>(fadeSeconds * rate_);
            deliver(length, length);
        }
        playing_ = false;
        return true;
    }
    bool unload(std::string&) override
    {
        module_.reset();
        playing_ = false;
        return true;
    }
    bool stopOutput(std::string&) override { return true; }
    bool close(std::string&) override
    {
        module_.reset();
        playing_ = false;
        return true;
    }

private:
    std::uint32_t currentOrder() const { return static_cast<std::uint32_t>(std::max(0, module_->get_current_order())); }

    // Renders in whole blocks whatever the clock asks for: libopenmpt's samples
    // depend on how a render is cut into calls, so fixed blocks make them the
    // same however the frames fall.
    void renderUntilNow()
    {
        // A process stopped and continued (Ctrl+Z, SIGSTOP) did not play
        // meanwhile: the music goes on where it was, as a device's would.
        if (followsStops_ && ptc::takeContinued()) {
            const double lag = clock_.seconds() - started_ - static_cast<double>(delivered_) / rate_;
            if (lag > 0)
                started_ += lag;
        }
        // Sample n belongs to time n / rate of the clock, counted from play.
        const double elapsed = clock_.seconds() - started_;
        const auto due = static_cast<std::uint64_t>(std::max(0.0, elapsed) * rate_ + 1e-6);
        if (due > delivered_)
            deliver(due - delivered_, 0);
    }

    // Hands the next `frames` frames to the sink, rendering blocks as they run
    // out; with `fade` > 0 they ramp down to silence over that many.
    void deliver(std::uint64_t frames, std::size_t fade)
    {
        std::size_t faded = 0;
        while (frames > 0) {
            if (blockUsed_ == blockFrames_)
                renderBlock();
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, blockFrames_ - blockUsed_));
            std::int16_t* samples = block_.data() + 2 * blockUsed_;
            if (fade > 0)
                fadeOut(samples, n, faded, fade);
            if (sink_)
                sink_(samples, n);
            blockUsed_ += n;
            delivered_ += n;
            frames -= n;
        }
    }

    void renderBlock()
    {
        blockFrames_ = module_->read_interleaved_stereo(rate_, bufferFrames, block_.data());
        if (blockFrames_ == 0) { // past the end: silence keeps the time line whole
            std::fill(block_.begin(), block_.end(), std::int16_t{0});
            blockFrames_ = bufferFrames;
        }
        stall_.advance(module_->get_current_order(), module_->get_current_row(), blockFrames_, rate_);
        blockUsed_ = 0;
    }

    ptc::Clock& clock_;
    int rate_;
    SampleSink sink_;
    bool followsStops_;
    StallWatch stall_;
    std::string name_;
    std::unique_ptr<openmpt::module> module_;
    double started_ = 0.0;
    std::uint64_t delivered_ = 0;
    bool playing_ = false;
    std::array<std::int16_t, 2 * bufferFrames> block_{};
    std::size_t blockFrames_ = 0;
    std::size_t blockUsed_ = 0;
};

} // namespace

std::unique_ptr<SoundBackend> makeLiveSound() { return std::make_unique<LiveSound>(); }
std::unique_ptr<SoundBackend> makeSilentSound()
{
    return std::make_unique<ClockedSound>(ptc::steadyClock(), sampleRate, SampleSink{}, true);
}

std::unique_ptr<SoundBackend> makeClockedSound(ptc::Clock& clock, int rate, SampleSink sink)
{
    return std::make_unique<ClockedSound>(clock, rate, std::move(sink));
}

std::vector<double> orderStartTimes(const char* fileName)
{
    std::string error;
    const auto module = openModule(fileName, error);
    std::vector<double> starts;
    for (int order = 0; module && order < module->get_num_orders(); ++order)
        starts.push_back(module->set_position_order_row(order, 0));
    return starts;
}

} // namespace midas
