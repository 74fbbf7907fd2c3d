#pragma once
#include "driver/show_table.h"
#include "platform/console/clock.h"
#include "platform/console/display.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/display.h"
#include "platform/sound/sound_backend.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

struct ShowOptions {
    bool windowed = false;
};

// What the show runs on: the screen, the sound card and the machine's clock,
// unless others are handed in (a recording display, a scripted or silent
// sound, a virtual clock).
struct ShowPlatform {
    std::function<std::unique_ptr<ptc::Display>()> display = sdl::makeDisplay;
    std::function<std::unique_ptr<midas::SoundBackend>()> sound = sdl::makeLiveSound;
    ptc::Clock* clock = &ptc::steadyClock();
    // Told the sound library's message when a sound failure ends the show;
    // unset, it is printed on standard output as the show always has.
    std::function<void(const std::string&)> soundFailure;
};

// Plays the whole show, stage after stage; returns the process exit code:
// 0 after the show or Escape, 1 after a sound or console failure.
int runShow(const ShowOptions& options, const ShowPlatform& platform = {},
            std::span<const Stage> stages = showTable);
