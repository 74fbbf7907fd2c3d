// The committed "zantor.xm": its timing against the show, its loudness and
// form, a second player's agreement; and the score it is written from: its
// harmony and its effects.
#include "driver/show_table.h"
#include "support/files.h"
#include "support/loudness.h"
#include "support/module_analysis.h"
#include "support/sine_sample.h"
#include "tools/music_score.h"
#include "tools/song_form.h"
#include "tools/fourier.h"
#include "tools/xm_writer.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

const std::string committed = std::string(ZANTOR_SOURCE_DIR) + "/assets/zantor.xm";

midas::ModuleTiming timing()
{
    midas::ModuleTiming t;
    std::string error;
    EXPECT_TRUE(midas::analyseModule(committed, t, error)) << error;
    return t;
}

// The song's form and the show table agree: a stage ends once the song passes
// its threshold, which is where the next section must begin; the committed
// module has that form, each section starting on its row's time.
TEST(Music, SectionsBeginWhereTheShowTableMovesOn)
{
    ASSERT_EQ(songForm::sections.size(), showTable.size() + 1) << "a section for each stage, then the ending";
    for (std::size_t i = 0; i < showTable.size(); ++i)
        EXPECT_EQ(songForm::firstOrder(i + 1), static_cast<int>(showTable[i].threshold) + 1)
            << "the section after stage " << showTable[i].name;
    const midas::ModuleTiming t = timing();
    ASSERT_EQ(t.orders, songForm::firstOrder(songForm::sections.size()));
    for (std::size_t i = 0; i < songForm::sections.size(); ++i)
        EXPECT_NEAR(t.orderStart[static_cast<std::size_t>(songForm::firstOrder(i))],
                    songForm::firstRow(i) * songForm::rowSeconds, 0.001)
            << songForm::sections[i].name;
}

// Each section begins where its stage begins, and every stage has time to show all its text.
TEST(Music, SectionsStartWhereTheStagesBegin)
{
    const midas::ModuleTiming t = timing();
    ASSERT_GE(t.orders, 62);
    EXPECT_NEAR(t.orderStart[11], 34.0, 1.0);
    EXPECT_NEAR(t.orderStart[29], 72.0, 1.0);
    EXPECT_NEAR(t.orderStart[45], 108.0, 1.0);
    EXPECT_GE(t.orderStart[61], 161.0);
    EXPECT_LE(t.orderStart[61], 163.0);
    EXPECT_LE(t.duration, 175.0);
    EXPECT_GT(t.duration, t.orderStart[61]);
    // Stage 1 needs 1300 frames of 25 ms, stage 2 1500 of 25 ms, stage 3 900 of 37 ms.
    EXPECT_GT(t.orderStart[11], 1300 * 0.025);
    EXPECT_GT(t.orderStart[29] - t.orderStart[11], 1500 * 0.025);
    EXPECT_GT(t.orderStart[45] - t.orderStart[29], 900 * 0.037);
    EXPECT_LT(bytesOf(committed).size(), 2500u * 1024u);
}

TEST(Music, LevelsLeaveHeadroomWithoutSilence)
{
    std::vector<float> stereo;
    std::string error;
    ASSERT_TRUE(midas::renderModule(committed, 44100, stereo, error)) << error;
    const midas::ModuleTiming t = timing();
    ASSERT_GT(stereo.size(), 2u * 44100u * 100u);
    double peak = 0, energy = 0;
    for (float s : stereo) {
        peak = std::max(peak, std::fabs(static_cast<double>(s)));
        energy += static_cast<double>(s) * s;
    }
    const double peakDb = 20 * std::log10(peak);
    const double rmsDb = 10 * std::log10(energy / static_cast<double>(stereo.size()));
    std::printf("peak %.2f dBFS, RMS %.2f dBFS\n", peakDb, rmsDb);
    EXPECT_LT(peakDb, -0.5);
    EXPECT_GE(rmsDb, -24.0);
    EXPECT_LE(rmsDb, -12.0);

    // No stretch of 2 s below -60 dBFS before the ending begins.
    const std::size_t endingFrame = static_cast<std::size_t>(t.orderStart[61] * 44100);
    std::size_t quietFrames = 0;
    for (std::size_t frame = 0; frame < endingFrame && 2 * frame + 1 < stereo.size(); ++frame) {
        const bool quiet = std::fabs(stereo[2 * frame]) < 1e-3f && std::fabs(stereo[2 * frame + 1]) < 1e-3f;
        quietFrames = quiet ? quietFrames + 1 : 0;
        ASSERT_LT(quietFrames, 2u * 44100u) << "silence at " << static_cast<double>(frame) / 44100 << " s";
    }
}

// Sound level of [from, to) seconds of a stereo render at `rate`, in dBFS.
double rmsDb(const std::vector<float>& stereo, double from, double to, int rate = 44100)
{
    const auto a = std::min(stereo.size(), static_cast<std::size_t>(from * rate) * 2);
    const auto b = std::min(stereo.size(), static_cast<std::size_t>(to * rate) * 2);
    double energy = 0;
    for (std::size_t i = a; i < b; ++i)
        energy += static_cast<double>(stereo[i]) * stereo[i];
    return 10 * std::log10(energy / static_cast<double>(std::max<std::size_t>(1, b - a)) + 1e-30);
}

