#pragma once
// A test fixture holding one effect, its palette set up and bound to a frame of
// its own, as the driver would bind it.

#include "render/effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// Hands `pixels` (a 320x200 frame) to the effect, as binding a locked surface
// would: the one way the tests bind an effect to a frame of their own.
inline void bindFrame(Effect& effect, std::uint8_t* pixels)
{
    effect.pixels = pixels;
    effect.width = 320;
    effect.height = 200;
}

template <typename E> class EffectTest : public testing::Test {
protected:
    void SetUp() override
    {
        effect = std::make_unique<E>();
        effect->setupPalette();
        bindFrame(*effect, frame.data());
    }

    // Renders frames as the driver does, each on a cleared frame.
    void render(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            std::fill(frame.begin(), frame.end(), 0);
            effect->renderFrame();
        }
    }

    int at(int x, int y) const { return frame[static_cast<std::size_t>(y * 320 + x)]; }

    std::unique_ptr<E> effect;
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(64000, 0);
};
