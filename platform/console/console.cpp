/*
 * Drives an indexed 320x200 console through a Display. receive copies surface pixels into frame_,
 * and update presents frame_ and records the palette it was shown in. Each pump or wait feeds the
 * display's events back through take. A palette set by palette() reaches the display at once, but
 * shownPalette_ follows only at update, so redraws and screenshots use the colours the shown frame
 * actually had. The console's interrupt handlers last as long as the console does.
 */
#include "platform/console/console.h"

#include "platform/console/area.h"
#include "platform/console/display.h"
#include "platform/system/interrupt.h"
#include "platform/system/report.h"
#include "platform/system/screenshot.h"

#include <algorithm>

namespace ptc {

Console::Console(std::unique_ptr<Display> display) : display_(std::move(display)) { os::installInterruptHandlers(); }

Console::~Console()
{
    // close can throw DynamicError, which must not escape a destructor.
    if (open_) {
        try {
            display_->close();
        } catch (const DynamicError&) {
            // Nothing left to tell the user at destruction time.
        }
    }
    os::restoreInterruptHandlers();
}

bool Console::option(const std::string& name)
{
    if (name == "windowed output") {
        windowed_ = true;
        return true;
    }
    return false;
}

void Console::open(const std::string& title, int w, int h, const Format& format, int)
{
    if (open_)
        throw DynamicError("console is already open");
    // Only one mode exists, so w and h must equal width and height exactly and the format must be
    // 8-bit.
    if (w != width || h != height || format.bits() != 8)
        throw DynamicError("unsupported console mode: only 320x200 in 8-bit indexed is available");
    display_->open(title, windowed_);
    // A reopened console starts from a black frame (index 0), not the last one.
    frame_.fill(0);
    open_ = true;
}

void Console::close()
{
    if (!open_)
        return;
    // Cleared before closing the display, so a close that throws still leaves the console closed.
    open_ = false;
    display_->close();
}

void Console::palette(const Palette& palette)
{
    std::copy_n(palette.data(), palette_.size(), palette_.begin());
    display_->setPalette(palette.data());
}

void Console::update()
{
    if (!open_)
        throw DynamicError("console is not open");
    display_->present(frame_.data());
    // From here on, redraw and screenshots use the palette this frame was presented in, even if
    // palette() changes it before the next update.
    shownPalette_ = palette_;
    pump();
}

bool Console::key()
{
    pump();
    return !keys_.empty();
}

Key Console::read()
{
    // Blocks by pumping until a key arrives. Without the open check, an empty queue on a closed
    // console would loop forever.
    while (keys_.empty()) {
        if (!open_)
            throw DynamicError("no key can arrive: console is not open");
        pump();
    }
    return Key(keys_.pop());
}

void Console::receive(const std::uint8_t* source, int sourcePitch, const Area& from, const Area& to)
{
    if (!open_)
        throw DynamicError("console is not open");
    const int w = from.right() - from.left();
    const int h = from.bottom() - from.top();
    // Example: copying 0,0-320,200 to 0,0-320,200 gives w 320 and h 200 on both sides. Any
    // mismatch is rejected rather than scaled.
    if (w != to.right() - to.left() || h != to.bottom() - to.top() || w < 0 || h < 0)
        throw DynamicError("copy areas differ in size; scaled copies are not available");
    if (to.left() < 0 || to.top() < 0 || to.right() > width || to.bottom() > height)
        throw DynamicError("copy area lies outside the console");
    // Copied row by row because source rows are sourcePitch bytes apart, while frame_ rows are
    // width bytes apart.
    for (int row = 0; row < h; ++row)
        std::copy_n(source + (from.top() + row) * sourcePitch + from.left(), w,
                    frame_.data() + (to.top() + row) * width + to.left());
}

bool Console::quitRequested()
{
    pump();
    return quitRequested_;
}

void Console::wait(double seconds)
{
    if (open_)
        take(display_->waitEvents(keys_, seconds));
}

void Console::status(const ShowStatus& status) { display_->status(status); }

void Console::refresh()
{
    if (open_)
        display_->redraw(frame_.data(), shownPalette_.data());
}

void Console::pump()
{
    if (open_)
        take(display_->pumpEvents(keys_));
}

void Console::take(const DisplayEvents& events)
{
    if (events.redraw)
        display_->redraw(frame_.data(), shownPalette_.data());
    // Once set, quitRequested_ is never cleared here.
    if (events.closeRequested || os::takeInterrupt())
        quitRequested_ = true;
    if (events.toggleFullscreen)
        display_->toggleFullscreen();
    // The frame last shown is the console's own until the next copy arrives.
    // Said on standard error either way, never in a box: the show goes on.
    for (int i = 0; i < events.screenshots; ++i) {
        // On failure saveScreenshot returns an empty name and fills error instead.
        std::string error;
        const std::string name = os::saveScreenshot(frame_.data(), width, height, shownPalette_.data(), error);
        os::tell(name.empty() ? error : "saved " + name);
    }
}

} // namespace ptc
