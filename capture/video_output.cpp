// The captured show as a video file: each frame at its own time or on every
// output frame of a constant rate that shows it, scaled as the window scales.
#include "capture/capture_files.h"
#include "capture/capture_output.h"
#include "capture/video_writer.h"
#include "platform/console/frame.h"
#include "platform/console/scaling.h"
#include "platform/system/files.h"

#include <algorithm>
#include <array>
#include <filesystem>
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

class VideoOutput final : public CaptureOutput {
public:
    explicit VideoOutput(const CaptureOptions& options)
        : options_(options), span_(options), canvas_(options.width, options.height)
    {
    }

    bool prepare(std::string& error) override
    {
        if (!files_.prepareVideo(options_.out, options_.force, os::dataFile("zantor.xm"), error))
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
        return writer_.open(settings, error);
    }

    // A frame is written once the next one shows when it gives way: the
    // frame that ends a stage on the song position gives way at once (on an
    // ideal machine it is never seen), so it is left out of the video.
    bool frame(const ShownFrame& frame, std::string& error) override
    {
        if (pending_ && pendingMs_ < frame.ms && !writePending(frame.ms, error))
            return false;
        std::copy_n(frame.indices, pendingFrame_.size(), pendingFrame_.begin());
        std::copy_n(frame.palette, pendingPalette_.size(), pendingPalette_.begin());
        pendingMs_ = frame.ms;
        pendingPeriod_ = frame.periodMs;
        pending_ = true;
        pendingSent_ = false;
        return true;
    }

    bool audio(const std::int16_t* stereo, std::size_t frames, std::string& error) override
    {
        return writer_.addAudio(stereo, frames, error);
    }

    bool finish(bool ok, std::string& error) override
    {
        if (ok && pending_ && !writePending(pendingMs_ + pendingPeriod_, error))
            ok = false;
        if (ok && !writer_.finish(error))
            ok = false;
        writer_.close();
        if (ok && !files_.keepVideo(error))
            ok = false;
        if (!ok)
            files_.discard();
        return ok;
    }

    std::string name() const override { return options_.out; }

    std::string written(long) const override
    {
        std::error_code ec;
        return options_.out + ", " + std::to_string(fs::file_size(options_.out, ec)) + " bytes";
    }

private:
    // The pending frame, shown until `untilMs`, as far as it falls in the span:
    // once at its own time, or on every output frame of a constant rate that
    // shows it (the last frame whose time is not after the output frame's).
    bool writePending(std::int64_t untilMs, std::string& error)
    {
        if (options_.fps == 0) {
            const std::int64_t start = std::max(pendingMs_, span_.fromMs), end = std::min(untilMs, span_.toMs);
            return end <= start || sendPending(start - span_.fromMs, static_cast<int>(end - start), error);
        }
        for (; nextFrame_ < span_.lastFrame && 1000 * nextFrame_ < options_.fps * untilMs; ++nextFrame_)
            if (nextFrame_ >= span_.firstFrame && !sendPending(nextFrame_ - span_.firstFrame, 1, error))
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

    CaptureOptions options_;
    CaptureSpan span_;
    Canvas canvas_;
    CaptureFiles files_; // outlives the writer, which writes into its file
    VideoWriter writer_;
    std::array<std::uint8_t, frameBytes> pendingFrame_{};
    std::array<std::uint32_t, 256> pendingPalette_{};
    std::int64_t pendingMs_ = 0;
    int pendingPeriod_ = 0;
    bool pending_ = false;
    bool pendingSent_ = false;
    std::int64_t nextFrame_ = 0;
};

} // namespace

std::unique_ptr<CaptureOutput> makeVideoOutput(const CaptureOptions& options)
{
    return std::make_unique<VideoOutput>(options);
}
