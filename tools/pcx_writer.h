#pragma once
// Writes 8-bit, one-plane, run-length coded PCX pictures with a 256-colour palette.
#include <array>
#include <cstdint>
#include <vector>

namespace pcx {

std::vector<std::uint8_t> write(int width, int height, const std::vector<std::uint8_t>& pixels,
                                const std::array<std::uint8_t, 768>& palette);

} // namespace pcx
