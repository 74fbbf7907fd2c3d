/*
 * Tests decodePicture, which unpacks a run-length-coded picture into a caller's buffer and loads
 * SharedPalette from the picture's last 768 bytes. Pictures built by picture() pin the byte rules,
 * the cut at length and the refusal of a too-short input. The embedded credits and texture
 * pictures are then checked against showTable's stamp rectangles and against an outside reader.
 * SharedPalette is global, so each test that inspects it first decodes or fills it itself.
 */
#include "driver/show_table.h"
#include "render/picture.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A picture with the given pixel data, a 12 marker and a palette whose entry i
// is (i, 255 - i, i / 2); held in a buffer of exactly its size.
std::vector<std::uint8_t> picture(const std::vector<std::uint8_t>& data)
{
    // The layout is 128 header bytes of 0xEE, the pixel data, the marker 12, then 256 RGB triples,
    // so 4 data bytes give 128 + 4 + 769 = 901 bytes.
    std::vector<std::uint8_t> p;
    p.reserve(128 + data.size() + 769);
    p.resize(128, 0xEE);
    for (std::uint8_t b : data)
        p.push_back(b);
    p.push_back(12);
    for (int i = 0; i < 256; ++i) {
        p.push_back(static_cast<std::uint8_t>(i));
        p.push_back(static_cast<std::uint8_t>(255 - i));
        p.push_back(static_cast<std::uint8_t>(i / 2));
    }
    return p;
}

// The destination is prefilled with 0xAA, so any byte the decoder leaves alone still reads 0xAA.
std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& data, int length, int destination = 16)
{
    std::vector<std::uint8_t> pic = picture(data);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(destination), 0xAA);
    EXPECT_TRUE(decodePicture(length, out.data(), pic.data(), static_cast<int>(pic.size())));
    return out;
}

using Bytes = std::vector<std::uint8_t>;

TEST(DecodePicture, PlainBytesRunsAndEnds)
{
    struct Case {
        const char* what;
        Bytes data;
        int length;
        Bytes expected; // the first 8 bytes of a 16-byte destination
    };
    // A byte of 192 or more is a run: its value minus 192 is the count, and the next byte is
    // repeated. So 195, 7 gives three 7s; 192 gives nothing and swallows its value byte; and 200,
    // 3 under length 5 stops after three 3s. Bytes up to 191 are copied as they are.
    const Case cases[] = {
        {"plain bytes", {1, 2, 3, 191}, 4, {1, 2, 3, 191, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"runs", {195, 7, 193, 200, 9}, 5, {7, 7, 7, 200, 9, 0xAA, 0xAA, 0xAA}},
        {"run byte 192 writes nothing", {192, 99, 5, 6}, 2, {5, 6, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"run cut at length", {194, 1, 200, 3}, 5, {1, 1, 3, 3, 3, 0xAA, 0xAA, 0xAA}},
        {"bytes beyond length untouched", {1, 2, 3, 4, 5, 6}, 3, {1, 2, 3, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"data ends before length: the 12 is not pixel data", {4, 5}, 8, {4, 5, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"a run byte with no value left", {4, 197}, 8, {4, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"zero length", {1, 2}, 0, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"negative length", {1, 2}, -5, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
    };
    for (const Case& c : cases) {
        const Bytes out = decode(c.data, c.length);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), c.expected) << c.what;
    }
}

TEST(DecodePicture, LeavesThePaletteFromTheLast768Bytes)
{
    // Zeroing first makes the checks prove that this decode wrote the palette.
    SharedPalette.fill(0);
    decode({1}, 1);
    EXPECT_EQ(SharedPalette[0], 0);
    EXPECT_EQ(SharedPalette[1], 255);
    // Entry 200 starts at byte 3 * 200 = 600 and is (200, 55, 100); byte 767 is the third byte of
    // entry 255, which is 255 / 2 = 127.
    EXPECT_EQ(SharedPalette[3 * 200], 200);
    EXPECT_EQ(SharedPalette[3 * 200 + 1], 55);
    EXPECT_EQ(SharedPalette[767], 127);
}

TEST(DecodePicture, RejectsAPictureTooShortForHeaderAndPalette)
{
    // 896 bytes is one short of the 897 that the header, the marker and the palette need even with
    // no pixel data.
    Bytes shortPicture(128 + 768, 7); // no room for the 12 marker
    Bytes out(4, 0xAA);
    SharedPalette.fill(3);
    EXPECT_FALSE(decodePicture(4, out.data(), shortPicture.data(), static_cast<int>(shortPicture.size())));
    // A refused picture writes neither the destination nor the palette.
    EXPECT_EQ(out, Bytes(4, 0xAA));
    EXPECT_EQ(SharedPalette[0], 3);
}

// Whatever the data claims, the decoder reads only the picture (the buffers are
// exactly sized, so the sanitizer build catches any stray read or write).
TEST(DecodePicture, GarbageNeverReadsOrWritesOutside)
{
    // A fixed-seed linear congruential generator makes every run try the same 300 inputs; each
    // byte is bits 16 to 23 of the state.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    for (int trial = 0; trial < 300; ++trial) {
        Bytes data(static_cast<std::size_t>(trial % 97));
        for (auto& b : data)
            b = next() | (trial % 2 ? 0xC0 : 0); // half the trials all run bytes
        // Lengths up to 4999 (trial * 37 modulo 5000) mostly ask for far more than data of at most
        // 96 bytes can fill.
        const int length = trial * 37 % 5000;
        Bytes pic = picture(data);
        // One spare byte past length holds 0x5A, and its survival shows nothing was written past
        // length.
        auto out = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(length) + 1);
        out[static_cast<std::size_t>(length)] = 0x5A;
        EXPECT_TRUE(decodePicture(length, out.get(), pic.data(), static_cast<int>(pic.size())));
        EXPECT_EQ(out[static_cast<std::size_t>(length)], 0x5A);
    }
}

class CreditsPicture : public testing::Test {
protected:
    void SetUp() override
    {
        // The sheet is 320 by 200 = 64000 pixels, and ASSERT in SetUp stops the test if the decode
        // fails.
        ASSERT_TRUE(decodePicture(64000, CreditSheet.data(), credits_picture, static_cast<int>(credits_pictureSize)));
    }
    int at(int x, int y) const { return CreditSheet[static_cast<std::size_t>(y * 320 + x)]; }
};

struct Rect {
    int x0, y0, x1, y1;
};

// Every source rectangle the effects stamp, from the stamps' one table.
std::vector<Rect> stampSources()
{
    std::vector<Rect> rects;
    for (const Stage& stage : showTable)
        for (const TextStamp& s : stage.stamps->stamps)
            rects.push_back(Rect{s.x0, s.y0, s.x1, s.y1});
    return rects;
}

TEST_F(CreditsPicture, InkAndPaperOnly)
{
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            ASSERT_TRUE(at(x, y) == 0 || at(x, y) == 255) << x << "," << y;
            if (y < 6 || y > 88) {
                ASSERT_EQ(at(x, y), 255) << "ink outside rows 6..88 at " << x << "," << y;
            }
        }
    // Entry 0 must be black, since its three bytes sum to 0, and entry 255, at bytes 765 to 767,
    // must be white.
    EXPECT_EQ(SharedPalette[0] + SharedPalette[1] + SharedPalette[2], 0);
    EXPECT_EQ(SharedPalette[765], 255);
    EXPECT_EQ(SharedPalette[766], 255);
    EXPECT_EQ(SharedPalette[767], 255);
}

TEST_F(CreditsPicture, EveryPieceInItsRectangleAndNoneOnABorder)
{
    const std::vector<Rect> sources = stampSources();
    // Rectangle bounds are inclusive. Each rectangle must hold more than 20 ink pixels and none on
    // its outline.
    EXPECT_EQ(sources.size(), 18u);
    for (const Rect& r : sources) {
        int ink = 0;
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x) {
                const bool border = x == r.x0 || x == r.x1 || y == r.y0 || y == r.y1;
                if (at(x, y) == 0) {
                    ++ink;
                    EXPECT_FALSE(border) << "ink on the border of (" << r.x0 << "," << r.y0 << ") at " << x << "," << y;
                }
            }
        EXPECT_GT(ink, 20) << "rectangle (" << r.x0 << "," << r.y0 << ")";
    }
    // Pieces whose rectangles overlap keep out of each other.
    for (int y = 54; y <= 70; ++y)
        for (int x = 129; x <= 136; ++x)
            EXPECT_EQ(at(x, y), 255) << x << "," << y;
    for (int y = 22; y <= 35; ++y)
        EXPECT_EQ(at(119, y), 255);
    // The reverse check: every ink pixel lies in at least one stamp rectangle.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (at(x, y) != 0)
                continue;
            bool covered = false;
            for (const Rect& r : sources)
                covered = covered || (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1);
            ASSERT_TRUE(covered) << "ink no stamp shows at " << x << "," << y;
        }
}

