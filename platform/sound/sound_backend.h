#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ptc {
class Clock;
}

namespace midas {

// What the MIDAS calls run on: the steps in which one way of playing differs
// from another. Each returns false and fills `error` with a message a person
// can act on when it fails.
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    // Whatever the music is heard through (an audio device), ready to play.
    virtual bool open(std::string& error) = 0;
    virtual bool load(const char* fileName, std::string& error) = 0;
    virtual bool play(std::string& error) = 0;
    // Order position of the music being heard; safe against the audio thread.
    // False, with `error`, once the song has stood still (neither its order nor
    // its row moving on) for songStallSeconds of music: such a module would
    // hold the show in one stage for ever.
    virtual bool position(std::uint32_t& order, std::string& error) = 0;
    virtual bool stop(std::string& error) = 0;
    // While playing: the music ramps down and holds (pause), ramps up again
    // from the very sample where it held (resume), or goes on from the
    // song's time `seconds` (seek; a paused song stays paused there). The
    // position is the new place's at once.
    virtual bool pause(std::string& error) = 0;
    virtual bool resume(std::string& error) = 0;
    virtual bool seek(double seconds, std::string& error) = 0;
    // Samples a second of the music played.
    virtual int rate() const = 0;
    // The module and the output let go; harmless when nothing is open.
    virtual bool close(std::string& error) = 0;
};

inline constexpr double songStallSeconds = 10.0;

// libopenmpt playing silently at the clock's pace: no audio device at all.
std::unique_ptr<SoundBackend> makeSilentSound();

// libopenmpt rendered at `rate` in step with `clock` (sample n is time n/rate
// after play; undithered, so identical on every run), each block of
// interleaved stereo samples handed to `sink` as the song position is read
// and when the module stops, which adds the 30 ms fade every stop has.
using SampleSink = std::function<void(const std::int16_t* stereo, std::size_t frames)>;
std::unique_ptr<SoundBackend> makeClockedSound(ptc::Clock& clock, int rate, SampleSink sink);

// The backend the MIDAS calls run on from now on (the show selects its own).
void selectSoundBackend(std::unique_ptr<SoundBackend> backend);

} // namespace midas
