#include "platform/sound/module_player.h"

#include "platform/console/clock.h"
#include "platform/sound/sound_backend.h"
#include "platform/sound/xm_check.h"
#include "platform/system/files.h"
#include "platform/system/interrupt.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace midas {
namespace {

constexpr std::size_t maxModuleBytes = 64u * 1024 * 1024;

// The module, looping forever, or null with `error` saying why it cannot play.
std::unique_ptr<openmpt::module> openModule(const char* fileName, std::string& error)
{
    const std::string name = fileName;
    std::vector<char> data;
    if (!os::readRegularFile(fileName, maxModuleBytes, data, error)) {
        error = name + ": " + error;
        return nullptr;
    }
    if (data.empty()) {
        error = name + ": empty file, not a module that can be played";
        return nullptr;
    }
    if (const std::string fault = extendedModuleFault(data.data(), data.size()); !fault.empty()) {
        error = name + ": " + fault;
        return nullptr;
    }
    try {
        std::ostringstream discard;
        auto module = std::make_unique<openmpt::module>(data, discard);
        if (module->get_num_orders() <= 0) {
            error = name + ": not a module that can be played";
            return nullptr;
        }
        module->set_repeat_count(-1);
        return module;
    } catch (const std::exception&) {
        error = name + ": not a module that can be played";
        return nullptr;
    }
}

} // namespace

void fadeOut(std::int16_t* stereo, std::size_t frames, std::size_t& done, std::size_t length)
{
    for (std::size_t i = 0; i < frames; ++i, ++done) {
        const double gain = done < length ? 1.0 - static_cast<double>(done + 1) / static_cast<double>(length) : 0.0;
        for (int c = 0; c < 2; ++c)
            stereo[2 * i + c] = static_cast<std::int16_t>(std::lround(stereo[2 * i + c] * gain));
    }
}

ModulePlayer::ModulePlayer() = default;
ModulePlayer::~ModulePlayer() = default;

bool ModulePlayer::load(const char* fileName, std::string& error)
{
    module_ = openModule(fileName, error);
    name_ = fileName;
    return module_ != nullptr;
}

void ModulePlayer::unload() { module_.reset(); }

void ModulePlayer::undithered() { module_->ctl_set_integer("dither", 0); }

bool ModulePlayer::loadUndithered(const char* fileName, std::string& error)
{
    if (!load(fileName, error))
        return false;
    undithered();
    return true;
}

void ModulePlayer::start()
{
    module_->set_position_order_row(0, 0);
    order_ = row_ = -1;
    still_ = 0;
    stalled_ = false;
}

// Counts the music rendered while the song stands still: neither its order
// nor its row moving on. A module can be read without fault and still do
// this (an order that jumps to itself, a tempo that never ticks), and no
// format check foresees every way.
std::size_t ModulePlayer::render(int rate, std::size_t frames, std::int16_t* out)
{
    const std::size_t got = module_->read_interleaved_stereo(rate, frames, out);
    const int order = module_->get_current_order(), row = module_->get_current_row();
    if (order != order_ || row != row_) {
        order_ = order;
        row_ = row;
        still_ = 0;
    } else {
        still_ += frames;
        if (still_ > static_cast<std::uint64_t>(songStallSeconds * rate))
            stalled_ = true;
    }
    return got;
}

std::uint32_t ModulePlayer::order() const
{
    return static_cast<std::uint32_t>(std::max(0, module_->get_current_order()));
}

bool ModulePlayer::stalled(std::string& error) const
{
    if (!stalled_)
        return false;
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%.0f", songStallSeconds);
    error = name_ + ": the song has not moved on for " + seconds + " s, not a module that can be played";
    return true;
}

namespace {

// The module played with no device, rendered at the pace of a clock: so the
// song position moves on exactly as it would be heard, and the rendered
// samples go to a sink (or nowhere) in step with the picture.
class ClockedSound final : public SoundBackend {
public:
    ClockedSound(ptc::Clock& clock, int rate, SampleSink sink, bool followsStops = false)
        : clock_(clock), rate_(rate), sink_(std::move(sink)), followsStops_(followsStops)
    {
    }

    bool open(std::string&) override { return true; }

    bool load(const char* fileName, std::string& error) override { return player_.loadUndithered(fileName, error); }

