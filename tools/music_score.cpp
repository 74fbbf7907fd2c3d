#include "tools/music_score.h"

#include "tools/song_form.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace music {
namespace {

constexpr int padVoices = chPad4 - chPad1 + 1;
// A held note's vibrato: speed 4, depth 2 (about 24 cents either way), a singer's, not a siren's.
constexpr std::uint8_t leadVibrato = 0x42;

// ---- the lines ----------------------------------------------------------------
// The theme over Am F C G, its last bar for a phrase's end, its second half,
// and the answer over Dm Am E7 Am (filled in for its second statement).
const char* const themeA[4] = {
    "A4 . . . C5 . E5 . . . D5 . C5 . B4 .",
    "C5 . . . A4 . . . F4 . . . A4 . C5 .",
    "E5 . . . G5 . E5 . D5' . . . C5 . D5 .",
    "B4 . . . . . G4 . A4' . B4 . D5 . . ^",
};
const char* const themeAEnd = "D5 . . . B4 . . . G4 . . . /A4 . . ^";
const char* const themeB[4] = {
    "E5 . D5 . C5 . . . A4 . B4 . C5 . E5 .",
    "F5 . . . /E5 . . . C5 . . . A4 . C5 .",
    "G5 . . . E5 . C5 . D5' . . . /E5 . . .",
    "D5 . . . B4 . G4 . B4 . . . D5 . . ^",
};
const char* const answer[4] = {
    "F5 . . . E5 . D5 . . . A4 . . . . ^",
    "E5 . . . C5 . . . A4 . . . C5 . E5 .",
    "D5 . . . B4 . . . G#4 . . . B4 . . ^",
    "A4 . . . /C5 . . . /A4 . . . . . . ^",
};
const char* const answerB[4] = {
    "F5 . E5 . D5 . . . A4 . . . /D5 . . ^",
    "E5 . . . /C5 . . . A4 . C5 . E5 . . .",
    "D5 . . . B4 . G#4 . . . B4 . /E5 . . ^",
    "C5 . . . B4 . . . A4 . . . . . . ^",
};
// Half notes under the theme, for the finale's strings.
const char* const counterLine[4] = {
    "E4 . . . . . . . C4 . . . . . . .",
    "C4 . . . . . . . A3 . . . . . . .",
    "G4 . . . . . . . E4 . . . . . . .",
    "D4 . . . . . . . B3 . . . . . F#4 ^",
};
// The motif the opening hints at: the theme's third bar, slowed.
const char* const motif[4] = {
    "E5 . . . . . G5 . . . E5 . . . . .",
    "C5 . . . . . . . . . . . ^ . . .",
    "D5 . . . . . B4 . . . G4 . . . . .",
    "D5 . . . . . . . . . . . ^ . . .",
};

using D = Drums;
using H = Hats;
using B = Bass;
using A = Arp;
using F = Fill;

// The strings alone, the motif, then the band joining bar by bar.
Section opening()
{
    const char* const chords[17] = {"Am", "Am", "F", "F", "C", "C", "G", "G", "Am",
                                    "Am", "F", "F", "Dm", "Dm", "E7", "E7", "E7"};
    std::vector<Bar> o;
    for (int bar = 0; bar < 17; ++bar) {
        Bar b{.chord = chords[bar], .padLevel = bar < 8 ? 46 : 54, .swell = bar == 0};
        if (bar >= 3 && bar < 8) {
            b.arp = A::command;
            b.arpLevel = 36 + 3 * (bar - 3);
        }
        if (bar >= 4 && bar < 8) {
            b.lead = motif[bar - 4];
            b.leadLevel = 44;
        }
        if (bar == 7) {
            b.fill = F::toms;
            b.fillLevel = 46;
        }
        if (bar >= 8) { // the band joins, then builds over the dominant into the theme
            const int build = std::max(0, bar - 14);
            b.arp = A::sixteenths;
            b.arpLevel = bar < 14 ? 48 : 42 + 6 * build;
            b.padLevel = bar < 14 ? 50 : 44 + 6 * build;
            b.hats = bar >= 14 ? H::sixteenths : H::eighths;
            b.drumLevel = bar < 14 ? 52 : 40 + 10 * build;
            b.drums = bar >= 16 ? D::drive : bar >= 12 ? D::backbeat : bar >= 10 ? D::halfTime : D::none;
            b.bass = bar >= 16 ? B::octaves : bar >= 12 ? B::walking : B::roots;
            b.bassLevel = bar < 14 ? 54 : 48 + 6 * build;
        }
        if (bar == 16) {
            b.fill = F::roll;
            b.fillLevel = 60;
        }
        o.push_back(b);
    }
    o.push_back({.chord = "E7", .drums = D::drive, .hats = H::sixteenths, .drumLevel = 56, .bass = B::octaves,
                 .bassLevel = 56, .padLevel = 52, .arp = A::sixteenths, .arpLevel = 52, .fill = F::roll,
                 .fillLevel = 62, .rows = 12});
    return {"opening", o};
}

// The band, the theme twice and its second half, a stop, a build.
Section theme()
{
    const char* const chords[4] = {"Am", "F", "C", "G"};
    std::vector<Bar> t;
    for (int bar = 0; bar < 16; ++bar) {
        const char* line = bar < 4 ? "" : bar < 12 ? (bar == 11 ? themeAEnd : themeA[bar % 4]) : themeB[bar % 4];
        const A arp = bar >= 12 ? A::command : A::sixteenths;
        t.push_back({.chord = chords[bar % 4],
                     .lead = line,
                     .leadLevel = bar >= 4 ? 62 : 0,
                     .doubleLevel = bar >= 4 ? 48 : 0,
                     .drums = bar >= 4 && bar < 8 ? D::breakbeat : D::backbeat,
                     .hats = bar < 8 ? H::eighths : bar < 12 ? H::offbeatOpen : H::sixteenths,
                     .drumLevel = 60,
                     .bass = B::walking,
                     .bassLevel = 60,
                     .padLevel = bar < 4 ? 56 : 50,
                     .arp = arp,
                     .arpLevel = bar >= 12 ? 60 : bar < 4 ? 58 : 54,
                     .fill = bar == 3 ? F::toms : F::none,
                     .fillLevel = bar == 3 ? 54 : 0,
                     .crash = bar % 4 == 0});
    }
    // The stop: strings and the arpeggio alone.
    t.push_back({.chord = "Am", .padLevel = 46, .arp = A::command, .arpLevel = 57});
    t.push_back({.chord = "F", .drums = D::halfTime, .hats = H::eighths, .drumLevel = 59, .bass = B::roots,
                 .bassLevel = 59, .padLevel = 43, .arp = A::sixteenths, .arpLevel = 40});
    t.push_back({.chord = "G", .drums = D::backbeat, .hats = H::sixteenths, .drumLevel = 64, .bass = B::walking,
                 .bassLevel = 62, .padLevel = 43, .arp = A::sixteenths, .arpLevel = 43, .fill = F::roll,
                 .fillLevel = 64});
    t.push_back({.chord = "G", .bass = B::held, .bassLevel = 62, .padLevel = 43, .fill = F::toms, .fillLevel = 64,
                 .rows = 12});
    return {"theme", t};
}

// The answer over strings, the drums coming back by halves, then the build.
Section breakdown()
{
    const char* const chords[4] = {"Dm", "Am", "E7", "Am"};
    std::vector<Bar> k;
    for (int bar = 0; bar < 16; ++bar) {
        Bar b{.chord = chords[bar % 4],
              .lead = bar >= 4 && bar < 8 ? answerB[bar % 4] : answer[bar % 4],
              .leadShift = bar >= 12 ? 12 : 0,
              .leadLevel = bar < 8 ? 32 : bar < 12 ? 60 : 40,
              .padLevel = bar < 8 ? 32 : 54,
              .crash = bar == 0 || bar == 8 || bar == 12,
              .echoSweep = bar < 8};
        if (bar >= 4) {
            b.hats = bar < 12 ? H::swung : H::eighths;
            b.drumLevel = bar < 8 ? 24 : bar < 12 ? 58 : 56;
            b.bass = bar < 8 ? B::held : bar < 12 ? B::roots : B::walking;
            b.bassLevel = bar < 8 ? 40 : 56;
        }
        if (bar >= 8) {
            b.drums = bar < 12 ? D::halfTime : D::backbeat;
            b.arp = A::sixteenths;
            b.arpLevel = 52;
        }
        k.push_back(b);
    }
    // The build: the band a little back, then rising under a roll.
    k.push_back({.chord = "F", .drums = D::backbeat, .hats = H::eighths, .drumLevel = 60, .bass = B::roots,
                 .bassLevel = 60, .padLevel = 58, .arp = A::sixteenths, .arpLevel = 56});
    k.push_back({.chord = "G", .drums = D::drive, .hats = H::sixteenths, .drumLevel = 64, .bass = B::octaves,
                 .bassLevel = 64, .padLevel = 60, .arp = A::sixteenths, .arpLevel = 58, .fill = F::roll,
                 .fillLevel = 60});
    k.push_back({.chord = "E7", .drums = D::drive, .hats = H::sixteenths, .drumLevel = 64, .bass = B::octaves,
                 .bassLevel = 64, .padLevel = 60, .arp = A::sixteenths, .arpLevel = 58, .fill = F::roll,
                 .fillLevel = 64, .rows = 12});
    return {"breakdown", k};
}

// The finale's first sixteen bars: the theme an octave up, the strings'
// counter-line entering over a breath of the band.
void finaleTheme(std::vector<Bar>& f)
{
    const char* const chords[4] = {"Am", "F", "C", "G"};
    for (int bar = 0; bar < 16; ++bar) {
        const A arp = bar % 8 < 4 ? A::command : A::sixteenths;
        Bar b{.chord = chords[bar % 4],
              .lead = bar < 8 ? (bar == 7 ? themeAEnd : themeA[bar % 4]) : themeB[bar % 4],
              .leadShift = 12,
              .leadLevel = 64,
              .doubleLevel = 58,
              .drums = bar >= 4 && bar < 8 ? D::breakbeat : D::drive,
              .hats = bar >= 4 && bar < 8 ? H::sixteenths : H::offbeatOpen,
              .drumLevel = 64,
              .bass = B::walking,
              .bassLevel = 60,
              .padLevel = 62,
              .arp = arp,
              .arpLevel = arp == A::command ? 62 : 56,
              .crash = bar % 4 == 0};
        if (bar >= 8) {
            b.counter = counterLine[bar % 4];
            b.counterShift = 12;
            b.counterLevel = 58;
        }
        if (bar >= 8 && bar < 12) { // a breath: the band thins as the counter-line enters, then drives again
            b.drums = D::halfTime;
            b.hats = H::eighths;
            b.drumLevel = 50;
            b.bass = B::held;
            b.bassLevel = 52;
            b.arp = A::none;
            b.arpLevel = 0;
            b.leadLevel = 52;
            b.doubleLevel = 0;
        }
        if (bar == 15) {
            b.fill = F::toms;
            b.fillLevel = 64;
        }
        f.push_back(b);
    }
}

// A stop on F#, the theme again a tone higher, a cadence into the last chord.
Section finale()
{
    std::vector<Bar> f;
    finaleTheme(f);
    // The stop, a roll into the new key.
    f.push_back({.chord = "F#", .lead = "C#6 . . . . . . . . . . . . . . .", .leadLevel = 64, .padLevel = 51,
                 .fill = F::roll, .fillLevel = 64});
    const char* const keyOfB[4] = {"Bm", "G", "D", "A"};
    for (int bar = 0; bar < 7; ++bar) {
        const A arp = bar < 4 ? A::command : A::sixteenths;
        f.push_back({.chord = keyOfB[bar % 4],
                     .lead = bar < 4 ? themeA[bar] : themeB[bar - 4],
                     .leadShift = 14,
                     .leadLevel = 64,
                     .doubleLevel = 52,
                     .drums = D::drive,
                     .hats = H::offbeatOpen,
                     .drumLevel = 64,
                     .bass = B::walking,
                     .bassLevel = 62,
                     .padLevel = 62,
                     .arp = arp,
                     .arpLevel = arp == A::command ? 64 : 58,
                     .counter = counterLine[bar % 4],
                     .counterShift = 14,
                     .counterLevel = 60,
                     .crash = bar % 4 == 0});
    }
    f.push_back({.chord = "Em", .lead = "G6 . . . E6 . . . B5 . . . E6 . . .", .leadLevel = 64, .doubleLevel = 48,
                 .drums = D::backbeat, .hats = H::sixteenths, .drumLevel = 64, .bass = B::roots, .bassLevel = 62,
                 .padLevel = 52, .arp = A::sixteenths, .arpLevel = 52});
    // The dominant held back under its roll, so that the hit lands on it.
    f.push_back({.chord = "F#", .lead = "F#6 . . . . . . . C#6 . . . A#5 . C#6 .", .leadLevel = 46, .doubleLevel = 30,
                 .drums = D::drive, .hats = H::sixteenths, .drumLevel = 38, .bass = B::octaves, .bassLevel = 36,
                 .padLevel = 30, .arp = A::sixteenths, .arpLevel = 30, .fill = F::roll, .fillLevel = 32});
    // The final hit, dying away.
    f.push_back({.chord = "Bm", .lead = "B5", .leadLevel = 64, .doubleLevel = 56, .drumLevel = 64, .bass = B::held,
                 .bassLevel = 64, .padLevel = 59, .crash = true, .rows = 36, .ringOut = true});
    return {"finale", f};
}

std::vector<Section> buildArrangement()
{
    // The ending: all let go, then silence before the song starts again.
    const Section ending{"ending", {Bar{.chord = "Bm", .rows = 64}}};
    return {opening(), theme(), breakdown(), finale(), ending};
}

// ---- notes and chords -------------------------------------------------------------

} // namespace

