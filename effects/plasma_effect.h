#pragma once
#include "effects/credit_stamps.h"
#include "effects/scene_effect.h"

#include <cstdint>

// The last effect: a four-term sine plasma over the whole frame, the star mesh
// as a wireframe turning over it, and the greetings stamped on top.
class PlasmaEffect : public SceneEffect {
public:
    // Its name and the credits it stamps, and its stage's in the show table.
    static constexpr const char* stageName = "Plasma";
    static constexpr const CreditStamps* credits = &plasmaStamps;
    PlasmaEffect();
    void setupPalette() override;
    void renderFrame() override;

    void buildPlasmaTable();
    void drawPlasma();
    void rotateVertices(Mesh& mesh);

    std::int32_t plasmaSpeed = -5;
    std::int32_t speedStep = 1;
    std::int32_t plasmaTable[256] = {};
    std::int32_t plasmaPhase[4] = {};
};
