#include "platform/console/scaling.h"

#include "platform/console/frame.h"

#include <algorithm>

namespace ptc {

namespace {

// The smallest whole multiple of `unit` that reaches `size`, within 1..limit units.
int roundUpMultiple(int size, int unit, int limit)
{
    const int multiple = (size + unit - 1) / unit;
    return unit * std::clamp(multiple, 1, std::max(1, limit));
}

} // namespace

Scaling chooseScaling(int outputW, int outputH, int maxTextureSize)
{
    int w = outputW;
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

WindowSize initialWindowSize(int usableW, int usableH)
{
    const int k =
        std::max(1, std::min(usableW * 9 / 10 / smallestWindow.w, usableH * 9 / 10 / smallestWindow.h));
    return WindowSize{smallestWindow.w * k, smallestWindow.h * k};
}

} // namespace ptc
