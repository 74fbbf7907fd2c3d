#pragma once
#include "platform/console/key_queue.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ptc {

// What the viewer asked of the display since it was last asked, besides keys.
struct DisplayEvents {
    bool closeRequested = false;   // the window's close button
    bool toggleFullscreen = false; // Alt+Enter or F11
    int screenshots = 0;           // F12 or Print Screen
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
};

} // namespace ptc
