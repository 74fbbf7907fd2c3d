#pragma once
#include "driver/show_table.h"
#include "platform/console/clock.h"
#include "platform/console/display.h"
#include "platform/sound/sound_backend.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

struct ShowOptions {
    bool windowed = false;
    // Where the show starts, exactly as a seek there would: a time of the
    // show, or (stage >= 0) the start of that stage of the table.
    double startSeconds = 0.0;
    int startStage = -1;
    bool loop = false; // after the last stage, the show again from its start
};

// What the show runs on, chosen by whoever runs it: the programs hand in the
// screen and the sound card (SDL's, in main), the capture and the tests their
// own (a recording display, a scripted or silent sound, a virtual clock).
struct ShowPlatform {
    std::function<std::unique_ptr<ptc::Display>()> display;
    std::function<std::unique_ptr<midas::SoundBackend>()> sound;
    ptc::Clock* clock = &ptc::steadyClock();
    // Told the sound library's message when a sound failure ends the show;
    // unset, it is printed on standard output as the show always has.
    std::function<void(const std::string&)> soundFailure;
};

// Plays the whole show, stage after stage; returns the process exit code:
// 0 after the show or Escape, 1 after a sound or console failure.
// While it plays: Space or P pauses and resumes; Right and Left seek 5 s on
// and back; Page Down and Down, Page Up and Up go to the next and previous
// stage's start; Home to the show's; paused, `.` and `,` step a frame on and
// back. After any of them the frame shown is the one the show draws at that
// time on the ideal clock, the music from that very sample.
int runShow(const ShowOptions& options, const ShowPlatform& platform,
            std::span<const Stage> stages = showTable);
