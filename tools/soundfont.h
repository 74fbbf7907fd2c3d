#pragma once
// Reads the sampled instruments of a SoundFont 2 file: for a preset and a
// key, the sample that would sound, with its loop, root key and tuning.
// Only what a tracker sample needs is read (no filters, LFOs, modulators,
// envelopes, levels or panning): those are the caller's to choose.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sf2 {

struct Note {
    std::string sampleName;
    std::vector<std::int16_t> data; // the sample from its (offset) start to its end
    bool looped = false;
    std::uint32_t loopStart = 0, loopEnd = 0; // within `data`
    int sampleRate = 44100;
    int rootKey = 60;            // MIDI key the sample sounds at its own rate
    int cents = 0;               // tuning on top: sample's correction, zones' coarse and fine tune
};

class SoundFont {
public:
    // Throws std::runtime_error naming what is wrong with the file; with an
    // expected SHA-256, refuses any other file before reading it further.
    explicit SoundFont(const std::string& path, const std::string& expectedSha256 = "");

    // The sample for `key` (MIDI, 60 middle C) at velocity 100 of preset
    // `bank`:`program`; throws when the preset or a zone for the key is missing.
    Note note(int bank, int program, int key) const;

private:
    struct Generator {
        std::uint16_t op;
        std::int16_t amount;
    };
    struct Zone {
        std::vector<Generator> generators;
    };
    struct Header {
        std::string name;
        std::uint16_t program = 0, bank = 0;
        std::vector<Zone> zones; // the global zone (if any) first
        bool global = false;
    };
    struct SampleHeader {
        std::string name;
        std::uint32_t start, end, loopStart, loopEnd, rate;
        std::uint8_t rootKey;
        std::int8_t correction;
    };

    struct Found { // the generators in force in a zone, and the zone's instrument or sample
        std::int32_t values[64] = {};
        bool set[64] = {};
        int terminal = -1;
    };
    const Header& preset(int bank, int program) const;
    Note build(const Found& presetZone, const Found& instrumentZone) const;

    std::vector<std::int16_t> samples_;
    std::vector<Header> presets_, instruments_;
    std::vector<SampleHeader> sampleHeaders_;
};

} // namespace sf2
