#include "effects/credit_stamps.h"

namespace {

constexpr int forever = 0x7FFFFFFF;

// The intro's three lines, then the tag line.
constexpr TextStamp fire[] = {
    {264, 799, 6, 5, 68, 19, 160, 25},
    {529, 799, 71, 6, 175, 20, 160, 45},
    {651, 799, 5, 22, 163, 35, 160, 65},
    {801, 1299, 177, 6, 290, 20, 120, 70},
};

// The three subtitle words, one after another, until frame 1499.
constexpr TextStamp scene[] = {
    {201, 1499, 168, 22, 215, 35, 220, 20},
    {501, 1499, 221, 22, 245, 35, 235, 44},
    {801, 1499, 252, 22, 295, 35, 220, 64},
};

// A member's handle and the word after it; frame 400, where the tumbling
// starts, shows neither.
constexpr TextStamp cube[] = {
    {401, 899, 1, 38, 155, 51, 100, 20},
    {401, 899, 159, 42, 211, 51, 140, 44},
};

// The greetings, then the maker and the year for good.
constexpr TextStamp plasma[] = {
    {101, 789, 1, 52, 64, 69, 20, 20},       {211, 549, 72, 54, 136, 70, 70, 45},
    {211, 549, 129, 54, 148, 68, 70, 70},    {551, 789, 149, 54, 213, 68, 70, 45},
    {551, 789, 216, 54, 289, 68, 70, 70},    {551, 789, 1, 75, 47, 84, 148, 74},
    {551, 789, 48, 72, 107, 88, 70, 95},     {791, forever, 6, 5, 68, 19, 100, 80},
    {791, forever, 120, 22, 163, 35, 190, 81},
};

} // namespace

const CreditStamps fireStamps{fire, 254};
const CreditStamps sceneStamps{scene, 1};
const CreditStamps cubeStamps{cube, 240};
const CreditStamps plasmaStamps{plasma, 128};
