// Composes "zantor.xm": four sections that begin where the show's stages begin
// (orders 0, 11, 29, 45), a short ending from order 61, then the song loops.
//   make_music OUTPUT.xm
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

double frac(double x) { return x - std::floor(x); }

double bassWave(double phase, double)
{
    // Rounded square with a touch of saw: firm but not buzzy.
    const double p = frac(phase);
    const double square = std::tanh(6.0 * std::sin(2 * pi * p)) * 0.7;
    return square + 0.3 * (1.0 - 2.0 * p);
}

double leadWave(double phase, double)
{
    double v = 0;
    for (int h = 1; h <= 12; ++h)
        v += std::sin(2 * pi * h * phase) / h * (h % 2 ? 1.0 : 0.45);
    return v * 0.55;
}

double padWave(double phase, double t)
{
    // Two saws a few cents apart over the loop: a slow chorus.
    double v = 0;
    for (int h = 1; h <= 10; ++h) {
        v += std::sin(2 * pi * h * phase) / h;
        v += std::sin(2 * pi * h * (phase + t)) / h;
    }
    return v * 0.3;
}

double arpWave(double phase, double)
{
    const double p = frac(phase);
    return (p < 0.25 ? 0.8 : -0.8) + 0.2 * std::sin(2 * pi * phase);
}

xm::Instrument drum(const std::string& name, int length, double (*shape)(double t, Noise& n), std::uint8_t volume)
{
    xm::Instrument ins;
    ins.name = name;
    Noise noise;
    constexpr double rate = 22050.0;
    for (int i = 0; i < length; ++i)
        ins.sample.push_back(toSample(shape(i / rate, noise)));
    ins.volume = volume;
    tuneForRate(ins, rate);
    return ins;
}

double kickShape(double t, Noise&)
{
    const double phase = 2 * pi * (45.0 * t + 110.0 * (1.0 - std::exp(-t * 28.0)) / 28.0);
    return std::sin(phase) * std::exp(-t * 7.0) * 1.0 + 0.0;
}

double snareShape(double t, Noise& n)
{
    return (0.6 * n.next() * std::exp(-t * 18.0) + 0.5 * std::sin(2 * pi * 185.0 * t) * std::exp(-t * 25.0));
}

double hatShape(double t, Noise& n)
{
    const double white = n.next();
    const double high = white - n.last; // crude high-pass
    n.last = white;
    return 0.7 * high * std::exp(-t * 55.0);
}

double crashShape(double t, Noise& n)
{
    const double white = n.next();
    const double bright = white - 0.6 * n.last;
    n.last = white;
    return 0.55 * bright * std::exp(-t * 3.2);
}

xm::Envelope envelope(std::vector<std::pair<std::uint16_t, std::uint16_t>> points, int sustain = -1)
{
    xm::Envelope e;
    e.points = std::move(points);
    e.sustain = sustain;
    return e;
}

// ---- notes ----------------------------------------------------------------------
// "A4" -> XM note number (C-0 is 1).
std::uint8_t note(const std::string& name)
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

struct Chord {
    std::string root;                 // bass note, octave 2
    std::vector<std::string> tones;   // pad voicing
};

// Instruments, 1-based.
enum Ins { kick = 1, snare, hat, bass, pad, arp, lead, crash };
// Channels.
enum Ch { chKick, chSnare, chHat, chBass, chPad1, chPad2, chPad3, chArp, chLead, chEcho, channelCount };

const Chord Am{"A2", {"A3", "C4", "E4"}};
const Chord F{"F2", {"A3", "C4", "F4"}};
const Chord C{"C3", {"G3", "C4", "E4"}};
const Chord G{"G2", {"G3", "B3", "D4"}};
const Chord Dm{"D3", {"A3", "D4", "F4"}};
const Chord E{"E2", {"G#3", "B3", "E4"}};

// The theme: four bars over Am F C G, one token a row ("--" holds, "==" releases).
const std::vector<std::string> theme[4] = {
    {"A4", "--", "--", "--", "C5", "--", "E5", "--", "--", "--", "D5", "--", "C5", "--", "B4", "--"},
    {"C5", "--", "--", "--", "A4", "--", "--", "--", "F4", "--", "--", "--", "A4", "--", "C5", "--"},
    {"E5", "--", "--", "--", "G5", "--", "E5", "--", "D5", "--", "--", "--", "C5", "--", "D5", "--"},
    {"B4", "--", "--", "--", "--", "--", "G4", "--", "A4", "--", "B4", "--", "D5", "--", "--", "=="},
};
// Its answer for the breakdown, over Dm Am E Am.
const std::vector<std::string> answer[4] = {
    {"F5", "--", "--", "--", "E5", "--", "D5", "--", "--", "--", "A4", "--", "--", "--", "--", "=="},
    {"E5", "--", "--", "--", "C5", "--", "--", "--", "A4", "--", "--", "--", "C5", "--", "E5", "--"},
    {"D5", "--", "--", "--", "B4", "--", "--", "--", "G#4", "--", "--", "--", "B4", "--", "--", "=="},
    {"A4", "--", "--", "--", "--", "--", "--", "--", "--", "--", "--", "--", "--", "--", "--", "=="},
};

