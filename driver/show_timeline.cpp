/*
 * Simulates the show on the ideal clock from the song's order start times and records every
 * frame's time, stage after stage. It then maps a time to a frame, a frame back to its time, and
 * steps one frame at a time. The constructor fills times_, firsts_ and starts_ in stage order.
 * Every query only reads those vectors and never plays the module.
 */
#include "driver/show_timeline.h"

#include "platform/sound/module_player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Rounds to whole milliseconds, so at() compares times as a frame list prints them; e.g. 0.025 s
// gives 25.
std::int64_t milliseconds(double seconds) { return std::llround(seconds * 1000); }

} // namespace

ShowTimeline::ShowTimeline(std::span<const Stage> stages, const std::vector<double>& orderStarts, int rate)
    : stages_(stages)
{
    constexpr auto never = std::numeric_limits<std::uint64_t>::max();
    double now = 0.0;
    for (const Stage& stage : stages) {
        // The first sample of the first order past the threshold the song plays.
        std::uint64_t heard = never;
        // Takes the earliest sample among the orders after the threshold and skips negative,
        // never-heard ones; with threshold 10, the search starts at order 11.
        for (std::size_t order = stage.threshold + 1; order < orderStarts.size(); ++order)
            if (orderStarts[order] >= 0)
                heard = std::min(heard, static_cast<std::uint64_t>(std::llround(orderStarts[order] * rate)));
        // A stage the song never leaves and that has no cap would never end, so it is recorded as
        // endless, and it and every later stage are left out of the timeline.
        if (heard == never && stage.frameCap <= 0) {
            endless_ = &stage;
            break;
        }
        starts_.push_back(now);
        firsts_.push_back(times_.size());
        // As the show's loop goes: a frame drawn, the position read (the
        // order once the block holding the present sample is rendered), and
        // only then the wait for the next.
        long frames = 0;
        double t = now;
        // A capped stage stops after frameCap frames even if the order never comes; e.g. a cap of
        // 1500 draws frames 0 to 1499 and leaves t a period past the last one.
        while (stage.frameCap <= 0 || frames < stage.frameCap) {
            ++frames;
            times_.push_back(t);
            const std::uint64_t due = midas::sampleAt(t, rate);
            // Rounds the due sample up to a whole block, because the position is only read once
            // its block is rendered; with 256-sample blocks, sample 300 counts as 512.
            const std::uint64_t rendered = (due + midas::blockFrames - 1) / midas::blockFrames * midas::blockFrames;
            if (heard != never && rendered > heard)
                break;
            t = t + stage.framePeriod;
        }
        // An uncapped stage ends on the frame that heard the order, so the next stage starts at
        // that same time and two frames share it; at() resolves such a tie to the later stage.
        now = t;
    }
    // Closing entry, so that stageFrames works for the last stage too.
    firsts_.push_back(times_.size());
    length_ = now;
}

ShowTimeline::Place ShowTimeline::at(double seconds) const
{
    // With no frames, because there are no stages or the first one is endless, every time maps to
    // the first place.
    if (times_.empty())
        return Place{};
    // Frame times never go back, so the frames up to `seconds` come first.
    const std::int64_t target = milliseconds(seconds);
    const auto after = std::upper_bound(times_.begin(), times_.end(), target,
                                        [](std::int64_t ms, double t) { return ms < milliseconds(t); });
    // Clamped to frame 0 for times before the first frame, such as negative seconds.
    const auto index = static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - times_.begin() - 1, 0));
    // Searches firsts_ without its closing entry for the last stage whose first frame is at or
    // before index.
    const auto stage = static_cast<std::size_t>(std::upper_bound(firsts_.begin(), firsts_.end() - 1, index) -
                                                firsts_.begin() - 1);
    return Place{stage, static_cast<long>(index - firsts_[stage])};
}

double ShowTimeline::time(Place place) const
{
    // Any stage past the last one maps to the show's end.
    if (place.stage >= starts_.size())
        return length_;
    const long frames = stageFrames(place.stage);
    if (place.frame < frames)
        return times_[firsts_[place.stage] + static_cast<std::size_t>(place.frame)];
    // Past its recorded frames, a stage extrapolates from its last frame, adding the period one
    // step at a time as the constructor does so the sums round alike; with 3 frames, frame 5 lies
    // three periods after frame 2.
    double t = times_[firsts_[place.stage + 1] - 1];
    for (long frame = frames - 1; frame < place.frame; ++frame)
        t = t + stages_[place.stage].framePeriod;
    return t;
}

ShowTimeline::Place ShowTimeline::next(Place place) const
{
    if (place.stage >= starts_.size())
        return place;
    // At a stage's last frame, next moves to the following stage's frame 0; on the show's last
    // frame, or past it, it returns last().
    if (place.frame + 1 < stageFrames(place.stage))
        return Place{place.stage, place.frame + 1};
    return place.stage + 1 < starts_.size() ? Place{place.stage + 1, 0} : last();
}

ShowTimeline::Place ShowTimeline::previous(Place place) const
{
    if (place.stage >= starts_.size())
        return place;
    if (place.frame > 0)
        return Place{place.stage, std::min(place.frame, stageFrames(place.stage)) - 1};
    // On the first frame of the first stage, the place is returned unchanged.
    return place.stage > 0 ? Place{place.stage - 1, stageFrames(place.stage - 1) - 1} : place;
}