double peakDb(const std::vector<float>& stereo, double from, double to)
{
    const auto a = std::min(stereo.size(), static_cast<std::size_t>(from * 44100) * 2);
    const auto b = std::min(stereo.size(), static_cast<std::size_t>(to * 44100) * 2);
    double peak = 0;
    for (std::size_t i = a; i < b; ++i)
        peak = std::max(peak, std::fabs(static_cast<double>(stereo[i])));
    return 20 * std::log10(peak + 1e-30);
}

const std::vector<float>& wholeSong()
{
    static const std::vector<float> song = [] {
        std::vector<float> stereo;
        std::string error;
        EXPECT_TRUE(midas::renderModule(committed, 44100, stereo, error)) << error;
        return stereo;
    }();
    return song;
}

// Where the arrangement has no part for a voice, its channel rendered alone is
// silent: nothing left ringing from before (the time a released note takes to
// fade is left out of each span).
struct Silence {
    const char* what;
    int channel;
    double from, to;
};

void PrintTo(const Silence& s, std::ostream* out) { *out << s.what; }

class VoiceSilent : public testing::TestWithParam<Silence> {};

TEST_P(VoiceSilent, WhereTheArrangementHasNoPart)
{
    const Silence& c = GetParam();
    std::vector<float> solo;
    std::string error;
    ASSERT_TRUE(midas::renderModule(committed, 44100, solo, error, c.channel)) << error;
    EXPECT_LT(peakDb(solo, c.from, c.to), -70.0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Arrangement, VoiceSilent,
                         testing::Values(Silence{"bass_in_the_opening_bars_0_to_7", music::chBass, 0.0, 15.36},
                                         Silence{"bass_in_the_breakdowns_first_4_bars", music::chBass, 72.4, 79.68},
                                         Silence{"bass_in_the_ending", music::chBass, 162.5, 169.9},
                                         Silence{"lead_in_the_ending", music::chLead, 162.5, 169.9},
                                         Silence{"echo_in_the_ending", music::chEcho, 162.5, 169.9},
                                         Silence{"counter_melody_before_the_finale", music::chCounter, 0.0, 108.0},
                                         Silence{"drums_in_the_themes_stop", music::chKick, 34.08 + 16 * 1.92 + 0.5,
                                                 34.08 + 17 * 1.92},
                                         Silence{"bass_in_the_finales_stop", music::chBass, 108.0 + 16 * 1.92 + 0.3,
                                                 108.0 + 17 * 1.92}),
                         [](const testing::TestParamInfo<Silence>& row) { return std::string(row.param.what); });

// The breakdown's echo drifts across the middle: in each of its first two
// phrases it is heard well left of centre and well right of it (the balance of
// its channel alone, a row at a time, where it sounds).
TEST(Music, TheEchoDriftsAcrossTheCentre)
{
    std::vector<float> solo;
    std::string error;
    ASSERT_TRUE(midas::renderModule(committed, 44100, solo, error, music::chEcho)) << error;
    const double breakdown = songForm::firstRow(2) * songForm::rowSeconds, bar = 16 * songForm::rowSeconds;
    for (int phrase = 0; phrase < 2; ++phrase) {
        double leftmost = 0, rightmost = 0; // right over left, dB
        for (int row = 0; row < 64; ++row) {
            const double from = breakdown + phrase * 4 * bar + row * songForm::rowSeconds;
            const auto a = static_cast<std::size_t>(from * 44100) * 2;
            const auto b = static_cast<std::size_t>((from + songForm::rowSeconds) * 44100) * 2;
            double left = 0, right = 0;
            for (std::size_t i = a; i + 1 < b && i + 1 < solo.size(); i += 2) {
                left += static_cast<double>(solo[i]) * solo[i];
                right += static_cast<double>(solo[i + 1]) * solo[i + 1];
            }
            if (left + right < 1e-6 * static_cast<double>(b - a))
                continue; // hardly sounding
            const double balance = 10 * std::log10((right + 1e-30) / (left + 1e-30));
            leftmost = std::min(leftmost, balance);
            rightmost = std::max(rightmost, balance);
        }
        EXPECT_LT(leftmost, -3.0) << "phrase " << phrase << ": never left of centre";
        EXPECT_GT(rightmost, 3.0) << "phrase " << phrase << ": never right of centre";
    }
}

// Every voice has stopped before the song starts over: the second pass sounds
// exactly like the first.
TEST(Music, TheLoopIsClean)
{
    std::vector<float> twice;
    std::string error;
    ASSERT_TRUE(midas::renderModule(committed, 44100, twice, error, -1, 2)) << error;
    const std::vector<float>& once = wholeSong();
    const std::size_t secondPass = static_cast<std::size_t>(std::llround(timing().duration * 44100)) * 2;
    ASSERT_GT(twice.size(), secondPass + 34u * 44100u * 2u);
    double worst = 0;
    for (std::size_t i = 0; i < 34u * 44100u * 2u; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(once[i]) - twice[secondPass + i]));
    EXPECT_LT(20 * std::log10(worst + 1e-30), -60.0) << "the second pass's opening differs from the first";
}

// Seconds from the song's start to a bar of the arrangement.
double barTime(std::size_t section, int bar)
{
    int row = songForm::firstRow(section);
    for (int b = 0; b < bar; ++b)
        row += music::arrangement()[section].bars[static_cast<std::size_t>(b)].rows;
    return row * songForm::rowSeconds;
}