std::uint8_t vol(int v) { return static_cast<std::uint8_t>(0x10 + std::max(0, std::min(64, v))); }

std::string transpose(const std::string& name, int octaves)
{
    std::string out = name;
    out.back() = static_cast<char>(out.back() + octaves);
    return out;
}

struct Section {
    std::vector<int> rowsPerOrder;
    std::vector<Chord> progression; // one chord per bar, cycled
};

struct Arrangement {
    bool kick = false, fourOnFloor = false, snare = false, hats = false, bass = false, pad = true, arp = false;
    int lead = 0; // 0 none, 1 theme, 2 answer, 3 theme an octave up
    int padVolume = 30;
    int leadVolume = 44;
};

// Writes one bar of `rows` rows (16, or fewer for the short fill that ends a section).
void writeBar(xm::Pattern& p, int barRow, int rows, const Chord& chord, const Arrangement& a, int barInSection,
              int channels)
{
    xm::Cell spare;
    auto cell = [&](int row, int ch) -> xm::Cell& { return row < rows ? p.at(barRow + row, ch, channels) : spare; };
    if (rows < rowsPerBar) {
        // A fill into the next section: the snare rolls up, the harmony holds.
        for (int r = 0; r < rows; r += 2)
            cell(r, chSnare) = {note("C4"), snare, vol(20 + r * 3), 0, 0};
        cell(0, chKick) = {note("C4"), kick, vol(56), 0, 0};
        if (a.bass)
            cell(0, chBass) = {note(chord.root), bass, vol(50), 0, 0};
        return;
    }
    if (a.kick) {
        for (int r = 0; r < rowsPerBar; r += a.fourOnFloor ? 4 : 8)
            cell(r, chKick) = {note("C4"), kick, vol(60), 0, 0};
        if (!a.fourOnFloor && barInSection % 2 == 1)
            cell(10, chKick) = {note("C4"), kick, vol(48), 0, 0};
    }
    if (a.snare) {
        cell(4, chSnare) = {note("C4"), snare, vol(46), 0, 0};
        cell(12, chSnare) = {note("C4"), snare, vol(46), 0, 0};
        if (barInSection % 4 == 3)
            cell(15, chSnare) = {note("C4"), snare, vol(26), 0, 0};
    }
    if (a.hats)
        for (int r = 0; r < rowsPerBar; r += 2)
            cell(r, chHat) = {note("C4"), hat, vol(r % 4 == 2 ? 40 : 22), 0, 0};
    if (a.bass) {
        const int bassRows[] = {0, 3, 6, 8, 11, 14};
        for (int i = 0; i < 6; ++i) {
            const std::string n = (i == 2 || i == 5) ? transpose(chord.root, 1) : chord.root;
            cell(bassRows[i], chBass) = {note(n), bass, vol(i == 0 ? 52 : 44), 0, 0};
        }
    }
    if (a.pad)
        for (int v = 0; v < 3; ++v)
            cell(0, chPad1 + v) = {note(chord.tones[static_cast<std::size_t>(v)]), pad, vol(a.padVolume), 0, 0};
    if (a.arp) {
        for (int r = 0; r < rowsPerBar; ++r) {
            const std::string& t = chord.tones[static_cast<std::size_t>((r % 4 == 3) ? 1 : r % 4 % 3)];
            cell(r, chArp) = {note(transpose(t, r % 8 < 4 ? 1 : 2)), arp, vol(r % 4 == 0 ? 22 : 14), 0, 0};
        }
    }
    if (a.lead) {
        // Chosen through a pointer: GCC 12 with -fsanitize=undefined miscompiles
        // indexing a conditional of two arrays and always picks element 0.
        const std::vector<std::string>* lines = a.lead == 2 ? answer : theme;
        const std::vector<std::string>& line = lines[barInSection % 4];
        for (int r = 0; r < rowsPerBar; ++r) {
            const std::string& t = line[static_cast<std::size_t>(r)];
            if (t == "--")
                continue;
            if (t == "==") {
                cell(r, chLead) = {xm::keyOff, 0, 0, 0, 0};
                continue;
            }
            const std::string n = a.lead == 3 ? transpose(t, 1) : t;
            cell(r, chLead) = {note(n), lead, vol(a.leadVolume), 0, 0};
            // A quiet echo three rows later on its own channel.
            if (r + 3 < rowsPerBar)
                cell(r + 3, chEcho) = {note(n), lead, vol(a.leadVolume / 3), 0x08, 0xD0}; // panned right
        }
    }
}

