#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace os {

// Writes an 8-bit indexed PNG whose palette is 256 entries of 0x00RRGGBB.
// Returns false (with errno-style text in `error`) when the file cannot be written.
bool writeIndexedPng(const std::string& path, int width, int height, const std::uint8_t* indices,
                     const std::uint32_t* palette, std::string& error);
// The same into a file already open for writing; false when encoding failed.
bool encodeIndexedPng(std::FILE* file, int width, int height, const std::uint8_t* indices,
                      const std::uint32_t* palette);

} // namespace os
