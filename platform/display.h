#pragma once
#include "platform/key_queue.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ptc {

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
    // Moves typed keys into the queue; true when the window was asked to close.
    virtual bool pumpEvents(KeyQueue& keys) = 0;
};

// A window or the full screen, through SDL2.
std::unique_ptr<Display> makeSdlDisplay();

} // namespace ptc
