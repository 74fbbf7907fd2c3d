#include "platform/system/png_writer.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The caller reports a failure in its own words: libpng prints nothing.
extern "C" void failQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
extern "C" void warnQuietly(png_structp, png_const_charp) {}

// Holds nothing that needs destroying, since libpng reports failure by longjmp.
bool encode(std::FILE* file, int width, int height, const std::uint8_t* indices, const png_color* colours)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, warnQuietly);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, indices + static_cast<std::ptrdiff_t>(y) * width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

namespace os {

bool encodeIndexedPng(std::FILE* file, int width, int height, const std::uint8_t* indices,
                      const std::uint32_t* palette)
{
    std::array<png_color, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = png_color{static_cast<png_byte>((palette[i] >> 16) & 0xFF),
                               static_cast<png_byte>((palette[i] >> 8) & 0xFF),
                               static_cast<png_byte>(palette[i] & 0xFF)};
    return encode(file, width, height, indices, colours.data());
}

bool writeIndexedPng(const std::string& path, int width, int height, const std::uint8_t* indices,
                     const std::uint32_t* palette, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool encoded = encodeIndexedPng(file, width, height, indices, palette);
    if (std::fclose(file) != 0 || !encoded) {
        error = path + ": cannot write the picture";
        return false;
    }
    return true;
}

} // namespace os
