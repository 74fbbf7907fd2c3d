/*
 * Writes an 8-bit palette PNG through libpng, one row of indices at a time; any failure leaves a
 * message naming the path in error and returns false.
 */
#include "tools/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

bool writeIndexedPng(const std::string& path, int width, int height, const std::uint8_t* indices,
                     const std::uint32_t* palette, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng jumps back to this setjmp when a later call fails, so this one branch frees the
    // encoder and closes the file both for a failed set-up and for a failed write.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = path + ": cannot encode the picture";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette always has 256 entries, so palette must hold 256 colours, each 0xRRGGBB:
    // 0xFF8000 gives red 255, green 128, blue 0.
    std::vector<png_color> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[static_cast<std::size_t>(i)] = png_color{static_cast<png_byte>((palette[i] >> 16) & 0xFF),
                                                         static_cast<png_byte>((palette[i] >> 8) & 0xFF),
                                                         static_cast<png_byte>(palette[i] & 0xFF)};
    png_set_PLTE(png, info, colours.data(), 256);
    png_write_info(png, info);
    // Each row is width bytes of indices, the rows laid end to end.
    for (int y = 0; y < height; ++y)
        png_write_row(png, indices + static_cast<std::ptrdiff_t>(y) * width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes are flushed at close, so a write that failed there surfaces only now.
    if (std::fclose(file) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
