/*
 * A Display with no screen. It records into the shared headless::control() state whether it is
 * open, how often it was opened, its title, and each presented frame and palette. It also moves
 * keys from headless::pendingKeys() into the console's queue.
 */
#include "platform/display.h"
#include "platform/ptc_backend.h"
#include "platform/ptc_error.h"

#include <algorithm>

namespace ptc {

namespace {

class HeadlessDisplay final : public Display {
public:
    void open(const std::string& title, bool) override
    {
        // Throws when a consoleOpen fault is consumed, leaving the shared state untouched.
        if (headless::consumeFault(headless::Fault::consoleOpen))
            throw DynamicError("cannot open the display: no display available");
        headless::control().open = true;
        ++headless::control().opens;
        headless::control().title = title;
    }

    void close() override { headless::control().open = false; }

    void present(const std::uint8_t* frame, const std::uint32_t* palette) override
    {
        headless::Control& c = headless::control();
        std::copy_n(frame, c.frame.size(), c.frame.begin());
        std::copy_n(palette, c.palette.size(), c.palette.begin());
        ++c.updates;
        // The optional callback lets the caller see each frame as it is presented.
        if (c.onUpdate)
            c.onUpdate(c.frame.data(), c.palette.data());
    }

    void pumpEvents(KeyQueue& keys) override
    {
        KeyQueue& pending = headless::pendingKeys();
        while (!pending.empty())
            keys.push(pending.pop());
    }
};

} // namespace

std::unique_ptr<Display> makeHeadlessDisplay() { return std::make_unique<HeadlessDisplay>(); }

} // namespace ptc
