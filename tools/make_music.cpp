// Makes "zantor.xm": the score of tools/music_score.cpp played by instruments
// sampled from the General MIDI soundfont Debian packages as
// fluid-soundfont-gm (MIT licence). The module is made from that one file:
// any other is refused, so the committed module can always be made again
// byte for byte.
//   make_music [--full-resolution] OUTPUT.xm [SOUNDFONT]
#include "tools/asset_file.h"
#include "tools/music_score.h"
#include "tools/soundfont.h"
#include "tools/song_form.h"
#include "tools/fourier.h"
#include "tools/xm_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr const char* defaultSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* soundFontSha256 = "74594e8f4250680adf590507a306655a299935343583256f3b722c48a1bc1cb0";
constexpr int drumKit = 128, middleC = 60;

// XM note n sounds MIDI key n + 11 (C-4, note 49, is middle C).
constexpr int midiOf(int xmNote) { return xmNote + 11; }

// Tunes a sample so that C-4 plays it at `rate` samples a second.
void tuneForRate(xm::Sample& s, double rate)
{
    const double semis = 12.0 * std::log2(rate / 8363.0);
    const int whole = static_cast<int>(std::lround(semis));
    s.relativeNote = static_cast<std::int8_t>(whole);
    s.finetune = static_cast<std::int8_t>(std::lround((semis - whole) * 128.0));
}

// How a soundfont sample is made a tracker sample, besides its loop.
struct Shaping {
    std::size_t maxLength = 0; // a one-shot cut here (0: kept whole)...
    std::size_t fade = 0;      // ...and faded over its last `fade` samples
    double drive = 0;          // a soft clip (tanh) of this strength, 0 for none
    bool evenOut = false;      // a looped sample's attack levelled to its loop
};

// A soundfont sample as a tracker sample: looped ones end at their loop's
// end; all without offset, as loud as storage allows; tuned so that C-4
// plays `rootKey` (MIDI) at the sample's own rate: its root key for a
// pitched sample, middle C for a drum so that C-4 plays it as recorded.
xm::Sample trackerSample(const sf2::Note& n, std::uint8_t panning, int rootKey, const Shaping& shape)
{
    xm::Sample s;
    s.name = n.sampleName;
    s.data = n.data;
    s.panning = panning;
    if (n.looped) {
        s.data.resize(n.loopEnd);
        s.loop = xm::Loop::forward;
        s.loopStart = n.loopStart;
        s.loopLength = n.loopEnd - n.loopStart;
    } else {
        if (shape.maxLength > 0 && s.data.size() > shape.maxLength)
            s.data.resize(shape.maxLength);
        const std::size_t fade = std::min(shape.fade, s.data.size());
        for (std::size_t i = 0; i < fade; ++i) {
            const double w =
                0.5 - 0.5 * std::cos(3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(fade));
            auto& v = s.data[s.data.size() - 1 - i];
            v = static_cast<std::int16_t>(std::lround(v * w));
        }
    }
    if (shape.evenOut && n.looped) {
        // The attack brought down to the level the loop holds, by a gain that
        // follows the sample's envelope (10 ms windows), so the sustained tone
        // is as loud as storage allows without its timbre changing.
        constexpr std::size_t window = 441;
        double loopPeak = 1;
        for (std::size_t i = s.loopStart; i < s.data.size(); ++i)
            loopPeak = std::max(loopPeak, std::fabs(static_cast<double>(s.data[i])));
        // The loop itself is left as it is, so it still joins up.
        std::vector<double> gain(s.data.size() / window + 2, 1.0);
        for (std::size_t w = 0; (w + 1) * window <= s.loopStart; ++w) {
            double top = 1;
            for (std::size_t i = w * window; i < (w + 1) * window; ++i)
                top = std::max(top, std::fabs(static_cast<double>(s.data[i])));
            gain[w] = std::min(1.0, loopPeak / top);
        }
        // Each window's gain reached by its edges: no sample gets more than its own.
        auto edge = [&](std::size_t w) { return w == 0 ? gain[0] : std::min(gain[w - 1], gain[w]); };
        for (std::size_t i = 0; i < s.loopStart; ++i) {
            const std::size_t w = i / window;
            const double t = static_cast<double>(i % window) / window;
            const double g = edge(w) + (edge(w + 1) - edge(w)) * t;
            s.data[i] = static_cast<std::int16_t>(std::lround(s.data[i] * g));
        }
    }
    if (n.looped) { // no offset: a constant taken away keeps the loop seamless
        double mean = 0;
        for (std::int16_t v : s.data)
            mean += v;
        mean /= static_cast<double>(s.data.size());
        for (std::int16_t& v : s.data)
            v = static_cast<std::int16_t>(std::clamp<long>(std::lround(v - mean), -32768, 32767));
    }
    // Every sample as loud as it can be stored, the balance left to the
    // score's volumes; the drums driven into a soft clip for their weight.
    int peak = 1;
    for (std::int16_t v : s.data)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    for (std::int16_t& v : s.data) {
        const double x = v / static_cast<double>(peak);
        const double d = shape.drive;
        v = static_cast<std::int16_t>(std::lround(32000.0 * (d > 0 ? std::tanh(d * x) / std::tanh(d) : x)));
    }
    tuneForRate(s, n.sampleRate * std::pow(2.0, (middleC - rootKey) / 12.0 + n.cents / 1200.0));
    return s;
}

