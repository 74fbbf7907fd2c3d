#include "platform/sdl/notice.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace sdl {

namespace {
bool inBoxes = false;
constexpr const char* boxTitle = "Zantor - Norix 1999";

#ifdef _WIN32

// True when `stream` reaches a console, a file or a pipe: a windowed program
// started from Explorer has none, one started from a console may attach to it.
bool reachesSomething(std::FILE* stream)
{
    const DWORD which = stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN)
        return true;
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
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, boxTitle, message.c_str(), nullptr);
}

bool showText(std::FILE* stream, const std::string& text)
{
#ifdef _WIN32
    if (inBoxes && !reachesSomething(stream))
        return SDL_ShowSimpleMessageBox(stream == stdout ? SDL_MESSAGEBOX_INFORMATION : SDL_MESSAGEBOX_ERROR,
                                        boxTitle, text.c_str(), nullptr) == 0;
#endif
    const bool written = std::fputs(text.c_str(), stream) >= 0;
    return std::fflush(stream) == 0 && written;
}

} // namespace sdl