int pitch(const std::string& name)
{
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        throw std::invalid_argument("not a note: " + name);
    int n = steps[name[0] - 'A'];
    std::size_t i = 1;
    if (name[i] == '#') {
        ++n;
        ++i;
    }
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '7')
        throw std::invalid_argument("not a note: " + name);
    return (name[i] - '0') * 12 + n + 1;
}

namespace {

struct Chord {
    std::array<bool, 12> tones{};
    int rootClass = 0;
    bool minor = false;
    int bassNote = 0;             // the root between E-2 and D#3
    std::array<int, padVoices> voicing{}; // three of its tones between G-3 and F#4, the root an octave over them
};

Chord parseChord(const std::string& name)
{
    Chord c;
    c.rootClass = pitchClass(pitch(name.substr(0, name.size() > 1 && name[1] == '#' ? 2 : 1) + "0"));
    const std::string quality = name.substr(name.size() > 1 && name[1] == '#' ? 2 : 1);
    if (quality != "" && quality != "m" && quality != "7")
        throw std::invalid_argument("not a chord: " + name);
    c.minor = quality == "m";
    std::vector<int> offsets{0, c.minor ? 3 : 4, 7};
    if (quality == "7")
        offsets = {0, 4, 10}; // the fifth left out of the strings' three voices
    for (int o : offsets)
        c.tones[static_cast<std::size_t>((c.rootClass + o) % 12)] = true;
    if (quality == "7")
        c.tones[static_cast<std::size_t>((c.rootClass + 7) % 12)] = true;
    const int lowE2 = pitch("E2"), lowG3 = pitch("G3");
    c.bassNote = lowE2 + (c.rootClass - pitchClass(lowE2) + 12) % 12;
    for (std::size_t v = 0; v < 3; ++v)
        c.voicing[v] = lowG3 + (c.rootClass + offsets[v] - pitchClass(lowG3) + 24) % 12;
    std::sort(c.voicing.begin(), c.voicing.begin() + 3);
    c.voicing[3] = lowG3 + 12 + (c.rootClass - pitchClass(lowG3) + 12) % 12;
    return c;
}

struct Token {
    enum Kind { hold, strike, glide, release } kind = hold;
    int note = 0;
    bool passing = false;
};

std::vector<Token> parseLine(const char* line, int rows, int shift)
{
    std::vector<Token> out(static_cast<std::size_t>(rows));
    std::istringstream words(line);
    std::string w;
    std::size_t r = 0;
    for (; words >> w; ++r) {
        if (r >= out.size())
            throw std::invalid_argument(std::string("a line longer than its bar: ") + line);
        Token& t = out[r];
        if (w == ".")
            continue;
        if (w == "^") {
            t.kind = Token::release;
            continue;
        }
        t.kind = w[0] == '/' ? Token::glide : Token::strike;
        if (t.kind == Token::glide)
            w = w.substr(1);
        if (w.back() == '\'') {
            t.passing = true;
            w.pop_back();
        }
        t.note = pitch(w) + shift;
    }
    return out;
}

std::uint8_t volume(int level) { return static_cast<std::uint8_t>(setVolume + std::clamp(level, 0, 64)); }

// The mix: each part's share of the levels the arrangement gives it, so that
// the tune and the beat lead and the strings sit under them (a test measures
// the parts' loudness).
struct Mix {
    double lead, strings, counter, bass, vibraphone, drums;
};
constexpr Mix mix{.lead = 0.65, .strings = 0.63, .counter = 0.6, .bass = 1.0, .vibraphone = 1.0, .drums = 1.0};

int mixed(int ch, int level)
{
    double share = mix.drums;
    switch (ch) {
    case chLead: case chDouble: case chEcho: share = mix.lead; break;
    case chPad1: case chPad2: case chPad3: case chPad4: share = mix.strings; break;
    case chCounter: share = mix.counter; break;
    case chBass: share = mix.bass; break;
    case chArp: share = mix.vibraphone; break;
    default: break;
    }
    return static_cast<int>(std::lround(level * share));
}

// ---- writing the grid ---------------------------------------------------------------

class Writer {
public:
    explicit Writer(Score& s) : s_(s) {}