Arrangement arrange(int section, int bar)
{
    Arrangement a;
    switch (section) {
    case 0: // the fire: an opening that builds
        a.padVolume = 18 + bar;
        a.arp = bar >= 4;
        a.hats = bar >= 8;
        a.bass = bar >= 8;
        a.kick = bar >= 12;
        a.fourOnFloor = bar >= 16;
        a.snare = bar >= 16;
        break;
    case 1: // the shaded scene: main theme, full drums
        a.kick = a.fourOnFloor = a.snare = a.hats = a.bass = a.arp = true;
        a.lead = bar >= 4 ? 1 : 0;
        a.padVolume = 26;
        break;
    case 2: // the textured cube: breakdown on the answer
        a.hats = true;
        a.bass = bar >= 4;
        a.kick = bar >= 8;
        a.snare = bar >= 12;
        a.lead = 2;
        a.leadVolume = 40;
        a.padVolume = 32;
        break;
    case 3: // the plasma: finale, the theme an octave up
        a.kick = a.fourOnFloor = a.snare = a.hats = a.bass = a.arp = true;
        a.lead = bar % 8 < 4 ? 3 : 1;
        a.padVolume = 30;
        a.leadVolume = 46;
        break;
    default: // ending
        a.pad = true;
        a.padVolume = std::max(8, 30 - bar * 6);
        a.bass = bar == 0;
        a.kick = bar == 0;
        break;
    }
    return a;
}

xm::Song compose()
{
    const std::vector<Chord> main{Am, F, C, G};
    const std::vector<Chord> opening{Am, Am, F, F, C, C, G, G};
    const std::vector<Chord> breakdown{Dm, Am, E, Am};
    const std::vector<Chord> ending{Am};
    // Rows per order are chosen so that orders 11, 29, 45 and 61 start at 34.08 s,
    // 72.00 s, 108.00 s and 162.24 s: at speed 6 and 125 BPM a row lasts 0.12 s.
    // Each section ends on a short fill. One tempo throughout keeps every player
    // on the same clock.
    const std::vector<Section> sections{
        {{32, 32, 32, 32, 32, 32, 32, 16, 16, 16, 12}, opening},
        {{32, 32, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 12}, main},
        {{32, 32, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 28}, breakdown},
        {{32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 16, 16, 16, 20}, main},
        {{32, 32}, ending},
    };

    xm::Song song;
    song.name = "zantor";
    song.channels = channelCount;
    song.speed = 6;
    song.bpm = 125;

    song.instruments.push_back(drum("kick", 9000, kickShape, 64));
    song.instruments.push_back(drum("snare", 7000, snareShape, 50));
    xm::Instrument hh = drum("hat", 2500, hatShape, 40);
    hh.panning = 160; // a little right, the arpeggio a little left
    song.instruments.push_back(hh);
    xm::Instrument b = loopedVoice("bass", 256, 1, bassWave, 48);
    b.volumeEnvelope = envelope({{0, 64}, {6, 48}, {40, 30}}, 2);
    b.fadeout = 2048;
    song.instruments.push_back(b);
    xm::Instrument pd = loopedVoice("pad", 16384, 64, padWave, 36);
    pd.volumeEnvelope = envelope({{0, 0}, {24, 52}, {60, 64}, {200, 48}}, 3);
    pd.fadeout = 600;
    song.instruments.push_back(pd);
    xm::Instrument ap = loopedVoice("arp", 128, 1, arpWave, 36);
    ap.panning = 88;
    ap.volumeEnvelope = envelope({{0, 64}, {4, 20}, {12, 0}});
    song.instruments.push_back(ap);
    xm::Instrument ld = loopedVoice("lead", 256, 1, leadWave, 44);
    ld.volumeEnvelope = envelope({{0, 0}, {2, 64}, {16, 50}, {80, 40}}, 3);
    ld.fadeout = 1500;
    song.instruments.push_back(ld);
    song.instruments.push_back(drum("crash", 30000, crashShape, 40));

    for (std::size_t s = 0; s < sections.size(); ++s) {
        const Section& section = sections[s];
        int bar = 0;
        for (std::size_t o = 0; o < section.rowsPerOrder.size(); ++o) {
            const int rows = section.rowsPerOrder[o];
            xm::Pattern p(rows, channelCount);
            if (o == 0) {
                p.at(0, chEcho, channelCount).effect = 0x0F; // tempo, restated where each section begins
                p.at(0, chEcho, channelCount).param = 125;
            }
            for (int at = 0; at < rows; at += rowsPerBar, ++bar) {
                const Chord& chord = section.progression[static_cast<std::size_t>(bar) % section.progression.size()];
                const int barRows = std::min(rowsPerBar, rows - at);
                writeBar(p, at, barRows, chord, arrange(static_cast<int>(s), bar), bar, channelCount);
                if (o == 0 && at == 0 && s > 0) // a crash marks each new section
                    p.at(0, chHat, channelCount) = {note("C4"), crash, vol(44), 0, 0};
            }
            song.orders.push_back(static_cast<std::uint8_t>(song.patterns.size()));
            song.patterns.push_back(std::move(p));
        }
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
