// libFuzzer target: a module checked, then played as the show plays it (the
// real player: read from a file, checked, loaded, rendered, its position and
// stall watch read).
#include "platform/sound/module_player.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input as a file the player opens by name, in memory.
    const int fd = memfd_create("zantor.xm", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    midas::ModulePlayer player;
    std::string error;
    if (written == size && player.load(path.c_str(), error)) {
        player.undithered();
        player.start();
        std::array<std::int16_t, 2 * midas::blockFrames> block{};
        for (int i = 0; i < 8; ++i)
            player.render(8000, midas::blockFrames, block.data());
        player.order();
        player.stalled(error);
    }
    close(fd);
    return 0;
}
