#include "platform/sdl/audio.h"

#include "platform/console/clock.h"
#include "platform/sound/module_player.h"
#include "platform/system/files.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <atomic>
#include <cstring>

namespace sdl {

namespace {

using midas::blockFrames;
using midas::fadeOut;
using midas::fadeSeconds;
using midas::liveSampleRate;
using midas::ModulePlayer;
using midas::noSoundHint;

// The module player through SDL's audio device.
class LiveSound final : public midas::SoundBackend {
public:
    ~LiveSound() override
    {
        std::string ignored;
        close(ignored);
    }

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
        player_.start();
        heardOrder_.store(0);
        playing_ = true;
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    bool position(std::uint32_t& order, std::string& error) override
    {
        order = heardOrder_.load();
        return !player_.stalled(error);
    }

    bool stop(std::string&) override
    {
        if (device_ != 0) {
            SDL_LockAudioDevice(device_);
            const bool wasPlaying = playing_ && player_.loaded();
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
                // The clock's sleep, which in a browser hands the page back (where
                // the fade is played) as SDL's does not.
                ptc::Clock& clock = ptc::steadyClock();
                clock.sleepUntil(clock.seconds() + 0.005);
            }
            SDL_PauseAudioDevice(device_, 1);
            SDL_LockAudioDevice(device_);
            playing_ = false;
            fading_ = false;
            SDL_UnlockAudioDevice(device_);
        }
        return true;
    }

    bool close(std::string&) override
    {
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

    bool openDevice(std::string& error)
    {
        SDL_AudioSpec want{};
        want.freq = liveSampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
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

    static void fill(void* self, Uint8* stream, int bytes) { static_cast<LiveSound*>(self)->render(stream, bytes); }

    void render(Uint8* stream, int bytes)
    {
        auto* out = reinterpret_cast<std::int16_t*>(stream);
        const std::size_t frames = static_cast<std::size_t>(bytes) / (2 * sizeof(std::int16_t));
        std::size_t done = 0;
        if (playing_ && player_.loaded()) {
            // This buffer starts sounding now: its first order is what is heard.
            heardOrder_.store(player_.order());
            done = player_.render(spec_.freq, frames, out);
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
    ModulePlayer player_; // used by the audio thread under the device's lock
    bool playing_ = false;
    bool fading_ = false;       // stop asked for the fade; the audio thread plays it out
    std::size_t fadeDone_ = 0;
    std::atomic<std::uint32_t> heardOrder_{0};
};

} // namespace

std::unique_ptr<midas::SoundBackend> makeLiveSound() { return std::make_unique<LiveSound>(); }

} // namespace sdl