TEST(TexturePicture, DecodesWithABlackFirstEntry)
{
    std::vector<std::uint8_t> texture(16384 + 1, 0x77);
    ASSERT_TRUE(decodePicture(16384, texture.data(), texture_picture, static_cast<int>(texture_pictureSize)));
    EXPECT_EQ(texture[16384], 0x77);
    EXPECT_EQ(SharedPalette[0] + SharedPalette[1] + SharedPalette[2], 0);
    // Only the pixels are counted, not the sentinel; more than 100 distinct indices rules out a
    // flat fill.
    std::set<int> used(texture.begin(), texture.end() - 1);
    EXPECT_GT(used.size(), 100u) << "a picture, not a flat fill";
}

// An outside reader (Debian's Pillow) sees the same pixels and palette as the decoder.
TEST(PicturesAgreeWithAnOutsideReader, PillowReadsTheSameIndicesAndPalette)
{
    struct Case {
        const char* file;
        const unsigned char* data;
        std::size_t size;
        int pixels;
    };
    const Case cases[] = {{"credits.pcx", credits_picture, credits_pictureSize, 64000},
                          {"texture.pcx", texture_picture, texture_pictureSize, 16384}};
    for (const Case& c : cases) {
        // The first line holds the pixel indices as two hex digits each, and the palette in hex
        // follows the newline.
        const std::string text = pillowRead(std::string(ZANTOR_SOURCE_DIR) + "/assets/" + c.file);
        const std::size_t newline = text.find('\n');
        ASSERT_NE(newline, std::string::npos);

        std::vector<std::uint8_t> decoded(static_cast<std::size_t>(c.pixels));
        ASSERT_TRUE(decodePicture(c.pixels, decoded.data(), c.data, static_cast<int>(c.size)));
        std::string hex;
        char two[3];
        for (std::uint8_t b : decoded) {
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        // EXPECT_TRUE reports only pass or fail, which keeps a mismatch from printing two strings
        // of 128000 characters for the credits.
        EXPECT_TRUE(text.substr(0, newline) == hex) << c.file << ": pixel indices differ";
        std::string paletteHex;
        for (std::uint8_t b : SharedPalette) {
            std::snprintf(two, sizeof two, "%02x", b);
            paletteHex += two;
        }
        // Only the palette's 1536 hex digits are compared, so any text after them is ignored.
        EXPECT_EQ(text.substr(newline + 1, paletteHex.size()), paletteHex) << c.file;
    }
}

} // namespace
