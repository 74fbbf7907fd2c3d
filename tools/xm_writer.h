#pragma once
// Writes FastTracker-2-style extended modules (version 0x0104) from a song
// description: packed patterns, instruments of one or more samples (a sample
// for each range of notes), volume envelopes,
// delta-coded 16-bit sample data.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace xm {

constexpr std::uint8_t keyOff = 97;

struct Cell {
    std::uint8_t note = 0;       // 1..96 (C-0 is 1), 97 key off, 0 none
    std::uint8_t instrument = 0; // 1-based, 0 none
    std::uint8_t volume = 0;     // volume column byte (0x10..0x50 set volume), 0 none
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

struct Pattern {
    int rows = 64;
    std::vector<Cell> cells; // rows x channels, row after row
    Pattern(int rowCount, int channels) : rows(rowCount), cells(static_cast<std::size_t>(rowCount * channels)) {}
    Cell& at(int row, int channel, int channels) { return cells[static_cast<std::size_t>(row * channels + channel)]; }
};

struct Envelope {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> points; // (tick, value 0..64); at most 12
    int sustain = -1;
    int loopStart = -1;
    int loopEnd = -1;
};

enum class Loop { none = 0, forward = 1, pingPong = 2 };

struct Sample {
    std::string name;
    std::vector<std::int16_t> data;
    Loop loop = Loop::none;
    std::uint32_t loopStart = 0;  // in samples
    std::uint32_t loopLength = 0; // in samples
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
    bool eightBit = false; // stored as 8 bits: each value's top byte, rounded
};

struct Instrument {
    std::string name;
    std::vector<Sample> samples;
    std::array<std::uint8_t, 96> keymap{}; // the sample (index into samples) each note plays, C-0 first
    Envelope volumeEnvelope;
    std::uint16_t fadeout = 0;
    // Auto-vibrato: waveform (0 sine), ticks to reach full depth, depth, speed.
    std::uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
};

struct Song {
    std::string name;
    std::string tracker = "zantor make_music";
    int channels = 8;
    int restart = 0;
    int speed = 6;
    int bpm = 125;
    std::vector<std::uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

std::vector<std::uint8_t> write(const Song& song);

// A 16-bit value as an 8-bit sample stores it: its top byte, rounded to nearest.
inline std::int8_t eightBitValue(std::int16_t v)
{
    const int rounded = (static_cast<int>(v) + 128) >> 8;
    return static_cast<std::int8_t>(rounded > 127 ? 127 : rounded);
}

} // namespace xm