// Integrated loudness, loudness range and true peak (EBU R128) of the whole
// song and of its sections.
TEST(Music, LoudnessIsThatOfItsKind)
{
    const std::vector<float>& song = wholeSong();
    const loudness::Measure whole = loudness::measure(song, 44100, 0, 200);
    std::printf("whole: %.2f LUFS, LRA %.2f LU, true peak %.2f dBTP\n", whole.integrated, whole.range, whole.truePeak);
    const double edges[] = {0, 34.08, 72.0, 108.0, 157.92, 163.0};
    for (int i = 0; i < 5; ++i) {
        const loudness::Measure m = loudness::measure(song, 44100, edges[i], edges[i + 1]);
        std::printf("%6.2f-%6.2f s: %.2f LUFS, LRA %.2f LU, true peak %.2f dBTP\n", edges[i], edges[i + 1],
                    m.integrated, m.range, m.truePeak);
        if (i > 0) { // every section but the opening swell breathes inside
            EXPECT_GE(m.range, 2.0) << "flat from " << edges[i] << " s";
        }
    }
    EXPECT_GE(whole.integrated, -16.0);
    EXPECT_LE(whole.integrated, -14.0);
    EXPECT_LE(whole.truePeak, -1.0);
}

// Every sample is stored at the resolution and rate it needs, so the module is
// at most a megabyte (the browser downloads it), and what is heard does not
// change: against the module with every sample at 16 bits and its own rate,
// the loudness within 0.3 LU and every octave band of the mix within 1 dB.
TEST(Music, StoredSmallWithoutChangingWhatIsHeard)
{
    std::ifstream file(committed, std::ios::binary | std::ios::ate);
    const auto size = static_cast<long>(file.tellg());
    EXPECT_LE(size, 1000000L);

    const std::string full = testing::TempDir() + "zantor-full-" + std::to_string(getpid()) + ".xm";
    const std::string command = std::string(ZANTOR_BINARY_DIR) + "/make_music --full-resolution " + full;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<float> reference;
    std::string error;
    ASSERT_TRUE(midas::renderModule(full, 44100, reference, error)) << error;
    std::ifstream fullFile(full, std::ios::binary | std::ios::ate);
    const auto fullSize = static_cast<long>(fullFile.tellg());
    std::remove(full.c_str());
    const std::vector<float>& song = wholeSong();

    const double stored = loudness::measure(song, 44100, 0, 200).integrated;
    const double whole = loudness::measure(reference, 44100, 0, 200).integrated;
    std::printf("%ld bytes (%ld at full resolution): %.2f LUFS against %.2f\n", size, fullSize, stored, whole);
    EXPECT_NEAR(stored, whole, 0.3);

    // Octave bands of both channels over the whole song, from Hann-windowed spectra.
    constexpr std::size_t n = 8192;
    const auto bands = [&](const std::vector<float>& stereo) {
        std::vector<double> power(10, 0.0); // 31.5 Hz to 16 kHz
        std::vector<std::complex<double>> bins(n);
        for (int channel = 0; channel < 2; ++channel)
            for (std::size_t start = 0; 2 * (start + n) <= stereo.size(); start += n / 2) {
                for (std::size_t i = 0; i < n; ++i)
                    bins[i] = stereo[2 * (start + i) + static_cast<std::size_t>(channel)] * fourier::hann(i, n);
                fourier::fft(bins);
                for (std::size_t k = 1; k < n / 2; ++k) {
                    const double hz = static_cast<double>(k) * 44100.0 / n;
                    const double octave = std::floor(std::log2(hz / 31.25) + 0.5);
                    if (octave >= 0 && octave < 10)
                        power[static_cast<std::size_t>(octave)] += std::norm(bins[k]);
                }
            }
        return power;
    };
    const std::vector<double> a = bands(song), b = bands(reference);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double difference = 10 * std::log10(a[i] / b[i]);
        std::printf("%7.0f Hz: %+.2f dB\n", 31.25 * std::pow(2.0, static_cast<double>(i)), difference);
        EXPECT_LE(std::fabs(difference), 1.0)
            << "the octave at " << 31.25 * std::pow(2.0, static_cast<double>(i)) << " Hz";
    }
}

