#include "effects/fire_effect.h"

FireEffect::FireEffect()
{
    setName("fire");
    frameCount = 0;
}