    // A struck note takes its sample's place in the stereo field; the
    // channels placed elsewhere restate theirs with each note. The strings
    // spread wide leave the middle to the lead and the bass.
    void strike(int row, int ch, int note, int instrument, int level, std::uint8_t fx = 0, std::uint8_t param = 0)
    {
        static const std::pair<int, std::uint8_t> places[] = {
            {chPad1, 0x18}, {chPad2, 0x60}, {chPad3, 0xE8}, {chPad4, 0xA0}, {chEcho, 0xC8}, {chCounter, 0x48}};
        for (auto [channel, place] : places)
            if (channel == ch && fx == 0 && param == 0) {
                fx = panning;
                param = place;
            }
        s_.at(row, ch) = {static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(instrument),
                          volume(mixed(ch, level)), fx, param};
    }
    void effect(int row, int ch, std::uint8_t fx, std::uint8_t param)
    {
        s_.at(row, ch).effect = fx;
        s_.at(row, ch).param = param;
    }
    void off(int row, int ch) { s_.at(row, ch) = {xm::keyOff, 0, 0, 0, 0}; }

    // The next bar, starting at `row`.
    void bar(int row, const Bar& b)
    {
        const Chord chord = parseChord(b.chord);
        const Bar* previous = previous_;
        const Chord before = previousChord_;
        previous_ = &b;
        previousChord_ = chord;
        const int end = row + b.rows;
        for (int r = row; r < end; ++r) {
            s_.harmony[static_cast<std::size_t>(r)] = chord.tones;
            s_.barOf[static_cast<std::size_t>(r)] = &b;
        }
        s_.barStart.push_back(row);
        letGo(row, b, previous);
        if (b.crash)
            strike(row, chCrash, pitch("C4"), crash, b.ringOut ? 64 : 48);
        if (b.ringOut) {
            ringOut(row, b, chord);
            return;
        }
        drums(row, b);
        fill(row, b);
        bassLine(row, b, chord);
        pad(row, b, chord, previous, before);
        arpeggios(row, b, chord);
        line(row, b, chLead, lead, b.lead, b.leadShift, b.leadLevel, true);
        line(row, b, chDouble, lead, b.lead, b.leadShift - 12, b.doubleLevel, false);
        line(row, b, chCounter, strings, b.counter, b.counterShift, b.counterLevel, false);
    }

private:
    // Parts that played in the bar before and have none in this one are let go.
    void letGo(int row, const Bar& b, const Bar* p)
    {
        if (p == nullptr)
            return;
        if (p->bassLevel > 0 && (b.bassLevel == 0 || p->ringOut))
            off(row, chBass);
        if (p->arpLevel > 0 && b.arpLevel == 0)
            off(row, chArp);
        if (p->leadLevel > 0 && (b.leadLevel == 0 || p->ringOut)) {
            off(row, chLead);
            off(row, chEcho);
        }
        if (p->doubleLevel > 0 && b.doubleLevel == 0)
            off(row, chDouble);
        if (p->counterLevel > 0 && b.counterLevel == 0)
            off(row, chCounter);
        if (p->padLevel > 0 && (b.padLevel == 0 || p->ringOut))
            for (int v = 0; v < padVoices; ++v)
                off(row, chPad1 + v);
    }

