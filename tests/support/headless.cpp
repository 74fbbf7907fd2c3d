#include "headless.h"

#include "platform/console/error.h"

#include <algorithm>

namespace headless {

namespace {

class HeadlessDisplay final : public ptc::Display {
public:
    void open(const std::string& title, bool) override
    {
        Control& c = control();
        // Each failing open uses up one of failingOpens and throws before open, opens or title
        // change, so a test can fail the first N opens and let the next succeed.
        if (c.failingOpens > 0) {
            --c.failingOpens;
            throw ptc::DynamicError("cannot open the display: no display available");
        }
        c.open = true;
        ++c.opens;
        c.title = title;
    }

    void close() override { control().open = false; }

    // The palette is kept here until the next present, so a test sees a palette loaded between
    // frames only with the frame that follows it, while paletteLoads counts every load at once.
    void setPalette(const std::uint32_t* palette) override
    {
        std::copy_n(palette, palette_.size(), palette_.begin());
        ++control().paletteLoads;
    }

    void present(const std::uint8_t* frame) override
    {
        Control& c = control();
        std::copy_n(frame, c.frame.size(), c.frame.begin());
        c.palette = palette_;
        // The count goes up before onUpdate runs, so the hook already sees this frame counted: on
        // the first frame it sees updates == 1.
        ++c.updates;
        if (c.onUpdate)
            c.onUpdate(c.frame.data(), c.palette.data());
    }

    ptc::DisplayEvents pumpEvents(ptc::KeyQueue& keys) override
    {
        Control& c = control();
        for (int code : c.typed)
            keys.push(code);
        c.typed.clear();
        // Pending presses are handed over and cleared, so each is reported once; any number of
        // queued fullscreen toggles reaches the console as a single true.
        const ptc::DisplayEvents events{c.closeRequested, c.fullscreenToggles > 0, c.screenshotKeys};
        c.closeRequested = false;
        c.fullscreenToggles = 0;
        c.screenshotKeys = 0;
        return events;
    }

    void toggleFullscreen() override { ++control().fullscreenSwitches; }

    void status(const ptc::ShowStatus& status) override
    {
        control().statusLine = status.line;
        control().statusShown = status.shown;
    }

    void redraw(const std::uint8_t*, const std::uint32_t* palette) override
    {
        ++control().redraws;
        std::copy_n(palette, control().redrawPalette.size(), control().redrawPalette.begin());
    }

    ptc::DisplayEvents waitEvents(ptc::KeyQueue& keys, double seconds) override
    {
        Control& c = control();
        ++c.waits;
        // The wait passes on the chosen clock, then onWait runs before the events are pumped, so
        // keys typed by the hook come back from this same wait.
        ptc::Clock& clock = c.waitClock != nullptr ? *c.waitClock : virtualClock();
        clock.sleepUntil(clock.seconds() + seconds);
        if (c.onWait)
            c.onWait();
        return pumpEvents(keys);
    }

private:
    std::array<std::uint32_t, 256> palette_{};
};

class VirtualClock final : public ptc::Clock {
public:
    double seconds() override
    {
        Control& c = control();
        // Every reading moves the clock, so two readings in a row always differ by timerTick and a
        // loop waiting for time to pass always ends.
        c.clock += c.timerTick;
        return c.clock;
    }
    void sleepUntil(double when) override
    {
        Control& c = control();
        // The clock never goes back, and an earlier wake-up time is ignored; for example, with the
        // clock at 1.0, sleepUntil(1.25) adds 0.25 to slept.
        if (when > c.clock) {
            c.slept += when - c.clock;
            c.clock = when;
        }
    }
};

} // namespace

Control& control()
{
    static Control instance;
    return instance;
}

void reset() { control() = Control{}; }

void pressKey(int code) { control().typed.push_back(code); }

std::unique_ptr<ptc::Display> makeDisplay() { return std::make_unique<HeadlessDisplay>(); }

ptc::Clock& virtualClock()
{
    static VirtualClock clock;
    return clock;
}

ShowPlatform platform(std::function<std::unique_ptr<midas::SoundBackend>()> sound)
{
    ShowPlatform p;
    p.display = makeDisplay;
    p.sound = std::move(sound);
    p.clock = &virtualClock();
    return p;
}

} // namespace headless
