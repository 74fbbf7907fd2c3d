#include "capture/show_capture.h"

#include "capture/capture_files.h"
#include "driver/show.h"
#include "driver/show_timeline.h"
#include "platform/console/clock.h"
#include "platform/console/frame.h"
#include "platform/console/scaling.h"
#include "platform/sound/module_player.h"
#include "platform/sound/sound_backend.h"
#include "platform/system/files.h"
#include "platform/system/interrupt.h"
#include "platform/system/png_writer.h"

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
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The 320x200 frame at the output size, exactly as the window shows it (its
// own scaler): enlarged nearest-neighbour to whole multiples, then reduced
// smoothly, with black bars where the shape is not 4:3.
class Canvas {
public:
    Canvas(int width, int height)
        : width_(width), scaling_(ptc::chooseScaling(width, height, 16384)),
          pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0)
    {
        scaler_.prepare(scaling_);
    }

    const std::uint32_t* draw(const std::uint8_t* indices, const std::uint32_t* palette)
    {
        std::uint32_t* corner =
            pixels_.data() + static_cast<std::ptrdiff_t>(scaling_.pictureY) * width_ + scaling_.pictureX;
        scaler_.scale(indices, palette, corner, width_ * static_cast<int>(sizeof(std::uint32_t)));
        return pixels_.data();
    }

private:
    int width_;
    ptc::Scaling scaling_;
    ptc::PictureScaler scaler_;
    std::vector<std::uint32_t> pixels_;
};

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

// Little-endian WAV of 16-bit stereo, its sizes filled in at the end.
class WavFile {
public:
    void open(std::FILE* file, int rate)
    {
        out_ = file;
        rate_ = rate;
        writeHeader(0);
    }
    void add(const std::int16_t* stereo, std::size_t frames)
    {
        for (std::size_t i = 0; i < 2 * frames; ++i)
            put16(static_cast<std::uint16_t>(stereo[i]));
        dataBytes_ += static_cast<std::uint32_t>(frames * 4);
    }
    // The file, its sizes filled in, for closing.
    std::FILE* finish()
    {
        std::fseek(out_, 0, SEEK_SET);
        writeHeader(dataBytes_);
        return std::exchange(out_, nullptr);
    }
    bool isOpen() const { return out_ != nullptr; }

private:
    void put16(std::uint16_t v)
    {
        std::fputc(v & 0xFF, out_);
        std::fputc(v >> 8, out_);
    }
    void put32(std::uint32_t v)
    {
        put16(static_cast<std::uint16_t>(v & 0xFFFF));
        put16(static_cast<std::uint16_t>(v >> 16));
    }
    void writeHeader(std::uint32_t data)
    {
        std::fputs("RIFF", out_);
        put32(36 + data);
        std::fputs("WAVEfmt ", out_);
        put32(16);
        put16(1);
        put16(2);
        put32(static_cast<std::uint32_t>(rate_));
        put32(static_cast<std::uint32_t>(rate_) * 4);
        put16(4);
        put16(16);
        std::fputs("data", out_);
        put32(data);
    }
    std::FILE* out_ = nullptr;
    int rate_ = 48000;
    std::uint32_t dataBytes_ = 0;
};