    void drums(int row, const Bar& b)
    {
        const int l = b.drumLevel;
        const bool odd = s_.barStart.size() % 2 == 0;
        auto k = [&](int r, int level) { strike(row + r, chKick, pitch("C4"), kick, level); };
        auto sn = [&](int r, int level) { strike(row + r, chSnare, pitch("C4"), snare, level); };
        switch (b.drums) {
        case D::none: break;
        case D::halfTime:
            k(0, l);
            if (odd)
                k(10, l * 3 / 4);
            sn(8, l);
            break;
        case D::backbeat:
            k(0, l);
            k(8, l);
            if (odd)
                k(10, l * 3 / 4);
            sn(4, l);
            sn(12, l);
            break;
        case D::breakbeat:
            k(0, l);
            k(6, l * 7 / 8);
            k(10, l);
            sn(4, l);
            sn(7, l / 3);
            sn(12, l);
            sn(15, l / 3);
            break;
        case D::drive:
            for (int r = 0; r < rowsPerBar; r += 4)
                k(r, l);
            k(14, l * 3 / 4);
            sn(4, l);
            sn(12, l);
            break;
        }
        const int hatNote = pitch("C4");
        for (int r = 0; r < b.rows; ++r) {
            const bool beat = r % 4 == 0, offbeat = r % 4 == 2;
            switch (b.hats) {
            case H::none: break;
            case H::eighths:
                if (r % 2 == 0)
                    strike(row + r, chHat, hatNote, closedHat, offbeat ? l : l * 5 / 8);
                break;
            case H::sixteenths:
                strike(row + r, chHat, hatNote, closedHat, beat ? l * 7 / 8 : offbeat ? l * 3 / 4 : l / 2);
                break;
            case H::offbeatOpen:
                if (offbeat)
                    strike(row + r, chHat, hatNote, openHat, l * 3 / 4);
                else if (r % 2 == 0)
                    strike(row + r, chHat, hatNote, closedHat, l * 5 / 8);
                break;
            case H::swung: // the off-sixteenths late by two ticks
                if (r % 2 == 0)
                    strike(row + r, chHat, hatNote, closedHat, offbeat ? l * 3 / 4 : l / 2);
                else if (r % 4 == 3)
                    strike(row + r, chHat, hatNote, closedHat, l * 3 / 8, extended, noteDelay | 2);
                break;
            }
        }
    }

