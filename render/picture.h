#pragma once
#include "assets/embedded.h" // the pictures built into the program
#include "platform/console/frame.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The decoded 320x200 credits picture: 0 is ink, 255 paper. Read only by stampText.
extern std::array<std::uint8_t, frameBytes> CreditSheet;
// RGB palette (256 x 3 bytes) of the picture decoded last.
extern std::array<std::uint8_t, 768> SharedPalette;

// Entry `index` of SharedPalette as 0x00RRGGBB.
std::uint32_t sharedPaletteEntry(int index);

// Unpacks `length` pixels of an 8-bit run-length PCX picture into `destination`
// and leaves its palette in SharedPalette. Reads nothing outside the picture's
// pixel data whatever the data says; stops early if the data runs out. Returns
// false, reading nothing, for a picture too short to hold a header and a palette.
bool decodePicture(int length, std::uint8_t* destination, const std::uint8_t* picture, int pictureSize);

