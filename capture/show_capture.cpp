#include "capture/show_capture.h"

#include "capture/capture_output.h"
#include "driver/show.h"
#include "driver/show_timeline.h"
#include "platform/console/clock.h"
#include "platform/sound/module_player.h"
#include "platform/sound/sound_backend.h"
#include "platform/system/files.h"
#include "platform/system/interrupt.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Why a song that never gets past a stage's threshold cannot be captured: the
// live show would follow it for ever, a capture would fill the disk.
std::string endlessSong(const std::string& module, const Stage& stage, const std::vector<double>& orderStarts)
{
    std::size_t furthest = 0;
    for (std::size_t order = 0; order < orderStarts.size(); ++order)
        if (orderStarts[order] >= 0)
            furthest = order;
    return module + ": the song never plays past order " + std::to_string(furthest) + ", so stage " + stage.name +
           " would never end (it ends after order " + std::to_string(stage.threshold) +
           "): a show of unknown length, not captured";
}

// Timing: everything rendered, nothing written.
class NoOutput final : public CaptureOutput {
public:
    explicit NoOutput(std::string out) : out_(std::move(out)) {}
    bool prepare(std::string&) override { return true; }
    bool frame(const ShownFrame&, std::string&) override { return true; }
    bool audio(const std::int16_t*, std::size_t, std::string&) override { return true; }
    bool finish(bool ok, std::string&) override { return ok; }
    std::string name() const override { return out_; }
    std::string written(long) const override { return "nothing written (--null)"; }

private:
    std::string out_;
};

class Capture {
public:
    Capture(const CaptureOptions& options, std::span<const Stage> stages)
        : options_(options), stages_(stages), span_(options),
          output_(!options.framesDir.empty() ? makeFramesOutput(options)
                  : options.nullSink        ? makeNoOutput(options)
                                            : makeVideoOutput(options))
    {
        startedAt_ = shownProgress_ = std::chrono::steady_clock::now();
    }

    ptc::IdealClock clock;

    // Before the show: a module that cannot be played or a song that would
    // never end refused, the output checked and its files made, so that a
    // name that cannot be written is refused before the first frame.
    bool prepare()
    {
        std::string& error = failure_;
        if (error = captureOptionsFault(options_); !error.empty())
            return false;
        const std::string module = os::dataFile(moduleName);
        const std::vector<double> orderStarts = midas::orderStartTimes(module.c_str(), error);
        if (!error.empty())
            return false;
        const ShowTimeline timeline(stages_, orderStarts, options_.sampleRate);
        if (timeline.endless() != nullptr) {
            error = endlessSong(module, *timeline.endless(), orderStarts);
            return false;
        }
        if (options_.from >= timeline.length()) {
            char text[96];
            std::snprintf(text, sizeof text, "--from %.3f s is not before the show's end at %.3f s", options_.from,
                          timeline.length());
            error = text;
            return false;
        }
        showSeconds_ = options_.to >= 0 ? std::min(timeline.length(), options_.to) : timeline.length();
        return output_->prepare(error);
    }

    void stageBegins(const std::uint32_t* palette)
    {
        if (spanDone_ || failed())
            return; // the show is ending: the stages it passes by are not shown
        std::copy_n(palette, palette_.size(), palette_.begin());
        ++stage_;
        effectFrame_ = 0;
    }

    // A failure is kept and ends the show at the next frame: the show reports
    // nothing of it, the capture says it once at the end.
    void frame(const std::uint8_t* indices)
    {
        if (failed())
            return;
        const auto ms = static_cast<std::int64_t>(std::llround(clock.seconds() * 1000));
        const ShownFrame shown{indices,
                               palette_.data(),
                               shown_,
                               currentStage().name,
                               effectFrame_,
                               ms,
                               static_cast<int>(std::lround(currentStage().framePeriod * 1000))};
        if (!output_->frame(shown, failure_))
            return;
        ++shown_;
        ++effectFrame_;
        // Past the span's end nothing more is written: the show may stop.
        if (options_.to >= 0)
            spanDone_ = options_.fps > 0 ? options_.fps * ms >= 1000 * span_.lastFrame : ms >= span_.toMs;
        progress();
    }

    bool spanDone() const { return spanDone_; }

    bool failed() const { return !failure_.empty(); }
    // A failure the show reports (the sound's), said with the capture's own.
    void fail(const std::string& reason)
    {
        if (failure_.empty())
            failure_ = reason;
    }
    int sampleRate() const { return options_.sampleRate; }