    // A roll on every row, rising in level, doubling its strokes for the last
    // four rows; or the toms, high to low.
    void fill(int row, const Bar& b)
    {
        // A roll fills a bar without a beat of its own, else its second half.
        const int rows = b.fill == F::roll ? (b.drums == D::none ? b.rows : 8) : 6;
        const int first = row + b.rows - rows;
        for (int i = 0; i < rows && b.fill != F::none; ++i) {
            if (b.fill == F::roll) {
                const int level = b.fillLevel / 2 + (b.fillLevel - b.fillLevel / 2) * i / std::max(1, rows - 1);
                strike(first + i, chSnare, pitch("C4"), snare, level);
                if (i >= rows - 4)
                    effect(first + i, chSnare, retrigger, 0x03);
            } else {
                static const char* const toms[6] = {"F4", "D4", "C4", "A3", "G3", "E3"};
                strike(first + i, chTom, pitch(toms[i]), tom, b.fillLevel);
            }
        }
    }

    void bassLine(int row, const Bar& b, const Chord& c)
    {
        const int root = c.bassNote, l = b.bassLevel;
        switch (b.bass) {
        case B::none: break;
        case B::held: strike(row, chBass, root, bass, l); break;
        case B::roots:
            strike(row, chBass, root, bass, l);
            strike(row + 8, chBass, root, bass, l);
            break;
        case B::walking:
            for (int r : {0, 3, 6, 8, 11, 14})
                strike(row + r, chBass, r == 6 || r == 14 ? root + 12 : root, bass, r == 0 ? l + 4 : l);
            break;
        case B::octaves:
            for (int r = 0; r < rowsPerBar; r += 2)
                strike(row + r, chBass, r % 4 == 2 ? root + 12 : root, bass, r % 4 == 0 ? l + 4 : l);
            break;
        }
    }

