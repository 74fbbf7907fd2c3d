#pragma once
// Which pieces of the credits sheet each effect stamps: their source
// rectangles, where they go, on which frames and in which colour. These are
// the one table of them, a row for each effect: the effect stamps from its
// row, the show table's stage carries it, and the picture generator and the
// tests read the rows from there.
#include "render/effect.h"

#include <cstdint>
#include <span>

struct CreditStamps {
    std::span<const TextStamp> stamps;
    std::uint8_t colour;
};

extern const CreditStamps fireStamps;
extern const CreditStamps sceneStamps;
extern const CreditStamps cubeStamps;
extern const CreditStamps plasmaStamps;