// The mix leads with the tune and the beat. In the theme and the finale the
// lead with its double is the loudest pitched part, or within 1 LU of it; the
// strings stand at least 2 LU under the lead, the drums within 3 LU of the
// strings. Each part is its channels rendered alone and summed.
TEST(Music, TheMixLeadsWithTheTuneAndTheBeat)
{
    const std::map<std::string, std::vector<int>> parts = {
        {"lead", {music::chLead, music::chDouble}},
        {"strings", {music::chPad1, music::chPad2, music::chPad3, music::chPad4, music::chCounter}},
        {"bass", {music::chBass}},
        {"vibraphone", {music::chArp}},
        {"drums", {music::chKick, music::chSnare, music::chHat, music::chCrash, music::chTom}},
    };
    std::map<std::string, std::vector<float>> stems;
    for (const auto& [name, channels] : parts)
        for (int channel : channels) {
            std::vector<float> solo;
            std::string error;
            ASSERT_TRUE(midas::renderModule(committed, 44100, solo, error, channel)) << error;
            std::vector<float>& stem = stems[name];
            stem.resize(std::max(stem.size(), solo.size()), 0.0f);
            for (std::size_t i = 0; i < solo.size(); ++i)
                stem[i] += solo[i];
        }
    const struct {
        const char* name;
        double from, to;
    } sections[] = {{"theme", barTime(1, 0), barTime(2, 0)}, {"finale", barTime(3, 0), 157.92}};
    for (const auto& section : sections) {
        std::map<std::string, double> level;
        for (const auto& [name, stem] : stems)
            level[name] = loudness::measure(stem, 44100, section.from, section.to).integrated;
        std::printf("%-7s lead %.1f, strings %.1f, bass %.1f, vibraphone %.1f, drums %.1f LUFS\n", section.name,
                    level["lead"], level["strings"], level["bass"], level["vibraphone"], level["drums"]);
        for (const char* pitched : {"strings", "bass", "vibraphone"})
            EXPECT_GE(level["lead"], level[pitched] - 1.0) << section.name << ": the " << pitched << " over the lead";
        EXPECT_GE(level["lead"] - level["strings"], 2.0) << section.name << ": the strings not under the lead";
        EXPECT_LE(std::fabs(level["drums"] - level["strings"]), 3.0) << section.name << ": drums and strings apart";
    }
}

// The breakdown starts well under the theme; the finale stands over it; each
// build grows louder into the section it leads to.
TEST(Music, SectionsHaveTheirOwnDynamics)
{
    const std::vector<float>& song = wholeSong();
    auto lufs = [&](double from, double to) { return loudness::measure(song, 44100, from, to).integrated; };
    const double theme = lufs(34.08, 72.0), finale = lufs(108.0, 157.92);
    const double breakdownHalf = lufs(72.0, barTime(2, 9));
    std::printf("theme %.2f LUFS, the breakdown's first half %.2f, finale %.2f\n", theme, breakdownHalf, finale);
    EXPECT_LE(breakdownHalf, theme - 4.0);
    EXPECT_GE(finale, theme + 2.0);

    struct Build {
        const char* name;
        std::size_t section;
        int firstBar; // of the build; it runs to the section's end
    };
    for (const Build& b : {Build{"into the theme", 0, 14}, Build{"into the finale", 2, 16}}) {
        const double start = barTime(b.section, b.firstBar),
                     end = songForm::firstRow(b.section + 1) * songForm::rowSeconds;
        const double first = lufs(start, start + 1.92), last = lufs(end - 1.92, end),
                     target = lufs(end, end + 2 * 1.92);
        const double before = lufs(start - 2 * 1.92, start), build = lufs(start, end);
        std::printf("build %s: the two bars before %.2f, the build %.2f (its first bar %.2f, its last %.2f), "
                    "then %.2f LUFS\n",
                    b.name, before, build, first, last, target);
        EXPECT_GE(build, before - 0.5) << b.name;
        EXPECT_GE(last, first + 2.0) << b.name;
        EXPECT_GE(target, last - 1.0) << b.name;
    }
}

// The final hit at 157.92 s lands: its first quarter second at least 4 dB over
// the last of the roll before it; then it dies away, 12 dB under it by the
// time the show stops (160.5 s), never silent before that, and silent before
// the song loops.
TEST(Music, TheFinalHitLandsAndDecays)
{
    const std::vector<float>& song = wholeSong();
    const double hit = rmsDb(song, 157.92, 158.42), atStop = rmsDb(song, 160.25, 160.75);
    const double accent = rmsDb(song, 157.92, 158.17) - rmsDb(song, 157.67, 157.92);
    std::printf("the hit %.2f dBFS, accent %+.2f dB over the roll, at 160.5 s %.2f, at 163 s %.2f\n", hit, accent,
                atStop, rmsDb(song, 162.75, 163.25));
    EXPECT_GE(accent, 4.0) << "the hit is no accent";
    EXPECT_LE(atStop, hit - 12.0);
    for (double t = 157.92; t < 160.5; t += 0.25)
        EXPECT_GT(peakDb(song, t, t + 0.25), -50.0) << "silent at " << t << " s";
    const double loop = timing().duration;
    EXPECT_LT(peakDb(song, loop - 3.0, loop), -80.0) << "not silent before the loop";
}

// Where the tracker's arpeggio carries the chords under the lead, it is heard:
// within 10 dB of the lead over those bars.
TEST(Music, TheArpeggioCommandIsHeardUnderTheLead)
{
    std::vector<float> arp, lead;
    std::string error;
    ASSERT_TRUE(midas::renderModule(committed, 44100, arp, error, music::chArp)) << error;
    ASSERT_TRUE(midas::renderModule(committed, 44100, lead, error, music::chLead)) << error;
    const music::Score score = music::compose();
    int bars = 0;
    for (std::size_t i = 0; i + 1 < score.barStart.size(); ++i) {
        const music::Bar& bar = *score.barOf[static_cast<std::size_t>(score.barStart[i])];
        if (bar.arp != music::Arp::command || bar.leadLevel == 0)
            continue;
        const double from = score.barStart[i] * songForm::rowSeconds, to = score.barStart[i + 1] * songForm::rowSeconds;
        EXPECT_GE(rmsDb(arp, from, to), rmsDb(lead, from, to) - 10.0) << "the bar at " << from << " s";
        ++bars;
    }
    EXPECT_GE(bars, 8);
}

