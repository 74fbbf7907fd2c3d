/*
 * Shows the program's messages on the standard streams or, once a caller turns it on, in SDL
 * message boxes, with one file-wide flag deciding which. notify only ever shows a box, and only
 * while that flag is on. showText writes to the stream. On Windows, when the flag is on and the
 * stream reaches nothing even after attaching to the parent's console, it shows the text in a box
 * instead, first passed through proportionalLayout.
 */
#include "platform/sdl/notice.h"

#include "platform/system/title.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace sdl {

namespace {
// Set only by showNoticesInMessageBoxes and read by notify and showText, so it must be set before
// they run; until then no box is shown.
bool inBoxes = false;

#ifdef _WIN32

// True when `stream` reaches a console, a file or a pipe: a windowed program
// started from Explorer has none, one started from a console may attach to it.
bool reachesSomething(std::FILE* stream)
{
    const DWORD which = stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN)
        return true;
    // With no usable standard handle, attaching to the parent's console and reopening the stream
    // on its output makes later writes reach it; false when the parent has no console.
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    return std::freopen("CONOUT$", "w", stream) != nullptr;
}
#endif
} // namespace

void showNoticesInMessageBoxes(bool show) { inBoxes = show; }

void notify(const std::string& message)
{
    if (inBoxes)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, os::showTitle, message.c_str(), nullptr);
}

bool showText(std::FILE* stream, const std::string& text)
{
#ifdef _WIN32
    if (inBoxes && !reachesSomething(stream))
        return SDL_ShowSimpleMessageBox(stream == stdout ? SDL_MESSAGEBOX_INFORMATION : SDL_MESSAGEBOX_ERROR,
                                        os::showTitle, proportionalLayout(text).c_str(), nullptr) == 0;
#endif
    const bool written = std::fputs(text.c_str(), stream) >= 0;
    // fflush reports a buffered write's failure that fputs alone may not, so both must succeed.
    return std::fflush(stream) == 0 && written;
}

std::string proportionalLayout(const std::string& text)
{
    std::string laidOut;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const bool ended = end != std::string::npos;
        if (!ended)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        // Without a newline end is text.size(), so at passes the end and the loop stops.
        at = end + 1;
        const std::size_t first = line.find_first_not_of(' ');
        const std::size_t gap = first == std::string::npos ? std::string::npos : line.find("  ", first);
        const std::size_t what = gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
        // Example: "  -v  verbose" gives first 2, gap 4, what 6, and becomes "-v\n\tverbose"; "
        // more" (first 5) becomes "\tmore"; "  -v" with no double gap stays as it is.
        if (first == 2 && line[first] == '-' && what != std::string::npos)
            laidOut += line.substr(first, gap - first) + "\n\t" + line.substr(what);
        else if (first != std::string::npos && first >= 3)
            laidOut += "\t" + line.substr(first);
        else
            laidOut += line;
        // A newline is added back only where one was cut, so text without a final newline keeps
        // none.
        if (ended)
            laidOut += '\n';
    }
    return laidOut;
}

} // namespace sdl
