// Every byte of every effect's first frames (tools/golden_layout.h) and its
// palette, held to the golden digests in tests/golden (regenerated only by
// tools/make_golden).
#include "driver/effect_frames.h"
#include "driver/show_table.h"
#include "effects/draw_random.h"
#include "support/show_state.h"
#include "tools/frame_digest.h"
#include "tools/golden_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Names a stage in test output instead of dumping its bytes.
inline void PrintTo(const Stage& stage, std::ostream* out) { *out << stage.name; }

namespace {

using golden::blockFrames;
// Frames compared per effect; the golden file must hold framesChecked / blockFrames block digests,
// one for each block starting at 0, blockFrames, 2 * blockFrames and so on.
constexpr long framesChecked = golden::framesPerEffect;

// One effect's golden data. It holds the palette digest and each block's digest, keyed by the
// block's first frame. For each block it also holds the low 32 bits of the running block digest
// after each of its frames.
struct Golden {
    std::uint64_t palette = 0;
    bool hasPalette = false;
    std::map<long, std::uint64_t> blocks;                             // first frame -> block digest
    std::map<long, std::array<std::uint32_t, blockFrames>> chains;    // first frame -> state after each frame
};

// If the file is missing, the stream fails its first getline, so loadGolden returns an empty map
// and each stage stops at the "no golden digests" assertion.
std::ifstream openGolden(const char* file)
{
    return std::ifstream(std::string(ZANTOR_SOURCE_DIR) + "/tests/golden/" + file);
}

// Lines in frame-digests.txt read "effect kind first last digest", with the digest in hex: kind
// "palette" sets the palette and any other kind records a block at `first`. Lines in
// frame-chain.txt read "effect first" followed by blockFrames hex states. Blank lines and lines
// starting with # are skipped. A field that is not hex makes stoull/stoul throw.
std::map<std::string, Golden> loadGolden()
{
    std::map<std::string, Golden> golden;
    std::ifstream digests = openGolden("frame-digests.txt");
    std::string line;
    while (std::getline(digests, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string effect, kind, first, last, digest;
        in >> effect >> kind >> first >> last >> digest;
        Golden& g = golden[effect];
        const std::uint64_t value = std::stoull(digest, nullptr, 16);
        if (kind == "palette") {
            g.palette = value;
            g.hasPalette = true;
        } else {
            g.blocks[std::stol(first)] = value;
        }
    }
    std::ifstream chains = openGolden("frame-chain.txt");
    while (std::getline(chains, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string effect;
        long first = 0;
        in >> effect >> first;
        // A new array starts zeroed and is then overwritten state by state in frame order.
        auto& states = golden[effect].chains[first];
        for (std::uint32_t& s : states) {
            std::string hex;
            in >> hex;
            s = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
        }
    }
    return golden;
}

class GoldenFrames : public testing::TestWithParam<Stage> {};

TEST_P(GoldenFrames, PaletteAndEveryFrameMatchTheirDigests)
{
    const Stage& stage = GetParam();
    // Static, so the two files are parsed once for all the stages this suite runs.
    static const std::map<std::string, Golden> all = loadGolden();
    const auto found = all.find(stage.name);
    ASSERT_NE(found, all.end()) << "no golden digests for " << stage.name;
    const Golden& golden = found->second;
    ASSERT_TRUE(golden.hasPalette);
    ASSERT_EQ(golden.blocks.size(), static_cast<std::size_t>(framesChecked / blockFrames));

    // Reset before the effect is made, so its frames do not depend on which stage ran earlier in
    // the same process.
    resetShowState();
    EffectFrames frames(stage.make());
    EXPECT_STREQ(frames.effect().name, stage.name);
    FrameDigest palette;
    palette.addPalette(frames.palette());
    EXPECT_EQ(palette.value(), golden.palette) << stage.name << ": palette differs";

    int blocksDiffering = 0;
    // Each block gets a fresh digest, so a difference in one block cannot spread into the next
    // one's digest.
    for (long first = 0; first < framesChecked; first += blockFrames) {
        FrameDigest block;
        std::array<std::uint32_t, blockFrames> states{};
        for (long f = 0; f < blockFrames; ++f) {
            block.add(frames.next(), frameBytes);
            states[static_cast<std::size_t>(f)] = static_cast<std::uint32_t>(block.value());
        }
        const auto chain = golden.chains.find(first);
        ASSERT_NE(chain, golden.chains.end()) << stage.name << ": no per-frame states for block " << first;
        // The chain's last state is the truncated digest of the whole block, and this ties the two
        // golden files to each other.
        ASSERT_EQ(chain->second.back(), static_cast<std::uint32_t>(golden.blocks.at(first)))
            << "tests/golden/frame-chain.txt does not belong to frame-digests.txt (" << stage.name << " " << first
            << ")";
        if (block.value() == golden.blocks.at(first))
            continue;
        // Only the first differing block is located frame by frame. Because each state includes
        // every earlier frame, the first unequal state marks the first differing frame: if states
        // 0 to 2 match and state 3 does not, frame first + 3 is reported. The k + 1 bound stops at
        // the block's last frame.
        if (blocksDiffering++ == 0) {
            std::size_t k = 0;
            while (k + 1 < states.size() && states[k] == chain->second[k])
                ++k;
            const long frame = first + static_cast<long>(k);
            ADD_FAILURE() << stage.name << ": frames " << first << "-" << first + blockFrames - 1
                          << " differ from their golden digest; first differing frame: " << frame;
        }
    }
    EXPECT_EQ(blocksDiffering, 0) << stage.name << ": blocks of " << blockFrames << " frames that differ";
}

// One test per show table row, named after its stage.
INSTANTIATE_TEST_SUITE_P(EveryStage, GoldenFrames, testing::ValuesIn(showTable),
                         [](const testing::TestParamInfo<Stage>& row) { return std::string(row.param.name); });

} // namespace
