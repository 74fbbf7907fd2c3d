/*
 * Encodes pixel rows to PNG through libpng. encode does the libpng work, with a palette or as
 * RGBA. encodeIndexedPng turns 0x00RRGGBB entries into libpng colours, and writeRgbaPng repacks
 * 0xAARRGGBB pixels into R, G, B, A bytes. writeFile opens the path, runs the encoder and reports
 * a failure to open, encode or close as one line in error. libpng's own errors jump back to
 * encode's setjmp rather than being printed.
 */
#include "platform/system/png_writer.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The caller reports a failure in its own words: libpng prints nothing.
extern "C" void failQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped and encoding goes on.
extern "C" void warnQuietly(png_structp, png_const_charp) {}

// Holds nothing that needs destroying, since libpng reports failure by longjmp.
// `colours` null: the rows are RGBA.
bool encode(std::FILE* file, int width, int height, const std::uint8_t* rows, const png_color* colours,
            int transparent)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, warnQuietly);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // Any later libpng error longjmps back here, frees both structures and returns false; a null
    // info struct takes the same path.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colours != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_byte, 256> alpha{};
    if (colours != nullptr) {
        png_set_PLTE(png, info, colours, 256);
        // The tRNS chunk holds only entries 0..transparent, all opaque but the last, and PNG
        // treats entries past it as opaque; transparent 3 writes four alphas 255, 255, 255, 0.
        if (transparent >= 0 && transparent < 256) {
            alpha.fill(255);
            alpha[static_cast<std::size_t>(transparent)] = 0;
            png_set_tRNS(png, info, alpha.data(), transparent + 1, nullptr);
        }
    }
    png_write_info(png, info);
    // Indexed rows are one byte per pixel, RGBA rows four; width 320 gives strides of 320 and
    // 1280.
    const std::ptrdiff_t stride = colours != nullptr ? width : 4 * static_cast<std::ptrdiff_t>(width);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rows + y * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

namespace os {

bool encodeIndexedPng(std::FILE* file, int width, int height, const std::uint8_t* indices,
                      const std::uint32_t* palette, int transparent)
{
    std::array<png_color, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = png_color{static_cast<png_byte>((palette[i] >> 16) & 0xFF),
                               static_cast<png_byte>((palette[i] >> 8) & 0xFF),
                               static_cast<png_byte>(palette[i] & 0xFF)};
    return encode(file, width, height, indices, colours.data(), transparent);
}

namespace {

template <typename Encode> bool writeFile(const std::string& path, std::string& error, Encode encodeInto)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool encoded = encodeInto(file);
    // The file is closed even when encoding failed, and a failed close also counts, since buffered
    // bytes can be lost there.
    if (std::fclose(file) != 0 || !encoded) {
        error = path + ": cannot write the picture";
        return false;
    }
    return true;
}

} // namespace

bool writeIndexedPng(const std::string& path, int width, int height, const std::uint8_t* indices,
                     const std::uint32_t* palette, std::string& error, int transparent)
{
    return writeFile(path, error, [&](std::FILE* file) {
        return encodeIndexedPng(file, width, height, indices, palette, transparent);
    });
}

bool writeRgbaPng(const std::string& path, int width, int height, const std::uint32_t* pixels, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i)
        for (const int shift : {16, 8, 0, 24})
            bytes.push_back(static_cast<std::uint8_t>(pixels[i] >> shift & 0xFF));
    return writeFile(path, error,
                     [&](std::FILE* file) { return encode(file, width, height, bytes.data(), nullptr, -1); });
}

} // namespace os