    // The strings: a voice is struck again only where its note changes.
    void pad(int row, const Bar& b, const Chord& c, const Bar* previous, const Chord& before)
    {
        if (b.padLevel == 0)
            return;
        const bool held = previous != nullptr && previous->padLevel > 0 && !previous->ringOut;
        for (int v = 0; v < padVoices; ++v) {
            const int level = v == padVoices - 1 ? b.padLevel * 3 / 4 : b.padLevel; // the octave above, softer
            if (held && before.voicing[static_cast<std::size_t>(v)] == c.voicing[static_cast<std::size_t>(v)]) {
                if (previous->padLevel != b.padLevel) // held over, at the bar's level
                    s_.at(row, chPad1 + v).volume = volume(mixed(chPad1 + v, level));
                continue;
            }
            strike(row, chPad1 + v, c.voicing[static_cast<std::size_t>(v)], strings, b.swell ? 8 : level);
            if (b.swell) // up a step a tick in the volume column
                for (int r = 1; r < b.rows && mixed(chPad1 + v, 8) + 5 * r < mixed(chPad1 + v, level) + 5; ++r)
                    s_.at(row + r, chPad1 + v).volume = volumeSlideUp | 1;
        }
    }

    void arpeggios(int row, const Bar& b, const Chord& c)
    {
        if (b.arp == A::command) {
            // The command builds a triad on the note struck: that note is the root.
            const std::uint8_t spread = c.minor ? 0x37 : 0x47;
            // Struck again each half bar, as a player strikes a bar that dies away.
            for (int r = 0; r < b.rows; ++r) {
                if (r % 8 == 0)
                    strike(row + r, chArp, c.voicing[3], vibes, b.arpLevel, arpeggio, spread);
                else
                    effect(row + r, chArp, arpeggio, spread);
            }
        } else if (b.arp == A::sixteenths) {
            for (int r = 0; r < b.rows; ++r) {
                const int voice = r % 4 == 3 ? 1 : r % 4;
                strike(row + r, chArp, c.voicing[static_cast<std::size_t>(voice % 3)] + (r % 8 < 4 ? 12 : 24), vibes,
                       r % 4 == 0 ? b.arpLevel : b.arpLevel * 3 / 4);
            }
        }
    }

