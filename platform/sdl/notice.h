#pragma once
#include <cstdio>
#include <string>

namespace sdl {

// A windowed program on Windows has no console to print to: there the
// messages of failures that end it are also shown in a message box, once the
// program asks for it.
void showNoticesInMessageBoxes(bool show);
void notify(const std::string& message);

// Text the user asked for (--help, --version) or a usage error, on `stream`;
// a Windows program started without a console prints it in the console it was
// started from, or shows it in a box when there is none. False when it could
// not be written (a full disk, a closed pipe).
bool showText(std::FILE* stream, const std::string& text);

} // namespace sdl
