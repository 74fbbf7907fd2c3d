// The committed "zantor.xm": its timing against the show, its levels, a second
// player's agreement.
#include "platform/module_analysis.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string committed = std::string(ZANTOR_SOURCE_DIR) + "/assets/zantor.xm";

std::vector<char> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

midas::ModuleTiming timing()
{
    midas::ModuleTiming t;
    std::string error;
    EXPECT_TRUE(midas::analyseModule(committed, t, error)) << error;
    return t;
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
