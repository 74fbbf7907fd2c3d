// The committed "zantor.xm": its timing against the show, its levels, a second
// player's agreement.
#include "driver/show_table.h"
#include "support/files.h"
#include "support/module_analysis.h"
#include "tools/song_form.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
        EXPECT_NEAR(t.orderStart[static_cast<std::size_t>(songForm::firstOrder(i))], songForm::firstRow(i) * 0.12, 0.001)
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
    EXPECT_LT(bytesOf(committed).size(), 300u * 1024u);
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

// Sound level of [from, to) seconds of a stereo render, in dBFS.
double rmsDb(const std::vector<float>& stereo, double from, double to)
{
    const auto a = std::min(stereo.size(), static_cast<std::size_t>(from * 44100) * 2);
    const auto b = std::min(stereo.size(), static_cast<std::size_t>(to * 44100) * 2);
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

// Channels: 4 bass, 9 lead, 10 echo, 11 counter-melody.
INSTANTIATE_TEST_SUITE_P(Arrangement, VoiceSilent,
                         testing::Values(Silence{"bass_in_the_opening_bars_0_to_7", 4, 0.0, 15.36},
                                         Silence{"bass_in_the_breakdowns_first_4_bars", 4, 72.25, 79.68},
                                         Silence{"bass_in_the_ending", 4, 162.5, 169.9},
                                         Silence{"lead_in_the_ending", 9, 162.5, 169.9},
                                         Silence{"echo_in_the_ending", 10, 162.5, 169.9},
                                         Silence{"counter_melody_before_the_finale", 11, 0.0, 108.0}),
                         [](const testing::TestParamInfo<Silence>& row) { return std::string(row.param.what); });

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

TEST(Music, SectionsHaveTheirOwnDynamics)
{
    const std::vector<float>& song = wholeSong();
    const double theme = rmsDb(song, 34.08, 72.0);
    const double breakdownStart = rmsDb(song, 72.0, 72.0 + 8 * 1.92);
    const double finale = rmsDb(song, 108.0, 157.92);
    std::printf("theme %.2f dBFS, breakdown's first 8 bars %.2f, finale %.2f\n", theme, breakdownStart, finale);
    EXPECT_LE(breakdownStart, theme - 4.0);
    EXPECT_GE(finale, theme);
}

// The finale's last chord is struck by 158.5 s and rings out past 163 s, dying
// away without falling silent, whichever way the show ends.
TEST(Music, TheEndingRingsOut)
{
    const std::vector<float>& song = wholeSong();
    double previous = rmsDb(song, 158.5, 159.0);
    const double first = previous;
    for (double t = 159.0; t < 163.0; t += 0.5) {
        const double level = rmsDb(song, t, t + 0.5);
        EXPECT_LE(level, previous + 0.5) << "rises at " << t << " s";
        EXPECT_GT(peakDb(song, t, t + 0.5), -40.0) << "silent at " << t << " s";
        previous = level;
    }
    EXPECT_LT(previous, first - 2.0) << "does not decay";
    EXPECT_GT(rmsDb(song, 157.92, 158.5), rmsDb(song, 157.0, 157.92) - 3.0) << "no final hit";
}

// The samples as the module holds them, read by libxmp.
struct SampleData {
    std::string name;
    std::vector<std::int16_t> data;
    bool looped;
    int loopStart, loopEnd;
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
        EXPECT_TRUE(s.flg & XMP_SAMPLE_16BIT) << s.name;
        const auto* d = reinterpret_cast<const std::int16_t*>(s.data);
        out.push_back({s.name, std::vector<std::int16_t>(d, d + s.len), (s.flg & XMP_SAMPLE_LOOP) != 0, s.lps, s.lpe});
    }
    xmp_release_module(xmp);
    xmp_free_context(xmp);
    return out;
}

TEST(Music, SamplesHaveNoOffsetAndOneShotsEndInSilence)
{
    const auto all = samples();
    ASSERT_EQ(all.size(), 8u);
    for (const SampleData& s : all) {
        double sum = 0;
        for (std::int16_t v : s.data)
            sum += v / 32768.0;
        EXPECT_LT(std::fabs(sum / static_cast<double>(s.data.size())), 0.01) << s.name;
        if (!s.looped) {
            EXPECT_LT(std::abs(s.data.back()) / 32768.0, 0.002) << s.name << " ends with a click";
        }
    }
}

// The highest pitch the arpeggio's channel (8) sounds, its arpeggio commands
// included, as libxmp numbers notes (A-4 is 70).
int highestArpeggioNote()
{
    xmp_context xmp = xmp_create_context();
    EXPECT_EQ(xmp_load_module(xmp, const_cast<char*>(committed.c_str())), 0);
    xmp_module_info info{};
    xmp_get_module_info(xmp, &info);
    const xmp_module& mod = *info.mod;
    int highest = 0, last = 0;
    for (int o = 0; o < mod.len; ++o) {
        const xmp_pattern& pattern = *mod.xxp[mod.xxo[o]];
        const xmp_track& track = *mod.xxt[pattern.index[8]];
        for (int r = 0; r < track.rows; ++r) {
            const xmp_event& e = track.event[r];
            if (e.note > 0 && e.note < XMP_KEY_OFF)
                last = e.note;
            const int spread = e.fxt == 0 && e.fxp != 0 ? std::max(e.fxp >> 4, e.fxp & 15) : 0;
            if (last > 0)
                highest = std::max(highest, last + spread);
        }
    }
    xmp_release_module(xmp);
    xmp_free_context(xmp);
    return highest;
}

// The arpeggio's pulse is band-limited: played at its highest note, what lies
// above 20 kHz (and would fold back as noise) is 40 dB below the fundamental.
TEST(Music, TheArpeggioDoesNotAlias)
{
    const auto all = samples();
    const auto arp = std::find_if(all.begin(), all.end(), [](const SampleData& s) { return s.name == "arp"; });
    ASSERT_NE(arp, all.end());
    // Its loop is one cycle; harmonic k of a note at f sounds at k * f.
    const auto n = static_cast<std::size_t>(arp->loopEnd - arp->loopStart);
    auto harmonicPower = [&](std::size_t k) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = arp->data[static_cast<std::size_t>(arp->loopStart) + i];
            re += v * std::cos(2 * M_PI * static_cast<double>(k * i) / static_cast<double>(n));
            im -= v * std::sin(2 * M_PI * static_cast<double>(k * i) / static_cast<double>(n));
        }
        return re * re + im * im;
    };
    const double highest = 440.0 * std::pow(2.0, (highestArpeggioNote() - 70) / 12.0);
    double above = 0;
    for (std::size_t k = 2; k < n / 2; ++k)
        if (static_cast<double>(k) * highest > 20000.0)
            above += harmonicPower(k);
    const double ratio = 10 * std::log10(above / harmonicPower(1) + 1e-30);
    std::printf("arpeggio at note %d: %.1f dB above 20 kHz\n", highestArpeggioNote(), ratio);
    EXPECT_LT(ratio, -40.0);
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
        std::printf("order %d: libopenmpt %.3f s, libxmp %.3f s\n", order, t.orderStart[static_cast<std::size_t>(order)],
                    firstSeen[static_cast<std::size_t>(order)]);
        EXPECT_NEAR(firstSeen[static_cast<std::size_t>(order)], t.orderStart[static_cast<std::size_t>(order)], 0.050)
            << "order " << order;
    }
}

} // namespace
