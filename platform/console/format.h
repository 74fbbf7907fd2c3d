#pragma once
#include "platform/console/error.h"

namespace ptc {

// Only the 8-bit indexed format exists: one byte a pixel, an index into 256 entries.
class Format {
public:
    explicit Format(int bits) : bits_(bits)
    {
        if (bits != 8)
            throw DynamicError("unsupported pixel format: only 8-bit indexed is available");
    }
    int bits() const { return bits_; }
    bool indexed() const { return true; }

private:
    int bits_;
};

} // namespace ptc
