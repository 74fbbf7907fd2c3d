#pragma once
// The module player: libopenmpt reading "zantor.xm", checked first, looping
// for ever, and watched for a song that stands still. The audio device (SDL's)
// and the clocked renders both play through it.
#include <array>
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

// The sample of the song heard `seconds` after its start at `rate`.
inline std::uint64_t sampleAt(double seconds, int rate)
{
    return static_cast<std::uint64_t>((seconds > 0 ? seconds : 0.0) * rate + 1e-6);
}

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
    // To sample `sample` of the song at `rate` (the player's own seek to a row
    // before it, playing notes caught up, then the samples up to it rendered and
    // dropped), the stall watch reset.
    void seek(std::uint64_t sample, int rate);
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

// The song at one rate as a stream of samples rendered in whole blocks (so
// they are the same however the stream is read), which a pause ramps down
// without using up: resumed, it ramps up from the very sample where it
// paused. A seek goes on from any sample.
class SongStream {
public:
    SongStream(ModulePlayer& player, int rate) : player_(player), rate_(rate) {}
    void start();
    // `frames` stereo frames of what is heard: silence while paused.
    void read(std::int16_t* out, std::size_t frames);
    void pause();
    void resume();
    bool paused() const { return mode_ == Mode::rampingDown || mode_ == Mode::quiet; }
    // Paused and the ramp down played out.
    bool quiet() const { return mode_ == Mode::quiet; }
    void seek(std::uint64_t sample);
    // The song's sample heard next (where a paused stream resumes).
    std::uint64_t sample() const { return base_ + cursor_; }
    // The order playing once the block holding the last sample heard was
    // rendered: at most a block ahead of the ear.
    std::uint32_t order() const;
    int rate() const { return rate_; }
    // The ramp's length in frames: fadeSeconds.
    std::size_t rampFrames() const { return static_cast<std::size_t>(fadeSeconds * rate_); }

private:
    struct Block {
        std::array<std::int16_t, 2 * blockFrames> samples{};
        std::uint32_t order = 0; // the player's once it was rendered
    };
    enum class Mode { playing, rampingDown, quiet, rampingUp };
    // Block n of the stream since start or seek, rendered when first asked for.
    const Block& block(std::uint64_t n);
    const std::int16_t* frameAt(std::uint64_t frame)
    {
        return &block(frame / blockFrames).samples[2 * (frame % blockFrames)];
    }

    ModulePlayer& player_;
    int rate_;
    // The block playing and those a ramp down reads ahead of it (at up to 96 kHz).
    std::array<Block, 4> ring_{};
    std::uint64_t rendered_ = 0; // blocks rendered since start or seek
    std::uint64_t base_ = 0;     // the song's sample at start or seek
    std::uint64_t cursor_ = 0;   // frames heard since then
    std::uint32_t startOrder_ = 0;
    Mode mode_ = Mode::playing;
    std::size_t ramped_ = 0; // frames of the ramp played
};

// Seconds from the start of play to each order of the module's first pass, as
// the player counts them, negative for an order the song never reaches (a
// jump back, a song that ends before it). Empty, with `error`, when the module
// cannot be played.
std::vector<double> orderStartTimes(const char* fileName, std::string& error);

} // namespace midas