class Capture {
public:
    Capture(const CaptureOptions& options, std::span<const Stage> stages)
        : options_(options), stages_(stages), canvas_(options.width, options.height)
    {
        startedAt_ = shownProgress_ = std::chrono::steady_clock::now();
        const auto rate = static_cast<std::int64_t>(options.sampleRate);
        fromMs_ = std::llround(options.from * 1000);
        if (options.to >= 0)
            toMs_ = std::llround(options.to * 1000);
        if (options.fps > 0) {
            // Output frame k is shown at k / fps: the span is whole output frames.
            firstFrame_ = (fromMs_ * options.fps + 999) / 1000;
            firstSample_ = static_cast<std::uint64_t>(firstFrame_ * rate / options.fps);
            if (options.to >= 0) {
                lastFrame_ = (toMs_ * options.fps + 999) / 1000;
                endSample_ = static_cast<std::uint64_t>(lastFrame_ * rate / options.fps);
            }
        } else {
            firstSample_ = static_cast<std::uint64_t>(fromMs_ * rate / 1000);
            if (options.to >= 0)
                endSample_ = static_cast<std::uint64_t>(toMs_ * rate / 1000);
        }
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
        if (framesOnly()) {
            if (!files_.prepareFolder(options_.framesDir, options_.force, error))
                return false;
            list_ = files_.create(listName, error);
            std::FILE* wav = list_ == nullptr ? nullptr : files_.create(wavName, error);
            if (wav == nullptr)
                return false;
            wav_.open(wav, options_.sampleRate);
            std::fputs("# frame stage effect_frame time_ms song_position\n", list_);
            return true;
        }
        if (options_.nullSink)
            return true;
        if (!files_.prepareVideo(options_.out, options_.force, os::dataFile(moduleName), error))
            return false;
        VideoWriter::Settings settings;
        settings.path = options_.out;
        settings.file = files_.video();
        settings.readBack = files_.temporary();
        settings.width = options_.width;
        settings.height = options_.height;
        settings.picture = options_.picture;
        settings.sound = options_.picture == VideoWriter::Picture::upload ? VideoWriter::Sound::aac
                                                                          : VideoWriter::Sound::flac;
        settings.container = containerFor(options_.out);
        settings.fps = options_.fps;
        settings.sampleRate = options_.sampleRate;
        if (!writer_.open(settings, error))
            return false;
        opened_ = true;
        return true;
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
        const int period = static_cast<int>(std::lround(currentStage().framePeriod * 1000));
        if (framesOnly()) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%05ld.png", shown_);
            std::FILE* file = files_.create(name, failure_);
            if (file == nullptr)
                return;
            const bool encoded = os::encodeIndexedPng(file, frameWidth, frameHeight, indices, palette_.data());
            if (!files_.close(file, name, failure_) || !encoded) {
                if (failure_.empty())
                    failure_ = "cannot write " + (fs::path(options_.framesDir) / name).string();
                return;
            }
            pendingLine_ = std::to_string(shown_) + " " + currentStage().name + " " + std::to_string(effectFrame_) +
                           " " + std::to_string(ms);
        } else if (opened_) {
            // A frame is written once the next one shows when it gives way: the
            // frame that ends a stage on the song position gives way at once (on
            // an ideal machine it is never seen), so it is left out of the video.
            if (pending_ && pendingMs_ < ms && !writePending(ms, failure_))
                return;
            std::copy_n(indices, pendingFrame_.size(), pendingFrame_.begin());
            pendingPalette_ = palette_;
            pendingMs_ = ms;
            pendingPeriod_ = period;
            pending_ = true;
            pendingSent_ = false;
        }
        ++shown_;
        ++effectFrame_;
        // Past the span's end nothing more is written: the show may stop.
        if (options_.to >= 0)
            spanDone_ = options_.fps > 0 ? options_.fps * ms >= 1000 * lastFrame_ : ms >= toMs_;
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
        const std::uint64_t from = std::max(first, firstSample_), to = std::min(samples_, endSample_);
        if (to <= from)
            return;
        stereo += 2 * (from - first);
        frames = static_cast<std::size_t>(to - from);
        if (wav_.isOpen())
            wav_.add(stereo, frames);
        else if (opened_)
            writer_.addAudio(stereo, frames, failure_);
    }

    void position(std::uint32_t order)
    {
        if (!pendingLine_.empty()) {
            std::fprintf(list_, "%s %u\n", pendingLine_.c_str(), static_cast<unsigned>(order));
            pendingLine_.clear();
        }
    }

    // After the show: the output complete under its own name, or nothing at all.
    int finish(int showResult, bool interrupted)
    {
        std::string error = failure_;
        bool ok = showResult == 0 && error.empty() && !interrupted;
        if (framesOnly()) {
            std::FILE* wav = wav_.isOpen() ? wav_.finish() : nullptr;
            if (wav != nullptr && !files_.close(wav, wavName, error))
                ok = false;
            if (list_ != nullptr && !files_.close(std::exchange(list_, nullptr), listName, error))
                ok = false;
            if (ok && !files_.keepFolder(error))
                ok = false;
        } else if (opened_) {
            if (ok && pending_ && !writePending(pendingMs_ + pendingPeriod_, error))
                ok = false;
            if (ok && !writer_.finish(error))
                ok = false;
            writer_.close();
            if (ok && !files_.keepVideo(error))
                ok = false;
        }
        if (!ok)
            files_.discard();
        else
            progress(true);
        if (progressShown_)
            std::fputs("\n", stderr); // ends the progress line
        if (interrupted) {
            std::fprintf(stderr, "%s: interrupted after %.2f s of show; %s not written\n", options_.program.c_str(),
                         clock.seconds(), (framesOnly() ? options_.framesDir : options_.out).c_str());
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
    static constexpr const char* listName = "frames.txt";
    static constexpr const char* wavName = "zantor.wav";

    bool framesOnly() const { return !options_.framesDir.empty(); }

    // The pending frame, shown until `untilMs`, as far as it falls in the span:
    // once at its own time, or on every output frame of a constant rate that
    // shows it (the last frame whose time is not after the output frame's).
    bool writePending(std::int64_t untilMs, std::string& error)
    {
        if (options_.fps == 0) {
            const std::int64_t start = std::max(pendingMs_, fromMs_), end = std::min(untilMs, toMs_);
            return end <= start || sendPending(start - fromMs_, static_cast<int>(end - start), error);
        }
        for (; nextFrame_ < lastFrame_ && 1000 * nextFrame_ < options_.fps * untilMs; ++nextFrame_)
            if (nextFrame_ >= firstFrame_ && !sendPending(nextFrame_ - firstFrame_, 1, error))
                return false;
        return true;
    }

    // Scaled once, however often a constant rate repeats it.
    bool sendPending(std::int64_t pts, int duration, std::string& error)
    {
        if (std::exchange(pendingSent_, true))
            return writer_.repeatFrame(pts, duration, error);
        return writer_.addFrame(canvas_.draw(pendingFrame_.data(), pendingPalette_.data()), pts, duration, error);
    }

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
        std::string what = "nothing written (--null)";
        std::error_code ec;
        if (framesOnly())
            what = std::to_string(shown_) + " PNGs, " + listName + " and " + wavName + " in " + options_.framesDir;
        else if (opened_)
            what = options_.out + ", " + std::to_string(fs::file_size(options_.out, ec)) + " bytes";
        std::fprintf(stderr, "%s: %ld frames, %.2f s of show in %.1f s (%.1fx real time): %s\n",
                     options_.program.c_str(), shown_, clock.seconds(), wall, wall > 0 ? clock.seconds() / wall : 0.0,
                     what.c_str());
    }

    CaptureOptions options_;
    std::span<const Stage> stages_;
    Canvas canvas_;
    CaptureFiles files_; // outlives the writer and the sound file that write into its files
    VideoWriter writer_;
    WavFile wav_;
    std::FILE* list_ = nullptr;
    std::string pendingLine_;
    std::string failure_;
    std::array<std::uint32_t, 256> palette_{};
    std::array<std::uint8_t, frameBytes> pendingFrame_{};
    std::array<std::uint32_t, 256> pendingPalette_{};
    std::int64_t pendingMs_ = 0;
    int pendingPeriod_ = 0;
    bool pending_ = false;
    bool pendingSent_ = false;
    // The span: in milliseconds, in output frames at a constant rate, in samples.
    std::int64_t fromMs_ = 0, toMs_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t firstFrame_ = 0, lastFrame_ = std::numeric_limits<std::int64_t>::max(), nextFrame_ = 0;
    std::uint64_t firstSample_ = 0, endSample_ = std::numeric_limits<std::uint64_t>::max(), samples_ = 0;
    bool spanDone_ = false;
    double showSeconds_ = 0.0; // on the ideal clock, for the progress
    std::chrono::steady_clock::time_point startedAt_;
    std::chrono::steady_clock::time_point shownProgress_;
    long stage_ = -1;
    long effectFrame_ = 0;
    long shown_ = 0;
    bool opened_ = false;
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
