#pragma once
#include "assets/embedded.h" // blob_sprite, the bytes

// The fire's soft spot: 80 columns x 60 rows of 0..30, row after row.
inline constexpr int blobSpriteColumns = 80;
inline constexpr int blobSpriteRows = 60;
