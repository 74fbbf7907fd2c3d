#pragma once
#include <string>

namespace os {

// One line on standard error ("zantor: ..."), never a box: for what happens
// while the show goes on, which nothing may hold up.
void tell(const std::string& message);

} // namespace os