// A drum of the kit: one sample, C-4 plays it as recorded.
xm::Instrument drum(const sf2::SoundFont& font, const char* name, int key, std::uint8_t panning, const Shaping& shape)
{
    xm::Instrument ins;
    ins.name = name;
    ins.samples.push_back(trackerSample(font.note(drumKit, 0, key), panning, middleC, shape));
    return ins;
}

// A pitched preset over the notes [low, high] (XM note names): every sample
// the soundfont plays there, each note mapped to its own.
xm::Instrument pitched(const sf2::SoundFont& font, const char* name, int program, int low, int high,
                       std::uint8_t panning, const Shaping& shape = {})
{
    xm::Instrument ins;
    ins.name = name;
    std::vector<std::string> names;
    for (int note = low; note <= high; ++note) {
        const sf2::Note n = font.note(0, program, midiOf(note));
        auto found = std::find(names.begin(), names.end(), n.sampleName);
        if (found == names.end()) {
            ins.samples.push_back(trackerSample(n, panning, n.rootKey, shape));
            found = names.insert(names.end(), n.sampleName);
        }
        ins.keymap[static_cast<std::size_t>(note - 1)] = static_cast<std::uint8_t>(found - names.begin());
    }
    // Notes outside the range take the nearest sample.
    for (int note = 1; note <= 96; ++note)
        ins.keymap[static_cast<std::size_t>(note - 1)] =
            ins.keymap[static_cast<std::size_t>(std::clamp(note, low, high) - 1)];
    return ins;
}

// ---- each sample stored at the resolution and the rate it needs -------------------

constexpr double storageMarginDb = 40.0;

// Half-band low-pass: a 63-tap windowed sinc cutting at a quarter of the rate
// (the half rate's Nyquist), Blackman window.
const std::vector<double>& halfBand()
{
    static const std::vector<double> taps = [] {
        constexpr int n = 63, mid = n / 2;
        constexpr double pi = 3.14159265358979323846;
        std::vector<double> t(n);
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const int k = i - mid;
            const double sinc = k == 0 ? 0.5 : std::sin(pi * k / 2.0) / (pi * k);
            const double w = 0.42 - 0.5 * std::cos(2 * pi * i / (n - 1)) + 0.08 * std::cos(4 * pi * i / (n - 1));
            t[static_cast<std::size_t>(i)] = sinc * w;
            sum += t[static_cast<std::size_t>(i)];
        }
        for (double& v : t)
            v /= sum;
        return t;
    }();
    return taps;
}

