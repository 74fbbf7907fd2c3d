#pragma once
#include "platform/console/display.h"

#include <memory>

namespace sdl {

// A window or the full screen, through SDL2.
std::unique_ptr<ptc::Display> makeDisplay();

} // namespace sdl
