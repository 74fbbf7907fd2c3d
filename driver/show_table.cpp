#include "driver/show_table.h"

#include "effects/fire_effect.h"
#include "effects/plasma_effect.h"
#include "effects/scene_effect.h"
#include "effects/textured_cube_effect.h"

#include <cstring>

namespace {
template <typename E> std::unique_ptr<Effect> make() { return std::make_unique<E>(); }
} // namespace

const std::array<Stage, 4> showTable{{
    {FireEffect::stageName, make<FireEffect>, 0.025, 10, 0, &fireStamps},
    {SceneEffect::stageName, make<SceneEffect>, 0.025, 28, 0, &sceneStamps},
    {TexturedCubeEffect::stageName, make<TexturedCubeEffect>, 0.037, 44, 0, &cubeStamps},
    {PlasmaEffect::stageName, make<PlasmaEffect>, 0.035, 60, 1500, &plasmaStamps},
}};

const Stage* findStage(const char* name)
{
    for (const Stage& stage : showTable)
        if (std::strcmp(stage.name, name) == 0)
            return &stage;
    return nullptr;
}
