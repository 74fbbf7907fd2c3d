/*
 * Draws an effect's frames off screen, in order from frame 0. The constructor decodes the credit
 * sheet and sets up the palette once, and each next() clears the surface, draws one frame and
 * counts it.
 */
#include "driver/effect_frames.h"

#include "render/picture.h"

void drawEffectFrame(Effect& effect, ptc::Surface& surface)
{
    effect.bindFrameBuffer(surface);
    effect.renderFrame();
    surface.unlock();
}

EffectFrames::EffectFrames(std::unique_ptr<Effect> effect) : effect_(std::move(effect))
{
    decodePicture(frameBytes, CreditSheet.data(), credits_picture, static_cast<int>(credits_pictureSize));
    effect_->setupPalette();
}

const std::uint8_t* EffectFrames::next()
{
    surface_.clear();
    drawEffectFrame(*effect_, surface_);
    ++drawn_;
    return effect_->pixels;
}
