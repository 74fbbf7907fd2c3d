// Composes "zantor.xm": four sections that begin where the show's stages begin
// (orders 0, 11, 29, 45), the finale's last chord ringing out past order 61,
// then silence and the song loops.
//   make_music OUTPUT.xm
#include "tools/song_form.h"
#include "tools/xm_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int rowsPerBar = 16;

// ---- deterministic noise -----------------------------------------------------
struct Noise {
    std::uint32_t state = 0x12345678u;
    double last = 0.0;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

std::int16_t toSample(double v)
{
    v = std::max(-1.0, std::min(1.0, v));
    return static_cast<std::int16_t>(std::lround(v * 32000.0));
}

// Tunes an instrument so that note C-4 plays the sample at `rate` samples/s.
void tuneForRate(xm::Instrument& ins, double rate)
{
    const double semis = 12.0 * std::log2(rate / 8363.0);
    const int whole = static_cast<int>(std::lround(semis));
    ins.relativeNote = static_cast<std::int8_t>(whole);
    ins.finetune = static_cast<std::int8_t>(std::lround((semis - whole) * 128.0));
}

// A looped waveform of `cycles` periods in `length` samples, tuned so that
// every note plays at its own pitch.
xm::Instrument loopedVoice(const std::string& name, int length, int cycles, double (*wave)(double phase, double t),
                           std::uint8_t volume)
{
    xm::Instrument ins;
    ins.name = name;
    for (int i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / length;
        ins.sample.push_back(toSample(wave(t * cycles, t)));
    }
    ins.loop = xm::Loop::forward;
    ins.loopStart = 0;
    ins.loopLength = static_cast<std::uint32_t>(length);
    ins.volume = volume;
    tuneForRate(ins, 261.6255653 * length / cycles);
    return ins;
}

// ---- instruments: every pitched voice summed from harmonics below its
// loop's Nyquist limit (no aliasing, no DC); drums made at 44.1 kHz and
// brought to silence at their end ---------------------------------------------

xm::Envelope envelope(std::vector<std::pair<std::uint16_t, std::uint16_t>> points, int sustain = -1)
{
    xm::Envelope e;
    e.points = std::move(points);
    e.sustain = sustain;
    return e;
}

// Sum of sines: harmonic h with amplitude amp(h), h = 1..top.
template <typename Amplitude> double additive(double phase, int top, Amplitude amp)
{
    double v = 0;
    for (int h = 1; h <= top; ++h)
        v += amp(h) * std::sin(2 * pi * h * phase);
    return v;
}

double bassWave(double phase, double)
{
    // A rounded square with a little even colour: odd harmonics 1/h, even 0.3/h, to the 24th.
    return 0.62 * additive(phase, 24, [](int h) { return (h % 2 ? 1.0 : 0.3) / h * std::exp(-h / 18.0); });
}

double leadWave(double phase, double)
{
    return 0.55 * additive(phase, 12, [](int h) { return (h % 2 ? 1.0 : 0.45) / h; });
}

double padWave(double phase, double t)
{
    // Two saws a few cents apart over the loop: a slow chorus.
    auto saw = [](int h) { return 1.0 / h; };
    return 0.3 * (additive(phase, 10, saw) + additive(phase + t, 10, saw));
}

// A 25% pulse from its Fourier series, 13 harmonics: at the highest note the
// arpeggio plays (F-6, 1397 Hz) the top one lies under 20 kHz.
double arpWave(double phase, double)
{
    constexpr double duty = 0.25;
    return 0.75 * additive(phase, 13, [](int h) { return 2.0 / (pi * h) * std::sin(pi * h * duty); });
}

constexpr double drumRate = 44100.0;

// Removes the mean without moving the ends (a smooth bump that is zero at both
// ends carries the correction), then fades the last `tail` samples to silence.
void finishOneShot(std::vector<double>& v, int tail)
{
    const auto n = static_cast<int>(v.size());
    for (int i = 0; i < tail; ++i)
        v[static_cast<std::size_t>(n - 1 - i)] *= static_cast<double>(i) / tail;
    double mean = 0, bumpSum = 0;
    std::vector<double> bump(v.size());
    for (int i = 0; i < n; ++i) {
        bump[static_cast<std::size_t>(i)] = std::sin(pi * i / (n - 1));
        mean += v[static_cast<std::size_t>(i)];
        bumpSum += bump[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] -= mean * bump[static_cast<std::size_t>(i)] / bumpSum;
}

xm::Instrument drum(const std::string& name, std::vector<double> wave, std::uint8_t volume, std::uint8_t panning)
{
    xm::Instrument ins;
    ins.name = name;
    for (double v : wave)
        ins.sample.push_back(toSample(v));
    ins.volume = volume;
    ins.panning = panning;
    tuneForRate(ins, drumRate);
    return ins;
}

std::vector<double> kickWave()
{
    // A click, then a body that falls from 150 Hz to 48 Hz: heard on small speakers too.
    std::vector<double> v(20000);
    Noise n;
    double phase = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / drumRate;
        const double f = 48.0 + 102.0 * std::exp(-t * 22.0);
        phase += 2 * pi * f / drumRate;
        const double body = std::sin(phase) * std::exp(-t * 6.5);
        const double click = (0.5 * n.next() + 0.5 * std::sin(2 * pi * 1800 * t)) * std::exp(-t * 400.0);
        v[i] = 0.95 * body + 0.45 * click;
    }
    finishOneShot(v, 2000);
    return v;
}

std::vector<double> snareWave()
{
    std::vector<double> v(14000);
    Noise n;
    double low = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / drumRate;
        const double white = n.next();
        low += 0.35 * (white - low);
        const double bright = white - 0.6 * low;
        v[i] = 0.85 * bright * std::exp(-t * 16.0) + 0.55 * std::sin(2 * pi * 190.0 * t) * std::exp(-t * 28.0);
    }
    finishOneShot(v, 1500);
    return v;
}

