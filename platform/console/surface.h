/*
 * Declares Surface, an indexed picture of one byte per pixel whose pixels are reached through lock
 * and unlock. Its copy and clear refuse to run while it is locked.
 */
#pragma once
#include "platform/console/format.h"
#include "platform/console/palette.h"

#include <cstdint>
#include <vector>

namespace ptc {

class Area;
class Console;

// An off-screen indexed picture, all pixels 0 when created.
class Surface {
public:
    Surface(int width, int height, const Format& format);
    void* lock();
    void unlock();
    int width() const { return width_; }
    int height() const { return height_; }
    void palette(const Palette& palette);
    void copy(Console& console, const Area& from, const Area& to);
    void clear();

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
    Palette palette_;
    // Set by lock; a second lock throws until unlock is called.
    bool locked_ = false;
};

} // namespace ptc
