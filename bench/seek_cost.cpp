// What a seek costs: the show runs on the ideal clock with the music rendered
// in step (as the capture runs it, so no waiting), and after its third frame
// the seek key of a page's time line asks for a time; the wall time from that
// frame's present to the next (the key read, the stage's effect made anew and
// advanced to the frame, the music sought, the frame presented) is the seek's.
// Targets: the last frame of each stage (the longest replays) and every
// 4 s of the show. Prints each, then the worst and the median.
//   seek_cost [runs per target, 3]   (in a folder holding zantor.xm)
#include "driver/show.h"
#include "driver/show_timeline.h"
#include "platform/console/clock.h"
#include "platform/console/display.h"
#include "platform/console/key.h"
#include "platform/sound/module_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Presents nothing; types the seek after the third frame and closes after the fourth.
class SeekingDisplay final : public ptc::Display {
public:
    SeekingDisplay(int key, double& cost) : key_(key), cost_(cost) {}
    void open(const std::string&, bool) override {}
    void close() override {}
    void setPalette(const std::uint32_t*) override {}
    void present(const std::uint8_t*) override
    {
        const double t = now();
        if (++presents_ == 4)
            cost_ = t - last_;
        last_ = t;
    }
    ptc::DisplayEvents pumpEvents(ptc::KeyQueue& keys) override
    {
        if (presents_ == 3 && !typed_) {
            keys.push(key_);
            typed_ = true;
        }
        ptc::DisplayEvents events;
        events.closeRequested = presents_ >= 4;
        return events;
    }
    void toggleFullscreen() override {}

private:
    int key_;
    double& cost_;
    int presents_ = 0;
    bool typed_ = false;
    double last_ = 0.0;
};

double seekCost(double seconds)
{
    ptc::IdealClock clock;
    double cost = -1.0;
    const int key = ptc::Key::seekTo + static_cast<int>(std::lround(seconds * 1000));
    ShowPlatform platform;
    platform.display = [key, &cost] { return std::make_unique<SeekingDisplay>(key, cost); };
    platform.sound = [&clock] { return midas::makeClockedSound(clock, midas::liveSampleRate, nullptr); };
    platform.clock = &clock;
    if (runShow(ShowOptions{true}, platform) != 0 || cost < 0) {
        std::fprintf(stderr, "seek_cost: the show did not run (is zantor.xm here?)\n");
        std::exit(1);
    }
    return cost;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::string error;
    const ShowTimeline timeline(showTable, midas::orderStartTimes("zantor.xm", error), midas::liveSampleRate);
    if (!error.empty() || timeline.stages() != showTable.size()) {
        std::fprintf(stderr, "seek_cost: %s\n", error.empty() ? "zantor.xm: a show of unknown length" : error.c_str());
        return 1;
    }
    std::vector<double> targets;
    // The last frame each stage shows: a millisecond before the next begins.
    for (std::size_t i = 1; i < timeline.stages(); ++i)
        targets.push_back(timeline.stageStart(i) - 0.001);
    targets.push_back(timeline.time(timeline.last()));
    for (double t = 4.0; t < timeline.length(); t += 4.0)
        targets.push_back(t);
    std::vector<double> costs;
    for (const double t : targets) {
        double best = 1e9;
        for (int r = 0; r < runs; ++r)
            best = std::min(best, seekCost(t));
        const ShowTimeline::Place place = timeline.at(t);
        std::printf("seek to %8.3f s (%-6s frame %4ld): %6.1f ms\n", t, showTable[place.stage].name, place.frame,
                    best * 1000);
        costs.push_back(best);
    }
    std::vector<double> sorted = costs;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%zu seeks, the least of %d runs each: worst %.1f ms, median %.1f ms\n", sorted.size(), runs,
                sorted.back() * 1000, sorted[sorted.size() / 2] * 1000);
    return 0;
}
