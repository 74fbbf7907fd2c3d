#pragma once
#include <cstdint>

// Fills a triangle into a 320x200 frame with the colour index interpolated
// from its three corners: 16.16 edges, 8.8 colour along each row's span,
// rows and columns clipped to the frame.
void fillGouraudTriangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                         std::int32_t y3, std::int32_t c1, std::int32_t c2, std::int32_t c3, std::uint8_t* buffer);
