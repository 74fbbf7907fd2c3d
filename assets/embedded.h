#pragma once
// The committed binary assets the build embeds (cmake/Embed.cmake, the list in
// CMakeLists.txt): each file's bytes and their count.
#include <cstddef>

// The credits sheet and the cube's texture, as 8-bit run-length PCX pictures.
extern const unsigned char credits_picture[];
extern const std::size_t credits_pictureSize;
extern const unsigned char texture_picture[];
extern const std::size_t texture_pictureSize;
// The fire's soft spot (render/blob_sprite.h says its shape).
extern const unsigned char blob_sprite[];
extern const std::size_t blob_spriteSize;
// The window's icon, 64x64 0xAARRGGBB, from the project's artwork (tools/make_icon).
extern const unsigned char window_icon[];
extern const std::size_t window_iconSize;
