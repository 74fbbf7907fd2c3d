/*
 * Steps the fire's shared linear congruential state and returns fifteen of its bits.
 */
#include "effects/draw_random.h"

std::uint32_t randomState = randomSeed;

int drawRandom()
{
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 0x7FFF);
}
