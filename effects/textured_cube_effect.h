#pragma once
#include "effects/scene_effect.h"

class TexturedCubeEffect : public SceneEffect {
public:
    TexturedCubeEffect();
};
