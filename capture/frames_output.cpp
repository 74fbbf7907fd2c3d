// The captured show as a folder: every frame as an indexed PNG, the frame
// list (each frame's stage, its number there, its time and the song position
// read after it) and the sound as a WAV.
#include "capture/capture_files.h"
#include "capture/capture_output.h"
#include "platform/console/frame.h"
#include "platform/system/png_writer.h"

#include <cstdio>
#include <filesystem>
#include <utility>

namespace {

namespace fs = std::filesystem;

// The two fixed file names in the folder, used again in error messages and in the summary.
constexpr const char* listName = "frames.txt";
constexpr const char* wavName = "zantor.wav";

// Little-endian WAV of 16-bit stereo, its sizes filled in at the end.
class WavFile {
public:
    // The header is written first with zero sizes as a placeholder; finish rewrites it once the
    // data length is known.
    void open(std::FILE* file, int rate)
    {
        out_ = file;
        rate_ = rate;
        writeHeader(0);
    }
    void add(const std::int16_t* stereo, std::size_t frames)
    {
        // Interleaved stereo, so 2 * frames values, each written low byte first whatever the
        // machine's byte order. 48000 frames add 192000 bytes.
        for (std::size_t i = 0; i < 2 * frames; ++i)
            put16(static_cast<std::uint16_t>(stereo[i]));
        dataBytes_ += static_cast<std::uint32_t>(frames * 4);
    }
    // The file, its sizes filled in, for closing.
    std::FILE* finish()
    {
        // The header is always 44 bytes, so rewriting it from the start overwrites only itself and
        // leaves the samples after it intact.
        std::fseek(out_, 0, SEEK_SET);
        writeHeader(dataBytes_);
        // Clears out_, so isOpen is false afterwards and the caller now holds the file and closes
        // it.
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
        // The RIFF size counts everything after this field: the 44-byte header less 8, plus the
        // data.
        put32(36 + data);
        std::fputs("WAVEfmt ", out_);
        put32(16);
        put16(1);
        put16(2);
        put32(static_cast<std::uint32_t>(rate_));
        // Byte rate is rate * 2 channels * 2 bytes, for example 48000 gives 192000. The block size
        // of 4 that follows is one stereo frame.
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

// Called in order: prepare, then frame, position and audio as the show runs, then finish exactly
// once.
class FramesOutput final : public CaptureOutput {
public:
    explicit FramesOutput(const CaptureOptions& options) : options_(options) {}

    bool prepare(std::string& error) override
    {
        if (!files_.prepareFolder(options_.framesDir, options_.force, error))
            return false;
        list_ = files_.create(listName, error);
        // The WAV is created only after the frame list, and error comes from whichever creation
        // failed.
        std::FILE* wav = list_ == nullptr ? nullptr : files_.create(wavName, error);
        if (wav == nullptr)
            return false;
        wav_.open(wav, options_.sampleRate);
        std::fputs("# frame stage effect_frame time_ms song_position\n", list_);
        return true;
    }

    bool frame(const ShownFrame& frame, std::string& error) override
    {
        char name[32];
        // Zero-padded to five digits, so frame 42 becomes frame-00042.png and the names sort in
        // show order.
        std::snprintf(name, sizeof name, "frame-%05ld.png", frame.number);
        std::FILE* file = files_.create(name, error);
        if (file == nullptr)
            return false;
        const bool encoded = os::encodeIndexedPng(file, frameWidth, frameHeight, frame.indices, frame.palette);
        // The file is closed even when encoding failed. The generic message is used only when
        // neither the encoder nor the close has set an error.
        if (!files_.close(file, name, error) || !encoded) {
            if (error.empty())
                error = "cannot write " + (fs::path(options_.framesDir) / name).string();
            return false;
        }
        // Its line ends with the position the show reads next.
        pendingLine_ = std::to_string(frame.number) + " " + frame.stage + " " + std::to_string(frame.effectFrame) +
                       " " + std::to_string(frame.ms);
        return true;
    }

    void position(std::uint32_t order) override
    {
        // Only the first position read after a frame completes its line; further readings before
        // the next frame find pendingLine_ empty and are not written.
        if (!pendingLine_.empty()) {
            std::fprintf(list_, "%s %u\n", pendingLine_.c_str(), static_cast<unsigned>(order));
            pendingLine_.clear();
        }
    }

    bool audio(const std::int16_t* stereo, std::size_t frames, std::string&) override
    {
        // Sound that arrives while no WAV is open is dropped, and that is not treated as a
        // failure.
        if (wav_.isOpen())
            wav_.add(stereo, frames);
        return true;
    }

    bool finish(bool ok, std::string& error) override
    {
        // The WAV and then the list are closed, and any failure clears ok. The folder is kept only
        // when everything succeeded; otherwise it is discarded.
        std::FILE* wav = wav_.isOpen() ? wav_.finish() : nullptr;
        if (wav != nullptr && !files_.close(wav, wavName, error))
            ok = false;
        if (list_ != nullptr && !files_.close(std::exchange(list_, nullptr), listName, error))
            ok = false;
        if (ok && !files_.keepFolder(error))
            ok = false;
        if (!ok)
            files_.discard();
        return ok;
    }

    std::string name() const override { return options_.framesDir; }

    std::string written(long frames) const override
    {
        return std::to_string(frames) + " PNGs, " + listName + " and " + wavName + " in " + options_.framesDir;
    }

private:
    CaptureOptions options_;
    CaptureFiles files_; // outlives the files written into it
    WavFile wav_;
    std::FILE* list_ = nullptr;
    std::string pendingLine_;
};

} // namespace

std::unique_ptr<CaptureOutput> makeFramesOutput(const CaptureOptions& options)
{
    return std::make_unique<FramesOutput>(options);
}
