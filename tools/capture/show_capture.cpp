/*
 * Runs the show with a display and a sound backend that feed a capture instead of a window and a
 * device, writing either a video with its sound or numbered PNGs with a frame list and a WAV.
 * captureShow builds a Capture, hands the show factories for a CaptureDisplay and a CaptureSound
 * that both forward into it, and gives the show the Capture's IdealClock, so time moves only when
 * the show waits. A palette change marks a new stage. Each presented frame is written as a PNG at
 * once, or held until the next frame's time gives its duration and then scaled and passed to the
 * Matroska writer. finish writes the last held frame and renames the temporary file into place or
 * removes it.
 */
#include "tools/capture/show_capture.h"

#include "driver/show.h"
#include "platform/frame.h"
#include "platform/png_writer.h"
#include "platform/ptc_error.h"
#include "platform/scaling.h"
#include "tools/capture/matroska_writer.h"

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Time that passes only when the show waits for a frame: every frame starts
// exactly one period after the one before, as on a machine that draws in no time.
class IdealClock final : public ptc::Clock {
public:
    double seconds() override { return now_; }
    // Jumps straight to the wake-up time; a time already passed leaves the clock where it is, so
    // it never runs backwards.
    void sleepUntil(double when) override { now_ = std::max(now_, when); }

private:
    double now_ = 0.0;
};

// The 320x200 frame at the output size, as the window shows it: enlarged
// nearest-neighbour to whole multiples, then reduced smoothly, letterboxed.
class PictureScaler {
public:
    // When the whole-multiple stage already equals the picture size, no reduction is needed and
    // frames are drawn straight into the canvas at the picture's offset.
    PictureScaler(int width, int height)
        : width_(width), scaling_(ptc::chooseScaling(width, height, 16384)),
          exact_(scaling_.stageW == scaling_.pictureW && scaling_.stageH == scaling_.pictureH)
    {
        // Zeroed once and never redrawn outside the picture, so the letterbox borders stay black
        // for every frame.
        canvas_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
        if (!exact_) {
            stage_.resize(static_cast<std::size_t>(scaling_.stageW) * static_cast<std::size_t>(scaling_.stageH) * 3);
            picture_.resize(static_cast<std::size_t>(scaling_.pictureW) * static_cast<std::size_t>(scaling_.pictureH) * 3);
            // The bit-exact flags make the reduction give the same bytes on every run.
            reduce_ = sws_getContext(scaling_.stageW, scaling_.stageH, AV_PIX_FMT_RGB24, scaling_.pictureW,
                                     scaling_.pictureH, AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT,
                                     nullptr, nullptr, nullptr);
        }
    }
    ~PictureScaler() { sws_freeContext(reduce_); }
    PictureScaler(const PictureScaler&) = delete;
    PictureScaler& operator=(const PictureScaler&) = delete;

    const std::uint8_t* scale(const std::uint8_t* indices, const std::uint32_t* palette)
    {
        std::uint8_t* target = exact_ ? canvas_.data() : stage_.data();
        const int rowBytes = (exact_ ? width_ : scaling_.stageW) * 3;
        const int offsetX = exact_ ? scaling_.pictureX : 0, offsetY = exact_ ? scaling_.pictureY : 0;
        // Whole-pixel enlargement factors; for example, a 1600x1200 stage over the 320x200 frame
        // gives sx = 5 and sy = 6.
        const int sx = scaling_.stageW / frameWidth, sy = scaling_.stageH / frameHeight;
        for (int y = 0; y < frameHeight; ++y) {
            // Each source row lands sy rows down the target; the picture offsets apply only when
            // drawing into the canvas, since the stage holds nothing but the picture.
            std::uint8_t* row = target + static_cast<std::ptrdiff_t>(offsetY + y * sy) * rowBytes + offsetX * 3;
            for (int x = 0; x < frameWidth; ++x) {
                // The palette entry is read as red in bits 16 to 23, green in 8 to 15 and blue in
                // 0 to 7, written in RGB24 byte order.
                const std::uint32_t c = palette[indices[y * frameWidth + x]];
                for (int k = 0; k < sx; ++k) {
                    std::uint8_t* p = row + (x * sx + k) * 3;
                    p[0] = static_cast<std::uint8_t>(c >> 16);
                    p[1] = static_cast<std::uint8_t>(c >> 8);
                    p[2] = static_cast<std::uint8_t>(c);
                }
            }
            // The first enlarged row is copied down to fill the remaining sy - 1 rows instead of
            // being drawn again.
            for (int k = 1; k < sy; ++k)
                std::copy_n(row, scaling_.stageW * 3, row + static_cast<std::ptrdiff_t>(k) * rowBytes);
        }
        if (exact_)
            return canvas_.data();
        const std::uint8_t* source[1] = {stage_.data()};
        const int sourceStride[1] = {scaling_.stageW * 3};
        std::uint8_t* dest[1] = {picture_.data()};
        const int destStride[1] = {scaling_.pictureW * 3};
        // Smoothly reduces the whole stage to the picture size in picture_.
        sws_scale(reduce_, source, sourceStride, 0, scaling_.stageH, dest, destStride);
        // Copies each reduced row into the canvas at the picture's offset, stepping by the
        // canvas's full row width.
        for (int y = 0; y < scaling_.pictureH; ++y)
            std::copy_n(picture_.data() + static_cast<std::ptrdiff_t>(y) * scaling_.pictureW * 3, scaling_.pictureW * 3,
                        canvas_.data() + (static_cast<std::ptrdiff_t>(scaling_.pictureY + y) * width_ + scaling_.pictureX) * 3);
        return canvas_.data();
    }

private:
    int width_;
    ptc::Scaling scaling_;
    bool exact_;
    std::vector<std::uint8_t> stage_, picture_, canvas_;
    SwsContext* reduce_ = nullptr;
};

