#pragma once

// The one picture everything draws and shows: 320x200, one byte a pixel,
// pixel (x, y) at byte y * frameWidth + x.
inline constexpr int frameWidth = 320;
inline constexpr int frameHeight = 200;
inline constexpr int lastColumn = frameWidth - 1;
inline constexpr int lastRow = frameHeight - 1;
inline constexpr int frameBytes = frameWidth * frameHeight;
