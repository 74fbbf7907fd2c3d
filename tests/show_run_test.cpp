// The whole show on the headless console: every stage long enough to show all
// its stamps. Run under the sanitize configuration it proves the show clean.
#include "show_fixture.h"

namespace {

using ptc::headless::control;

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
    std::vector<long> stageStarts;
    std::uint32_t lastPalette0 = 0xFFFFFFFF;
    long lastPaletteLoads = 0;
    control().onUpdate = [&](const std::uint8_t*, const std::uint32_t* palette) {
        if (control().paletteLoads != lastPaletteLoads) {
            stageStarts.push_back(control().updates);
            lastPaletteLoads = control().paletteLoads;
        }
        lastPalette0 = palette[0];
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(frames(), 1310 + 1510 + 910 + 1500);
    EXPECT_EQ(stageStarts, (std::vector<long>{1, 1311, 2821, 3731}));
}

} // namespace