// An instrument of the committed module as a test plays it: its volume
// envelope, fade-out and auto-vibrato, on a looped sine.
xm::Instrument committedInstrumentOnASine(int number)
{
    xm::Instrument ins;
    xmp_context xmp = xmp_create_context();
    EXPECT_EQ(xmp_load_module(xmp, const_cast<char*>(committed.c_str())), 0);
    xmp_module_info info{};
    xmp_get_module_info(xmp, &info);
    const xmp_instrument& from = info.mod->xxi[number - 1];
    const xmp_subinstrument& sub = from.sub[0];
    ins.vibratoType = static_cast<std::uint8_t>(sub.vwf);
    ins.vibratoSweep = static_cast<std::uint8_t>(sub.vsw);
    ins.vibratoDepth = static_cast<std::uint8_t>(sub.vde / 4); // libxmp holds it four times over
    ins.vibratoRate = static_cast<std::uint8_t>(sub.vra);
    if (from.aei.flg & XMP_ENVELOPE_ON) {
        for (int p = 0; p < from.aei.npt; ++p)
            ins.volumeEnvelope.points.emplace_back(static_cast<std::uint16_t>(from.aei.data[2 * p]),
                                                   static_cast<std::uint16_t>(from.aei.data[2 * p + 1]));
        if (from.aei.flg & XMP_ENVELOPE_SUS)
            ins.volumeEnvelope.sustain = from.aei.sus;
    }
    ins.fadeout = static_cast<std::uint16_t>(from.rls);
    xmp_release_module(xmp);
    xmp_free_context(xmp);
    ins.samples.push_back(sineLoop(16000));
    return ins;
}

// C-4 held for 64 rows (7.68 s) on `ins`, with `fx param` on every row; 48 kHz stereo.
std::vector<float> heldNote(const xm::Instrument& ins, std::uint8_t fx = 0, std::uint8_t param = 0)
{
    xm::Song song;
    song.channels = 1;
    song.orders = {0};
    xm::Pattern& p = song.patterns.emplace_back(64, 1);
    for (int r = 0; r < 64; ++r)
        p.at(r, 0, 1) = xm::Cell{static_cast<std::uint8_t>(r == 0 ? 49 : 0), static_cast<std::uint8_t>(r == 0 ? 1 : 0),
                                 static_cast<std::uint8_t>(r == 0 ? 0x50 : 0), fx, param};
    song.instruments.push_back(ins);
    const std::string path = testing::TempDir() + "zantor-held-" + std::to_string(getpid()) + ".xm";
    const std::vector<std::uint8_t> bytes = xm::write(song);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::vector<float> stereo;
    std::string error;
    EXPECT_TRUE(midas::renderModule(path, 48000, stereo, error)) << error;
    std::remove(path.c_str());
    return stereo;
}

// How far the pitch swings either way, in cents, from one upward zero crossing
// to the next over seconds 1 to 5 (after any sweep).
double pitchSwingCents(const std::vector<float>& stereo)
{
    std::vector<double> crossings;
    for (std::size_t f = 48000; f + 1 < stereo.size() / 2 && f < 5 * 48000; ++f) {
        const double a = stereo[2 * f], b = stereo[2 * f + 2];
        if (a < 0 && b >= 0)
            crossings.push_back(static_cast<double>(f) + a / (a - b));
    }
    EXPECT_GT(crossings.size(), 100u);
    double shortest = 1e9, longest = 0;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        shortest = std::min(shortest, crossings[i] - crossings[i - 1]);
        longest = std::max(longest, crossings[i] - crossings[i - 1]);
    }
    return 1200 * std::log2(longest / shortest) / 2;
}

// The lead sings but stays in tune: its auto-vibrato, as the committed module
// sets it, swings at most 10 cents either way; the vibrato command the score
// puts on it (the deepest and fastest it uses) at most 25, each on a held sine.
TEST(Music, TheLeadsVibratoIsSteady)
{
    const xm::Instrument lead = committedInstrumentOnASine(music::lead);
    const double automatic = pitchSwingCents(heldNote(lead));
    std::printf("auto-vibrato depth %d: +-%.1f cents\n", lead.vibratoDepth, automatic);
    EXPECT_LE(automatic, 10.0);

    const music::Score score = music::compose();
    std::uint8_t deepest = 0;
    for (int row = 0; row < score.rows; ++row)
        for (int ch = 0; ch < music::channelCount; ++ch)
            if (const xm::Cell& c = score.at(row, ch); c.effect == music::vibrato)
                deepest = static_cast<std::uint8_t>(std::max(deepest & 0xF0, c.param & 0xF0) |
                                                    std::max(deepest & 0x0F, c.param & 0x0F));
    ASSERT_NE(deepest, 0) << "the score uses no vibrato";
    xm::Instrument plain = lead;
    plain.vibratoDepth = 0;
    const double commanded = pitchSwingCents(heldNote(plain, music::vibrato, deepest));
    std::printf("vibrato %02X: +-%.1f cents\n", deepest, commanded);
    EXPECT_LE(commanded, 25.0);
    EXPECT_GE(commanded, 5.0) << "a vibrato no one hears";
}

