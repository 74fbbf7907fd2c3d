#include "platform/sound_backend.h"
#include "platform/xm_check.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace midas {
namespace {

constexpr int sampleRate = 44100;
// 1024 frames = 23 ms: the reported position never runs more than one such
// buffer ahead of what is heard.
constexpr Uint16 bufferFrames = 1024;
constexpr long maxModuleBytes = 64L * 1024 * 1024;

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
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("cannot start audio: ") + SDL_GetError();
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
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_, 0);
        if (device_ == 0) {
            error = std::string("cannot open the audio device: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    bool load(const char* fileName, std::string& error) override
    {
        const std::string name = fileName;
        struct stat info {};
        if (stat(fileName, &info) != 0) {
            error = name + ": " + std::strerror(errno);
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            error = name + ": " + std::strerror(EISDIR);
            return false;
        }
        if (info.st_size > maxModuleBytes) {
            error = name + ": too large to be a module that can be played";
            return false;
        }
        std::FILE* file = std::fopen(fileName, "rb");
        if (file == nullptr) {
            error = name + ": " + std::strerror(errno);
            return false;
        }
        std::vector<char> data;
        char chunk[65536];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 &&
               data.size() + got <= static_cast<std::size_t>(maxModuleBytes))
            data.insert(data.end(), chunk, chunk + got);
        const bool readFailed = std::ferror(file) != 0;
        const int readErrno = errno;
        std::fclose(file);
        if (readFailed) {
            error = name + ": " + std::strerror(readErrno);
            return false;
        }
        if (data.empty()) {
            error = name + ": empty file, not a module that can be played";
            return false;
        }
        if (!extendedModuleComplete(data.data(), data.size())) {
            error = name + ": truncated or damaged, not a module that can be played";
            return false;
        }
        try {
            std::ostringstream discard;
            auto module = std::make_unique<openmpt::module>(data, discard);
            if (module->get_num_orders() <= 0) {
                error = name + ": not a module that can be played";
                return false;
            }
            module->set_repeat_count(-1);
            SDL_LockAudioDevice(device_);
            module_ = std::move(module);
            SDL_UnlockAudioDevice(device_);
        } catch (const std::exception&) {
            error = name + ": not a module that can be played";
            return false;
        }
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
        playing_ = true;
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    std::uint32_t position() override { return heardOrder_.load(); }

    bool stop(std::string&) override
    {
        if (device_ != 0) {
            SDL_PauseAudioDevice(device_, 1);
            SDL_LockAudioDevice(device_);
            playing_ = false;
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
        }
        std::memset(out + done * 2, 0, (frames - done) * 2 * sizeof(std::int16_t));
    }

    bool audioStarted_ = false;
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec spec_{};
    std::unique_ptr<openmpt::module> module_;
    bool playing_ = false;
    std::atomic<std::uint32_t> heardOrder_{0};
};

} // namespace

std::unique_ptr<SoundBackend> makeLiveSound() { return std::make_unique<LiveSound>(); }

} // namespace midas