    // A melodic line. Glides take eight ticks whatever their interval; notes
    // held a beat and a half or more sing with vibrato from their fourth row on; the
    // lead's echo follows three rows behind, let go at each bar line.
    void line(int row, const Bar& b, int ch, int instrument, const char* text, int shift, int level, bool echo)
    {
        if (level == 0 || *text == '\0')
            return;
        const std::vector<Token> tokens = parseLine(text, b.rows, shift);
        if (echo)
            off(row, chEcho);
        for (int r = 0; r < b.rows; ++r) {
            const Token& t = tokens[static_cast<std::size_t>(r)];
            if (t.kind == Token::hold)
                continue;
            if (t.kind == Token::release) {
                off(row + r, ch);
                if (echo && r + 3 < b.rows)
                    off(row + r + 3, chEcho);
                continue;
            }
            int length = 1;
            while (r + length < b.rows && tokens[static_cast<std::size_t>(r + length)].kind == Token::hold)
                ++length;
            if (t.kind == Token::glide) {
                constexpr int glideTicks = 8;
                const int units = 64 * std::abs(t.note - sounding_[ch]);
                const auto speed = static_cast<std::uint8_t>(std::max(1, units / (4 * glideTicks)));
                s_.at(row + r, ch) = {static_cast<std::uint8_t>(t.note), 0, 0, tonePorta, speed};
                for (int c = 1; c <= (glideTicks + ticksPerRow - 2) / (ticksPerRow - 1) && c < length; ++c)
                    effect(row + r + c, ch, tonePorta, 0);
            } else {
                strike(row + r, ch, t.note, instrument, level);
                if (echo && r + 3 < b.rows)
                    strike(row + r + 3, chEcho, t.note, instrument, level / 3);
            }
            s_.passing[static_cast<std::size_t>((row + r) * channelCount + ch)] = t.passing;
            sounding_[ch] = t.note;
            if (length >= 6)
                for (int v = 3; v < length; ++v)
                    effect(row + r + v, ch, vibrato, leadVibrato);
        }
        if (echo) {
            // The echo lets go of a note that would sound on a strong beat
            // outside the chord: three rows late, a passing note would land
            // on the harmony as a wrong one.
            const Chord chord = parseChord(b.chord);
            int echoed = 0;
            for (int r = 0; r < b.rows; ++r) {
                const xm::Cell& c = s_.at(row + r, chEcho);
                if (c.note == xm::keyOff)
                    echoed = 0;
                else if (c.note != 0)
                    echoed = c.note;
                if (r % 8 == 0 && echoed != 0 && !chord.tones[static_cast<std::size_t>(pitchClass(echoed))]) {
                    s_.at(row + r, chEcho) = {xm::keyOff, 0, 0, 0, 0};
                    echoed = 0;
                }
            }
        }
        if (echo && b.echoSweep) {
            // The echo drifts across: from left of centre over to the right,
            // then back. Only its first note names the instrument (which sets
            // the sample's panning); the others keep the place the slide has
            // reached, and the slide runs on every row after the first note.
            int first = -1;
            for (int r = 0; r < b.rows; ++r) {
                xm::Cell& c = s_.at(row + r, chEcho);
                const bool struck = c.note != 0 && c.note != xm::keyOff;
                if (struck && first < 0) {
                    first = r;
                    c.effect = panning;
                    c.param = 0x40;
                    continue;
                }
                if (first < 0)
                    continue;
                if (struck)
                    c.instrument = 0;
                c.effect = panningSlide;
                c.param = r < b.rows / 2 ? 0x60 : 0x03;
            }
        }
    }