// The vibraphone is a struck bar: a held note rings and dies, at least 10 dB
// down over its first second.
TEST(Music, TheVibraphoneRingsAndDies)
{
    const std::vector<float> held = heldNote(committedInstrumentOnASine(music::vibes));
    const double decay = rmsDb(held, 0.0, 0.05, 48000) - rmsDb(held, 0.95, 1.0, 48000);
    std::printf("vibraphone: %.1f dB down after a second\n", decay);
    EXPECT_GE(decay, 10.0);
}

// ---- the score ----------------------------------------------------------------

// The note a channel sounds at a row (its glide's target while it glides), the
// row that struck it; 0 when nothing sounds.
std::pair<int, int> soundingAt(const music::Score& s, int ch, int row)
{
    for (int r = row; r >= 0; --r) {
        const xm::Cell& c = s.at(r, ch);
        if (c.note == xm::keyOff)
            return {0, r};
        if (c.note != 0)
            return {c.note, r};
    }
    return {0, 0};
}

// The notes a channel sounds at a row: the one struck (its glide's target while
// it glides) and, under the tracker's arpeggio command, the two it adds.
std::vector<int> notesAt(const music::Score& s, int ch, int row)
{
    const auto [note, struck] = soundingAt(s, ch, row);
    if (note == 0)
        return {};
    std::vector<int> notes{note};
    const xm::Cell& c = s.at(row, ch);
    if (c.effect == music::arpeggio && c.param != 0) {
        notes.push_back(note + (c.param >> 4));
        notes.push_back(note + (c.param & 0x0F));
    }
    return notes;
}

// On the strong beats (the first and third of a bar) every pitched part sounds
// a note of the bar's chord, or one the score marks as passing: the lead and
// its double, the bass, the strings and their counter-line, the echo, and each
// note the arpeggio command makes.
TEST(Score, EveryPitchedPartFollowsTheChords)
{
    const music::Score s = music::compose();
    const std::map<int, const char*> parts = {
        {music::chLead, "lead"},       {music::chDouble, "double"}, {music::chBass, "bass"},
        {music::chPad1, "strings 1"},  {music::chPad2, "strings 2"}, {music::chPad3, "strings 3"},
        {music::chPad4, "strings 4"},  {music::chCounter, "counter-line"}, {music::chEcho, "echo"},
        {music::chArp, "vibraphone"},
    };
    std::map<int, int> checked;
    for (int start : s.barStart) {
        const int rows = s.barOf[static_cast<std::size_t>(start)]->rows;
        for (int beat : {0, 8}) {
            if (beat >= rows)
                continue;
            const int row = start + beat;
            for (const auto& [ch, name] : parts) {
                const int struck = soundingAt(s, ch, row).second;
                for (const int note : notesAt(s, ch, row)) {
                    ++checked[ch];
                    const bool inChord =
                        s.harmony[static_cast<std::size_t>(row)][static_cast<std::size_t>(music::pitchClass(note))];
                    EXPECT_TRUE(inChord || s.passing[static_cast<std::size_t>(struck * music::channelCount + ch)])
                        << name << " note " << note << " at " << row * songForm::rowSeconds << " s (bar of "
                        << s.barOf[static_cast<std::size_t>(row)]->chord << ")";
                }
            }
        }
    }
    for (const auto& [ch, name] : parts)
        EXPECT_GT(checked[ch], 20) << name << " is hardly checked";
}

// Glides last 120 ms or more: the tone portamento's speed over the interval,
// with the command kept on the rows the slide needs.
TEST(Score, GlidesAreHeard)
{
    const music::Score s = music::compose();
    constexpr int slidingTicks = music::ticksPerRow - 1; // the first tick of a row only reads it
    int glides = 0;
    for (int ch = 0; ch < music::channelCount; ++ch)
        for (int row = 1; row < s.rows; ++row) {
            const xm::Cell& c = s.at(row, ch);
            if (c.effect != music::tonePorta || c.note == 0)
                continue;
            ++glides;
            const int from = soundingAt(s, ch, row - 1).first;
            ASSERT_NE(from, 0) << "a glide from silence at row " << row;
            const int ticks = (64 * std::abs(c.note - from) + 4 * c.param - 1) / (4 * c.param);
            EXPECT_GE(ticks * 20, 120) << "glide at " << row * songForm::rowSeconds << " s";
            int held = 1;
            while (s.at(row + held, ch).effect == music::tonePorta && s.at(row + held, ch).note == 0)
                ++held;
            EXPECT_GE(held * slidingTicks, ticks) << "glide at " << row * songForm::rowSeconds << " s cut short";
        }
    EXPECT_GE(glides, 10);
}

// A vibrato, once begun on a note, lasts to its end; the lead's volume changes
// stay in the volume column so nothing takes the vibrato's place.
TEST(Score, VibratoIsHeldOverTheNotesItColours)
{
    const music::Score s = music::compose();
    int coloured = 0;
    for (int ch : {music::chLead, music::chDouble})
        for (int row = 0; row < s.rows; ++row) {
            if (s.at(row, ch).effect != music::vibrato || (row > 0 && s.at(row - 1, ch).effect == music::vibrato))
                continue;
            ++coloured;
            const auto [note, struck] = soundingAt(s, ch, row);
            ASSERT_NE(note, 0);
            int end = row + 1; // the note lasts until the channel's next note, glide or key-off
            while (end < s.rows && s.at(end, ch).note == 0)
                ++end;
            for (int r = row; r < end; ++r)
                EXPECT_EQ(s.at(r, ch).effect, music::vibrato)
                    << "the vibrato stops at " << r * songForm::rowSeconds << " s";
            row = end - 1;
        }
    EXPECT_GE(coloured, 10);
}

