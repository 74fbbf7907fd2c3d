/*
 * Rewrites a 0x0104 extended module in the 0x0102 or 0x0103 layout by walking it in file order.
 * The helpers read and write little-endian fields and copy byte ranges. olderLayout copies the
 * header with the new version number. It then rebuilds each pattern header in the older form into
 * a side buffer, and copies each instrument with its sample headers straight to the output while
 * collecting their sample data aside. Finally it appends the patterns, then the sample data.
 */
#include "support/xm_layouts.h"

#include <stdexcept>

namespace xm {
namespace {

// Builds the value from the last byte down; at() throws std::out_of_range past the end.
std::uint32_t le(const std::vector<std::uint8_t>& m, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | m.at(at + static_cast<std::size_t>(i));
    return v;
}

void put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& m, std::size_t at, std::size_t bytes)
{
    out.insert(out.end(), m.begin() + static_cast<std::ptrdiff_t>(at),
               m.begin() + static_cast<std::ptrdiff_t>(at + bytes));
}

} // namespace

std::vector<std::uint8_t> olderLayout(const std::vector<std::uint8_t>& m, std::uint16_t version)
{
    if (le(m, 58, 2) != 0x0104 || (version != 0x0102 && version != 0x0103))
        throw std::invalid_argument("olderLayout takes a 0x0104 module and makes 0x0102 or 0x0103");
    // The 4-byte size at offset 60 is counted from offset 60 itself.
    const std::size_t headerEnd = 60 + le(m, 60, 4);
    std::vector<std::uint8_t> out(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(headerEnd));
    out[58] = static_cast<std::uint8_t>(version);

    std::vector<std::uint8_t> patterns;
    std::size_t at = headerEnd;
    for (std::uint32_t p = 0; p < le(m, 70, 2); ++p) {
        const std::uint32_t rows = le(m, at + 5, 2), packed = le(m, at + 7, 2);
        // 0x0102 uses an 8-byte header with the rows less one in a single byte, so 64 rows becomes
        // 63; 0x0103 uses a 9-byte header with a 2-byte row count.
        if (version == 0x0102) {
            put(patterns, 8, 4);
            put(patterns, 0, 1);
            put(patterns, rows - 1, 1);
        } else {
            put(patterns, 9, 4);
            put(patterns, 0, 1);
            put(patterns, rows, 2);
        }
        put(patterns, packed, 2);
        // The packed data starts after the pattern's own header length, so a header of any size is
        // skipped.
        append(patterns, m, at + le(m, at, 4), packed);
        at += le(m, at, 4) + packed;
    }

    std::vector<std::uint8_t> sampleData;
    for (std::uint32_t i = 0; i < le(m, 72, 2); ++i) {
        const std::uint32_t headerSize = le(m, at, 4), samples = le(m, at + 27, 2);
        std::size_t bytes = 0;
        // Copies the instrument header together with its 40-byte sample headers; the first 4 bytes
        // of each sample header give that sample's data length, which is summed next.
        append(out, m, at, headerSize + 40 * samples);
        for (std::uint32_t s = 0; s < samples; ++s)
            bytes += le(m, at + headerSize + 40 * s, 4);
        at += headerSize + 40 * samples;
        // In the source, sample data follows its headers directly; here it is set aside so it can
        // go after the patterns.
        append(sampleData, m, at, bytes);
        at += bytes;
    }
    out.insert(out.end(), patterns.begin(), patterns.end());
    out.insert(out.end(), sampleData.begin(), sampleData.end());
    return out;
}

} // namespace xm
