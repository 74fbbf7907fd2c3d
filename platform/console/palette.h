#pragma once
#include <array>
#include <cstdint>

namespace ptc {

// 256 entries of 0x00RRGGBB, all 0 when created.
class Palette {
public:
    Palette();
    std::uint32_t* lock();
    void unlock();
    const std::uint32_t* data() const { return entries_.data(); }

private:
    std::array<std::uint32_t, 256> entries_{};
    bool locked_ = false;
};

} // namespace ptc
