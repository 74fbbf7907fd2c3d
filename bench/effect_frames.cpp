// One benchmark per effect frame (renderFrame on a bound 320x200 surface) and
// the cost of writing 64000 bytes as the yardstick.
#include "driver/effect_frames.h"
#include "driver/show_table.h"
#include "effects/plasma_effect.h"
#include "effects/textured_cube_effect.h"
#include "platform/console/ptc.h"
#include "render/picture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace {

void memsetBaseline(benchmark::State& state)
{
    std::vector<std::uint8_t> frame(64000);
    for (auto _ : state) {
        std::memset(frame.data(), 0, frame.size());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memsetBaseline);

// Renders `skip` frames first, so the effect is measured in a chosen part of its cycle.
void effectFrame(benchmark::State& state, const Stage& stage, long skip)
{
    EffectFrames frames(stage.make());
    for (long i = 0; i < skip; ++i)
        frames.next();
    for (auto _ : state) {
        benchmark::DoNotOptimize(frames.next());
        benchmark::ClobberMemory();
    }
}

// Every stage of the show at a frame in the middle of its text.
const bool registered = [] {
    const long skip[] = {700, 900, 250, 600};
    for (std::size_t i = 0; i < showTable.size(); ++i)
        benchmark::RegisterBenchmark((std::string("effectFrame/") + showTable[i].name).c_str(), effectFrame,
                                     showTable[i], skip[i]);
    return true;
}();

// One chosen frame of the cube again and again: the cube's state is put back
// (outside the timing) before each run, so frame 139 stays the largest view
// (z = -340) and frame 250 a typical one.
void cubeFrame(benchmark::State& state)
{
    decodePicture(64000, CreditSheet.data(), credits_picture, static_cast<int>(credits_pictureSize));
    auto cube = std::make_unique<TexturedCubeEffect>();
    cube->setupPalette();
    std::vector<std::uint8_t> frame(64000);
    cube->pixels = frame.data();
    for (long i = 0; i < state.range(0); ++i)
        cube->renderFrame();
    auto saved = std::make_unique<Mesh>(cube->firstMesh);
    const std::int32_t frameCount = cube->frameCount, motionStep = cube->motionStep, moveCount = cube->moveCount;
    for (auto _ : state) {
        state.PauseTiming();
        cube->firstMesh = *saved;
        cube->frameCount = frameCount;
        cube->motionStep = motionStep;
        cube->moveCount = moveCount;
        std::fill(frame.begin(), frame.end(), 0);
        state.ResumeTiming();
        cube->renderFrame();
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(cubeFrame)->Arg(139)->Arg(250);

// The plasma fill alone: every pixel of the frame, against the memset baseline.
void plasmaFill(benchmark::State& state)
{
    auto plasma = std::make_unique<PlasmaEffect>();
    std::vector<std::uint8_t> frame(64000);
    plasma->pixels = frame.data();
    for (auto _ : state) {
        ++plasma->plasmaPhase[0];
        plasma->drawPlasma();
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(plasmaFill);

} // namespace

BENCHMARK_MAIN();
