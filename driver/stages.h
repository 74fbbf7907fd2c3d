#pragma once
#include <array>
#include <cstdint>

// One row of the show: how fast its frames come and when the music moves it on.
struct Stage {
    double framePeriod;       // seconds
    std::uint32_t threshold;  // the stage ends once the song position is above this
    int frameCap;             // 0: no cap
};

inline constexpr std::array<Stage, 4> showStages{{
    {0.025, 10, 0},   // fire
    {0.025, 28, 0},   // 3D1
    {0.037, 44, 0},   // 3D2
    {0.035, 60, 1500} // Plasma
}};
