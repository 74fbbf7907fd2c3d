#include "effects/textured_cube_effect.h"

TexturedCubeEffect::TexturedCubeEffect()
{
    setName("3D2");
    frameCount = 0;
}