// The sample low-passed: a looped one as it plays, round its loop, so the loop still joins.
std::vector<double> lowPassed(const xm::Sample& s)
{
    const std::vector<double>& taps = halfBand();
    const long mid = static_cast<long>(taps.size() / 2), size = static_cast<long>(s.data.size());
    const bool looped = s.loop != xm::Loop::none;
    const auto at = [&](long i) -> double {
        if (i < 0)
            return 0.0;
        if (i >= size) {
            if (!looped)
                return 0.0;
            i = static_cast<long>(s.loopStart) + (i - static_cast<long>(s.loopStart)) % static_cast<long>(s.loopLength);
        }
        return s.data[static_cast<std::size_t>(i)];
    };
    // Inside the loop what comes before its start is its end, as when it repeats.
    const long loopStart = static_cast<long>(s.loopStart), loopLength = static_cast<long>(s.loopLength);
    std::vector<double> out(s.data.size());
    for (long i = 0; i < size; ++i) {
        double v = 0;
        for (long k = 0; k < static_cast<long>(taps.size()); ++k) {
            long j = i + k - mid;
            if (looped && i >= loopStart && j < loopStart)
                j += loopLength * ((loopStart - j + loopLength - 1) / loopLength);
            v += taps[static_cast<std::size_t>(k)] * at(j);
        }
        out[static_cast<std::size_t>(i)] = v;
    }
    return out;
}

// The loudest component of the sample above a quarter of its rate, in dB
// under its loudest component overall: Hann-windowed spectra of 2048 samples,
// half overlapping (a looped sample as it plays, twice round its loop).
double quarterRateMarginDb(const xm::Sample& s)
{
    constexpr std::size_t n = 2048;
    std::vector<double> played(s.data.begin(), s.data.end());
    if (s.loop != xm::Loop::none)
        for (int round = 0; round < 2; ++round)
            for (std::uint32_t i = 0; i < s.loopLength; ++i)
                played.push_back(s.data[s.loopStart + i]);
    played.resize(std::max(played.size(), n), 0.0);
    double top = 1e-9, above = 1e-9;
    std::vector<std::complex<double>> bins(n);
    for (std::size_t start = 0; start + n <= played.size(); start += n / 2) {
        for (std::size_t i = 0; i < n; ++i)
            bins[i] = played[start + i] * fourier::hann(i, n);
        fourier::fft(bins);
        for (std::size_t k = 1; k < n / 2; ++k) {
            const double m = std::abs(bins[k]);
            top = std::max(top, m);
            if (k >= n / 4)
                above = std::max(above, m);
        }
    }
    return 20 * std::log10(top / above);
}

// Half the rate where the sample holds nothing above the new Nyquist within
// the margin of its peak (and a loop falls on even samples, so it halves
// exactly); then 8 bits where their rounding stays the margin under the sample.
void storeAsNeeded(xm::Sample& s)
{
    const bool looped = s.loop != xm::Loop::none;
    if (quarterRateMarginDb(s) >= storageMarginDb) {
        // A loop that halves exactly: one of odd length played twice over, one
        // starting on an odd sample begun a sample later (the same cycle, turned).
        if (looped && s.loopLength % 2 != 0) {
            for (std::uint32_t i = 0; i < s.loopLength; ++i)
                s.data.push_back(s.data[s.loopStart + i]);
            s.loopLength *= 2;
        }
        if (looped && s.loopStart % 2 != 0) {
            s.data.push_back(s.data[s.loopStart]);
            ++s.loopStart;
        }
        {
            const std::vector<double> low = lowPassed(s);
            std::vector<std::int16_t> half;
            for (std::size_t i = 0; i < low.size(); i += 2)
                half.push_back(static_cast<std::int16_t>(std::clamp<long>(std::lround(low[i]), -32768, 32767)));
            s.data = std::move(half);
            s.loopStart /= 2;
            s.loopLength /= 2;
            s.relativeNote = static_cast<std::int8_t>(s.relativeNote - 12);
        }
    }
    double signal = 0, noise = 0;
    for (std::int16_t v : s.data) {
        const double e = v - 256.0 * xm::eightBitValue(v);
        signal += static_cast<double>(v) * v;
        noise += e * e;
    }
    s.eightBit = 10 * std::log10(signal / std::max(noise, 1e-9)) >= storageMarginDb;
}

xm::Envelope envelope(std::vector<std::pair<std::uint16_t, std::uint16_t>> points, int sustain)
{
    xm::Envelope e;
    e.points = std::move(points);
    e.sustain = sustain;
    return e;
}