// Little-endian WAV of 16-bit stereo, its sizes filled in at the end.
class WavFile {
public:
    // Writes a header with zero sizes first so the samples follow at their final offset; close
    // rewrites it once the size is known.
    bool open(const std::string& path, int rate)
    {
        out_.open(path, std::ios::binary);
        rate_ = rate;
        writeHeader(0);
        return static_cast<bool>(out_);
    }
    void add(const std::int16_t* stereo, std::size_t frames)
    {
        for (std::size_t i = 0; i < 2 * frames; ++i)
            put16(static_cast<std::uint16_t>(stereo[i]));
        // Four bytes per frame: two channels of 16 bits each.
        dataBytes_ += static_cast<std::uint32_t>(frames * 4);
    }
    bool close()
    {
        // The header has a fixed length, so rewriting it in place leaves the sample data after it
        // untouched.
        out_.seekp(0);
        writeHeader(dataBytes_);
        out_.close();
        return !out_.fail();
    }

private:
    // Low byte first, as WAV requires.
    void put16(std::uint16_t v) { out_.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8)); }
    void put32(std::uint32_t v)
    {
        put16(static_cast<std::uint16_t>(v & 0xFFFF));
        put16(static_cast<std::uint16_t>(v >> 16));
    }
    void writeHeader(std::uint32_t data)
    {
        out_.write("RIFF", 4);
        // The RIFF size counts everything after its own field: the 36 remaining header bytes plus
        // the samples.
        put32(36 + data);
        out_.write("WAVEfmt ", 8);
        put32(16);
        put16(1);
        put16(2);
        put32(static_cast<std::uint32_t>(rate_));
        // Bytes per second at four bytes per frame; for example, 48000 Hz gives 192000.
        put32(static_cast<std::uint32_t>(rate_) * 4);
        put16(4);
        put16(16);
        out_.write("data", 4);
        put32(data);
    }
    std::ofstream out_;
    int rate_ = 48000;
    std::uint32_t dataBytes_ = 0;
};

// Gathers frames, palettes, song positions and audio from the show and sends them to one of three
// outputs chosen by the options.
class Capture {
public:
    Capture(const CaptureOptions& options, std::span<const Stage> stages)
        : options_(options), stages_(stages), scaler_(options.width, options.height)
    {
        // The video is written under this name and only renamed to the requested one when
        // everything succeeds.
        temporary_ = options.out + ".part";
        startedAt_ = std::chrono::steady_clock::now();
    }

    IdealClock clock;

    // With a frames folder, PNGs, the list and a WAV are written; with the null sink nothing is
    // written and opened_ stays false; otherwise a Matroska file is opened.
    void open()
    {
        std::string error;
        if (!options_.framesDir.empty()) {
            std::error_code ec;
            // A failure here is not reported itself; it shows up when the list or the WAV cannot
            // be opened below.
            fs::create_directories(options_.framesDir, ec);
            list_.open(fs::path(options_.framesDir) / "frames.txt");
            if (!list_ || !wav_.open((fs::path(options_.framesDir) / "zantor.wav").string(), options_.sampleRate))
                throw ptc::DynamicError(options_.framesDir + ": cannot write the frames there");
            list_ << "# frame stage effect_frame time_ms song_position\n";
            return;
        }
        if (options_.nullSink)
            return;
        MatroskaWriter::Settings settings{temporary_, options_.width, options_.height, options_.lossless,
                                          options_.sampleRate};
        if (!writer_.open(settings, error)) {
            std::error_code ec;
            // Leaves no partial file behind when the writer cannot start.
            fs::remove(temporary_, ec);
            throw ptc::DynamicError(error);
        }
        opened_ = true;
    }

