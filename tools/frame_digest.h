#pragma once
#include <cstddef>
#include <cstdint>

// FNV-1a, 64 bits: the digest the golden frame tables are written in. Blocks of
// frames are digested as one run of bytes, so the state after each frame is
// the digest of the block so far.
class FrameDigest {
public:
    static constexpr std::uint64_t basis = 0xcbf29ce484222325u;

    void add(const std::uint8_t* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            state_ ^= bytes[i];
            state_ *= 0x100000001b3u;
        }
    }
    // 256 entries as little-endian 32-bit words.
    void addPalette(const std::uint32_t* entries)
    {
        for (int i = 0; i < 256; ++i) {
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(entries[i]),
                                           static_cast<std::uint8_t>(entries[i] >> 8),
                                           static_cast<std::uint8_t>(entries[i] >> 16),
                                           static_cast<std::uint8_t>(entries[i] >> 24)};
            add(bytes, 4);
        }
    }
    std::uint64_t value() const { return state_; }

private:
    std::uint64_t state_ = basis;
};
