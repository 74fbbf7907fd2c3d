#pragma once
#include <cstdio>
#include <string>

namespace sdl {

// A windowed program on Windows has no console to print to, nor one started
// from a desktop's menu elsewhere: there the messages of failures that end it
// are also shown in a message box, once the program asks for it (on Windows
// always; elsewhere when the desktop entry says so, as nothing else can tell,
// and a box must never hold up a script).
#ifdef _WIN32
inline constexpr bool boxesWithoutAsking = true;
#else
inline constexpr bool boxesWithoutAsking = false;
#endif
void showNoticesInMessageBoxes(bool show);
void notify(const std::string& message);

// Text the user asked for (--help, --version) or a usage error, on `stream`;
// a Windows program started without a console prints it in the console it was
// started from, or shows it in a box when there is none. False when it could
// not be written (a full disk, a closed pipe).
bool showText(std::FILE* stream, const std::string& text);

// `text` laid out in columns of spaces, for a box's proportional font: an
// option line ("  --name  what it does") becomes the option on a line of its
// own with what it does below, indented by a tab, as are continuation lines.
std::string proportionalLayout(const std::string& text);

} // namespace sdl
