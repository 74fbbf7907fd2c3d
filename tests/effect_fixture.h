#pragma once
// A test fixture holding one effect, its palette set up, drawn as the show
// draws it; the last frame drawn is kept in `frame`.

#include "driver/effect_frames.h"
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

    // Renders frames as the show does, each on a cleared surface through the
    // one frame step; the last is copied into `frame`, which stays bound for
    // the primitives a test calls itself.
    void render(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            surface.clear();
            drawEffectFrame(*effect, surface);
        }
        if (frames > 0)
            std::copy_n(effect->pixels, frame.size(), frame.begin());
        bindFrame(*effect, frame.data());
    }

    int at(int x, int y) const { return frame[static_cast<std::size_t>(y * 320 + x)]; }

    std::unique_ptr<E> effect;
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(64000, 0);
    ptc::Format format{8};
    ptc::Surface surface{frameWidth, frameHeight, format};
};