    void audio(const std::int16_t* stereo, std::size_t frames)
    {
        if (failed())
            return;
        // Only the span's samples: sample n is heard at n / rate of show.
        const std::uint64_t first = samples_;
        samples_ += frames;
        const std::uint64_t from = std::max(first, span_.firstSample), to = std::min(samples_, span_.endSample);
        if (to > from)
            output_->audio(stereo + 2 * (from - first), static_cast<std::size_t>(to - from), failure_);
    }

    void position(std::uint32_t order) { output_->position(order); }

    // After the show: the output complete under its own name, or nothing at all.
    int finish(int showResult, bool interrupted)
    {
        std::string error = failure_;
        const bool ok = output_->finish(showResult == 0 && error.empty() && !interrupted, error);
        if (ok)
            progress(true);
        if (progressShown_)
            std::fputs("\n", stderr); // ends the progress line
        if (interrupted) {
            std::fprintf(stderr, "%s: interrupted after %.2f s of show; %s not written\n", options_.program.c_str(),
                         clock.seconds(), output_->name().c_str());
            return interruptedStatus;
        }
        if (!error.empty())
            std::fprintf(stderr, "%s: %s\n", options_.program.c_str(), error.c_str());
        if (ok && !options_.quiet)
            summary();
        return ok ? 0 : 1;
    }

private:
    static constexpr const char* moduleName = "zantor.xm";

    const Stage& currentStage() const
    {
        return stages_[static_cast<std::size_t>(std::clamp<long>(stage_, 0, static_cast<long>(stages_.size()) - 1))];
    }

    // Once a second at most, and once at the end.
    void progress(bool last = false)
    {
        if (options_.quiet)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!last && now - shownProgress_ < std::chrono::seconds(1))
            return;
        shownProgress_ = now;
        const double wall = std::chrono::duration<double>(now - startedAt_).count();
        const double show = clock.seconds();
        const double speed = wall > 0 ? show / wall : 0.0;
        progressShown_ = true;
        std::fprintf(stderr, "\rcapture: stage %-6s %7.2f s", currentStage().name, show);
        if (showSeconds_ > 0) {
            const double left = speed > 0 ? std::max(0.0, showSeconds_ - show) / speed : 0.0;
            std::fprintf(stderr, " of %.2f s (%3.0f%%), %6.1fx real time, %4.0f s left ", showSeconds_,
                         std::min(100.0, 100.0 * show / showSeconds_), speed, last ? 0.0 : left);
        } else {
            std::fprintf(stderr, " captured, %6.1fx real time ", speed);
        }
        // Whoever reads the progress has gone (a closed pipe): no one would
        // learn how the capture ends, so it ends here, cleaned up.
        if ((std::fflush(stderr) != 0 || std::ferror(stderr)) && failure_.empty())
            failure_ = std::string("cannot write the progress: ") + std::strerror(errno);
    }

    void summary()
    {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
        const std::string what = output_->written(shown_);
        std::fprintf(stderr, "%s: %ld frames, %.2f s of show in %.1f s (%.1fx real time): %s\n",
                     options_.program.c_str(), shown_, clock.seconds(), wall, wall > 0 ? clock.seconds() / wall : 0.0,
                     what.c_str());
    }

    CaptureOptions options_;
    std::span<const Stage> stages_;
    CaptureSpan span_;
    std::unique_ptr<CaptureOutput> output_;
    std::string failure_;
    std::array<std::uint32_t, 256> palette_{};
    std::uint64_t samples_ = 0; // handed on by the show so far
    bool spanDone_ = false;
    double showSeconds_ = 0.0; // on the ideal clock, for the progress
    std::chrono::steady_clock::time_point startedAt_;
    std::chrono::steady_clock::time_point shownProgress_;
    long stage_ = -1;
    long effectFrame_ = 0;
    long shown_ = 0;
    bool progressShown_ = false;
};

class CaptureDisplay final : public ptc::Display {
public:
    explicit CaptureDisplay(Capture& capture) : capture_(capture) {}
    void open(const std::string&, bool) override {}
    void close() override {}
    void setPalette(const std::uint32_t* palette) override { capture_.stageBegins(palette); }
    void present(const std::uint8_t* frame) override { capture_.frame(frame); }
    // A capture that cannot write ends the show as closing a window does.
    // So does the end of the span captured.
    ptc::DisplayEvents pumpEvents(ptc::KeyQueue&) override
    {
        ptc::DisplayEvents events;
        events.closeRequested = capture_.failed() || capture_.spanDone();
        return events;
    }
    void toggleFullscreen() override {}

private:
    Capture& capture_;
};

