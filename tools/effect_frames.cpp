/*
 * Drives an effect frame by frame: each next() clears the surface, binds it, has the effect render
 * into it and returns the effect's pixels.
 */
#include "tools/effect_frames.h"

#include "render/picture.h"

EffectFrames::EffectFrames(std::unique_ptr<Effect> effect) : effect_(std::move(effect))
{
    decodePicture(frameBytes, CreditSheet.data(), credits_picture, static_cast<int>(credits_pictureSize));
    effect_->setupPalette();
}

const std::uint8_t* EffectFrames::next()
{
    surface_.clear();
    effect_->bindFrameBuffer(surface_);
    effect_->renderFrame();
    surface_.unlock();
    ++drawn_;
    return effect_->pixels;
}
