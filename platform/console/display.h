#pragma once
#include "platform/console/key_queue.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace ptc {

// What the viewer asked of the display since it was last asked, besides keys.
struct DisplayEvents {
    bool closeRequested = false;   // the window's close button
    bool toggleFullscreen = false; // Alt+Enter or F11
    int screenshots = 0;           // F12 or Print Screen
    bool redraw = false;           // the window was uncovered or resized: the frame shown is wanted again
};

// Where the show stands, for the viewer: a line of text over the window and,
// where the page has one, a time line with the stages marked.
struct ShowStatus {
    bool shown = false;    // the line is wanted over the window now
    const char* line = ""; // "1:05.3 / 2:40.1  3D1  paused"
    double seconds = 0.0;  // the frame shown's time of the show
    double length = 0.0;
    bool paused = false;
    std::span<const double> stageStarts;
    std::span<const char* const> stageNames;
};

// Where a console's frames end up. Failures throw DynamicError.
class Display {
public:
    virtual ~Display() = default;
    virtual void open(const std::string& title, bool windowed) = 0;
    virtual void close() = 0;
    // 256 entries 0x00RRGGBB that colour the frames presented from now on.
    virtual void setPalette(const std::uint32_t* palette) = 0;
    // frame: 320x200 palette indices.
    virtual void present(const std::uint8_t* frame) = 0;
    // Moves typed keys into the queue; the display's own keys stay out of it.
    virtual DisplayEvents pumpEvents(KeyQueue& keys) = 0;
    // Between full screen (desktop resolution, no cursor) and a window.
    virtual void toggleFullscreen() = 0;

    // The viewer's display, beyond the frames (the capture's and a bench's
    // have none of it):
    // where the show stands, drawn over the window, never in the frame;
    virtual void status(const ShowStatus& /*status*/) {}
    // the frame shown once more, in the palette it was shown in (which a
    // stage's start may have changed since), with the status as it is now;
    virtual void redraw(const std::uint8_t* /*frame*/, const std::uint32_t* /*palette*/) {}
    // pumpEvents after waiting, asleep, up to `seconds` for something to happen.
    virtual DisplayEvents waitEvents(KeyQueue& keys, double /*seconds*/) { return pumpEvents(keys); }
};

} // namespace ptc
