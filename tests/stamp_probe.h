#pragma once
// Finds which credits stamps an effect draws on a frame: the frame is drawn by
// two identical effects, one with the credits sheet and one with a blank sheet,
// and the pixels that differ are the stamps.
#include "driver/show_table.h"
#include "effect_fixture.h"
#include "render/picture.h"
#include "support/show_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct StampRect {
    int x0, y0, x1, y1; // destination, inclusive
};

inline std::vector<std::pair<int, int>> stampPixels(const Stage& stage, int frameCount, std::uint8_t colour,
                                                    int rowLimit)
{
    resetShowState();
    const std::array<std::uint8_t, 64000> sheet = CreditSheet;
    std::vector<std::uint8_t> frames[2];
    for (int blank = 0; blank < 2; ++blank) {
        std::unique_ptr<Effect> effect = stage.make();
        effect->setupPalette();
        frames[blank].assign(64000, 0);
        bindFrame(*effect, frames[blank].data());
        effect->frameCount = frameCount;
        if (blank)
            CreditSheet.fill(255);
        effect->renderFrame();
        CreditSheet = sheet;
    }
    std::vector<std::pair<int, int>> differ;
    for (int i = 0; i < rowLimit * 320; ++i)
        if (frames[0][static_cast<std::size_t>(i)] != frames[1][static_cast<std::size_t>(i)]) {
            EXPECT_EQ(frames[0][static_cast<std::size_t>(i)], colour) << "at " << i % 320 << "," << i / 320;
            differ.emplace_back(i % 320, i / 320);
        }
    return differ;
}
