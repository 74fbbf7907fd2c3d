#pragma once
#include <cstddef>

// The fire's soft spot: 80 columns x 60 rows of 0..30, row after row.
inline constexpr int blobSpriteColumns = 80;
inline constexpr int blobSpriteRows = 60;
extern const unsigned char blob_sprite[];
extern const std::size_t blob_spriteSize;
