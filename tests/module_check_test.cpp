// The module check reads a file as the player does: every layout the player
// reads, its header sizes as the player takes them, and a file refused exactly
// when it is cut off or names what the player refuses.
#include "platform/sound/xm_check.h"
#include "support/module_analysis.h"
#include "support/sine_sample.h"
#include "support/temp_folder.h"
#include "support/xm_layouts.h"
#include "tools/xm_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

namespace {

// Two orders of a sine note: about a second of sound.
std::vector<std::uint8_t> smallModule()
{
    xm::Song song;
    song.channels = 2;
    song.orders = {0, 1};
    xm::Pattern first(16, song.channels), second(8, song.channels);
    first.at(0, 0, song.channels) = xm::Cell{49, 1, 0, 0, 0};
    second.at(2, 1, song.channels) = xm::Cell{61, 1, 0, 0, 0};
    song.patterns = {first, second};
    song.instruments.emplace_back().samples.push_back(sineLoop(12000));
    return xm::write(song);
}

void set16(std::vector<std::uint8_t>& m, std::size_t at, std::uint16_t value)
{
    m[at] = static_cast<std::uint8_t>(value);
    m[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::size_t firstInstrument(const std::vector<std::uint8_t>& m)
{
    auto le = [&m](std::size_t at, int bytes) {
        std::size_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | m[at + static_cast<std::size_t>(i)];
        return v;
    };
    std::size_t at = 60 + le(60, 4);
    for (std::size_t p = 0; p < le(70, 2); ++p)
        at += le(at, 4) + le(at + 7, 2);
    return at;
}

std::string faultOf(const std::vector<std::uint8_t>& m)
{
    return midas::extendedModuleFault(reinterpret_cast<const char*>(m.data()), m.size());
}

// Whether the player makes sound of the file (a cut-off one too: it plays
// what is there, and the check refuses it because the rest is missing): it loads and is not silent.
bool playerSounds(const std::vector<std::uint8_t>& m)
{
    TempFolder folder;
    std::ofstream("m.xm", std::ios::binary)
        .write(reinterpret_cast<const char*>(m.data()), static_cast<std::streamsize>(m.size()));
    std::vector<float> stereo;
    std::string error;
    if (!midas::renderModule("m.xm", 48000, stereo, error))
        return false;
    float peak = 0;
    for (float v : stereo)
        peak = std::max(peak, std::abs(v));
    return peak > 0.05f;
}

const char* const damaged = "truncated or damaged, not a module that can be played";

struct LayoutCase {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
    const char* fault; // "" when the module is whole
    bool playerPlays;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.what; }

class ModuleCheck : public testing::TestWithParam<LayoutCase> {};

TEST_P(ModuleCheck, AcceptsExactlyWhatThePlayerPlaysWhole)
{
    const std::vector<std::uint8_t> module = GetParam().make();
    EXPECT_EQ(faultOf(module), GetParam().fault);
    EXPECT_EQ(playerSounds(module), GetParam().playerPlays);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ModuleCheck,
    testing::Values(
        LayoutCase{"v0104", smallModule, "", true},
        LayoutCase{"v0103_instruments_first", [] { return xm::olderLayout(smallModule(), 0x0103); }, "", true},
        LayoutCase{"v0102_one_byte_rows", [] { return xm::olderLayout(smallModule(), 0x0102); }, "", true},
        // Read as the standard 263 bytes.
        LayoutCase{"instrument_header_size_0",
                   [] {
                       std::vector<std::uint8_t> m = smallModule();
                       const std::size_t at = firstInstrument(m);
                       set16(m, at, 0);
                       set16(m, at + 2, 0);
                       return m;
                   },
                   "", true},
        // Sample headers are always 40 bytes, whatever the instrument says.
        LayoutCase{"sample_header_size_0",
                   [] {
                       std::vector<std::uint8_t> m = smallModule();
                       set16(m, firstInstrument(m) + 29, 0);
                       return m;
                   },
                   "", true},
        LayoutCase{"channels_0",
                   [] {
                       std::vector<std::uint8_t> m = smallModule();
                       set16(m, 68, 0);
                       return m;
                   },
                   "0 channels outside 1..127, not a module that can be played", false},
        LayoutCase{"channels_255",
                   [] {
                       std::vector<std::uint8_t> m = smallModule();
                       set16(m, 68, 255);
                       return m;
                   },
                   "255 channels outside 1..127, not a module that can be played", false},
        LayoutCase{"pattern_data_past_the_end",
                   [] {
                       std::vector<std::uint8_t> m = smallModule();
                       set16(m, 60 + 276 + 7, 0xFFFF);
                       return m;
                   },
                   damaged, false},
        LayoutCase{"sample_data_past_the_end",
                   [] {
                       std::vector<std::uint8_t> m = smallModule();
                       m.resize(m.size() - 2);
                       return m;
                   },
                   damaged, true}),
    [](const testing::TestParamInfo<LayoutCase>& row) { return std::string(row.param.what); });

// A cut anywhere — header, order table, a pattern, an instrument, a sample
// header, the sample data — in every layout.
TEST(ModuleCheckCuts, EveryCutOffFileIsRefused)
{
    for (const std::uint16_t version : {std::uint16_t{0x0102}, std::uint16_t{0x0103}, std::uint16_t{0x0104}}) {
        const std::vector<std::uint8_t> whole =
            version == 0x0104 ? smallModule() : xm::olderLayout(smallModule(), version);
        ASSERT_EQ(faultOf(whole), "") << std::hex << version;
        for (std::size_t length = 17; length < whole.size(); ++length) {
            const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            ASSERT_EQ(faultOf(cut), damaged) << "layout 0x" << std::hex << version << std::dec << " cut at " << length
                                             << " of " << whole.size();
        }
    }
}

} // namespace
