#pragma once
#include <cstdint>
#include <string>

namespace os {

// Writes the frame (width x height indices) with its palette as an 8-bit indexed PNG to the
// current folder, as the first of zantor-0001.png ... zantor-9999.png that does
// not exist yet (never overwriting one); where the current folder may not be
// written to, to the pictures folder instead (see picturesFolder). Returns the
// path written, or fills `error` with one line and returns an empty name.
std::string saveScreenshot(const std::uint8_t* frame, int width, int height, const std::uint32_t* palette,
                           std::string& error);

} // namespace os
