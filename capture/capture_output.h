#pragma once
// Where a capture puts what the show draws and plays: a video file, or a
// folder of indexed PNGs with their frame list and the sound as a WAV (or, for
// timing, nowhere). The capture asks the same of each.
#include "capture/show_capture.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

// The part of the show captured: in milliseconds, in output frames at a
// constant rate (frame k shown at k / fps), and in samples (sample n heard at
// n / rate).
struct CaptureSpan {
    explicit CaptureSpan(const CaptureOptions& options);
    std::int64_t fromMs = 0, toMs = std::numeric_limits<std::int64_t>::max();
    std::int64_t firstFrame = 0, lastFrame = std::numeric_limits<std::int64_t>::max();
    std::uint64_t firstSample = 0, endSample = std::numeric_limits<std::uint64_t>::max();
};

// A frame as the show presents it.
struct ShownFrame {
    const std::uint8_t* indices;  // 320x200
    const std::uint32_t* palette; // the stage's
    long number;                  // in the whole show, from 0
    const char* stage;
    long effectFrame; // in its stage, from 0
    std::int64_t ms;  // its time on the ideal clock
    int periodMs;     // its stage's frame period
};

class CaptureOutput {
public:
    virtual ~CaptureOutput() = default;
    // Its files made before the first frame, so that a name that cannot be
    // written is refused first. False with `error`.
    virtual bool prepare(std::string& error) = 0;
    virtual bool frame(const ShownFrame& frame, std::string& error) = 0;
    // The song position the show read after the last frame.
    virtual void position(std::uint32_t /*order*/) {}
    // Samples of the span, in order.
    virtual bool audio(const std::int16_t* stereo, std::size_t frames, std::string& error) = 0;
    // After the show (`ok`: it went well so far): the output complete under
    // its own name, or nothing at all. Whether it was kept.
    virtual bool finish(bool ok, std::string& error) = 0;
    // Where it writes, and what it wrote, for the capture's last words.
    virtual std::string name() const = 0;
    virtual std::string written(long frames) const = 0;
};

std::unique_ptr<CaptureOutput> makeVideoOutput(const CaptureOptions& options);
std::unique_ptr<CaptureOutput> makeFramesOutput(const CaptureOptions& options);
std::unique_ptr<CaptureOutput> makeNoOutput(const CaptureOptions& options);
