#pragma once
// The show's name, as its window and its message boxes carry it.

namespace os {

inline constexpr const char* showTitle = "Zantor - Norix 1999";

} // namespace os
