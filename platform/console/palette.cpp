/*
 * lock hands out the palette's 256 writable entries and must be matched by unlock. Locking twice,
 * or unlocking when not locked, throws DynamicError.
 */
#include "platform/console/palette.h"

#include "platform/console/error.h"

namespace ptc {

Palette::Palette() = default;

std::uint32_t* Palette::lock()
{
    if (locked_)
        throw DynamicError("palette is already locked");
    locked_ = true;
    return entries_.data();
}

void Palette::unlock()
{
    if (!locked_)
        throw DynamicError("palette is not locked");
    locked_ = false;
}

} // namespace ptc
