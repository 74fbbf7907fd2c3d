#pragma once
#include "platform/console/console.h"
#include "platform/console/frame.h"
#include "platform/console/palette.h"
#include "platform/console/surface.h"

#include <cstdint>
#include <memory>
#include <span>

// A piece of the credits sheet, shown while frameCount lies in first..last:
// source rectangle (x0, y0)-(x1, y1) inclusive, top-left corner placed at (dx, dy).
struct TextStamp {
    int first, last, x0, y0, x1, y1, dx, dy;
};

// Base of the four effects: the effect's palette, the binding to the locked
// surface's pixels, a frame counter and the 2D primitives the effects share.
// Every primitive assumes the 320x200 frame of one byte per pixel.
class Effect {
public:
    Effect();
    virtual ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    virtual void setupPalette();
    virtual void renderFrame();

    void bindFrameBuffer(ptc::Surface& boundSurface);
    bool escapePressed(ptc::Console& console);

    static void putPixel(int x, int y, std::uint8_t colour, std::uint8_t* buffer)
    {
        buffer[y * frameWidth + x] = colour;
    }
    static void drawLine(int x0, int y0, int x1, int y1, std::uint8_t colour, std::uint8_t* buffer);
    static void drawSpan(int xa, int xb, int ca, int cb, int y, std::uint8_t* buffer);
    static void stampText(int x0, int y0, int x1, int y1, int dx, int dy, std::uint8_t colour,
                          std::uint8_t* buffer);
    // Stamps into pixels, in table order, every piece active on this frame.
    void stampActive(std::span<const TextStamp> table, std::uint8_t colour);

    char name[20] = {};
    ptc::Surface* surface = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frameCount = 0;
    std::uint8_t* pixels = nullptr;
    ptc::Palette palette;

protected:
    void setName(const char* effectName);

private:
    // Drawn into after a failed lock, so a frame never writes through an
    // address that no lock produced.
    std::unique_ptr<std::uint8_t[]> scratchFrame_;
};
