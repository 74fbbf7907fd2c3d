#pragma once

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

// A window's first size: the largest whole multiple of 320x240 inside 90% of
// the desktop's usable area, and never below 320x240.
struct WindowSize {
    int w, h;
};
// The frame at the 4:3 shape, once: no window is made smaller.
inline constexpr WindowSize smallestWindow{320, 240};
WindowSize initialWindowSize(int usableW, int usableH);

} // namespace ptc
