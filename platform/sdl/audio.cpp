/*
 * Plays a ModulePlayer through an SDL audio device whose callback, fill, renders each buffer on
 * SDL's audio thread. open starts the audio subsystem and then the device; play makes a SongStream
 * at the rate the device granted and unpauses it. The player, stream and playing_ are shared with
 * that thread, so every change to them takes the device lock, while heardOrder_ is atomic and
 * position reads it without the lock. stop and pause both ramp the sound down and pause the
 * device; close undoes open and is also run by the destructor.
 */
#include "platform/sdl/audio.h"

#include "platform/console/clock.h"
#include "platform/sound/module_player.h"
#include "platform/system/files.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace sdl {

namespace {

using midas::blockFrames;
using midas::liveSampleRate;
using midas::ModulePlayer;
using midas::noSoundHint;
using midas::SongStream;

// The module player through SDL's audio device.
class LiveSound final : public midas::SoundBackend {
public:
    // The device is closed and the subsystem quit even if no one called close.
    ~LiveSound() override
    {
        std::string ignored;
        close(ignored);
    }

    // The device is opened only if starting audio succeeded.
    bool open(std::string& error) override { return startAudio(error) && openDevice(error); }

    bool load(const char* fileName, std::string& error) override
    {
        SDL_LockAudioDevice(device_);
        const bool loaded = player_.load(fileName, error);
        SDL_UnlockAudioDevice(device_);
        return loaded;
    }

    bool play(std::string& error) override
    {
        if (!player_.loaded() || device_ == 0) {
            error = "no module loaded or no audio device open";
            return false;
        }
        SDL_LockAudioDevice(device_);
        // A fresh stream for every play, at spec_.freq: the granted rate, which may differ from
        // the one asked for.
        stream_ = std::make_unique<SongStream>(player_, spec_.freq);
        stream_->start();
        // Reset so position does not report the previous play's order before the first buffer is
        // rendered.
        heardOrder_.store(0);
        playing_ = true;
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    // The order is filled in even when a stall makes this return false with the player's message.
    bool position(std::uint32_t& order, std::string& error) override
    {
        order = heardOrder_.load();
        return !player_.stalled(error);
    }

    bool stop(std::string&) override
    {
        if (device_ != 0) {
            // The ramp runs while playing_ is still true, so render keeps reading the stream;
            // after it, render writes silence.
            rampDown();
            SDL_LockAudioDevice(device_);
            playing_ = false;
            SDL_UnlockAudioDevice(device_);
        }
        return true;
    }

    // Paused, the device stops asking for sound once the ramp is heard: the
    // audio thread sleeps too.
    bool pause(std::string& error) override
    {
        if (!isPlaying(error))
            return false;
        rampDown();
        return true;
    }

    bool resume(std::string& error) override
    {
        if (!isPlaying(error))
            return false;
        SDL_LockAudioDevice(device_);
        // Undoes rampDown: the stream plays again and the device is unpaused after the lock is
        // released.
        stream_->resume();
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    bool seek(double seconds, std::string& error) override
    {
        if (!isPlaying(error))
            return false;
        SDL_LockAudioDevice(device_);
        stream_->seek(midas::sampleAt(seconds, spec_.freq));
        // Set at once, so position shows the new place before the next buffer is rendered.
        heardOrder_.store(stream_->order());
        SDL_UnlockAudioDevice(device_);
        return true;
    }

    int rate() const override { return spec_.freq; }

    bool close(std::string&) override
    {
        // The device goes first, so no callback runs while the player unloads.
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        player_.unload();
        playing_ = false;
        if (audioStarted_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audioStarted_ = false;
        }
        return true;
    }

private:
    bool startAudio(std::string& error)
    {
        if (audioStarted_)
            return true;
        // Keeps SDL from installing its own SIGINT and SIGTERM handlers.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        int failed = 0;
        {
            // The guard is scoped to the init call alone.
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

    bool openDevice(std::string& error)
    {
        SDL_AudioSpec want{};
        want.freq = liveSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        // SDL may grant other values; spec_ keeps what was granted.
        want.samples = static_cast<Uint16>(blockFrames);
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

    bool isPlaying(std::string& error) const
    {
        if (device_ == 0 || !playing_ || !stream_) {
            error = "no module playing";
            return false;
        }
        return true;
    }

    // The ramp plays out in the next buffers, then the device is paused; a
    // device that stopped asking for sound is not waited for long.
    void rampDown()
    {
        SDL_LockAudioDevice(device_);
        const bool ramping = playing_ && stream_ && player_.loaded();
        if (ramping)
            stream_->pause();
        SDL_UnlockAudioDevice(device_);
        // Polls every 5 ms, at most 60 times (300 ms), then pauses the device whether the ramp
        // finished or not.
        for (int waited = 0; ramping && waited < 300; waited += 5) {
            SDL_LockAudioDevice(device_);
            // Read under the lock, since the audio thread changes it.
            const bool quiet = stream_->quiet();
            SDL_UnlockAudioDevice(device_);
            if (quiet)
                break;
            // The clock's sleep, which in a browser hands the page back (where
            // the ramp is played) as SDL's does not.
            ptc::Clock& clock = ptc::steadyClock();
            clock.sleepUntil(clock.seconds() + 0.005);
        }
        // The device is paused even when nothing was ramping.
        SDL_PauseAudioDevice(device_, 1);
    }

    static void fill(void* self, Uint8* stream, int bytes) { static_cast<LiveSound*>(self)->render(stream, bytes); }

    void render(Uint8* stream, int bytes)
    {
        auto* out = reinterpret_cast<std::int16_t*>(stream);
        // Two 16-bit channels per frame: 4096 bytes give 1024 frames.
        const std::size_t frames = static_cast<std::size_t>(bytes) / (2 * sizeof(std::int16_t));
        // The device always needs a full buffer, so without a song it gets silence.
        if (!playing_ || !stream_ || !player_.loaded()) {
            std::memset(out, 0, frames * 2 * sizeof(std::int16_t));
            return;
        }
        // This buffer starts sounding now: its first order is what is heard.
        heardOrder_.store(stream_->order());
        stream_->read(out, frames);
    }

    bool audioStarted_ = false;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec spec_{};
    ModulePlayer player_; // used by the audio thread under the device's lock
    std::unique_ptr<SongStream> stream_; // at the device's rate, once it is open
    bool playing_ = false;
    // Atomic so position can read it without taking the device lock.
    std::atomic<std::uint32_t> heardOrder_{0};
};

} // namespace

std::unique_ptr<midas::SoundBackend> makeLiveSound() { return std::make_unique<LiveSound>(); }

} // namespace sdl
