#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace os {

// Writes an 8-bit indexed PNG whose palette is 256 entries of 0x00RRGGBB,
// with the entry `transparent` (when 0..255) fully transparent.
// Returns false (with errno-style text in `error`) when the file cannot be written.
bool writeIndexedPng(const std::string& path, int width, int height, const std::uint8_t* indices,
                     const std::uint32_t* palette, std::string& error, int transparent = -1);
// The same into a file already open for writing; false when encoding failed.
bool encodeIndexedPng(std::FILE* file, int width, int height, const std::uint8_t* indices,
                      const std::uint32_t* palette, int transparent = -1);
// An 8-bit RGBA PNG of 0xAARRGGBB pixels.
bool writeRgbaPng(const std::string& path, int width, int height, const std::uint32_t* pixels, std::string& error);

} // namespace os
