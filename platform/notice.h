#pragma once
#include <string>

namespace ptc {

// A windowed program on Windows has no console to print to: there its
// messages are also shown in a message box, once the program asks for it.
void showNoticesInMessageBoxes(bool show);
void notify(const std::string& message);

} // namespace ptc
