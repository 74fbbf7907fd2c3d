#include "effects/scene_effect.h"

SceneEffect::SceneEffect()
{
    setName("3D1");
    frameCount = 0;
}