    bool play(std::string& error) override
    {
        if (!player_.loaded()) {
            error = "no module loaded";
            return false;
        }
        player_.start();
        started_ = clock_.seconds();
        delivered_ = 0;
        blockFrames_ = blockUsed_ = 0;
        playing_ = true;
        return true;
    }

    bool position(std::uint32_t& order, std::string& error) override
    {
        order = 0;
        if (!playing_ || !player_.loaded())
            return true;
        renderUntilNow();
        // Where the player stands after the block that holds the clock's
        // present sample: at most one block ahead, as with a device's buffer.
        order = player_.order();
        return !player_.stalled(error);
    }

    // The music ends where the show does, with the stop's fade after it.
    bool stop(std::string&) override
    {
        if (playing_ && player_.loaded()) {
            renderUntilNow();
            const auto length = static_cast<std::size_t>(fadeSeconds * rate_);
            deliver(length, length);
        }
        playing_ = false;
        return true;
    }
    bool close(std::string&) override
    {
        player_.unload();
        playing_ = false;
        return true;
    }

private:
    // Renders in whole blocks whatever the clock asks for: libopenmpt's samples
    // depend on how a render is cut into calls, so fixed blocks make them the
    // same however the frames fall.
    void renderUntilNow()
    {
        // A process stopped and continued (Ctrl+Z, SIGSTOP) did not play
        // meanwhile: the music goes on where it was, as a device's would.
        if (followsStops_ && os::takeContinued()) {
            const double lag = clock_.seconds() - started_ - static_cast<double>(delivered_) / rate_;
            if (lag > 0)
                started_ += lag;
        }
        // Sample n belongs to time n / rate of the clock, counted from play.
        const double elapsed = clock_.seconds() - started_;
        const auto due = static_cast<std::uint64_t>(std::max(0.0, elapsed) * rate_ + 1e-6);
        if (due > delivered_)
            deliver(due - delivered_, 0);
    }

    // Hands the next `frames` frames to the sink, rendering blocks as they run
    // out; with `fade` > 0 they ramp down to silence over that many.
    void deliver(std::uint64_t frames, std::size_t fade)
    {
        std::size_t faded = 0;
        while (frames > 0) {
            if (blockUsed_ == blockFrames_)
                renderBlock();
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, blockFrames_ - blockUsed_));
            std::int16_t* samples = block_.data() + 2 * blockUsed_;
            if (fade > 0)
                fadeOut(samples, n, faded, fade);
            if (sink_)
                sink_(samples, n);
            blockUsed_ += n;
            delivered_ += n;
            frames -= n;
        }
    }

    void renderBlock()
    {
        blockFrames_ = player_.render(rate_, blockFrames, block_.data());
        if (blockFrames_ == 0) { // past the end: silence keeps the time line whole
            std::fill(block_.begin(), block_.end(), std::int16_t{0});
            blockFrames_ = blockFrames;
        }
        blockUsed_ = 0;
    }

    ptc::Clock& clock_;
    int rate_;
    SampleSink sink_;
    bool followsStops_;
    ModulePlayer player_;
    double started_ = 0.0;
    std::uint64_t delivered_ = 0;
    bool playing_ = false;
    std::array<std::int16_t, 2 * blockFrames> block_{};
    std::size_t blockFrames_ = 0;
    std::size_t blockUsed_ = 0;
};


} // namespace

std::unique_ptr<SoundBackend> makeSilentSound()
{
    return std::make_unique<ClockedSound>(ptc::steadyClock(), liveSampleRate, SampleSink{}, true);
}

std::unique_ptr<SoundBackend> makeClockedSound(ptc::Clock& clock, int rate, SampleSink sink)
{
    return std::make_unique<ClockedSound>(clock, rate, std::move(sink));
}

std::vector<double> orderStartTimes(const char* fileName, std::string& error)
{
    const auto module = openModule(fileName, error);
    std::vector<double> starts;
    const double firstPass = module ? module->get_duration_seconds() : 0.0;
    for (int order = 0; module && order < module->get_num_orders(); ++order) {
        // An order the song never reaches is given some other order's time,
        // or one past the end of the song's first pass (as if the orders after
        // it were played next): only one that starts within that pass, and
        // that the player stands at when sent to its time, is heard.
        const double at = module->set_position_order_row(order, 0);
        module->set_position_seconds(at);
        const bool heard =
            at < firstPass && module->get_current_order() == order && module->get_current_row() == 0;
        starts.push_back(heard ? at : -1.0);
    }
    return starts;
}

} // namespace midas
