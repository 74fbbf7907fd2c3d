#pragma once
// The program-wide state the show shares between its effects, as it stands
// when the show's first frame is drawn: the fire's random sequence from its
// first value, the credits sheet decoded, no picture's palette shared yet.
// Tests that draw frames start from it, whatever ran before them.
#include "effects/draw_random.h"
#include "platform/console/frame.h"
#include "render/picture.h"

inline void resetShowState()
{
    randomState = randomSeed;
    decodePicture(frameBytes, CreditSheet.data(), credits_picture, static_cast<int>(credits_pictureSize));
    SharedPalette.fill(0);
}
