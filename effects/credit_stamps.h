#pragma once
// Which pieces of the credits sheet each effect stamps: their source
// rectangles, where they go, on which frames and in which colour. This is
// the one table of them: the effects stamp from it, the picture generator
// checks its text against it and the tests read it.
#include "render/effect.h"

#include <array>
#include <cstdint>
#include <span>

struct CreditStamps {
    const char* effect; // the effect's name
    std::span<const TextStamp> stamps;
    std::uint8_t colour;
};

extern const std::array<CreditStamps, 4> creditStamps;

// The row of `effect` (one of the effects' names).
const CreditStamps& creditStampsOf(const char* effect);
