#pragma once
#include "render/effect.h"

class SceneEffect : public Effect {
public:
    SceneEffect();
};
