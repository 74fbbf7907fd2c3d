/*
 * Holds an off-screen indexed picture, sized once at construction. The caller writes it between
 * lock and unlock, and copy hands it to a Console. copy checks the source area against the
 * surface, while Console::receive checks the destination and the sizes.
 */
#include "platform/console/surface.h"

#include "platform/console/area.h"
#include "platform/console/console.h"

#include <algorithm>

namespace ptc {

Surface::Surface(int width, int height, const Format&) : width_(width), height_(height)
{
    // Each side must lie in 1..4096.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        throw DynamicError("unsupported surface size");
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

void* Surface::lock()
{
    if (locked_)
        throw DynamicError("surface is already locked");
    locked_ = true;
    return pixels_.data();
}

// Unlocking a surface whose lock failed is harmless, so a frame after a failed
// lock can finish like any other.
void Surface::unlock() { locked_ = false; }

void Surface::palette(const Palette& palette)
{
    // Goes through the surface's own Palette's lock and unlock.
    std::copy_n(palette.data(), 256, palette_.lock());
    palette_.unlock();
}

void Surface::copy(Console& console, const Area& from, const Area& to)
{
    if (locked_)
        throw DynamicError("surface is locked during copy");
    if (from.left() < 0 || from.top() < 0 || from.right() > width_ || from.bottom() > height_)
        throw DynamicError("copy area lies outside the surface");
    // width_ serves as the pitch, since each pixel is one byte.
    console.receive(pixels_.data(), width_, from, to);
}

void Surface::clear()
{
    if (locked_)
        throw DynamicError("surface is locked during clear");
    std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
}

} // namespace ptc
