/*
 * Encodes one palette index a byte, rows top to bottom, as a PCX file: a zeroed 128-byte header,
 * each row run-length coded, then a marker byte and the 768-byte palette. pixels must hold at
 * least width × height bytes.
 */
#include "tools/pcx_writer.h"

namespace pcx {

std::vector<std::uint8_t> write(int width, int height, const std::vector<std::uint8_t>& pixels,
                                const std::array<std::uint8_t, 768>& palette)
{
    std::vector<std::uint8_t> out(128, 0);
    auto put16 = [&out](std::size_t at, int v) {
        out[at] = static_cast<std::uint8_t>(v & 0xFF);
        out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    };
    out[0] = 10; // manufacturer
    out[1] = 5;  // version
    out[2] = 1;  // run-length encoding
    out[3] = 8;  // bits per pixel
    put16(4, 0);
    put16(6, 0);
    // The header stores the last coordinate, not the size: a width of 320 is written as 319.
    put16(8, width - 1);
    put16(10, height - 1);
    put16(12, 72);
    put16(14, 72);
    out[65] = 1; // planes
    put16(66, width);
    put16(68, 1); // palette type: colour

    // Runs never cross a row end, as readers expect.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        int x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < 63 && row[x + run] == row[x])
                ++run;
            // A byte of 192 or more is a run count in its low six bits, hence the cap of 63; so a
            // lone pixel that high is written as a run of one: 200 becomes 193, 200, and three 5s
            // become 195, 5.
            if (run > 1 || row[x] >= 192) {
                out.push_back(static_cast<std::uint8_t>(192 + run));
                out.push_back(row[x]);
            } else {
                out.push_back(row[x]);
            }
            x += run;
        }
    }
    out.push_back(12);
    out.insert(out.end(), palette.begin(), palette.end());
    return out;
}

} // namespace pcx