// The music in step with the clock; every position read is noted for the frame list.
class CaptureSound final : public midas::SoundBackend {
public:
    explicit CaptureSound(Capture& capture)
        : capture_(capture),
          inner_(midas::makeClockedSound(capture.clock, capture.sampleRate(),
                                         [&capture](const std::int16_t* s, std::size_t n) { capture.audio(s, n); }))
    {
    }
    bool open(std::string& e) override { return inner_->open(e); }
    bool load(const char* name, std::string& e) override { return inner_->load(name, e); }
    bool play(std::string& e) override { return inner_->play(e); }
    bool position(std::uint32_t& order, std::string& e) override
    {
        const bool moving = inner_->position(order, e);
        capture_.position(order);
        return moving;
    }
    bool stop(std::string& e) override { return inner_->stop(e); }
    bool close(std::string& e) override { return inner_->close(e); }
    bool pause(std::string& e) override { return inner_->pause(e); }
    bool resume(std::string& e) override { return inner_->resume(e); }
    bool seek(double seconds, std::string& e) override { return inner_->seek(seconds, e); }
    int rate() const override { return inner_->rate(); }

private:
    Capture& capture_;
    std::unique_ptr<midas::SoundBackend> inner_;
};

} // namespace

CaptureSpan::CaptureSpan(const CaptureOptions& options)
{
    const auto rate = static_cast<std::int64_t>(options.sampleRate);
    fromMs = std::llround(options.from * 1000);
    if (options.to >= 0)
        toMs = std::llround(options.to * 1000);
    if (options.fps > 0) {
        // Output frame k is shown at k / fps: the span is whole output frames.
        firstFrame = (fromMs * options.fps + 999) / 1000;
        firstSample = static_cast<std::uint64_t>(firstFrame * rate / options.fps);
        if (options.to >= 0) {
            lastFrame = (toMs * options.fps + 999) / 1000;
            endSample = static_cast<std::uint64_t>(lastFrame * rate / options.fps);
        }
    } else {
        firstSample = static_cast<std::uint64_t>(fromMs * rate / 1000);
        if (options.to >= 0)
            endSample = static_cast<std::uint64_t>(toMs * rate / 1000);
    }
}

std::unique_ptr<CaptureOutput> makeNoOutput(const CaptureOptions& options)
{
    return std::make_unique<NoOutput>(options.out);
}

VideoWriter::Container containerFor(const std::string& out)
{
    const std::string extension = fs::path(out).extension().string();
    std::string lower;
    for (const char c : extension)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".mp4" || lower == ".m4v" ? VideoWriter::Container::mp4 : VideoWriter::Container::matroska;
}

std::string captureOptionsFault(const CaptureOptions& options)
{
    if (options.framesDir.empty() && !options.nullSink && containerFor(options.out) == VideoWriter::Container::mp4 &&
        options.picture != VideoWriter::Picture::upload)
        return options.out + ": an MP4 file takes the upload preset's H.264 and AAC (--preset upload), not " +
               (options.picture == VideoWriter::Picture::lossless ? "lossless video" : "the h264 codec") +
               " with FLAC sound; name it .mkv";
    return "";
}

int captureShow(const CaptureOptions& options, std::span<const Stage> stages)
{
    av_log_set_level(AV_LOG_ERROR);
    Capture capture(options, stages);
    if (!capture.prepare())
        return capture.finish(1, false);
    ShowPlatform platform;
    platform.display = [&capture] { return std::make_unique<CaptureDisplay>(capture); };
    platform.sound = [&capture] { return std::make_unique<CaptureSound>(capture); };
    platform.clock = &capture.clock;
    platform.soundFailure = [&capture](const std::string& message) { capture.fail(message); };
    // Nested in the program's own: the request is this capture's to see.
    os::installInterruptHandlers();
    const int result = runShow(ShowOptions{true}, platform, stages);
    const bool interrupted = os::interruptRequested();
    os::restoreInterruptHandlers();
    midas::selectSoundBackend(nullptr); // the capture's sound refers to the capture
    return capture.finish(result, interrupted);
}
