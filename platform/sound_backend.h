#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace midas {

// What the MIDAS calls run on. Each step returns false and fills `error` with a
// message a person can act on when it fails.
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    virtual bool startup(std::string& error) = 0;
    virtual bool config(std::string& error) = 0;
    virtual bool init(std::string& error) = 0;
    virtual bool startOutput(std::string& error) = 0;
    virtual bool load(const char* fileName, std::string& error) = 0;
    virtual bool play(std::string& error) = 0;
    // Order position of the music being heard; safe against the audio thread.
    virtual std::uint32_t position() = 0;
    virtual bool stop(std::string& error) = 0;
    virtual bool unload(std::string& error) = 0;
    virtual bool stopOutput(std::string& error) = 0;
    virtual bool close(std::string& error) = 0;
};

// libopenmpt playing through SDL2 audio.
std::unique_ptr<SoundBackend> makeLiveSound();
// libopenmpt playing silently at the clock's pace: no audio device at all.
std::unique_ptr<SoundBackend> makeSilentSound();

// The backend the MIDAS calls run on from now on; null means the live one.
void selectSoundBackend(std::unique_ptr<SoundBackend> backend);

} // namespace midas
