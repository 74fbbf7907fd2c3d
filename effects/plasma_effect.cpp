#include "effects/plasma_effect.h"

PlasmaEffect::PlasmaEffect()
{
    setName("Plasma");
    frameCount = 0;
}
