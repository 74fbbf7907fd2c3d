#pragma once
// How the golden frame tables (tests/golden) are laid out: written by
// make_golden, read by the golden test.

namespace golden {

inline constexpr long framesPerEffect = 3000; // frames 0..2999 of each effect
inline constexpr long blockFrames = 100;      // frames a block digest covers

} // namespace golden
