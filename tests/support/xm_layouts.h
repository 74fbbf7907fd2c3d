#pragma once
// The layouts of extended modules older trackers wrote, made from one in the
// current layout (0x0104), for checking that a module is read as the player
// reads it.
#include <cstdint>
#include <vector>

namespace xm {

// The same song in layout 0x0103 (every instrument, with its sample headers,
// before the patterns, the sample data after them) or 0x0102 (as 0x0103, and
// a pattern's row count less one in a single byte).
std::vector<std::uint8_t> olderLayout(const std::vector<std::uint8_t>& module, std::uint16_t version);

} // namespace xm
