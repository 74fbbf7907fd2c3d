#pragma once
// Our pixel-console layer: format, console, surface, palette, area, key, timer.
#include "platform/ptc_area.h"
#include "platform/ptc_console.h"
#include "platform/ptc_error.h"
#include "platform/ptc_format.h"
#include "platform/ptc_key.h"
#include "platform/ptc_palette.h"
#include "platform/ptc_surface.h"
#include "platform/ptc_timer.h"
