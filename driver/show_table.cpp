/*
 * Builds the show's stage table, each stage taking its effect type's own name, factory and credits
 * plus the frame period, song threshold and frame cap given here, and looks stages up by name.
 */
#include "driver/show_table.h"

#include "effects/fire_effect.h"
#include "effects/plasma_effect.h"
#include "effects/scene_effect.h"
#include "effects/textured_cube_effect.h"

#include <cstring>

namespace {
template <typename E> std::unique_ptr<Effect> make() { return std::make_unique<E>(); }

// A stage of effect E: its name and credits are the effect's own.
template <typename E> constexpr Stage stageOf(double framePeriod, std::uint32_t threshold, int frameCap)
{
    return {E::stageName, make<E>, framePeriod, threshold, frameCap, E::credits};
}
} // namespace

constexpr std::array<Stage, 4> showTable{{
    stageOf<FireEffect>(0.025, 10, 0),
    stageOf<SceneEffect>(0.025, 28, 0),
    stageOf<TexturedCubeEffect>(0.037, 44, 0),
    stageOf<PlasmaEffect>(0.035, 60, 1500),
}};

// Compares C strings in table order, so the first stage with that name wins; returns null when
// none matches.
const Stage* findStage(const char* name)
{
    for (const Stage& stage : showTable)
        if (std::strcmp(stage.name, name) == 0)
            return &stage;
    return nullptr;
}
