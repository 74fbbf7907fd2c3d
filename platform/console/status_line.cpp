/*
 * Turns the status text into filled rectangles: a dark band at the window's bottom left, with
 * glyphs from a small built-in 5x7 font on top. Each horizontal stretch of lit font pixels becomes
 * one rectangle. A display only has to fill the rectangles that layoutStatus leaves in the layout.
 */
#include "platform/console/status_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ptc {
namespace {

constexpr int glyphWidth = 5;
constexpr int glyphHeight = 7;

struct Glyph {
    char c;
    // Each row is a string of glyphWidth characters, with '#' lit and '.' unlit.
    const char* rows[glyphHeight];
};

// Only what the status line says: times, the stages' names and "paused".
constexpr Glyph font[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'-', {".....", ".....", ".....", ".###.", ".....", ".....", "....."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
};

const Glyph* glyphFor(char c)
{
    // Looked up in upper case, so lower-case text uses the same glyphs. Characters missing from
    // the table give nullptr.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : font)
        if (g.c == upper)
            return &g;
    return nullptr;
}

} // namespace

void layoutStatus(const char* text, int width, int height, StatusLayout& layout)
{
    layout.count = 0;
    layout.band = StatusRect{};
    const int length = static_cast<int>(std::strlen(text));
    // Empty text, or a window with no area, leaves count at 0 and an empty band.
    if (length == 0 || width <= 0 || height <= 0)
        return;
    // Example: a 1080-high window gives 3-pixel font pixels, an advance of 18 and padding of 6.
    // The band is then 33 high at y 1041, and each character widens it by 18.
    const int pixel = std::max(1, height / 360);
    const int advance = (glyphWidth + 1) * pixel;
    const int pad = 2 * pixel;
    layout.band = StatusRect{pad, height - pad - (glyphHeight * pixel + 2 * pad), length * advance + pad,
                             glyphHeight * pixel + 2 * pad};
    const int top = layout.band.y + pad;
    for (int i = 0; i < length; ++i) {
        const Glyph* g = glyphFor(text[i]);
        const int left = layout.band.x + pad + i * advance;
        // A character without a glyph draws nothing but still takes its advance, so it shows as a
        // space.
        for (int row = 0; g != nullptr && row < glyphHeight; ++row)
            for (int col = 0; col < glyphWidth; ++col) {
                // Only the first lit pixel of a stretch starts a run; that run covers the rest of
                // the stretch.
                if (g->rows[row][col] != '#' || (col > 0 && g->rows[row][col - 1] == '#'))
                    continue;
                int run = 1;
                while (col + run < glyphWidth && g->rows[row][col + run] == '#')
                    ++run;
                // Once all runs are used, the layout stops there and the rest of the text is not
                // drawn.
                if (layout.count == static_cast<int>(layout.runs.size()))
                    return;
                layout.runs[static_cast<std::size_t>(layout.count++)] =
                    StatusRect{left + col * pixel, top + row * pixel, run * pixel, pixel};
            }
    }
}

} // namespace ptc
