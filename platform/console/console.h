#pragma once
#include "platform/console/format.h"
#include "platform/console/frame.h"
#include "platform/console/key.h"
#include "platform/console/key_queue.h"
#include "platform/console/palette.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace ptc {

class Area;
class Display;
struct DisplayEvents;
struct ShowStatus;

// A 320x200 indexed display: full screen by default, in a window after the
// option "windowed output".
class Console {
public:
    static constexpr int width = frameWidth;
    static constexpr int height = frameHeight;

    // On the display handed in (SDL's, in the show).
    explicit Console(std::unique_ptr<Display> display);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool option(const std::string& name);
    void open(const std::string& title, int w, int h, const Format& format, int flags);
    void close();
    void palette(const Palette& palette);
    void update();
    bool key();
    Key read();
    // Asleep until something happens (a key, the window's events) or
    // `seconds` have passed; a window uncovered or resized meanwhile shows the
    // frame again.
    void wait(double seconds);
    // Where the show stands, shown over the window (outside the frame) from
    // the next update or refresh.
    void status(const ShowStatus& status);
    // The frame last shown, shown again (with the status as it is now).
    void refresh();
    // True once the window was asked to close or an interrupt (SIGINT, SIGTERM,
    // SIGHUP) arrived, whatever keys are waiting.
    bool quitRequested();

    // Alt+Enter and F11 switch between full screen and a window; F12 and Print
    // Screen save the frame shown (see saveScreenshot). Neither reaches the keys.

    // Receives pixels from a surface copy; both areas in frame coordinates.
    void receive(const std::uint8_t* source, int sourcePitch, const Area& from, const Area& to);

private:
    void pump();
    void take(const DisplayEvents& events);

    std::unique_ptr<Display> display_;
    bool windowed_ = false;
    bool open_ = false;
    bool quitRequested_ = false;
    std::array<std::uint32_t, 256> palette_{};
    std::array<std::uint32_t, 256> shownPalette_{};
    std::array<std::uint8_t, width * height> frame_{};
    KeyQueue keys_;
};

} // namespace ptc
