#include "driver/show_timeline.h"

#include "platform/sound/module_player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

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
        for (std::size_t order = stage.threshold + 1; order < orderStarts.size(); ++order)
            if (orderStarts[order] >= 0)
                heard = std::min(heard, static_cast<std::uint64_t>(std::llround(orderStarts[order] * rate)));
        if (heard == never && stage.frameCap <= 0) {
            endless_ = &stage;
            break;
        }
        starts_.push_back(now);
        // As the show's loop goes: a frame drawn, the position read (the
        // order once the block holding the present sample is rendered), and
        // only then the wait for the next.
        long frames = 0;
        double t = now;
        while (stage.frameCap <= 0 || frames < stage.frameCap) {
            ++frames;
            const std::uint64_t due = midas::sampleAt(t, rate);
            const std::uint64_t rendered = (due + midas::blockFrames - 1) / midas::blockFrames * midas::blockFrames;
            if (heard != never && rendered > heard)
                break;
            t = t + stage.framePeriod;
        }
        frames_.push_back(frames);
        now = t;
    }
    length_ = now;
}

ShowTimeline::Place ShowTimeline::at(double seconds) const
{
    const std::int64_t target = milliseconds(seconds);
    Place found;
    for (std::size_t stage = 0; stage < starts_.size(); ++stage) {
        double t = starts_[stage];
        if (milliseconds(t) > target)
            break;
        for (long frame = 0; frame < frames_[stage] && milliseconds(t) <= target; ++frame) {
            found = Place{stage, frame};
            t = t + stages_[stage].framePeriod;
        }
    }
    return found;
}

double ShowTimeline::time(Place place) const
{
    if (place.stage >= starts_.size())
        return length_;
    double t = starts_[place.stage];
    for (long frame = 0; frame < place.frame; ++frame)
        t = t + stages_[place.stage].framePeriod;
    return t;
}

ShowTimeline::Place ShowTimeline::next(Place place) const
{
    if (place.stage >= starts_.size())
        return place;
    if (place.frame + 1 < frames_[place.stage])
        return Place{place.stage, place.frame + 1};
    return place.stage + 1 < starts_.size() ? Place{place.stage + 1, 0} : Place{place.stage, frames_[place.stage] - 1};
}

ShowTimeline::Place ShowTimeline::previous(Place place) const
{
    if (place.stage >= starts_.size())
        return place;
    if (place.frame > 0)
        return Place{place.stage, std::min(place.frame, frames_[place.stage]) - 1};
    return place.stage > 0 ? Place{place.stage - 1, frames_[place.stage - 1] - 1} : place;
}
