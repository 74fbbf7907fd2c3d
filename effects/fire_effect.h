#pragma once
#include "render/effect.h"

class FireEffect : public Effect {
public:
    FireEffect();
};
