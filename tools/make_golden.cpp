// Writes the golden frame tables the tests hold the picture to: FNV-1a digests
// of each effect's palette and of every block of its first frames (how many,
// and how blocked: tools/golden_layout.h), and the low 32 bits of the digest
// state after each frame, so that a failing block can name its first
// differing frame.
//   make_golden DIGESTS.txt CHAIN.txt
// Run it only when a change is meant to alter the picture, and say in the
// commit which frames changed and why.
#include "driver/effect_frames.h"
#include "driver/show_table.h"
#include "effects/draw_random.h"
#include "tools/frame_digest.h"
#include "tools/golden_layout.h"

#include <cinttypes>
#include <cstdio>

namespace {

using golden::blockFrames;
using golden::framesPerEffect;

const char* const header =
    "# FNV-1a 64-bit digests (offset basis 0xcbf29ce484222325, prime 0x100000001b3) of effect frames.\n"
    "# A frame is 64000 palette indices (row by row); a block digest covers frames first..last in order, "
    "concatenated.\n"
    "# A palette digest covers 256 little-endian 32-bit entries 0x00RRGGBB (1024 bytes), the effect's palette "
    "after setupPalette.\n"
    "# Each effect object renders its frames 0, 1, 2, ... from construction, on a frame cleared to 0 before each "
    "frame;\n"
    "# the fire's random sequence starts from its first value. Written by tools/make_golden.\n"
    "# effect  kind     first  last  digest\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_golden DIGESTS.txt CHAIN.txt\n");
        return 2;
    }
    std::FILE* digests = std::fopen(argv[1], "w");
    std::FILE* chain = std::fopen(argv[2], "w");
    if (digests == nullptr || chain == nullptr) {
        std::perror("make_golden");
        return 1;
    }
    std::fputs(header, digests);
    std::fprintf(chain,
                 "# Per block of %ld frames: the low 32 bits of the digest state after each of its frames;\n"
                 "# the last of a line is the low half of the block's digest.\n"
                 "# effect  first  states...\n",
                 blockFrames);
    for (const Stage& stage : showTable) {
        randomState = randomSeed;
        EffectFrames frames(stage.make());
        FrameDigest palette;
        palette.addPalette(frames.palette());
        std::fprintf(digests, "%-8s%-9s%-7s%-6s%016" PRIx64 "\n", stage.name, "palette", "-", "-", palette.value());
        for (long first = 0; first < framesPerEffect; first += blockFrames) {
            FrameDigest block;
            std::fprintf(chain, "%-8s%-7ld", stage.name, first);
            for (long f = first; f < first + blockFrames; ++f) {
                block.add(frames.next(), frameBytes);
                std::fprintf(chain, " %08" PRIx32, static_cast<std::uint32_t>(block.value()));
            }
            std::fputc('\n', chain);
            std::fprintf(digests, "%-8s%-9s%-7ld%-6ld%016" PRIx64 "\n", stage.name, "frames", first,
                         first + blockFrames - 1, block.value());
        }
    }
    const bool ok = std::fclose(digests) == 0 && std::fclose(chain) == 0;
    return ok ? 0 : 1;
}
