/*
 * Fits the 320x200 frame into an output as a 4:3 picture and scales it there on the processor.
 * chooseScaling picks the centred picture and the whole-number nearest-neighbour stage.
 * PictureScaler::prepare turns those sizes into per-column and per-row taps. scale then applies
 * the taps in two passes: first across each source row into rows_, then down between those rows
 * into the output. initialWindowSize picks a first window size from the desktop.
 */
#include "platform/console/scaling.h"

#include "platform/console/frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ptc {

namespace {

// The smallest whole multiple of `unit` that reaches `size`, within 1..limit units.
int roundUpMultiple(int size, int unit, int limit)
{
    // Rounds up by integer division: size 1440 with unit 320 gives 5. The clamp keeps at least one
    // unit even when the limit is below one.
    const int multiple = (size + unit - 1) / unit;
    return unit * std::clamp(multiple, 1, std::max(1, limit));
}

} // namespace

Scaling chooseScaling(int outputW, int outputH, int maxTextureSize)
{
    int w = outputW;
    // Example, 1920x1080: h would be 1440, taller than the output, so h becomes 1080 and w 1440,
    // centred at x 240. The stage is then 1600x1200 (5 and 6 whole multiples) when maxTextureSize
    // allows them. The long long keeps outputW * 3 from overflowing.
    int h = static_cast<int>(static_cast<long long>(outputW) * 3 / 4);
    if (h > outputH) {
        h = outputH;
        w = static_cast<int>(static_cast<long long>(outputH) * 4 / 3);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return Scaling{(outputW - w) / 2,
                   (outputH - h) / 2,
                   w,
                   h,
                   roundUpMultiple(w, frameWidth, maxTextureSize / frameWidth),
                   roundUpMultiple(h, frameHeight, maxTextureSize / frameHeight)};
}

namespace {

// Per 8-bit channel: a * (256 - weight) / 256 + b * weight / 256, rounded.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, unsigned weight)
{
    const std::uint32_t keep = 256 - weight;
    // Blends two channels at once: the masks leave a byte of room above each channel for its
    // product, and 0x80 per channel rounds before the shift.
    const std::uint32_t oddBytes = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8;
    // Not shifted here, because these channels' products already sit one byte up, where the mask
    // takes their high bytes.
    const std::uint32_t evenBytes = ((a >> 8 & 0x00FF00FFu) * keep + (b >> 8 & 0x00FF00FFu) * weight + 0x00800080u);
    return (oddBytes & 0x00FF00FFu) | (evenBytes & 0xFF00FF00u);
}

} // namespace

void PictureScaler::taps(int pictureSize, int stageSize, int sourceSize, std::vector<Tap>& out)
{
    out.resize(static_cast<std::size_t>(pictureSize));
    // stageSize is a whole multiple of sourceSize, so dividing a stage pixel by this gives the
    // source pixel it copies.
    const int enlargement = stageSize / sourceSize;
    for (int i = 0; i < pictureSize; ++i) {
        // The output pixel's centre in the stage, less half a stage pixel: the
        // two stage pixels around it and how far it is from the first.
        const double at = (i + 0.5) * stageSize / pictureSize - 0.5;
        const int left = std::clamp(static_cast<int>(std::floor(at)), 0, stageSize - 1);
        const int right = std::min(left + 1, stageSize - 1);
        const double fraction = std::clamp(at - left, 0.0, 1.0);
        Tap& tap = out[static_cast<std::size_t>(i)];
        // Stage pixels inside one source pixel share its colour and need no blend. Example: a
        // 1600-wide stage over 320 has enlargement 5, so stage pixels 4 and 5 fall in source
        // pixels 0 and 1 and are blended.
        tap.first = left / enlargement;
        tap.second = right / enlargement;
        tap.weight = tap.first == tap.second ? 0u : static_cast<unsigned>(std::lround(fraction * 256.0));
        // A fraction that rounds to a full 256 means the second pixel alone.
        if (tap.weight == 256) {
            tap.first = tap.second;
            tap.weight = 0;
        }
    }
}

void PictureScaler::prepare(const Scaling& s)
{
    // Unchanged sizes keep the tables and buffer, so calling prepare every frame allocates
    // nothing.
    if (s.pictureW == pictureW_ && s.pictureH == pictureH_ && s.stageW == stageW_ && s.stageH == stageH_)
        return;
    pictureW_ = s.pictureW;
    pictureH_ = s.pictureH;
    stageW_ = s.stageW;
    stageH_ = s.stageH;
    taps(pictureW_, stageW_, frameWidth, across_);
    taps(pictureH_, stageH_, frameHeight, down_);
    // Holds all 200 source rows at the picture's width, filled by the first pass of scale.
    rows_.resize(static_cast<std::size_t>(frameHeight) * static_cast<std::size_t>(pictureW_));
}

void PictureScaler::scale(const std::uint8_t* frame, const std::uint32_t* colours, std::uint32_t* out, int pitch)
{
    for (int y = 0; y < frameHeight; ++y) {
        const std::uint8_t* source = frame + y * frameWidth;
        std::uint32_t* row = rows_.data() + static_cast<std::size_t>(y) * pictureW_;
        for (int x = 0; x < pictureW_; ++x) {
            const Tap& t = across_[static_cast<std::size_t>(x)];
            const std::uint32_t first = colours[source[t.first]];
            row[x] = t.weight == 0 ? first : blend(first, colours[source[t.second]], t.weight);
        }
    }
    // Walked as bytes because pitch is in bytes and may exceed pictureW_ * 4.
    auto* line = reinterpret_cast<std::uint8_t*>(out);
    for (int y = 0; y < pictureH_; ++y, line += pitch) {
        const Tap& t = down_[static_cast<std::size_t>(y)];
        auto* target = reinterpret_cast<std::uint32_t*>(line);
        const std::uint32_t* first = rows_.data() + static_cast<std::size_t>(t.first) * pictureW_;
        // An output row lying wholly within one source row is copied as is.
        if (t.weight == 0) {
            std::memcpy(target, first, static_cast<std::size_t>(pictureW_) * sizeof *target);
            continue;
        }
        const std::uint32_t* second = rows_.data() + static_cast<std::size_t>(t.second) * pictureW_;
        for (int x = 0; x < pictureW_; ++x)
            target[x] = blend(first[x], second[x], t.weight);
    }
}

WindowSize initialWindowSize(int usableW, int usableH)
{
    // Example: a usable area of 1920x1040 gives 1728/320 = 5 and 936/240 = 3, so k is 3 and the
    // window is 960x720.
    const int k =
        std::max(1, std::min(usableW * 9 / 10 / smallestWindow.w, usableH * 9 / 10 / smallestWindow.h));
    return WindowSize{smallestWindow.w * k, smallestWindow.h * k};
}

} // namespace ptc
