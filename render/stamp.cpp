/*
 * Copies the ink pixels of rectangles of the credits sheet onto a frame; stampActive draws every
 * table entry whose first..last range holds the current frame count.
 */
#include "render/effect.h"
#include "render/picture.h"

void Effect::stampText(int x0, int y0, int x1, int y1, int dx, int dy, std::uint8_t colour, std::uint8_t* buffer)
{
    if (y0 > y1)
        return;
    for (int r = 0; r <= y1 - y0; ++r) {
        const std::uint8_t* source = CreditSheet.data() + (y0 + r) * frameWidth + x0;
        std::uint8_t* target = buffer + (dy + r) * frameWidth + dx;
        for (int c = 0; c <= x1 - x0; ++c)
            if (source[c] == 0)
                target[c] = colour;
    }
}

void Effect::stampActive(std::span<const TextStamp> table, std::uint8_t colour)
{
    for (const TextStamp& s : table)
        if (frameCount >= s.first && frameCount <= s.last)
            stampText(s.x0, s.y0, s.x1, s.y1, s.dx, s.dy, colour, pixels);
}