std::vector<double> hatWave()
{
    // Noise with its lows taken away twice: the top end reaches 20 kHz.
    std::vector<double> v(4400);
    Noise n;
    double previous = 0, previousHigh = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / drumRate;
        const double white = n.next();
        const double high = white - previous;
        previous = white;
        const double higher = high - 0.5 * previousHigh;
        previousHigh = high;
        v[i] = 0.55 * higher * std::exp(-t * 45.0);
    }
    finishOneShot(v, 600);
    return v;
}

// A crash of its own channel: a bright attack, then a loop of noise that the
// volume envelope lets die away over seconds.
xm::Instrument crashInstrument()
{
    constexpr int attack = 8820, loop = 22050;
    std::vector<double> v(attack + loop);
    Noise n;
    double previous = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / drumRate;
        const double white = n.next();
        const double bright = white - 0.7 * previous;
        previous = white;
        v[i] = 0.6 * bright * (i < attack ? 1.0 - 0.5 * t / (attack / drumRate) : 0.5);
    }
    // Crossfade the loop's end into its start so it repeats without a click.
    constexpr int blend = 2000;
    for (int i = 0; i < blend; ++i) {
        const double w = static_cast<double>(i) / blend;
        v[static_cast<std::size_t>(attack + loop - blend + i)] =
            (1 - w) * v[static_cast<std::size_t>(attack + loop - blend + i)] + w * v[static_cast<std::size_t>(attack + i)];
    }
    double mean = 0;
    for (double x : v)
        mean += x;
    mean /= static_cast<double>(v.size());
    for (double& x : v)
        x -= mean;
    xm::Instrument ins = drum("crash", v, 44, 112);
    ins.loop = xm::Loop::forward;
    ins.loopStart = attack;
    ins.loopLength = loop;
    ins.volumeEnvelope = envelope({{0, 64}, {10, 44}, {60, 22}, {160, 8}, {260, 0}});
    return ins;
}

