// The whole show on the headless console: every stage long enough to show all
// its stamps. Run under the sanitize configuration it proves the show clean.
#include "effects/draw_random.h"
#include "show_fixture.h"
#include "support/show_state.h"
#include "tools/frame_digest.h"

#include <algorithm>
#include <vector>

namespace {

using headless::control;

TEST_F(ShowTest, WholeShowRunsEveryStageToItsEnd)
{
    // Stage 1 needs 1300 frames, stage 2 1500, stage 3 900; stage 4 stops at its cap.
    positionByFrame([](long shown) -> std::uint32_t {
        if (shown < 1310)
            return 3;
        if (shown < 1310 + 1510)
            return 20;
        if (shown < 1310 + 1510 + 910)
            return 40;
        return 50;
    });
    struct StageSeen {
        long firstFrame;
        std::uint32_t palette[256];
        int stampedFrames; // frames showing the stage's stamp colour
    };
    std::vector<StageSeen> stages;
    // Every frame the console shows, with its palette, in order: the driver's
    // stage order, thresholds, caps, palette loads and clears between frames.
    FrameDigest shown;
    resetShowState();
    // The text colours of the fire and the scene appear nowhere else in their pictures.
    const std::uint8_t stampColour[] = {254, 1};
    control().onUpdate = [&](const std::uint8_t* frame, const std::uint32_t* palette) {
        shown.add(frame, 64000);
        shown.addPalette(palette);
        if (static_cast<long>(stages.size()) < control().paletteLoads) {
            stages.push_back(StageSeen{control().updates, {}, 0});
            std::copy_n(palette, 256, stages.back().palette);
        }
        if (stages.size() <= 2 &&
            std::count(frame + 20 * 320, frame + 90 * 320, stampColour[stages.size() - 1]) > 100)
            ++stages.back().stampedFrames;
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(frames(), 1310 + 1510 + 910 + 1500);
    ASSERT_EQ(stages.size(), 4u);
    EXPECT_EQ(stages[0].firstFrame, 1);
    EXPECT_EQ(stages[1].firstFrame, 1311);
    EXPECT_EQ(stages[2].firstFrame, 2821);
    EXPECT_EQ(stages[3].firstFrame, 3731);
    // Each stage shows its own palette.
    EXPECT_EQ(stages[0].palette[254], 0xFF0000u);
    EXPECT_EQ(stages[1].palette[255], 0xEC47E1u);
    EXPECT_EQ(stages[2].palette[0], 0u);
    EXPECT_EQ(stages[3].palette[121], 0x717175u);
    // The fire and the scene show their text on exactly the frames their tables give.
    EXPECT_EQ(stages[0].stampedFrames, (799 - 264 + 1) + (1299 - 801 + 1));
    EXPECT_EQ(stages[1].stampedFrames, 1499 - 201 + 1);
    EXPECT_EQ(shown.value(), 0x58bdd76b44ac1b17u) << std::hex << "whole-show digest now 0x" << shown.value();
}

} // namespace
