#pragma once
// What the player makes of a module file, for checking the music: its order
// count and timing, and the whole song rendered once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace midas {

struct ModuleTiming {
    int orders = 0;
    std::vector<double> orderStart; // seconds from the start of play to each order's first row
    double duration = 0.0;          // one pass through the song, in seconds
};

bool analyseModule(const std::string& path, ModuleTiming& timing, std::string& error);

// The song as interleaved stereo floats (1.0 is full scale), rendered with the
// player's default settings: once, or `passes` times over; with `solo` >= 0
// every other channel muted.
bool renderModule(const std::string& path, int sampleRate, std::vector<float>& stereo, std::string& error,
                  int solo = -1, int passes = 1);

// The first `frames` stereo frames as 16-bit samples, undithered, rendered in
// blocks of `block` frames (the samples depend on how a render is cut up).
bool renderModuleStart(const std::string& path, int sampleRate, std::size_t frames, std::size_t block,
                       std::vector<std::int16_t>& stereo, std::string& error);

} // namespace midas
