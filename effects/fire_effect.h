#pragma once
#include "effects/credit_stamps.h"
#include "render/effect.h"
#include "render/exact_trig.h"

#include <array>
#include <cstdint>

// The first effect: a cloud of fifteen soft blobs drifting on sine paths,
// credits stamped over it, and a heat-diffusion fire along the bottom 40 rows.
class FireEffect : public Effect {
public:
    // Its name and the credits it stamps, and its stage's in the show table.
    static constexpr const char* stageName = "fire";
    static constexpr const CreditStamps* credits = &fireStamps;
    static constexpr int blobCount = 15;
    static constexpr int heatRows = 224;

    FireEffect();
    void setupPalette() override;
    void renderFrame() override;

    // Where blob `blob` (0-based) sits for a given frameCount; with another
    // sine and cosine, where it would sit by them.
    void blobPosition(int blob, std::int32_t frame, int& x, int& y, double (*sine)(double) = exactSin,
                      double (*cosine)(double) = exactCos) const;

    void addBlob(int x, int y);
    void seedHeat();
    void spreadHeat();

    std::uint8_t heatPrevious[heatRows][frameWidth] = {};
    std::uint8_t heatCurrent[heatRows][frameWidth] = {};

private:
    // One term of a blob path: amplitude times sine (or cosine) of t / divisor.
    struct Term {
        double amplitude;
        double reciprocal;     // of the divisor: float-nearest for whole divisors, double for .5 ones
        bool roundArgument;    // the argument is rounded to float before sin/cos
    };
    struct Path {
        double baseX, baseY;
        Term x1, x2, y1, y2;
    };
    std::array<Path, blobCount> paths_;
};
