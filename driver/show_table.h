#pragma once
#include "effects/credit_stamps.h"
#include "render/effect.h"

#include <array>
#include <cstdint>
#include <memory>

// One stage of the show: its effect, how fast its frames come and when the
// music moves it on. The show, demo_render, the benchmarks and the tests all
// walk this one table.
struct Stage {
    const char* name;
    std::unique_ptr<Effect> (*make)();
    double framePeriod;      // seconds
    std::uint32_t threshold; // the stage ends once the song position is above this
    int frameCap;            // 0: no cap
    const CreditStamps* stamps = nullptr; // the credits the effect stamps (none: a test's own stage)
};

extern const std::array<Stage, 4> showTable;

// The stage whose effect has this name, or null.
const Stage* findStage(const char* name);
