#pragma once
#include <cstdint>

// The fire's random sequence: one process-wide state, 1 at start, never reseeded,
// so the fire flickers the same way in every run.
extern std::uint32_t randomState;
inline constexpr std::uint32_t randomSeed = 1;

// Advances the state (x 214013 + 2531011, modulo 2^32) and returns its bits 16..30.
int drawRandom();
