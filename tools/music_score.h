#pragma once
// The song's score: its arrangement, a table of bars for each section (chord,
// lead line, which parts play and how loud), and the grid of tracker rows that
// compose() writes from it. The instruments' sounds are make_music's.
#include "tools/xm_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace music {

constexpr int rowsPerBar = 16;
constexpr int ticksPerRow = 6; // speed 6 at 125 BPM: a row is 0.12 s, a tick 20 ms

// Instruments, 1-based as the module numbers them.
enum Instrument : std::uint8_t {
    kick = 1,
    snare,
    closedHat,
    openHat,
    crash,
    tom,
    bass,
    strings,
    vibes,
    lead,
    instrumentCount
};

enum Channel {
    chKick,
    chSnare,
    chHat,
    chCrash,
    chTom,
    chBass,
    chPad1,
    chPad2,
    chPad3,
    chPad4,
    chArp,
    chLead,
    chEcho,
    chCounter,
    chDouble,
    channelCount
};

// Effect column commands used.
enum Effect : std::uint8_t {
    arpeggio = 0x0,
    tonePorta = 0x3,
    vibrato = 0x4,
    panning = 0x8,
    extended = 0xE,
    panningSlide = 0x19,
    retrigger = 0x1B
};
constexpr std::uint8_t noteDelay = 0xD0; // E Dx: the note struck x ticks into its row

// Volume column: set (0x10 + v), slide up (0x70 + x a tick), fine down (0x80 + x a row).
constexpr std::uint8_t setVolume = 0x10, volumeSlideUp = 0x70, fineVolumeDown = 0x80;

enum class Drums { none, halfTime, backbeat, breakbeat, drive };
enum class Hats { none, eighths, sixteenths, offbeatOpen, swung };
enum class Bass { none, held, roots, walking, octaves };
enum class Arp { none, command, sixteenths };
enum class Fill { none, roll, toms };

// One bar of the arrangement. A level of 0 leaves the part out.
struct Bar {
    const char* chord;     // "Am", "E7", "F#": the harmony of the whole bar
    const char* lead = ""; // a token a row: "A4" strike, "A4'" a passing note, "/A4" glide to A4, "." hold, "^" let go
    int leadShift = 0;     // semitones added to the lead line
    int leadLevel = 0;          // 0..64
    int doubleLevel = 0;        // the lead doubled an octave below
    Drums drums = Drums::none;
    Hats hats = Hats::none;
    int drumLevel = 0;
    Bass bass = Bass::none;
    int bassLevel = 0;
    int padLevel = 0;
    Arp arp = Arp::none;
    int arpLevel = 0;
    const char* counter = "";   // the finale's counter-line, same tokens
    int counterShift = 0;
    int counterLevel = 0;
    Fill fill = Fill::none;     // over the bar's last rows
    int fillLevel = 0;
    bool crash = false;         // a crash on the downbeat
    int rows = rowsPerBar;      // a short bar for a fill between sections
    bool swell = false;         // the pad fades in over the bar
    bool echoSweep = false;     // the echo pans across the bar
    bool ringOut = false;       // the final hit: struck, then left to die away to the song's end
};

struct Section {
    const char* name;
    std::vector<Bar> bars;
};

// The arrangement, section by section, in the order of tools/song_form.h.
const std::vector<Section>& arrangement();

// What compose() writes: the rows of every channel, with the harmony each
// row stands on and which notes the score marks as passing notes.
struct Score {
    int rows = 0;
    std::vector<xm::Cell> cells;                 // rows x channelCount
    std::vector<std::uint8_t> passing;           // rows x channelCount: 1 where a note struck is marked passing
    std::vector<std::array<bool, 12>> harmony;   // a row's chord as pitch classes (C is 0)
    std::vector<int> barStart;                   // the first row of every bar
    std::vector<const Bar*> barOf;               // the bar every row belongs to
    const xm::Cell& at(int row, int ch) const { return cells[static_cast<std::size_t>(row * channelCount + ch)]; }
    xm::Cell& at(int row, int ch) { return cells[static_cast<std::size_t>(row * channelCount + ch)]; }
};

Score compose();

// "A4", "F#3" -> XM note number (C-0 is 1; C-4, 49, is middle C).
int pitch(const std::string& name);

// The pitch class of an XM note number (1 is C-0).
inline int pitchClass(int note) { return (note - 1) % 12; }

} // namespace music