// ---- notes and the score --------------------------------------------------------

// "A4" -> XM note number (C-0 is 1).
std::uint8_t pitch(const std::string& name)
{
    static const std::map<char, int> steps{{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    int n = steps.at(name[0]);
    std::size_t i = 1;
    if (name[i] == '#') {
        ++n;
        ++i;
    }
    const int octave = name[i] - '0';
    return static_cast<std::uint8_t>(octave * 12 + n + 1);
}

std::string transpose(const std::string& name, int octaves)
{
    std::string out = name;
    out.back() = static_cast<char>(out.back() + octaves);
    return out;
}

std::uint8_t vol(int v) { return static_cast<std::uint8_t>(0x10 + std::max(0, std::min(64, v))); }

// Instruments, 1-based.
enum Ins { kick = 1, snare, hat, crash, bass, pad, arp, lead };
// Channels.
enum Ch { chKick, chSnare, chHat, chCrash, chBass, chPad1, chPad2, chPad3, chArp, chLead, chEcho, chCounter, channelCount };

// XM effects used.
enum Fx : std::uint8_t {
    arpeggio = 0x0, tonePorta = 0x3, vibrato = 0x4, volumeSlide = 0xA, panning = 0x8, extended = 0xE, retrigger = 0x1B
};
constexpr std::uint8_t fineVolumeDown = 0xB0; // E Bx: volume down x once per row
constexpr std::uint8_t noteRetrigger = 0x90;  // E 9x: the note again every x ticks

struct Chord {
    std::string root;               // bass note, octave 2
    std::vector<std::string> tones; // pad voicing
    std::uint8_t arpeggio;          // semitones above the root for the arpeggio command
};

const Chord Am{"A2", {"A3", "C4", "E4"}, 0x37};
const Chord F{"F2", {"A3", "C4", "F4"}, 0x47};
const Chord C{"C3", {"G3", "C4", "E4"}, 0x47};
const Chord G{"G2", {"G3", "B3", "D4"}, 0x47};
const Chord Dm{"D3", {"A3", "D4", "F4"}, 0x37};
const Chord E{"E2", {"G#3", "B3", "E4"}, 0x47};

using Line = std::vector<std::string>; // one token a row: a note, "--" hold, "==" release, "/A4" glide to A4

// The theme over Am F C G, a varied restatement with another last bar, a second
// variation that glides, and the answer over Dm Am E Am.
const Line themeA[4] = {
    {"A4", "--", "--", "--", "C5", "--", "E5", "--", "--", "--", "D5", "--", "C5", "--", "B4", "--"},
    {"C5", "--", "--", "--", "A4", "--", "--", "--", "F4", "--", "--", "--", "A4", "--", "C5", "--"},
    {"E5", "--", "--", "--", "G5", "--", "E5", "--", "D5", "--", "--", "--", "C5", "--", "D5", "--"},
    {"B4", "--", "--", "--", "--", "--", "G4", "--", "A4", "--", "B4", "--", "D5", "--", "--", "=="},
};
const Line themeAEnd = {"D5", "--", "--", "--", "B4", "--", "--", "--", "G4", "--", "--", "--", "/A4", "--", "--", "=="};
const Line themeB[4] = {
    {"E5", "--", "D5", "--", "C5", "--", "--", "--", "A4", "--", "B4", "--", "C5", "--", "E5", "--"},
    {"F5", "--", "--", "--", "/E5", "--", "--", "--", "C5", "--", "--", "--", "A4", "--", "C5", "--"},
    {"G5", "--", "--", "--", "E5", "--", "C5", "--", "D5", "--", "--", "--", "/E5", "--", "--", "--"},
    {"D5", "--", "--", "--", "B4", "--", "G4", "--", "B4", "--", "--", "--", "D5", "--", "--", "=="},
};
const Line answer[4] = {
    {"F5", "--", "--", "--", "E5", "--", "D5", "--", "--", "--", "A4", "--", "--", "--", "--", "=="},
    {"E5", "--", "--", "--", "C5", "--", "--", "--", "A4", "--", "--", "--", "C5", "--", "E5", "--"},
    {"D5", "--", "--", "--", "B4", "--", "--", "--", "G#4", "--", "--", "--", "B4", "--", "--", "=="},
    {"A4", "--", "--", "--", "/C5", "--", "--", "--", "/A4", "--", "--", "--", "--", "--", "--", "=="},
};
// The answer again with its steps filled in and glides between them.
const Line answerB[4] = {
    {"F5", "--", "E5", "--", "D5", "--", "--", "--", "A4", "--", "--", "--", "/D5", "--", "--", "=="},
    {"E5", "--", "--", "--", "/C5", "--", "--", "--", "A4", "--", "C5", "--", "E5", "--", "--", "--"},
    {"D5", "--", "--", "--", "B4", "--", "G#4", "--", "--", "--", "B4", "--", "/E5", "--", "--", "=="},
    {"C5", "--", "--", "--", "B4", "--", "--", "--", "A4", "--", "--", "--", "--", "--", "--", "=="},
};
// Half notes under the theme an octave up, in the finale.
const Line counter[4] = {
    {"E4", "--", "--", "--", "--", "--", "--", "--", "C4", "--", "--", "--", "--", "--", "--", "--"},
    {"C4", "--", "--", "--", "--", "--", "--", "--", "A3", "--", "--", "--", "--", "--", "--", "--"},
    {"G4", "--", "--", "--", "--", "--", "--", "--", "E4", "--", "--", "--", "--", "--", "--", "--"},
    {"D4", "--", "--", "--", "--", "--", "--", "--", "B3", "--", "--", "--", "--", "--", "F#4", "=="},
};

// The whole song as one grid of rows, cut into patterns at the end.
// A struck note takes its instrument's panning; these channels are placed
// elsewhere, so each note struck on them restates their place.
std::uint8_t channelPan(int ch)
{
    switch (ch) {
    case chPad1: return 0x40;
    case chPad3: return 0xC0;
    case chEcho: return 0xD0;
    case chCounter: return 0x38;
    default: return 0;
    }
}

class Score {
public:
    explicit Score(int rows) : rows_(rows), cells_(static_cast<std::size_t>(rows * channelCount)) {}
    xm::Cell& at(int row, int ch) { return cells_[static_cast<std::size_t>(row * channelCount + ch)]; }
    void note(int row, int ch, const std::string& name, int ins, int volume, std::uint8_t fx = 0, std::uint8_t param = 0)
    {
        if (ins != 0 && fx == 0 && param == 0 && channelPan(ch) != 0) {
            fx = 0x8; // set panning
            param = channelPan(ch);
        }
        at(row, ch) = {pitch(name), static_cast<std::uint8_t>(ins), volume < 0 ? std::uint8_t{0} : vol(volume), fx,
                       param};
    }
    void off(int row, int ch) { at(row, ch) = {xm::keyOff, 0, 0, 0, 0}; }
    void effect(int row, int ch, std::uint8_t fx, std::uint8_t param)
    {
        at(row, ch).effect = fx;
        at(row, ch).param = param;
    }
    int rows() const { return rows_; }

private:
    int rows_;
    std::vector<xm::Cell> cells_;
};

// Where the sections begin, in rows (see song_form.h): orders 11, 29, 45 and 61
// at 34.08 s, 72.00 s, 108.00 s and 162.24 s, where the show's stages change.
const int openingRow = songForm::firstRow(0), themeRow = songForm::firstRow(1),
          breakdownRow = songForm::firstRow(2), finaleRow = songForm::firstRow(3), endingRow = songForm::firstRow(4),
          songRows = songForm::firstRow(songForm::sections.size());

// The pad: three voices struck once, gliding (tone portamento) to each new chord.
void padChord(Score& s, int row, const Chord& chord, const Chord* previous, int volume)
{
    for (int v = 0; v < 3; ++v) {
        const std::string& tone = chord.tones[static_cast<std::size_t>(v)];
        if (previous == nullptr)
            s.note(row, chPad1 + v, tone, pad, volume);
        else if (previous->tones[static_cast<std::size_t>(v)] != tone)
            s.note(row, chPad1 + v, tone, 0, -1, tonePorta, 0x28);
    }
}

void bassBar(Score& s, int row, const Chord& chord, int volume, bool walking)
{
    const int rows[] = {0, 3, 6, 8, 11, 14};
    for (int i = 0; i < 6; ++i) {
        if (!walking && i % 3 != 0)
            continue;
        const std::string n = (i == 2 || i == 5) ? transpose(chord.root, 1) : chord.root;
        s.note(row + rows[i], chBass, n, bass, i == 0 ? volume + 6 : volume);
    }
}

void drumsBar(Score& s, int row, bool kick4, bool kick2, bool snareBackbeat, int hatVolume, int bar)
{
    if (kick4 || kick2)
        for (int r = 0; r < rowsPerBar; r += kick4 ? 4 : 8)
            s.note(row + r, chKick, "C4", kick, 60);
    if (kick2 && !kick4 && bar % 2 == 1)
        s.note(row + 10, chKick, "C4", kick, 46);
    if (snareBackbeat) {
        s.note(row + 4, chSnare, "C4", snare, 54);
        s.note(row + 12, chSnare, "C4", snare, 54);
        if (bar % 4 == 3)
            s.note(row + 15, chSnare, "C4", snare, 30);
    }
    if (hatVolume > 0)
        for (int r = 0; r < rowsPerBar; r += 2)
            s.note(row + r, chHat, "C4", hat, r % 4 == 2 ? hatVolume : hatVolume * 3 / 5);
}

// Sixteenths through the chord, two octaves up and down again.
void arpBar(Score& s, int row, const Chord& chord, int volume)
{
    for (int r = 0; r < rowsPerBar; ++r) {
        const std::string& t = chord.tones[static_cast<std::size_t>((r % 4 == 3) ? 1 : r % 4 % 3)];
        s.note(row + r, chArp, transpose(t, r % 8 < 4 ? 1 : 2), arp, r % 4 == 0 ? volume : volume * 2 / 3);
    }
}

// The chord as the tracker's own arpeggio command: its root struck, the
// command on every row of the bar.
void arpeggioCommandBar(Score& s, int row, const Chord& chord, int volume)
{
    s.note(row, chArp, transpose(chord.tones[0], 1), arp, volume, arpeggio, chord.arpeggio);
    for (int r = 1; r < rowsPerBar; ++r)
        s.effect(row + r, chArp, arpeggio, chord.arpeggio);
}

// A bar of the whole band under the melody: pad, drums, walking bass.
void bandBar(Score& s, int row, int bar, const Chord& chord, const Chord* previous, int padVolume, int hatVolume,
             int bassVolume)
{
    padChord(s, row, chord, previous, padVolume);
    drumsBar(s, row, true, true, true, hatVolume, bar);
    bassBar(s, row, chord, bassVolume, true);
}

// The lead line and its echo three rows later; the echo is let go at every bar
// line and wherever the lead is, so it never hangs over a change of chord.
void leadBar(Score& s, int row, const Line& line, int octaves, int volume, bool echo)
{
    if (echo)
        s.off(row, chEcho);
    for (int r = 0; r < rowsPerBar; ++r) {
        std::string t = line[static_cast<std::size_t>(r)];
        if (t == "--")
            continue;
        if (t == "==") {
            s.off(row + r, chLead);
            if (echo && r + 3 < rowsPerBar)
                s.off(row + r + 3, chEcho);
            continue;
        }
        const bool glide = t[0] == '/';
        const std::string n = transpose(glide ? t.substr(1) : t, octaves);
        if (glide)
            s.note(row + r, chLead, n, 0, -1, tonePorta, 0x18);
        else
            s.note(row + r, chLead, n, lead, volume);
        if (echo && r + 3 < rowsPerBar && !glide)
            s.note(row + r + 3, chEcho, n, lead, volume / 3);
    }
}

void counterBar(Score& s, int row, const Line& line, int volume)
{
    for (int r = 0; r < rowsPerBar; ++r) {
        const std::string& t = line[static_cast<std::size_t>(r)];
        if (t == "==")
            s.off(row + r, chCounter);
        else if (t != "--")
            s.note(row + r, chCounter, t, lead, volume);
    }
}

// Each section ends on its own fill into the next.
void rollFill(Score& s, int row, int rows, int from, int to)
{
    // A snare roll that speeds up (note retrigger every 3, then 2 ticks) and swells.
    for (int r = 0; r < rows; r += 2) {
        const int v = from + (to - from) * r / std::max(1, rows - 2);
        s.note(row + r, chSnare, "C4", snare, v, extended, static_cast<std::uint8_t>(noteRetrigger | (r < rows / 2 ? 3 : 2)));
    }
}

void crashAt(Score& s, int row, int volume) { s.note(row, chCrash, "C4", crash, volume); }

void opening(Score& s)
{
    // Am Am F F C C G G, then Am Am F F Dm Dm E E: the dominant prepares the theme.
    const Chord* chords[] = {&Am, &Am, &F, &F, &C, &C, &G, &G, &Am, &Am, &F, &F, &Dm, &Dm, &E, &E, &E};
    const Chord* previous = nullptr;
    for (int bar = 0; bar < 17; ++bar) {
        const int row = openingRow + bar * rowsPerBar;
        const Chord& chord = *chords[bar];
        padChord(s, row, chord, previous, 20);
        if (bar == 0)
            for (int v = 0; v < 3; ++v)
                s.effect(row + 1, chPad1 + v, volumeSlide, 0x10); // the pad swells in
        previous = &chord;
        if (bar >= 4 && bar < 8) // the chord as the tracker's own arpeggio, quietly
            arpeggioCommandBar(s, row, chord, 14 + 2 * (bar - 4));
        if (bar >= 8)
            arpBar(s, row, chord, 18);
        if (bar >= 8)
            bassBar(s, row, chord, 42, bar >= 12);
        drumsBar(s, row, bar >= 14, bar >= 12, bar >= 14, bar >= 8 ? 34 : 0, bar);
    }
    const int fill = openingRow + 17 * rowsPerBar;
    s.note(fill, chKick, "C4", kick, 58);
    s.note(fill, chBass, "E2", bass, 46);
    rollFill(s, fill, 12, 24, 56);
}

void theme(Score& s)
{
    const Chord* chords[] = {&Am, &F, &C, &G};
    const Chord* previous = &E;
    crashAt(s, themeRow, 48);
    for (int bar = 0; bar < 19; ++bar) {
        const int row = themeRow + bar * rowsPerBar;
        const Chord& chord = *chords[bar % 4];
        bandBar(s, row, bar, chord, bar == 0 ? nullptr : previous, 26, 40, 46);
        previous = &chord;
        arpBar(s, row, chord, 20);
        if (bar >= 4 && bar < 8)
            leadBar(s, row, themeA[bar % 4], 0, 44, true);
        else if (bar >= 8 && bar < 12)
            leadBar(s, row, bar == 11 ? themeAEnd : themeA[bar % 4], 0, 44, true);
        else if (bar >= 12 && bar < 16)
            leadBar(s, row, themeB[bar % 4], 0, 44, true);
        else if (bar == 16)
            s.off(row, chLead);
        if (bar >= 16 && bar % 4 == 0)
            s.off(row, chEcho);
    }
    // A syncopated kick-and-snare fill.
    const int fill = themeRow + 19 * rowsPerBar;
    for (int r : {0, 3, 6, 8, 10})
        s.note(fill + r, chSnare, "C4", snare, 40 + r * 2);
    s.note(fill, chKick, "C4", kick, 60);
    s.note(fill + 6, chKick, "C4", kick, 52);
    s.off(fill, chArp);
    s.off(fill, chEcho);
    s.note(fill, chBass, "G2", bass, 46);
}

void breakdown(Score& s)
{
    // Drums and bass away for its first bars, then building back into the finale.
    const Chord* chords[] = {&Dm, &Am, &E, &Am};
    crashAt(s, breakdownRow, 30);
    s.off(breakdownRow, chKick);
    s.off(breakdownRow, chBass);
    s.off(breakdownRow, chArp);
    for (int bar = 0; bar < 18; ++bar) {
        const int row = breakdownRow + bar * rowsPerBar;
        const Chord& chord = *chords[bar % 4];
        padChord(s, row, chord, bar == 0 ? nullptr : chords[(bar + 3) % 4], bar < 8 ? 22 : 28);
        if (bar >= 4)
            bassBar(s, row, chord, bar < 8 ? 34 : 44, bar >= 8);
        drumsBar(s, row, false, bar >= 8, bar >= 12, bar < 8 ? 14 : 30, bar);
        if (bar >= 16)
            for (int r = 1; r < rowsPerBar; r += 2) // sixteenth hats for the build
                s.note(row + r, chHat, "C4", hat, 18 + 2 * r);
        // The answer, then filled in, then an octave up as the drums return.
        const Line& line = bar >= 4 && bar < 8 ? answerB[bar % 4] : answer[bar % 4];
        leadBar(s, row, line, bar >= 12 ? 1 : 0, bar < 8 ? 28 : 40, bar >= 8);
    }
    // The build: the roll speeds up and swells into the finale.
    const int fill = breakdownRow + 18 * rowsPerBar;
    s.note(fill, chKick, "C4", kick, 56);
    s.note(fill, chBass, "E2", bass, 46);
    rollFill(s, fill, 12, 30, 62);
    s.off(fill, chLead);
    s.off(fill, chEcho);
}

void finale(Score& s)
{
    const Chord* chords[] = {&Am, &F, &C, &G};
    const Chord* previous = &E;
    crashAt(s, finaleRow, 50);
    for (int bar = 0; bar < 26; ++bar) {
        const int row = finaleRow + bar * rowsPerBar;
        const Chord& chord = *chords[bar % 4];
        bandBar(s, row, bar, chord, bar == 0 ? nullptr : previous, 30, 42, 48);
        previous = &chord;
        if (bar % 8 < 4) // the chord as the tracker's arpeggio, then in sixteenths
            arpeggioCommandBar(s, row, chord, 20);
        else
            arpBar(s, row, chord, 20);
        const int phrase = bar / 4;
        if (phrase == 0 || phrase == 3)
            leadBar(s, row, themeA[bar % 4], 1, 46, true);
        else if (phrase == 1)
            leadBar(s, row, bar % 4 == 3 ? themeAEnd : themeA[bar % 4], 1, 46, true);
        else if (phrase == 2 || phrase == 4)
            leadBar(s, row, themeB[bar % 4], phrase == 4 ? 1 : 0, 46, true);
        else // the cadence, bars 24-25: F then G, held
            leadBar(s, row, bar == 24 ? Line{"C6", "--", "--", "--", "A5", "--", "--", "--", "F5", "--", "--", "--", "A5", "--", "--", "--"}
                                      : Line{"B5", "--", "--", "--", "--", "--", "--", "--", "D6", "--", "--", "--", "--", "--", "--", "--"},
                    0, 46, true);
        if (phrase >= 2)
            counterBar(s, row, counter[bar % 4], 30);
        if (bar % 4 == 0 && bar > 0)
            crashAt(s, row, 32);
    }
    // The final hit on the tonic at 157.92 s, ringing out: a struck chord that
    // fades a step each row, the crash dying away, the lead held with vibrato.
    const int hit = finaleRow + 26 * rowsPerBar;
    crashAt(s, hit, 56);
    s.note(hit, chKick, "C4", kick, 64);
    s.note(hit, chBass, "A2", bass, 52);
    padChord(s, hit, Am, nullptr, 44);
    s.note(hit, chLead, "A5", lead, 46, vibrato, 0x46);
    s.off(hit, chArp);
    s.off(hit, chEcho);
    s.off(hit, chCounter);
    for (int r = 1; hit + r < endingRow + 48; ++r) {
        if (r % 3 == 0) // (a fine slide of 0 would repeat the last one)
            for (int v = 0; v < 3; ++v)
                s.effect(hit + r, chPad1 + v, extended, fineVolumeDown | 1);
        if (hit + r < endingRow) {
            s.effect(hit + r, chLead, extended, fineVolumeDown | 2);
            s.effect(hit + r, chBass, extended, fineVolumeDown | 2);
        }
    }
}

void ending(Score& s)
{
    // Lead and bass are let go where the ending begins; the pad last. All is
    // silent well before the song starts again, so the loop is clean.
    for (int ch : {chLead, chEcho, chCounter, chBass, chArp})
        s.off(endingRow, ch);
    for (int v = 0; v < 3; ++v)
        s.off(endingRow + 48, chPad1 + v);
}

xm::Song compose()
{
    // Where each voice sits: the pad spread across, the arpeggio and the
    // counter-melody left, hats, echo and crash right (channelPan, instruments).
    Score score(songRows);
    opening(score);
    theme(score);
    breakdown(score);
    finale(score);
    ending(score);

    xm::Song song;
    song.name = "zantor";
    song.channels = channelCount;
    song.speed = 6;
    song.bpm = 125;

    song.instruments.push_back(drum("kick", kickWave(), 64, 128));
    song.instruments.push_back(drum("snare", snareWave(), 56, 120));
    song.instruments.push_back(drum("hat", hatWave(), 40, 0xB0));
    song.instruments.push_back(crashInstrument());
    xm::Instrument b = loopedVoice("bass", 256, 1, bassWave, 46);
    b.volumeEnvelope = envelope({{0, 64}, {6, 50}, {40, 34}}, 2);
    b.fadeout = 6000; // let go, it is gone in a tenth of a second
    song.instruments.push_back(b);
    xm::Instrument pd = loopedVoice("pad", 16384, 64, padWave, 36);
    pd.volumeEnvelope = envelope({{0, 0}, {24, 52}, {60, 64}}, 2);
    pd.fadeout = 400;
    song.instruments.push_back(pd);
    xm::Instrument ap = loopedVoice("arp", 128, 1, arpWave, 34);
    ap.panning = 0x58;
    ap.volumeEnvelope = envelope({{0, 64}, {4, 24}, {12, 10}}, 2);
    ap.fadeout = 4000;
    song.instruments.push_back(ap);
    xm::Instrument ld = loopedVoice("lead", 256, 1, leadWave, 44);
    ld.volumeEnvelope = envelope({{0, 0}, {2, 64}, {16, 52}, {80, 44}}, 3);
    ld.fadeout = 1500;
    ld.vibratoType = 0; // sine, fading in so that only held notes sing
    ld.vibratoSweep = 40;
    ld.vibratoDepth = 6;
    ld.vibratoRate = 10;
    song.instruments.push_back(ld);

    int row = 0;
    for (const songForm::Section& section : songForm::sections)
        for (int rows : section.rowsPerOrder) {
            xm::Pattern p(rows, channelCount);
            for (int r = 0; r < rows; ++r)
                for (int ch = 0; ch < channelCount; ++ch)
                    p.at(r, ch, channelCount) = score.at(row + r, ch);
            row += rows;
            song.orders.push_back(static_cast<std::uint8_t>(song.patterns.size()));
            song.patterns.push_back(std::move(p));
        }
    return song;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_music OUTPUT.xm\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = xm::write(compose());
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make_music: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
