#pragma once
// Our pixel-console layer: format, console, surface, palette, area, key, timer.
#include "platform/console/area.h"
#include "platform/console/console.h"
#include "platform/console/error.h"
#include "platform/console/format.h"
#include "platform/console/key.h"
#include "platform/console/palette.h"
#include "platform/console/surface.h"
#include "platform/console/timer.h"
