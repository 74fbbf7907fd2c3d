#pragma once
// A buffer between two guard bands of a sentinel byte: a write outside it, or a
// read outside it that reaches the picture, shows in an optimised build too,
// not only under the address sanitizer.
#include <algorithm>
#include <cstdint>
#include <vector>

class GuardedBuffer {
public:
    GuardedBuffer(std::size_t size, std::uint8_t sentinel)
        : size_(size), sentinel_(sentinel), bytes_(3 * size, sentinel)
    {
    }
    std::uint8_t* data() { return bytes_.data() + size_; }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + size_; }
    bool guardsIntact() const
    {
        auto isSentinel = [this](std::uint8_t b) { return b == sentinel_; };
        return std::all_of(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_), isSentinel) &&
               std::all_of(bytes_.end() - static_cast<std::ptrdiff_t>(size_), bytes_.end(), isSentinel);
    }

private:
    std::size_t size_;
    std::uint8_t sentinel_;
    std::vector<std::uint8_t> bytes_;
};
