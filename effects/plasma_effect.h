#pragma once
#include "effects/scene_effect.h"

class PlasmaEffect : public SceneEffect {
public:
    PlasmaEffect();
};
