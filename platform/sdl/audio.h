#pragma once
#include "platform/sound/sound_backend.h"

#include <memory>

namespace sdl {

// The module player through SDL2's audio device.
std::unique_ptr<midas::SoundBackend> makeLiveSound();

} // namespace sdl
