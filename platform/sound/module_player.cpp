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
        // A seek catches the notes that are playing up, as if played to there.
        module->ctl_set_boolean("seek.sync_samples", true);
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

void ModulePlayer::seek(std::uint64_t sample, int rate)
{
    const double target = static_cast<double>(sample) / rate;
    // The player lands on a row's start, perhaps after the time asked for:
    // asked ever earlier until it lands before it.
    double at = 0.0;
    for (double back = 1.0;; back *= 2) {
        at = module_->set_position_seconds(std::max(0.0, target - back));
        if (at <= target || target - back <= 0)
            break;
    }
    const auto reached = static_cast<std::uint64_t>(std::max(0.0, at) * rate + 0.5);
    std::array<std::int16_t, 2 * blockFrames> dropped;
    for (std::uint64_t left = sample > reached ? sample - reached : 0; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, blockFrames));
        if (module_->read_interleaved_stereo(rate, n, dropped.data()) == 0)
            break;
        left -= n;
    }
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

// The ring holds the block before the cursor's (its order is heard) and a ramp ahead.
static_assert(fadeSeconds * 96000 <= 3 * blockFrames, "a ramp down reads past the ring");

void SongStream::start()
{
    player_.start();
    rendered_ = base_ = cursor_ = 0;
    startOrder_ = player_.order();
    mode_ = Mode::playing;
    ramped_ = 0;
}

void SongStream::seek(std::uint64_t sample)
{
    // From the start of the block that holds it, as the song played through
    // would have cut its blocks: the same orders at the same samples.
    base_ = sample / blockFrames * blockFrames;
    player_.seek(base_, rate_);
    rendered_ = 0;
    startOrder_ = player_.order();
    cursor_ = sample - base_;
    if (cursor_ > 0)
        block(0);
    // Playing, it comes in with a ramp rather than a click.
    if (!paused()) {
        mode_ = Mode::rampingUp;
        ramped_ = 0;
    }
}

void SongStream::pause()
{
    if (paused())
        return;
    mode_ = Mode::rampingDown;
    ramped_ = 0;
}

void SongStream::resume()
{
    if (!paused())
        return;
    mode_ = Mode::rampingUp;
    ramped_ = 0;
}

const SongStream::Block& SongStream::block(std::uint64_t n)
{
    while (rendered_ <= n) {
        Block& next = ring_[rendered_ % ring_.size()];
        // Past the end: silence keeps the time line whole.
        const std::size_t got = player_.render(rate_, blockFrames, next.samples.data());
        std::fill(next.samples.begin() + static_cast<std::ptrdiff_t>(2 * got), next.samples.end(), std::int16_t{0});
        next.order = player_.order();
        ++rendered_;
    }
    return ring_[n % ring_.size()];
}

std::uint32_t SongStream::order() const
{
    if (cursor_ == 0)
        return startOrder_;
    return ring_[((cursor_ - 1) / blockFrames) % ring_.size()].order;
}

void SongStream::read(std::int16_t* out, std::size_t frames)
{
    const std::size_t ramp = rampFrames();
    for (std::size_t i = 0; i < frames; ++i, out += 2) {
        switch (mode_) {
        case Mode::playing:
            std::copy_n(frameAt(cursor_++), 2, out);
            break;
        case Mode::rampingDown: // ahead of the cursor, which stays where it paused
            std::copy_n(frameAt(cursor_ + ramped_), 2, out);
            fadeOut(out, 1, ramped_, ramp);
            if (ramped_ >= ramp)
                mode_ = Mode::quiet;
            break;
        case Mode::quiet:
            out[0] = out[1] = 0;
            break;
        case Mode::rampingUp: {
            const std::int16_t* in = frameAt(cursor_++);
            const double gain = static_cast<double>(++ramped_) / static_cast<double>(ramp);
            for (int c = 0; c < 2; ++c)
                out[c] = static_cast<std::int16_t>(std::lround(in[c] * gain));
            if (ramped_ >= ramp)
                mode_ = Mode::playing;
            break;
        }
        }
    }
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
        stream_.start();
        since_ = clock_.seconds();
        songAt_ = 0.0;
        silence_ = 0;
        playing_ = true;
        return true;
    }

    bool position(std::uint32_t& order, std::string& error) override
    {
        order = 0;
        if (!playing_ || !player_.loaded())
            return true;
        renderUntilNow();
        order = stream_.order();
        return !player_.stalled(error);
    }

    // The music ends where the show does, with the stop's fade after it.
    bool stop(std::string&) override
    {
        if (playing_ && player_.loaded()) {
            renderUntilNow();
            stream_.pause();
            deliver(stream_.rampFrames());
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

    // Paused, the time line goes on in silence, as a device's would; the
    // song's time stands until it resumes.
    bool pause(std::string& error) override
    {
        return whilePlaying(
            [this] {
                if (stream_.paused())
                    return;
                songAt_ = songTime();
                stream_.pause();
                since_ = clock_.seconds();
                silence_ = 0;
            },
            error);
    }
    bool resume(std::string& error) override
    {
        return whilePlaying(
            [this] {
                if (!stream_.paused())
                    return;
                stream_.resume();
                since_ = clock_.seconds();
            },
            error);
    }
    bool seek(double seconds, std::string& error) override
    {
        return whilePlaying(
            [this, seconds] {
                stream_.seek(sampleAt(seconds, rate_));
                songAt_ = seconds;
                if (!stream_.paused())
                    since_ = clock_.seconds();
            },
            error);
    }
    int rate() const override { return rate_; }

private:
    template <typename Change> bool whilePlaying(Change change, std::string& error)
    {
        if (!playing_ || !player_.loaded()) {
            error = "no module playing";
            return false;
        }
        renderUntilNow();
        change();
        return true;
    }

    // The song's time by the clock, counted from its time at play, the last
    // seek or resume: so the samples heard are the ones the song has at each
    // moment, exactly as if it had played on from there.
    double songTime() { return songAt_ + (clock_.seconds() - since_); }

    // Hands the sink what the clock has come to since it was last asked.
    void renderUntilNow()
    {
        if (stream_.paused()) {
            const std::uint64_t due = sampleAt(clock_.seconds() - since_, rate_);
            if (due > silence_) {
                deliver(due - silence_);
                silence_ = due;
            }
            return;
        }
        // A process stopped and continued (Ctrl+Z, SIGSTOP) did not play
        // meanwhile: the music goes on where it was, as a device's would.
        if (followsStops_ && os::takeContinued()) {
            const double lag = songTime() - static_cast<double>(stream_.sample()) / rate_;
            if (lag > 0)
                since_ += lag;
        }
        const std::uint64_t due = sampleAt(songTime(), rate_);
        if (due > stream_.sample())
            deliver(due - stream_.sample());
    }

    void deliver(std::uint64_t frames)
    {
        while (frames > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, blockFrames));
            stream_.read(chunk_.data(), n);
            if (sink_)
                sink_(chunk_.data(), n);
            frames -= n;
        }
    }

    ptc::Clock& clock_;
    int rate_;
    SampleSink sink_;
    bool followsStops_;
    ModulePlayer player_;
    SongStream stream_{player_, rate_};
    double since_ = 0.0;        // the clock at play, the last seek or resume, or the pause
    double songAt_ = 0.0;       // the song's time then
    std::uint64_t silence_ = 0; // frames handed on since the pause
    bool playing_ = false;
    std::array<std::int16_t, 2 * blockFrames> chunk_{};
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