    void stageBegins(const std::uint32_t* palette)
    {
        // Keeps a copy of all 256 entries, since the pending frame needs the palette it was shown
        // with.
        std::copy_n(palette, palette_.size(), palette_.begin());
        // stage_ starts at -1, so the first palette makes it stage 0.
        ++stage_;
        effectFrame_ = 0;
        progress();
    }

    void frame(const std::uint8_t* indices)
    {
        // Times come from the ideal clock, in whole milliseconds.
        const auto ms = static_cast<std::int64_t>(std::llround(clock.seconds() * 1000));
        // The stage's frame period in milliseconds, kept as the duration of the final frame.
        const int period = static_cast<int>(std::lround(currentStage().framePeriod * 1000));
        std::string error;
        if (!options_.framesDir.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%05ld.png", shown_);
            if (!writeIndexedPng((fs::path(options_.framesDir) / name).string(), frameWidth, frameHeight, indices,
                                 palette_.data(), error))
                throw ptc::DynamicError(error);
            // The line is completed with the song position by position(), which the sound's
            // position read calls.
            pendingLine_ = std::to_string(shown_) + " " + currentStage().name + " " + std::to_string(effectFrame_) +
                           " " + std::to_string(ms);
        } else if (opened_) {
            // A frame is written once the next one shows when it gives way: the
            // frame that ends a stage on the song position gives way at once (on
            // an ideal machine it is never seen), so it is left out of the video.
            if (pending_ && pendingMs_ < ms && !writePending(static_cast<int>(ms - pendingMs_), error))
                throw ptc::DynamicError(error);
            // Index and palette copies keep the held frame unchanged by what the show draws or
            // sets next.
            std::copy_n(indices, pendingFrame_.size(), pendingFrame_.begin());
            pendingPalette_ = palette_;
            pendingMs_ = ms;
            pendingPeriod_ = period;
            pending_ = true;
        }
        ++shown_;
        ++effectFrame_;
        // The progress line is refreshed every 200 frames, as well as at each stage start.
        if (shown_ % 200 == 0)
            progress();
    }

    int sampleRate() const { return options_.sampleRate; }

    // A failure here is kept for the end: the sound layer cannot throw it.
    void audio(const std::int16_t* stereo, std::size_t frames)
    {
        // WAV or Matroska audio, matching the mode chosen in open; after a failure, further audio
        // is dropped.
        if (!options_.framesDir.empty())
            wav_.add(stereo, frames);
        else if (opened_ && failure_.empty())
            writer_.addAudio(stereo, frames, failure_);
    }

    // Only the first position read after a PNG completes its line; later reads find pendingLine_
    // empty.
    void position(std::uint32_t order)
    {
        if (!pendingLine_.empty()) {
            list_ << pendingLine_ << " " << order << "\n";
            pendingLine_.clear();
        }
    }

    // After the show: the file complete under its own name, or nothing at all.
    int finish(int showResult)
    {
        if (!options_.quiet)
            std::fprintf(stderr, "\n");
        std::string error = failure_;
        bool ok = showResult == 0 && error.empty();
        if (!options_.framesDir.empty()) {
            // close is called first, so the WAV header is fixed up even when the show already
            // failed.
            ok = wav_.close() && ok;
            list_.close();
        } else if (opened_) {
            // The held last frame has no successor, so it lasts one stage frame period.
            if (ok && pending_ && !writePending(pendingPeriod_, error))
                ok = false;
            if (ok && !writer_.finish(error))
                ok = false;
            std::error_code ec;
            if (ok)
                fs::rename(temporary_, options_.out, ec);
            if (!ok || ec) {
                fs::remove(temporary_, ec);
                // Reached with no message only when the rename failed; every other failure already
                // carries its text or came from the show.
                if (error.empty() && ok)
                    error = options_.out + ": cannot be written";
                ok = false;
            }
        }
        if (!error.empty())
            std::fprintf(stderr, "demo_capture: %s\n", error.c_str());
        return ok ? 0 : 1;
    }

private:
    // pending_ is cleared before writing, so a frame is never written twice, even after a failed
    // write.
    bool writePending(int durationMs, std::string& error)
    {
        pending_ = false;
        return writer_.addFrame(scaler_.scale(pendingFrame_.data(), pendingPalette_.data()), pendingMs_, durationMs,
                                error);
    }