// Rolls strike every row and rise in level.
TEST(Score, RollsRiseOnEveryRow)
{
    const music::Score s = music::compose();
    int rolls = 0;
    for (std::size_t i = 0; i < s.barStart.size(); ++i) {
        const music::Bar& bar = *s.barOf[static_cast<std::size_t>(s.barStart[i])];
        if (bar.fill != music::Fill::roll)
            continue;
        ++rolls;
        const int end = s.barStart[i] + bar.rows, first = end - 8; // a roll is the bar's last half at least
        for (int r = first; r < end; ++r) {
            EXPECT_NE(s.at(r, music::chSnare).note, 0) << "no stroke at " << r * songForm::rowSeconds << " s";
            if (r > first) {
                EXPECT_GE(s.at(r, music::chSnare).volume, s.at(r - 1, music::chSnare).volume)
                    << r * songForm::rowSeconds << " s";
            }
        }
        EXPECT_GT(s.at(end - 1, music::chSnare).volume, s.at(first, music::chSnare).volume);
    }
    EXPECT_GE(rolls, 4);
}

// The form: a motif before 16 s, and at least two stops where the band falls
// silent around what is left.
TEST(Score, AMotifEarlyAndStopsInTheBand)
{
    const music::Score s = music::compose();
    int firstLead = 0;
    while (firstLead < s.rows && s.at(firstLead, music::chLead).note == 0)
        ++firstLead;
    EXPECT_LT(firstLead * songForm::rowSeconds, 16.0);

    auto parts = [](const music::Bar& b) {
        return (b.drums != music::Drums::none) + (b.hats != music::Hats::none) + (b.bassLevel > 0) + (b.arpLevel > 0) +
               (b.leadLevel > 0) + (b.counterLevel > 0) + (b.padLevel > 0);
    };
    int stops = 0;
    const music::Bar* previous = nullptr;
    for (int start : s.barStart) {
        const music::Bar& b = *s.barOf[static_cast<std::size_t>(start)];
        if (previous != nullptr && parts(*previous) >= 5 && parts(b) <= 2) {
            std::printf("a stop at %.2f s\n", start * songForm::rowSeconds);
            ++stops;
        }
        previous = &b;
    }
    EXPECT_GE(stops, 2);
}

// How often each effect is used, as the closing chapter of the score; the
// kinds a listener is meant to hear are all there.
TEST(Score, EffectsInUse)
{
    const music::Score s = music::compose();
    std::map<std::string, int> uses;
    for (const xm::Cell& c : s.cells) {
        if (c.effect == music::extended)
            ++uses["E" + std::string(1, "0123456789ABCDEF"[c.param >> 4])];
        else if (c.effect != 0 || c.param != 0)
            ++uses[std::string(1, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[c.effect])];
        if (c.volume >= 0x60)
            ++uses["volume column " + std::string(1, "0123456789ABCDEF"[c.volume >> 4]) + "x"];
    }
    for (const auto& [kind, count] : uses)
        std::printf("%-16s %5d\n", kind.c_str(), count);
    for (const char* kind : {"0", "3", "4", "8", "P", "R", "ED", "volume column 7x", "volume column 8x"})
        EXPECT_GT(uses[kind], 0) << kind;
}

// The samples as the module holds them, read by libxmp.
struct SampleData {
    std::string name;
    std::vector<std::int16_t> data;
    bool looped;
    int loopStart, loopEnd;
    int quantum; // the smallest step it stores: 1, or 256 for an 8-bit sample
};

std::vector<SampleData> samples()
{
    std::vector<SampleData> out;
    xmp_context xmp = xmp_create_context();
    EXPECT_EQ(xmp_load_module(xmp, const_cast<char*>(committed.c_str())), 0);
    xmp_module_info info{};
    xmp_get_module_info(xmp, &info);
    for (int i = 0; i < info.mod->smp; ++i) {
        const xmp_sample& s = info.mod->xxs[i];
        std::vector<std::int16_t> data;
        const bool sixteen = (s.flg & XMP_SAMPLE_16BIT) != 0;
        if (sixteen) {
            const auto* d = reinterpret_cast<const std::int16_t*>(s.data);
            data.assign(d, d + s.len);
        } else { // an 8-bit sample, on the same scale
            const auto* d = reinterpret_cast<const std::int8_t*>(s.data);
            for (int at = 0; at < s.len; ++at)
                data.push_back(static_cast<std::int16_t>(d[at] * 256));
        }
        out.push_back({s.name, std::move(data), (s.flg & XMP_SAMPLE_LOOP) != 0, s.lps, s.lpe, sixteen ? 1 : 256});
    }
    xmp_release_module(xmp);
    xmp_free_context(xmp);
    return out;
}

