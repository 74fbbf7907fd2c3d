// Draws the two pictures built into the program:
//   make_pictures FONT.ttf CREDITS.pcx TEXTURE.pcx
// The credits picture holds every text piece the effects stamp, black (0) on
// white (255), each inside its own source rectangle. The texture is a framed
// emblem for the faces of the spinning cube.
#include "driver/show_table.h"
#include "tools/asset_file.h"
#include "tools/pcx_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Piece {
    const char* text;
    int x0, y0, x1, y1; // where its ink may lie, inclusive
};

// Ink boxes sit one pixel inside the stamp rectangles, and pieces whose
// rectangles overlap are kept apart, so no stamp shows part of its neighbour
// (checked against the stamps' table before anything is drawn).
const Piece pieces[] = {
    {"Norix", 7, 6, 67, 18},       // maker
    {"presents", 72, 7, 174, 19},  // announcing word
    {"ZANTOR", 178, 7, 289, 19},   // title
    {"Orbflux", 6, 23, 117, 34},   // invented event...
    {"1999", 121, 23, 162, 34},    // ...and its year
    {"born", 169, 23, 214, 34},    // subtitle words
    {"of", 222, 23, 244, 34},
    {"fire", 253, 23, 294, 34},
    {"Quillon", 2, 39, 154, 50},   // a member's handle
    {"sound", 160, 43, 210, 50},   // the word after it
    {"greets", 2, 53, 63, 68},     // greetings label
    {"Glimmer", 73, 55, 127, 69},  // first name
    {"&", 138, 55, 147, 67},       // between the names
    {"Tessera", 150, 55, 212, 67}, // second name
    {"and all", 217, 55, 288, 67}, // closing greeting
    {"our", 2, 76, 46, 83},
    {"friends", 49, 73, 106, 87},
};

// Empty when every piece lies one pixel inside a stamp's source rectangle and
// clear of every other: otherwise what is wrong, for the person who moved one.
std::string stampFault()
{
    auto inside = [](const Piece& p, const TextStamp& s) {
        return p.x0 > s.x0 && p.x1 < s.x1 && p.y0 > s.y0 && p.y1 < s.y1;
    };
    auto apart = [](const Piece& p, const TextStamp& s) {
        return p.x1 < s.x0 || p.x0 > s.x1 || p.y1 < s.y0 || p.y0 > s.y1;
    };
    for (const Piece& piece : pieces) {
        bool shown = false;
        for (const Stage& stage : showTable)
            for (const TextStamp& s : stage.stamps->stamps) {
                if (inside(piece, s))
                    shown = true;
                else if (!apart(piece, s))
                    return std::string(piece.text) + " reaches into a " + stage.name + " stamp that does not show it";
            }
        if (!shown)
            return std::string(piece.text) + " lies inside no stamp";
    }
    return "";
}

struct Glyphs {
    std::vector<std::uint8_t> ink; // w x h coverage thresholded to 0/1
    int w = 0, h = 0;
};

// Renders text at a pixel size and crops it to its ink.
Glyphs render(FT_Face face, const char* text, int size)
{
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    const int canvasW = 1024, canvasH = 256, baseline = 180;
    std::vector<std::uint8_t> canvas(canvasW * canvasH, 0);
    int penX = 8;
    FT_UInt previous = 0;
    for (const char* p = text; *p; ++p) {
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(static_cast<unsigned char>(*p)));
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern);
            penX += static_cast<int>(kern.x >> 6);
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
            for (unsigned c = 0; c < g->bitmap.width; ++c) {
                const int x = penX + g->bitmap_left + static_cast<int>(c);
                const int y = baseline - g->bitmap_top + static_cast<int>(r);
                if (x >= 0 && x < canvasW && y >= 0 && y < canvasH &&
                    g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c] >= 128)
                    canvas[static_cast<std::size_t>(y * canvasW + x)] = 1;
            }
        penX += static_cast<int>(g->advance.x >> 6);
        previous = index;
    }
    int minX = canvasW, maxX = -1, minY = canvasH, maxY = -1;
    for (int y = 0; y < canvasH; ++y)
        for (int x = 0; x < canvasW; ++x)
            if (canvas[static_cast<std::size_t>(y * canvasW + x)]) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    Glyphs out;
    if (maxX < 0)
        return out;
    out.w = maxX - minX + 1;
    out.h = maxY - minY + 1;
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x)
            out.ink.push_back(canvas[static_cast<std::size_t>(y * canvasW + x)]);
    return out;
}

