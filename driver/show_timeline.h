#pragma once
#include "driver/show_table.h"

#include <cstddef>
#include <span>
#include <vector>

// The show as it runs on the ideal clock, where each frame comes exactly one
// period after the one before and the music is rendered in whole blocks at a
// rate as it is heard (as the capture runs it): where each stage begins and
// how many frames it draws. Made from the module's order times, so without
// playing it; a frame is the same wherever the show is, so a place in this
// show is a place in any.
class ShowTimeline {
public:
    struct Place {
        std::size_t stage = 0;
        long frame = 0; // in its stage, from 0
        bool operator==(const Place&) const = default;
    };

    ShowTimeline() = default;
    // orderStarts: each order's time from the start of play, negative for one never heard.
    ShowTimeline(std::span<const Stage> stages, const std::vector<double>& orderStarts, int rate);

    // The stage the song would never end (nothing after it is known), or null.
    const Stage* endless() const { return endless_; }
    // When the show ends: the last stage's end.
    double length() const { return length_; }
    std::size_t stages() const { return starts_.size(); }
    double stageStart(std::size_t stage) const { return starts_[stage]; }
    // Each stage's first frame, as a time line marks them.
    std::span<const double> stageStarts() const { return starts_; }
    long stageFrames(std::size_t stage) const { return static_cast<long>(firsts_[stage + 1] - firsts_[stage]); }
    // The show's last frame.
    Place last() const { return Place{stages() - 1, stageFrames(stages() - 1) - 1}; }

    // The frame shown at `seconds`: the last one whose time, in whole
    // milliseconds as a frame list gives it, is not after it (of two at one
    // time, the stage's that follows).
    Place at(double seconds) const;
    // When a frame is drawn (looked up: the show asks every frame); a stage's
    // frames past its last one a period apart.
    double time(Place place) const;
    // The frame after and before a place, within the show.
    Place next(Place place) const;
    Place previous(Place place) const;

private:
    std::span<const Stage> stages_;
    std::vector<double> times_;       // every frame's, stage after stage
    std::vector<std::size_t> firsts_; // where each stage's frames begin in times_, and their end
    std::vector<double> starts_;      // each stage's first frame
    double length_ = 0.0;
    const Stage* endless_ = nullptr;
};
