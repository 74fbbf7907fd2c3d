#pragma once
#include "platform/console/surface.h"
#include "render/effect.h"

#include <cstdint>
#include <memory>

// One frame as the show draws it: the surface locked and handed to the effect,
// the frame drawn, the surface unlocked. The show, the capture, demo_render,
// make_golden and the tests all draw through this.
void drawEffectFrame(Effect& effect, ptc::Surface& surface);

// An effect's frames 0, 1, 2, ... as the show draws them but without a display:
// palette set up once, every frame drawn on a surface cleared to 0.
class EffectFrames {
public:
    explicit EffectFrames(std::unique_ptr<Effect> effect);
    const std::uint32_t* palette() const { return effect_->palette.data(); }
    // Draws the next frame; its 64000 bytes stay valid until the next call.
    const std::uint8_t* next();
    long drawn() const { return drawn_; }
    const Effect& effect() const { return *effect_; }

private:
    std::unique_ptr<Effect> effect_;
    ptc::Format format_{8};
    ptc::Surface surface_{frameWidth, frameHeight, format_};
    long drawn_ = 0;
};
