#pragma once
// A display that keeps what it is shown, a clock that runs on readings rather
// than time, and the show platform made of them: for tests only.
#include "driver/show.h"
#include "platform/console/clock.h"
#include "platform/console/display.h"
#include "platform/console/frame.h"
#include "platform/console/key_queue.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace headless {

// What a test can see and steer of the headless display and clock.
struct Control {
    // Called after every presented frame with the frame and its palette.
    std::function<void(const std::uint8_t* frame, const std::uint32_t* palette)> onUpdate;
    std::array<std::uint8_t, frameBytes> frame{};
    std::array<std::uint32_t, 256> palette{};
    long updates = 0;
    long paletteLoads = 0;
    long opens = 0;
    bool open = false;
    std::string title;
    int failingOpens = 0;      // the next opens that fail as if no display existed
    std::deque<int> typed;     // keys typed, waiting to reach the console
    bool closeRequested = false; // the window's close button, seen at the next look at events
    int fullscreenToggles = 0;   // Alt+Enter or F11 pressed, waiting
    int screenshotKeys = 0;      // F12 or Print Screen pressed, waiting
    int fullscreenSwitches = 0;  // switches the console asked of the display
    double timerTick = 0.0005; // seconds the virtual clock advances per reading
    double clock = 0.0;        // the virtual clock's last reading
    double slept = 0.0;        // seconds the show slept, passed on the virtual clock at once
    // The status line as last given, whether it is to be seen, and the
    // frames shown again (a refresh: no new frame).
    std::string statusLine;
    bool statusShown = false;
    long redraws = 0;
    std::array<std::uint32_t, 256> redrawPalette{}; // the last frame shown again, in these colours
    // A wait for events: the clock it lets pass (the virtual one unless set),
    // and a hook that may type keys meanwhile.
    ptc::Clock* waitClock = nullptr;
    std::function<void()> onWait;
    long waits = 0;
};

Control& control();
void reset();
// Queues a key as if it had been typed.
void pressKey(int code);

std::unique_ptr<ptc::Display> makeDisplay();
// Advances by control().timerTick at every reading, and at once to a wake-up time.
ptc::Clock& virtualClock();

// The show on the headless display and the virtual clock, with this sound.
ShowPlatform platform(std::function<std::unique_ptr<midas::SoundBackend>()> sound);

} // namespace headless