    const Stage& currentStage() const
    {
        // Clamped so that before the first palette (stage_ = -1) and past the last stage a valid
        // stage is still named.
        return stages_[static_cast<std::size_t>(std::clamp<long>(stage_, 0, static_cast<long>(stages_.size()) - 1))];
    }

    void progress()
    {
        if (options_.quiet)
            return;
        // Speed as captured seconds over wall seconds; for example, 10 s captured in 2 s gives
        // 5.0x.
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
        std::fprintf(stderr, "\rcapture: stage %-6s %7.2f s captured, %6.1fx real time", currentStage().name,
                     clock.seconds(), wall > 0 ? clock.seconds() / wall : 0.0);
        std::fflush(stderr);
    }

    CaptureOptions options_;
    std::span<const Stage> stages_;
    PictureScaler scaler_;
    MatroskaWriter writer_;
    WavFile wav_;
    std::ofstream list_;
    std::string temporary_;
    std::string pendingLine_;
    std::string failure_;
    std::array<std::uint32_t, 256> palette_{};
    std::array<std::uint8_t, frameBytes> pendingFrame_{};
    std::array<std::uint32_t, 256> pendingPalette_{};
    std::int64_t pendingMs_ = 0;
    int pendingPeriod_ = 0;
    bool pending_ = false;
    std::chrono::steady_clock::time_point startedAt_;
    long stage_ = -1;
    long effectFrame_ = 0;
    long shown_ = 0;
    bool opened_ = false;
};

// Sends the show's palette changes and frames to the Capture; it reports no events, so the show
// never sees a key.
class CaptureDisplay final : public ptc::Display {
public:
    explicit CaptureDisplay(Capture& capture) : capture_(capture) {}
    void open(const std::string&, bool) override { capture_.open(); }
    void close() override {}
    void setPalette(const std::uint32_t* palette) override { capture_.stageBegins(palette); }
    void present(const std::uint8_t* frame) override { capture_.frame(frame); }
    ptc::DisplayEvents pumpEvents(ptc::KeyQueue&) override { return {}; }
    void toggleFullscreen() override {}

private:
    Capture& capture_;
};

// The music in step with the clock; every position read is noted for the frame list.
class CaptureSound final : public midas::SoundBackend {
public:
    // Wraps a sound driven by the ideal clock whose rendered samples go to Capture::audio; every
    // call is forwarded to it.
    explicit CaptureSound(Capture& capture)
        : capture_(capture),
          inner_(midas::makeClockedSound(capture.clock, capture.sampleRate(),
                                         [&capture](const std::int16_t* s, std::size_t n) { capture.audio(s, n); }))
    {
    }
    bool startup(std::string& e) override { return inner_->startup(e); }
    bool config(std::string& e) override { return inner_->config(e); }
    bool init(std::string& e) override { return inner_->init(e); }
    bool startOutput(std::string& e) override { return inner_->startOutput(e); }
    bool load(const char* name, std::string& e) override { return inner_->load(name, e); }
    bool play(std::string& e) override { return inner_->play(e); }
    // The song position is passed on unchanged after being noted for the frame list.
    std::uint32_t position() override
    {
        const std::uint32_t order = inner_->position();
        capture_.position(order);
        return order;
    }
    bool stop(std::string& e) override { return inner_->stop(e); }
    bool unload(std::string& e) override { return inner_->unload(e); }
    bool stopOutput(std::string& e) override { return inner_->stopOutput(e); }
    bool close(std::string& e) override { return inner_->close(e); }

private:
    Capture& capture_;
    std::unique_ptr<midas::SoundBackend> inner_;
};

} // namespace

int captureShow(const CaptureOptions& options, std::span<const Stage> stages)
{
    // Only FFmpeg errors are printed, so its messages do not interrupt the progress line.
    av_log_set_level(AV_LOG_ERROR);
    Capture capture(options, stages);
    ShowPlatform platform;
    platform.display = [&capture] { return std::make_unique<CaptureDisplay>(capture); };
    platform.sound = [&capture] { return std::make_unique<CaptureSound>(capture); };
    platform.clock = &capture.clock;
    const int result = runShow(ShowOptions{true}, platform, stages);
    midas::selectSoundBackend(nullptr); // the capture's sound refers to the capture
    // Runs after the show has ended, whatever its result, so the output is either completed or
    // removed.
    return capture.finish(result);
}
