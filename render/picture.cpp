/*
 * Decodes run-length PCX pictures and keeps the palette of the last one decoded in SharedPalette,
 * which sharedPaletteEntry reads back packed as 0x00RRGGBB.
 */
#include "render/picture.h"

#include <algorithm>
#include <cstddef>

std::array<std::uint8_t, frameBytes> CreditSheet{};
std::array<std::uint8_t, 768> SharedPalette{};

namespace {
constexpr std::int64_t headerBytes = 128;
constexpr std::int64_t paletteBytes = 768;
} // namespace

std::uint32_t sharedPaletteEntry(int index)
{
    // Index must be 0..255 so that the three bytes 3*index..3*index+2 lie in the 768-byte array.
    const auto at = static_cast<std::size_t>(3 * index);
    return static_cast<std::uint32_t>(SharedPalette[at]) << 16 |
           static_cast<std::uint32_t>(SharedPalette[at + 1]) << 8 | SharedPalette[at + 2];
}

bool decodePicture(int length, std::uint8_t* destination, const std::uint8_t* picture, int pictureSize)
{
    // Header, the 12 that marks the palette, and the palette itself.
    if (pictureSize < headerBytes + 1 + paletteBytes)
        return false;
    // The palette is the file's last 768 bytes and is copied before any pixel, so it is set even
    // when the pixel data stops early.
    std::copy_n(picture + pictureSize - paletteBytes, paletteBytes, SharedPalette.begin());

    // dataEnd excludes the palette and the byte before it, so no run reads into either.
    const std::int64_t dataEnd = pictureSize - paletteBytes - 1;
    std::int64_t in = headerBytes;
    std::int64_t p = 0;
    while (p < length && in < dataEnd) {
        const std::uint8_t b = picture[in++];
        // A byte of 192 or more starts a run: its low six bits are the count and the next byte is
        // the value, so 0xC5 0x07 writes five 7s; the count is cut to the pixels left.
        if (b >= 192) {
            if (in >= dataEnd)
                break;
            const std::uint8_t value = picture[in++];
            const std::int64_t count = std::min<std::int64_t>(b - 192, length - p);
            std::fill_n(destination + p, count, value);
            p += count;
        } else {
            destination[p++] = b;
        }
    }
    return true;
}
