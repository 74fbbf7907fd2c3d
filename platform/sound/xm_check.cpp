#include "platform/sound/xm_check.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace midas {

namespace {

class Reader {
public:
    Reader(const char* data, std::size_t size) : data_(reinterpret_cast<const unsigned char*>(data)), size_(size) {}
    std::uint64_t size() const { return size_; }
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
constexpr std::uint32_t firstLayoutVersion = 0x0102, patternsFirstVersion = 0x0104;
// What the format can hold: counts beyond these are damage.
constexpr std::uint32_t maxPatterns = 256;
constexpr std::uint32_t maxInstruments = 128;
// The player's own limit on pattern channels.
constexpr std::uint32_t minChannels = 1, maxChannels = 127;
// Ticks per row and beats per minute as the effect column can set them (Fxx):
// a header outside these would play as a song that never moves on.
constexpr std::uint32_t minSpeed = 1, maxSpeed = 31;
constexpr std::uint32_t minTempo = 32, maxTempo = 255;
// The player reads an instrument header of size 0 as one of the standard size,
// and every sample header as 40 bytes whatever the instrument says.
constexpr std::uint32_t standardInstrumentHeader = 263;
constexpr std::uint32_t sampleHeaderBytes = 40;
constexpr std::uint32_t sixteenBitFlag = 0x10, stereoFlag = 0x20, adpcmMark = 0xAD;
const char* const truncated = "truncated or damaged, not a module that can be played";

std::string hex4(std::uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

std::string range(std::uint32_t low, std::uint32_t high) { return std::to_string(low) + ".." + std::to_string(high); }

// Walks a module's parts in the order and with the sizes the player reads
// them; `at` only ever grows, by at least a header each step, so a walk ends
// within the file's size in steps.
class Walk {
public:
    Walk(const Reader& in, std::uint32_t version, std::uint64_t start) : in_(in), version_(version), at_(start) {}

    bool patterns(std::uint32_t count)
    {
        // 1.02 stores a pattern's rows less one in a byte, so its sizes sit a byte earlier.
        const std::uint64_t sizeField = version_ == firstLayoutVersion ? 6 : 7;
        for (std::uint32_t p = 0; p < count; ++p) {
            if (!in_.has(at_, sizeField + 2))
                return false;
            at_ += static_cast<std::uint64_t>(in_.u32(at_)) + in_.u16(at_ + sizeField);
            if (at_ > in_.size())
                return false;
        }
        return true;
    }

    // Each instrument's header and its samples' headers; the sample data
    // follows them (1.04) or comes after the patterns (the older layouts).
    bool instruments(std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!in_.has(at_, 4))
                return false;
            std::uint64_t headerSize = in_.u32(at_);
            if (headerSize == 0)
                headerSize = standardInstrumentHeader;
            if (!in_.has(at_, headerSize))
                return false;
            // A header too short to hold the sample count reads as none.
            const std::uint32_t samples = headerSize >= 29   ? in_.u16(at_ + 27)
                                          : headerSize == 28 ? in_.byte(at_ + 27)
                                                             : 0;
            at_ += headerSize;
            std::uint64_t dataBytes = 0;
            for (std::uint32_t s = 0; s < samples; ++s) {
                if (!in_.has(at_, sampleHeaderBytes))
                    return false;
                dataBytes += sampleDataBytes(at_);
                at_ += sampleHeaderBytes;
            }
            sampleBytes_ += dataBytes;
            if (version_ >= patternsFirstVersion)
                at_ += dataBytes;
            else
                pendingSampleBytes_ += dataBytes;
            if (at_ > in_.size())
                return false;
        }
        return true;
    }

    bool pendingSamples()
    {
        at_ += pendingSampleBytes_;
        pendingSampleBytes_ = 0;
        return at_ <= in_.size();
    }

    std::uint64_t sampleBytes() const { return sampleBytes_; }

private:
    std::uint64_t sampleDataBytes(std::uint64_t header) const
    {
        const std::uint64_t length = in_.u32(header);
        const std::uint32_t flags = in_.byte(header + 14);
        if (in_.byte(header + 17) == adpcmMark && (flags & (sixteenBitFlag | stereoFlag)) == 0)
            return 16 + (length + 1) / 2;
        return length;
    }

    const Reader& in_;
    std::uint32_t version_;
    std::uint64_t at_;
    std::uint64_t sampleBytes_ = 0;
    std::uint64_t pendingSampleBytes_ = 0;
};

} // namespace

std::string extendedModuleFault(const char* data, std::size_t size)
{
    static const char signature[] = "Extended Module: ";
    if (size < 17 || std::memcmp(data, signature, 17) != 0)
        return "";
    const Reader in(data, size);
    if (!in.has(58, 22))
        return truncated;
    // 0x0104 and the two older layouts the player still reads.
    const std::uint32_t version = in.u16(58);
    if (version < firstLayoutVersion || version > patternsFirstVersion)
        return "extended module version " + hex4(version) + " is unknown, not a module that can be played";
    const std::uint32_t channels = in.u16(68);
    if (channels < minChannels || channels > maxChannels)
        return std::to_string(channels) + " channels outside " + range(minChannels, maxChannels) +
               ", not a module that can be played";
    const std::uint32_t songLength = in.u16(64);
    if (songLength == 0 || songLength > orderTableLength)
        return "song length " + std::to_string(songLength) + " outside " + range(1, orderTableLength) +
               ", not a module that can be played";
    const std::uint32_t patterns = in.u16(70);
    const std::uint32_t instruments = in.u16(72);
    if (patterns > maxPatterns || instruments > maxInstruments)
        return truncated;
    const std::uint32_t speed = in.u16(76), tempo = in.u16(78);
    if (speed < minSpeed || speed > maxSpeed || tempo < minTempo || tempo > maxTempo)
        return "speed " + std::to_string(speed) + " and tempo " + std::to_string(tempo) + " outside " +
               range(minSpeed, maxSpeed) + " and " + range(minTempo, maxTempo) + ", a song that would not move on";
    if (!in.has(80, songLength))
        return truncated;
    for (std::uint32_t i = 0; i < songLength; ++i)
        if (const std::uint32_t pattern = in.byte(80 + i); pattern >= patterns)
            return "order " + std::to_string(i) + " names pattern " + std::to_string(pattern) + " of " +
                   std::to_string(patterns) + ", a song that cannot be played";
    Walk walk(in, version, 60 + static_cast<std::uint64_t>(in.u32(60)));
    const bool whole = version >= patternsFirstVersion
                           ? walk.patterns(patterns) && walk.instruments(instruments)
                           : walk.instruments(instruments) && walk.patterns(patterns) && walk.pendingSamples();
    if (!whole)
        return truncated;
    if (walk.sampleBytes() == 0)
        return "no instrument has sample data, nothing to play";
    return "";
}

} // namespace midas
