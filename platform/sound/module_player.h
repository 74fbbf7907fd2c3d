#pragma once
// The module player: libopenmpt reading "zantor.xm", checked first, looping
// for ever, and watched for a song that stands still. The audio device (SDL's)
// and the clocked renders both play through it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace openmpt {
class module;
}

namespace midas {

// The rate and block the live sound plays at: 1024 frames = 23 ms, so the
// reported position never runs more than one such buffer ahead of what is heard.
inline constexpr int liveSampleRate = 44100;
inline constexpr std::size_t blockFrames = 1024;

// Stopping ramps the music down over 30 ms instead of cutting it: no click.
inline constexpr double fadeSeconds = 0.030;

// Said after a failure to start the sound, for a viewer without a sound device.
#ifdef _WIN32
// A user who double-clicked the program cannot pass an option: the zip has a starter that does.
inline constexpr const char* noSoundHint =
    " (--nosound plays the show without sound; \"Zantor without sound.cmd\" beside the program starts it so)";
#else
inline constexpr const char* noSoundHint = " (--nosound plays the show without sound)";
#endif

// Scales `frames` stereo frames by a gain falling linearly from 1 to 0 over
// `length` frames, `done` of which have passed; frames past the end are 0.
void fadeOut(std::int16_t* stereo, std::size_t frames, std::size_t& done, std::size_t length);

class ModulePlayer {
public:
    ModulePlayer();
    ~ModulePlayer();
    ModulePlayer(const ModulePlayer&) = delete;
    ModulePlayer& operator=(const ModulePlayer&) = delete;

    // False, with `error` ("zantor.xm: ..."), for a file that cannot be played.
    bool load(const char* fileName, std::string& error);
    bool loaded() const { return module_ != nullptr; }
    void unload();
    // Without dither: the same samples on every run.
    void undithered();
    // load, then undithered.
    bool loadUndithered(const char* fileName, std::string& error);
    // From the first order's first row, the stall watch reset.
    void start();
    // Up to `frames` stereo frames at `rate` into `out`; how many there were
    // (0 past the song's end). All `frames` count as heard for the stall watch.
    std::size_t render(int rate, std::size_t frames, std::int16_t* out);
    // The order the player stands at.
    std::uint32_t order() const;
    // True, with `error`, once the song stood still for songStallSeconds of music.
    bool stalled(std::string& error) const;

private:
    std::unique_ptr<openmpt::module> module_;
    std::string name_;
    int order_ = -1, row_ = -1; // where the song stood when last seen
    std::uint64_t still_ = 0;   // frames rendered since it last moved
    std::atomic<bool> stalled_{false};
};

// Seconds from the start of play to each order of the module's first pass, as
// the player counts them, negative for an order the song never reaches (a
// jump back, a song that ends before it). Empty, with `error`, when the module
// cannot be played.
std::vector<double> orderStartTimes(const char* fileName, std::string& error);

} // namespace midas
