#pragma once
// The status line's pixels: a dark band at the window's bottom left and the
// text in a small pixel font upon it, as rectangles a display fills.
#include <array>

namespace ptc {

struct StatusRect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct StatusLayout {
    StatusRect band;
    std::array<StatusRect, 1024> runs; // the text's pixels, row by row
    int count = 0;
};

// The layout of `text` (letters in upper case; what the font lacks is a
// space) in a window of `width` x `height`: a font pixel is a square as large
// as a tall window affords. Nothing for empty text.
void layoutStatus(const char* text, int width, int height, StatusLayout& layout);

} // namespace ptc