// `stored`: each sample as storeAsNeeded makes it; else all at 16 bits and their own rate.
std::vector<xm::Instrument> instruments(const sf2::SoundFont& font, bool stored)
{
    constexpr std::size_t second = 44100;
    std::vector<xm::Instrument> out(music::instrumentCount - 1);
    auto at = [&](music::Instrument i) -> xm::Instrument& { return out[static_cast<std::size_t>(i - 1)]; };
    at(music::kick) = drum(font, "kick", 36, 128, {.fade = 400, .drive = 3.5});
    at(music::snare) = drum(font, "snare", 38, 120, {.fade = 600, .drive = 3.0});
    at(music::closedHat) = drum(font, "closed hat", 42, 0xA8, {.maxLength = second / 5, .fade = second / 20});
    at(music::openHat) = drum(font, "open hat", 46, 0xA8, {.maxLength = second * 3 / 5, .fade = second / 5});
    at(music::crash) = drum(font, "crash", 49, 0x68, {.maxLength = second * 5 / 2, .fade = second});
    at(music::tom) = drum(font, "tom", 47, 0x90, {.maxLength = second / 2, .fade = second / 6, .drive = 1.5});

    xm::Instrument& b = at(music::bass) = pitched(font, "bass", 39, music::pitch("E2"), music::pitch("D#4"), 128);
    b.volumeEnvelope = envelope({{0, 64}, {4, 56}, {30, 44}}, 2);
    b.fadeout = 5000;
    xm::Instrument& s = at(music::strings) = pitched(font, "strings", 48, music::pitch("G3"), music::pitch("A5"), 128);
    s.volumeEnvelope = envelope({{0, 40}, {10, 64}}, 1);
    s.fadeout = 600;
    xm::Instrument& v = at(music::vibes) = pitched(font, "vibes", 11, music::pitch("G4"), music::pitch("F#6"), 0x58);
    // A struck bar: it rings and dies away (12 dB down after a second), no sustain.
    v.volumeEnvelope = envelope({{0, 64}, {4, 54}, {15, 38}, {50, 16}, {100, 7}, {160, 3}}, -1);
    v.fadeout = 2000;
    xm::Instrument& l = at(music::lead) =
        pitched(font, "lead", 80, music::pitch("C4"), music::pitch("C7"), 128, {.evenOut = true});
    l.volumeEnvelope = envelope({{0, 0}, {2, 64}, {20, 56}}, 2);
    l.fadeout = 1500;
    l.vibratoType = 0; // sine, fading in so that only held notes sing
    l.vibratoSweep = 24;
    l.vibratoDepth = 5; // about 8 cents either way: it sings, and stays in tune
    l.vibratoRate = 12;
    if (stored)
        for (xm::Instrument& ins : out)
            for (xm::Sample& sample : ins.samples)
                storeAsNeeded(sample);
    return out;
}

xm::Song song(const sf2::SoundFont& font, bool stored)
{
    const music::Score score = music::compose();
    xm::Song song;
    song.name = "zantor";
    song.channels = music::channelCount;
    song.speed = music::ticksPerRow;
    song.bpm = 125;
    song.instruments = instruments(font, stored);
    int row = 0;
    for (const songForm::Section& section : songForm::sections)
        for (int rows : section.rowsPerOrder) {
            xm::Pattern p(rows, music::channelCount);
            for (int r = 0; r < rows; ++r)
                for (int ch = 0; ch < music::channelCount; ++ch)
                    p.at(r, ch, music::channelCount) = score.at(row + r, ch);
            row += rows;
            song.orders.push_back(static_cast<std::uint8_t>(song.patterns.size()));
            song.patterns.push_back(std::move(p));
        }
    return song;
}

} // namespace

int main(int argc, char** argv)
{
    // --full-resolution: every sample at 16 bits and its own rate, to compare the module with.
    const bool full = argc > 1 && std::string(argv[1]) == "--full-resolution";
    const int first = full ? 2 : 1;
    if (argc - first != 1 && argc - first != 2) {
        std::fprintf(stderr, "usage: make_music [--full-resolution] OUTPUT.xm [SOUNDFONT]\n");
        return 2;
    }
    const char* const output = argv[first];
    const std::string fontPath = argc - first == 2 ? argv[first + 1] : defaultSoundFont;
    std::vector<std::uint8_t> bytes;
    try {
        bytes = xm::write(song(sf2::SoundFont(fontPath, soundFontSha256), !full));
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "make_music: %s\n"
                     "  the music is made from Debian 12's fluid-soundfont-gm 3.1 (%s)\n",
                     e.what(), defaultSoundFont);
        return 1;
    }
    if (!writeAsset(output, bytes)) {
        std::fprintf(stderr, "make_music: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
