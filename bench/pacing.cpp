// Runs the real show on the screen (SDL) for four short stages and reports,
// per stage, how evenly frames were paced, how long presenting took and how
// much of a core the main thread used. Needs a display (an X server, or
// Xvfb); no sound device: the song position follows the clock, one order
// every 3.84 s, so each stage lasts about that long.
//   pacing [--fullscreen]
#include "driver/show.h"
#include "platform/sdl/display.h"
#include "support/scripted_sound.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Sample {
    double start;   // when present was called
    double present; // how long it took
    double cpu;     // main thread CPU time at that moment
    int stage;
};

std::vector<Sample> samples;
int currentStage = -1;

// The screen, with every present timed.
class TimedDisplay final : public ptc::Display {
public:
    void open(const std::string& title, bool windowed) override { inner_->open(title, windowed); }
    void close() override { inner_->close(); }
    void setPalette(const std::uint32_t* palette) override
    {
        ++currentStage;
        inner_->setPalette(palette);
    }
    void present(const std::uint8_t* frame) override
    {
        const double start = now();
        inner_->present(frame);
        samples.push_back({start, now() - start, threadCpu(), currentStage});
    }
    ptc::DisplayEvents pumpEvents(ptc::KeyQueue& keys) override { return inner_->pumpEvents(keys); }
    void toggleFullscreen() override { inner_->toggleFullscreen(); }

private:
    std::unique_ptr<ptc::Display> inner_ = sdl::makeDisplay();
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv)
{
    const bool fullscreen = argc > 1 && std::strcmp(argv[1], "--fullscreen") == 0;
    const double begin = now();
    ShowPlatform platform;
    platform.display = [] { return std::make_unique<TimedDisplay>(); };
    platform.sound = [begin] {
        auto sound = std::make_unique<midas::ScriptedSound>();
        sound->positionScript = [begin] { return static_cast<std::uint32_t>((now() - begin) / 3.84); };
        return sound;
    };
    std::vector<Stage> stages(showTable.begin(), showTable.end());
    for (std::size_t i = 0; i < stages.size(); ++i)
        stages[i].threshold = static_cast<std::uint32_t>(i);
    const int code = runShow(ShowOptions{!fullscreen}, platform, stages);

    std::printf("stage  frames  period   pacing error ms (p50 p99 max)   present ms (p50 p99)   main thread CPU\n");
    for (std::size_t s = 0; s < stages.size(); ++s) {
        std::vector<double> error, present;
        double firstStart = 0, firstCpu = 0, lastStart = 0, lastCpu = 0;
        const Sample* previous = nullptr;
        for (const Sample& x : samples) {
            if (x.stage != static_cast<int>(s))
                continue;
            if (previous != nullptr) {
                error.push_back(std::abs(x.start - previous->start - stages[s].framePeriod) * 1000);
                lastStart = x.start;
                lastCpu = x.cpu;
            } else {
                firstStart = x.start;
                firstCpu = x.cpu;
            }
            present.push_back(x.present * 1000);
            previous = &x;
        }
        const double cpu = lastStart > firstStart ? (lastCpu - firstCpu) / (lastStart - firstStart) * 100 : 0;
        std::printf("%-6s %6zu  %.3f s  %6.3f %6.3f %6.3f              %6.2f %6.2f          %5.1f%%\n", stages[s].name,
                    present.size(), stages[s].framePeriod, percentile(error, 0.5), percentile(error, 0.99),
                    percentile(error, 1.0), percentile(present, 0.5), percentile(present, 0.99), cpu);
    }
    return code;
}
