/*
 * notify shows the message in an SDL error box only on Windows, once
 * showNoticesInMessageBoxes(true) has run; elsewhere it does nothing.
 */
#include "platform/notice.h"

#ifdef _WIN32
#define SDL_MAIN_HANDLED
#include <SDL.h>
#endif

namespace ptc {

namespace {
bool inBoxes = false;
}

void showNoticesInMessageBoxes(bool show) { inBoxes = show; }

void notify([[maybe_unused]] const std::string& message)
{
#ifdef _WIN32
    if (inBoxes)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zantor - Norix 1999", message.c_str(), nullptr);
#endif
}

} // namespace ptc
