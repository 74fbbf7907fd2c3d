/*
 * Walks an extended module's header, pattern and instrument sizes in order, each size moving a
 * byte offset on, and checks that every announced part fits. Reader reads little-endian values and
 * gives 0 past the end, so the walk never reads outside the buffer. Offsets are 64-bit, so huge
 * announced sizes cannot wrap.
 */
#include "platform/xm_check.h"

#include <cstdint>
#include <cstring>

namespace midas {

namespace {

class Reader {
public:
    Reader(const char* data, std::size_t size) : data_(reinterpret_cast<const unsigned char*>(data)), size_(size) {}
    // Written as bytes <= size_ - at, so a huge at or bytes cannot overflow a sum.
    bool has(std::uint64_t at, std::uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
    std::uint32_t u16(std::uint64_t at) const { return has(at, 2) ? data_[at] | data_[at + 1] << 8 : 0; }
    std::uint32_t u32(std::uint64_t at) const
    {
        return has(at, 4) ? static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16) : 0;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

} // namespace

bool extendedModuleComplete(const char* data, std::size_t size)
{
    static const char signature[] = "Extended Module: ";
    if (size < 17 || std::memcmp(data, signature, 17) != 0)
        return true;
    const Reader in(data, size);
    if (!in.has(60, 16))
        return false;
    const std::uint32_t patterns = in.u16(70);
    const std::uint32_t instruments = in.u16(72);
    // The header size stored at 60 counts from 60, so the first pattern starts at 60 plus it.
    std::uint64_t at = 60 + static_cast<std::uint64_t>(in.u32(60));
    for (std::uint32_t p = 0; p < patterns; ++p) {
        if (!in.has(at, 9))
            return false;
        // The pattern's header length plus its packed data size at offset 7 leads to the next
        // pattern.
        at += static_cast<std::uint64_t>(in.u32(at)) + in.u16(at + 7);
    }
    for (std::uint32_t i = 0; i < instruments; ++i) {
        if (!in.has(at, 29))
            return false;
        const std::uint64_t headerSize = in.u32(at);
        const std::uint32_t samples = in.u16(at + 27);
        if (samples == 0) {
            at += headerSize;
            continue;
        }
        if (!in.has(at, 33))
            return false;
        const std::uint64_t sampleHeaderSize = in.u32(at + 29);
        at += headerSize;
        std::uint64_t sampleBytes = 0;
        for (std::uint32_t s = 0; s < samples; ++s) {
            if (!in.has(at, 4))
                return false;
            sampleBytes += in.u32(at);
            at += sampleHeaderSize;
        }
        at += sampleBytes;
    }
    return at <= size;
}

} // namespace midas
