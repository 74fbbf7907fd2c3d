#pragma once
// A looped sine (four periods in 256 samples) for the small modules tests make.
#include "tools/xm_writer.h"

#include <cmath>

inline xm::Sample sineLoop(double amplitude)
{
    xm::Sample sine;
    for (int i = 0; i < 256; ++i)
        sine.data.push_back(static_cast<std::int16_t>(std::lround(amplitude * std::sin(6.283185307179586 * i / 64.0))));
    sine.loop = xm::Loop::forward;
    sine.loopLength = 256;
    return sine;
}
