#include "platform/sound/xm_check.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace midas {

namespace {

class Reader {
public:
    Reader(const char* data, std::size_t size) : data_(reinterpret_cast<const unsigned char*>(data)), size_(size) {}
    bool has(std::uint64_t at, std::uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
    std::uint32_t byte(std::uint64_t at) const { return has(at, 1) ? data_[at] : 0; }
    std::uint32_t u16(std::uint64_t at) const { return has(at, 2) ? data_[at] | data_[at + 1] << 8 : 0; }
    std::uint32_t u32(std::uint64_t at) const
    {
        return has(at, 4) ? static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16) : 0;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

constexpr std::uint32_t orderTableLength = 256;
// What the format can hold: counts beyond these are damage, and bounding them
// keeps every check below a few thousand steps.
constexpr std::uint32_t maxPatterns = 256;
constexpr std::uint32_t maxInstruments = 128;
constexpr std::uint32_t maxSamplesPerInstrument = 256;
// Ticks per row and beats per minute as the effect column can set them (Fxx):
// a header outside these would play as a song that never moves on.
constexpr std::uint32_t minSpeed = 1, maxSpeed = 31;
constexpr std::uint32_t minTempo = 32, maxTempo = 255;
const char* const truncated = "truncated or damaged, not a module that can be played";

std::string hex4(std::uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

} // namespace

std::string extendedModuleFault(const char* data, std::size_t size)
{
    static const char signature[] = "Extended Module: ";
    if (size < 17 || std::memcmp(data, signature, 17) != 0)
        return "";
    const Reader in(data, size);
    if (!in.has(58, 18))
        return truncated;
    // 0x0104 and the two older layouts players still read.
    const std::uint32_t version = in.u16(58);
    if (version < 0x0102 || version > 0x0104)
        return "extended module version " + hex4(version) + " is unknown, not a module that can be played";
    const std::uint32_t songLength = in.u16(64);
    if (songLength == 0 || songLength > orderTableLength)
        return "song length " + std::to_string(songLength) + " outside 1.." + std::to_string(orderTableLength) +
               ", not a module that can be played";
    const std::uint32_t patterns = in.u16(70);
    const std::uint32_t instruments = in.u16(72);
    if (patterns > maxPatterns || instruments > maxInstruments)
        return truncated;
    const std::uint32_t speed = in.u16(76), tempo = in.u16(78);
    if (speed < minSpeed || speed > maxSpeed || tempo < minTempo || tempo > maxTempo)
        return "speed " + std::to_string(speed) + " and tempo " + std::to_string(tempo) + " outside " +
               std::to_string(minSpeed) + ".." + std::to_string(maxSpeed) + " and " + std::to_string(minTempo) +
               ".." + std::to_string(maxTempo) + ", a song that would not move on";
    if (!in.has(80, songLength))
        return truncated;
    for (std::uint32_t i = 0; i < songLength; ++i)
        if (const std::uint32_t pattern = in.byte(80 + i); pattern >= patterns)
            return "order " + std::to_string(i) + " names pattern " + std::to_string(pattern) + " of " +
                   std::to_string(patterns) + ", a song that cannot be played";
    std::uint64_t at = 60 + static_cast<std::uint64_t>(in.u32(60));
    for (std::uint32_t p = 0; p < patterns; ++p) {
        if (!in.has(at, 9))
            return truncated;
        at += static_cast<std::uint64_t>(in.u32(at)) + in.u16(at + 7);
    }
    std::uint64_t allSampleBytes = 0;
    for (std::uint32_t i = 0; i < instruments; ++i) {
        if (!in.has(at, 29))
            return truncated;
        const std::uint64_t headerSize = in.u32(at);
        const std::uint32_t samples = in.u16(at + 27);
        if (samples > maxSamplesPerInstrument)
            return truncated;
        if (samples == 0) {
            at += headerSize;
            continue;
        }
        if (!in.has(at, 33))
            return truncated;
        const std::uint64_t sampleHeaderSize = in.u32(at + 29);
        at += headerSize;
        std::uint64_t sampleBytes = 0;
        for (std::uint32_t s = 0; s < samples; ++s) {
            if (!in.has(at, 4))
                return truncated;
            sampleBytes += in.u32(at);
            at += sampleHeaderSize;
        }
        at += sampleBytes;
        allSampleBytes += sampleBytes;
    }
    if (at > size)
        return truncated;
    if (allSampleBytes == 0)
        return "no instrument has sample data, nothing to play";
    return "";
}

} // namespace midas
