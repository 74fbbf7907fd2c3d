#pragma once
#include <cstdint>
#include <vector>

namespace ptc {

// How the 320x200 frame reaches an output of outputW x outputH pixels. The
// mode filled a 4:3 monitor, each pixel 1.2 times taller than wide, so the
// picture is the largest 4:3 rectangle that fits, centred, black around it.
// The frame is first enlarged nearest-neighbour by a whole number per axis,
// the smallest that reaches the picture's size (capped by the largest
// texture the renderer takes), and then reduced smoothly to the picture: so
// only the pixels on a source pixel's edge are blended, about half a pixel.
struct Scaling {
    int pictureX, pictureY, pictureW, pictureH;
    int stageW, stageH; // the nearest-neighbour stage
};

Scaling chooseScaling(int outputW, int outputH, int maxTextureSize);

// The two-stage scaling's picture computed by the processor, for where the
// drawing is done by the processor anyway (OpenGL in software, or none):
// there a render target costs several times more than this. Each output pixel
// samples the nearest-neighbour stage bilinearly, as a GPU's smooth
// reduction does, so only the pixels on a source pixel's edge are blends of
// two colours per axis.
class PictureScaler {
public:
    // Tables for `s`; allocates only when the picture or the stage changes.
    void prepare(const Scaling& s);
    // frame: 320x200 indices; colours: 256 pixels of four 8-bit channels,
    // each blended on its own; out: the picture's first pixel, rows `pitch`
    // bytes apart.
    void scale(const std::uint8_t* frame, const std::uint32_t* colours, std::uint32_t* out, int pitch);

private:
    struct Tap {
        int first, second; // source pixels
        unsigned weight;   // of the second, in 256ths
    };
    static void taps(int pictureSize, int stageSize, int sourceSize, std::vector<Tap>& out);

    int pictureW_ = 0, pictureH_ = 0, stageW_ = 0, stageH_ = 0;
    std::vector<Tap> across_, down_;
    std::vector<std::uint32_t> rows_; // each source row scaled across
};

// A window's first size: the largest whole multiple of 320x240 inside 90% of
// the desktop's usable area, and never below 320x240.
struct WindowSize {
    int w, h;
};
// The frame at the 4:3 shape, once: no window is made smaller.
inline constexpr WindowSize smallestWindow{320, 240};
WindowSize initialWindowSize(int usableW, int usableH);

} // namespace ptc