std::vector<std::uint8_t> credits(FT_Face face)
{
    std::vector<std::uint8_t> sheet(320 * 200, 255);
    for (const Piece& piece : pieces) {
        const int boxW = piece.x1 - piece.x0 + 1;
        const int boxH = piece.y1 - piece.y0 + 1;
        Glyphs best;
        for (int size = 4; size < 64; ++size) {
            Glyphs g = render(face, piece.text, size);
            if (g.w > boxW || g.h > boxH)
                break;
            best = std::move(g);
        }
        // Bottom-aligned, so words without ascenders sit on the same line as the rest.
        const int top = piece.y1 - best.h + 1;
        for (int y = 0; y < best.h; ++y)
            for (int x = 0; x < best.w; ++x)
                if (best.ink[static_cast<std::size_t>(y * best.w + x)])
                    sheet[static_cast<std::size_t>((top + y) * 320 + piece.x0 + x)] = 0;
    }
    return sheet;
}

std::array<std::uint8_t, 768> creditsPalette()
{
    std::array<std::uint8_t, 768> pal{};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            pal[static_cast<std::size_t>(i * 3 + k)] = static_cast<std::uint8_t>(i);
    return pal;
}

// A bevelled frame around a glowing diamond: indices 1..127 a blue ramp,
// 128..255 a gold ramp, 0 black.
std::vector<std::uint8_t> texture()
{
    std::vector<std::uint8_t> t(128 * 128);
    for (int v = 0; v < 128; ++v)
        for (int u = 0; u < 128; ++u) {
            const double cx = u - 63.5, cy = v - 63.5;
            const int edge = std::min(std::min(u, v), std::min(127 - u, 127 - v));
            int index;
            if (edge < 3) {
                index = 0;
            } else if (edge < 12) {
                // Gold frame, lit from the top left.
                const bool lit = (u < v) == (u + v < 127) ? u < 64 : v < 64;
                const double depth = std::abs(edge - 7.5) / 4.5;
                index = 128 + static_cast<int>((lit ? 110.0 : 60.0) * (1.0 - 0.6 * depth));
            } else {
                const double diamond = (std::abs(cx) + std::abs(cy)) / 52.0;
                const double ring = std::sqrt(cx * cx + cy * cy) / 52.0;
                if (diamond < 0.62) {
                    // Gold emblem with a bright core.
                    index = 128 + static_cast<int>(127.0 * (1.0 - diamond / 0.62 * 0.7));
                } else {
                    const double wave = 0.5 + 0.5 * std::cos(ring * 14.0);
                    index = 1 + static_cast<int>(126.0 * (0.25 + 0.55 * wave) * (1.1 - 0.5 * ring));
                }
            }
            t[static_cast<std::size_t>(v * 128 + u)] = static_cast<std::uint8_t>(std::clamp(index, 0, 255));
        }
    return t;
}

std::array<std::uint8_t, 768> texturePalette()
{
    std::array<std::uint8_t, 768> pal{};
    auto set = [&pal](int i, double r, double g, double b) {
        pal[static_cast<std::size_t>(i * 3)] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
        pal[static_cast<std::size_t>(i * 3 + 1)] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
        pal[static_cast<std::size_t>(i * 3 + 2)] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
    };
    set(0, 0, 0, 0);
    for (int i = 1; i < 128; ++i) {
        const double k = (i - 1) / 126.0;
        set(i, 10 + 40 * k * k, 20 + 150 * k, 60 + 195 * k);
    }
    for (int i = 128; i < 256; ++i) {
        const double k = (i - 128) / 127.0;
        set(i, 90 + 165 * k, 50 + 180 * k, 10 + 120 * k * k);
    }
    return pal;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_pictures FONT.ttf CREDITS.pcx TEXTURE.pcx\n");
        return 2;
    }
    if (const std::string fault = stampFault(); !fault.empty()) {
        std::fprintf(stderr, "make_pictures: %s\n", fault.c_str());
        return 1;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "make_pictures: cannot load font %s\n", argv[1]);
        return 1;
    }
    const bool ok = writeAsset(argv[2], pcx::write(320, 200, credits(face), creditsPalette())) &&
                    writeAsset(argv[3], pcx::write(128, 128, texture(), texturePalette()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!ok) {
        std::fprintf(stderr, "make_pictures: cannot write the pictures\n");
        return 1;
    }
    return 0;
}