    // The last chord: struck with everything, then let die away a step a row
    // in the volume column, the lead's vibrato held in the effect column.
    void ringOut(int row, const Bar& b, const Chord& c)
    {
        strike(row, chKick, pitch("C4"), kick, b.drumLevel);
        strike(row, chSnare, pitch("C4"), snare, b.drumLevel);
        strike(row, chBass, c.bassNote, bass, b.bassLevel);
        for (int v = 0; v < padVoices; ++v)
            strike(row, chPad1 + v, c.voicing[static_cast<std::size_t>(v)], strings, b.padLevel);
        const int leadNote = parseLine(b.lead, b.rows, b.leadShift)[0].note;
        strike(row, chLead, leadNote, lead, b.leadLevel);
        sounding_[chLead] = leadNote;
        strike(row, chDouble, leadNote - 12, lead, b.doubleLevel);
        sounding_[chDouble] = leadNote - 12;
        off(row, chArp);
        off(row, chEcho);
        off(row, chCounter);
        for (int r = 1; r < b.rows; ++r) {
            if (r >= 3) { // held a beat, then down to nothing by 161.5 s
                const std::uint8_t step = fineVolumeDown | (r < 14 ? 3 : 2);
                for (int ch : {chBass, chPad1, chPad2, chPad3, chPad4, chLead, chDouble})
                    s_.at(row + r, ch).volume = step;
            }
            effect(row + r, chLead, vibrato, leadVibrato);
        }
    }

    Score& s_;
    int sounding_[channelCount] = {}; // each channel's last note, for the glides
    const Bar* previous_ = nullptr;
    Chord previousChord_;
};

} // namespace

const std::vector<Section>& arrangement()
{
    static const std::vector<Section> song = buildArrangement();
    return song;
}

Score compose()
{
    const std::vector<Section>& song = arrangement();
    if (song.size() != songForm::sections.size())
        throw std::logic_error("the arrangement and the song's form have different sections");
    Score s;
    s.rows = songForm::firstRow(songForm::sections.size());
    s.cells.resize(static_cast<std::size_t>(s.rows * channelCount));
    s.passing.resize(s.cells.size());
    s.harmony.resize(static_cast<std::size_t>(s.rows));
    s.barOf.resize(static_cast<std::size_t>(s.rows));
    Writer w(s);
    for (std::size_t i = 0; i < song.size(); ++i) {
        int row = songForm::firstRow(i);
        for (const Bar& b : song[i].bars) {
            w.bar(row, b);
            row += b.rows;
        }
        if (row != songForm::firstRow(i + 1) || std::string(song[i].name) != songForm::sections[i].name)
            throw std::logic_error(std::string("section ") + song[i].name + " does not fill its rows");
    }
    return s;
}

} // namespace music
