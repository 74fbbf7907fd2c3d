#pragma once
#include <cstdint>

// A 16.16 step: the difference times 65536 divided by the count, truncated
// toward zero; 0 over no count. Wide enough for corners anywhere in the
// projection's clamped range.
inline std::int64_t fixedStep(std::int64_t from, std::int64_t to, std::int64_t count)
{
    return count == 0 ? 0 : (to - from) * 65536 / count;
}
