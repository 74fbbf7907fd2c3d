// Which pieces of the credits sheet each effect stamps, where, in which
// colour, and on exactly which frames.
#include "stamp_probe.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct StampCase {
    const char* effect;
    int frame;
    std::uint8_t colour;
    int rowLimit; // rows below are the effect's own (the fire's heat differs run to run)
    std::vector<StampRect> shown;
};

void PrintTo(const StampCase& c, std::ostream* out) { *out << c.effect << " frame " << c.frame; }

// Fire: the three lines of the intro, then the tag line.
const StampRect fireLine1{160, 25, 222, 39}, fireLine2{160, 45, 264, 59}, fireLine3{160, 65, 318, 78},
    fireTag{120, 70, 233, 84};
// 3D1: three words in turn.
const StampRect word1{220, 20, 267, 33}, word2{235, 44, 259, 57}, word3{220, 64, 263, 77};
// 3D2: a member's handle and the word after it.
const StampRect handle{100, 20, 254, 33}, handleWord{140, 44, 192, 53};
// Plasma: the greetings, then the maker and the year.
const StampRect label{20, 20, 83, 37}, name1{70, 45, 134, 61}, narrow{70, 70, 89, 84}, name2{70, 45, 134, 59},
    closing1{70, 70, 143, 84}, closing2{148, 74, 194, 83}, closing3{70, 95, 129, 111}, maker{100, 80, 162, 94},
    year{190, 81, 233, 94};

const StampCase cases[] = {
    {"fire", 263, 254, 160, {}},
    {"fire", 264, 254, 160, {fireLine1}},
    {"fire", 528, 254, 160, {fireLine1}},
    {"fire", 529, 254, 160, {fireLine1, fireLine2}},
    {"fire", 651, 254, 160, {fireLine1, fireLine2, fireLine3}},
    {"fire", 799, 254, 160, {fireLine1, fireLine2, fireLine3}},
    {"fire", 800, 254, 160, {}},
    {"fire", 801, 254, 160, {fireTag}},
    {"fire", 1299, 254, 160, {fireTag}},
    {"fire", 1300, 254, 160, {}},
    {"3D1", 200, 1, 200, {}},
    {"3D1", 201, 1, 200, {word1}},
    {"3D1", 500, 1, 200, {word1}},
    {"3D1", 501, 1, 200, {word1, word2}},
    {"3D1", 800, 1, 200, {word1, word2}},
    {"3D1", 801, 1, 200, {word1, word2, word3}},
    {"3D1", 1499, 1, 200, {word1, word2, word3}},
    {"3D1", 1500, 1, 200, {}},
    {"3D2", 400, 240, 200, {}},
    {"3D2", 401, 240, 200, {handle, handleWord}},
    {"3D2", 899, 240, 200, {handle, handleWord}},
    {"3D2", 900, 240, 200, {}},
    {"Plasma", 100, 128, 200, {}},
    {"Plasma", 101, 128, 200, {label}},
    {"Plasma", 211, 128, 200, {label, name1, narrow}},
    {"Plasma", 549, 128, 200, {label, name1, narrow}},
    {"Plasma", 550, 128, 200, {label}},
    {"Plasma", 551, 128, 200, {label, name2, closing1, closing2, closing3}},
    {"Plasma", 789, 128, 200, {label, name2, closing1, closing2, closing3}},
    {"Plasma", 790, 128, 200, {}},
    {"Plasma", 791, 128, 200, {maker, year}},
    {"Plasma", 1499, 128, 200, {maker, year}},
};

class Stamps : public testing::TestWithParam<StampCase> {};

// Every stamped pixel has the effect's text colour and lies in one of the
// expected rectangles, each of which got ink; a frame with none shows none.
TEST_P(Stamps, AppearOnTheirFramesInTheirPlaces)
{
    const StampCase& c = GetParam();
    const Stage* stage = findStage(c.effect);
    ASSERT_NE(stage, nullptr);
    const auto pixels = stampPixels(*stage, c.frame, c.colour, c.rowLimit);
    std::vector<int> hits(c.shown.size(), 0);
    for (auto [x, y] : pixels) {
        bool inside = false;
        for (std::size_t r = 0; r < c.shown.size(); ++r)
            if (x >= c.shown[r].x0 && x <= c.shown[r].x1 && y >= c.shown[r].y0 && y <= c.shown[r].y1) {
                ++hits[r];
                inside = true;
            }
        ASSERT_TRUE(inside) << "stamped pixel at " << x << "," << y;
    }
    for (std::size_t r = 0; r < c.shown.size(); ++r)
        EXPECT_GT(hits[r], 10) << "no ink in stamp " << r;
    if (c.shown.empty()) {
        EXPECT_TRUE(pixels.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEffect, Stamps, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<StampCase>& row) {
                             std::string name =
                                 std::string(row.param.effect) + "_frame" + std::to_string(row.param.frame);
                             return name;
                         });

} // namespace