TEST(Music, SamplesHaveNoOffsetAndNeitherEndsNorLoopsClick)
{
    const auto all = samples();
    ASSERT_GE(all.size(), static_cast<std::size_t>(music::instrumentCount - 1));
    for (const SampleData& s : all) {
        double sum = 0;
        for (std::int16_t v : s.data)
            sum += v / 32768.0;
        EXPECT_LT(std::fabs(sum / static_cast<double>(s.data.size())), 0.01) << s.name;
        if (!s.looped) {
            EXPECT_LT(std::abs(s.data.back()) / 32768.0, 0.002) << s.name << " ends with a click";
        } else { // the loop's seam no steeper than the steepest step inside it, to the sample's resolution
            int steepest = 0;
            for (int i = s.loopStart + 1; i < s.loopEnd; ++i)
                steepest = std::max(
                    steepest, std::abs(s.data[static_cast<std::size_t>(i)] - s.data[static_cast<std::size_t>(i - 1)]));
            const int seam = std::abs(s.data[static_cast<std::size_t>(s.loopStart)] -
                                      s.data[static_cast<std::size_t>(s.loopEnd - 1)]);
            EXPECT_LE(seam, steepest + (s.quantum > 1 ? s.quantum : 0)) << s.name << "'s loop clicks";
        }
    }
}

// The lead's samples hold their pitch: played at their own rate, every 40 ms
// window's period (by autocorrelation) within 5 cents of the sample's median.
TEST(Music, TheLeadSamplesHoldTheirPitch)
{
    xmp_context xmp = xmp_create_context();
    ASSERT_EQ(xmp_load_module(xmp, const_cast<char*>(committed.c_str())), 0);
    xmp_module_info info{};
    xmp_get_module_info(xmp, &info);
    std::vector<std::string> names;
    const xmp_instrument& lead = info.mod->xxi[music::lead - 1];
    for (int k = 0; k < lead.nsm; ++k)
        names.push_back(info.mod->xxs[lead.sub[k].sid].name);
    xmp_release_module(xmp);
    xmp_free_context(xmp);
    ASSERT_FALSE(names.empty());
    int checked = 0;
    for (const SampleData& s : samples()) {
        if (std::find(names.begin(), names.end(), s.name) == names.end())
            continue;
        // Played as the player plays it: the attack, then the loop round and round.
        std::vector<double> played(s.data.begin(), s.data.end());
        while (s.looped && played.size() < 44100)
            for (int i = s.loopStart; i < s.loopEnd; ++i)
                played.push_back(s.data[static_cast<std::size_t>(i)]);
        constexpr std::size_t window = 1024, longest = 400; // periods up to 400 samples
        std::vector<double> periods;
        for (std::size_t start = 441; start + window + longest < played.size(); start += window) {
            std::vector<double> r(longest + 1, 0.0);
            for (std::size_t lag = 0; lag <= longest; ++lag)
                for (std::size_t i = 0; i < window; ++i)
                    r[lag] += played[start + i] * played[start + i + lag];
            // The first peak after the correlation has gone negative, refined by a parabola.
            std::size_t lag = 1;
            while (lag < longest && r[lag] > 0)
                ++lag;
            std::size_t best = lag;
            for (; lag < longest; ++lag)
                if (r[lag] > r[best])
                    best = lag;
            if (best == 0 || best >= longest)
                continue;
            const double a = r[best - 1], b = r[best], c = r[best + 1];
            periods.push_back(static_cast<double>(best) + 0.5 * (a - c) / (a - 2 * b + c));
        }
        ASSERT_GT(periods.size(), 3u) << s.name;
        std::vector<double> sorted = periods;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        double spread = 0;
        for (double p : periods)
            spread = std::max(spread, std::fabs(1200 * std::log2(p / median)));
        std::printf("%-22s period %.2f samples, within +-%.1f cents\n", s.name.c_str(), median, spread);
        EXPECT_LE(spread, 5.0) << s.name;
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(names.size()));
}

// libxmp, a player written independently of ours, reads the same song.
TEST(Music, ASecondPlayerAgreesOnOrdersAndTimes)
{
    const midas::ModuleTiming t = timing();
    xmp_context xmp = xmp_create_context();
    ASSERT_EQ(xmp_load_module(xmp, const_cast<char*>(committed.c_str())), 0);
    xmp_module_info info{};
    xmp_get_module_info(xmp, &info);
    EXPECT_EQ(info.mod->len, t.orders);
    ASSERT_EQ(xmp_start_player(xmp, 44100, 0), 0);
    std::vector<double> firstSeen(static_cast<std::size_t>(t.orders), -1.0);
    xmp_frame_info frame{};
    double now = 0.0;
    while (xmp_play_frame(xmp) == 0) {
        xmp_get_frame_info(xmp, &frame);
        if (frame.loop_count > 0)
            break;
        if (frame.pos >= 0 && frame.pos < t.orders && firstSeen[static_cast<std::size_t>(frame.pos)] < 0)
            firstSeen[static_cast<std::size_t>(frame.pos)] = now;
        now += frame.frame_time / 1e6;
    }
    xmp_end_player(xmp);
    xmp_release_module(xmp);
    xmp_free_context(xmp);
    for (int order : {11, 29, 45, 61}) {
        std::printf("order %d: libopenmpt %.3f s, libxmp %.3f s\n", order,
                    t.orderStart[static_cast<std::size_t>(order)], firstSeen[static_cast<std::size_t>(order)]);
        EXPECT_NEAR(firstSeen[static_cast<std::size_t>(order)], t.orderStart[static_cast<std::size_t>(order)], 0.050)
            << "order " << order;
    }
}

} // namespace
