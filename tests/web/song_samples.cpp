// The song's first seconds as the player renders them for the page (44.1 kHz,
// undithered, in the live sound's blocks), as raw 16-bit stereo: what the
// page must be heard playing, sample for sample.
//   song_samples MODULE SECONDS OUT.raw
#include "platform/sound/module_player.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: song_samples MODULE SECONDS OUT.raw\n");
        return 2;
    }
    midas::ModulePlayer player;
    std::string error;
    if (!player.loadUndithered(argv[1], error)) {
        std::fprintf(stderr, "song_samples: %s\n", error.c_str());
        return 1;
    }
    player.start();
    const auto frames = static_cast<std::size_t>(std::atof(argv[2]) * midas::liveSampleRate);
    std::vector<std::int16_t> block(2 * midas::blockFrames);
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    for (std::size_t done = 0; done < frames; done += midas::blockFrames) {
        const std::size_t got = player.render(midas::liveSampleRate, midas::blockFrames, block.data());
        if (std::fwrite(block.data(), 2 * sizeof(std::int16_t), got, out) != got) {
            std::perror(argv[3]);
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
