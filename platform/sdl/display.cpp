#include "platform/sdl/display.h"

#include "platform/sdl/presenter.h"

#include "assets/embedded.h"
#include "platform/console/clock.h"
#include "platform/console/error.h"
#include "platform/console/key.h"
#include "platform/console/scaling.h"
#include "platform/system/files.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sdl {

namespace {

using namespace ptc;

#ifdef __EMSCRIPTEN__
// The page's side: where the show stands, for its status line and time line;
// and what its controls ask, as key codes (0: nothing).
// clang-format off
EM_JS(void, pageStatus, (int shown, const char* line, double seconds, double length, int paused), {
    if (Module.zantorShow)
        Module.zantorShow.status({ shown: shown !== 0, line: UTF8ToString(line), seconds, length,
                                   paused: paused !== 0 });
});
// Once a show: where its stages begin, and their names.
EM_JS(void, pageStages, (const double* starts, const char* const* names, int stages, double length), {
    if (!Module.zantorShow) return;
    const marks = [];
    for (let i = 0; i < stages; ++i)
        marks.push({ start: HEAPF64[(starts >> 3) + i], name: UTF8ToString(HEAPU32[(names >> 2) + i]) });
    Module.zantorShow.stages(marks, length);
});
EM_JS(int, pageCommand, (), { return Module.zantorShow ? Module.zantorShow.command() : 0; });
// clang-format on
#endif

// The window's class is the project's, as its desktop entry names it, not the
// program's file name (a page has no class).
void nameTheWindowClass()
{
    [[maybe_unused]] constexpr const char* windowClass = "zantor";
#if defined(_WIN32)
    SDL_RegisterApp(windowClass, 0, nullptr);
#elif !defined(__EMSCRIPTEN__)
    setenv("SDL_VIDEO_X11_WMCLASS", windowClass, 0); // a user's own choice stays
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", windowClass, 0);
#endif
}

void setIcon(SDL_Window* window)
{
    constexpr int side = 64;
    if (window_iconSize != side * side * 4)
        return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(window_icon), side, side,
                                                           32, side * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon != nullptr) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
}

class SdlDisplay final : public Display {
public:
    SdlDisplay() { colours_.fill(0xFF000000u); }
    ~SdlDisplay() override { close(); }

    // Whatever fails on the way is let go of here, once.
    void open(const std::string& title, bool windowed) override
    {
        try {
            openWindow(title, windowed);
        } catch (const DynamicError&) {
            close();
            throw;
        }
        showCursor(!fullscreen_);
    }

    void openWindow(const std::string& title, bool windowed)
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        // In a browser SDL would hand the page back after every swap, at least
        // 4 ms each time; the clock does that once a frame already.
        SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
        nameTheWindowClass();
        bool started = false;
        {
            // The drivers SDL tries first say on standard error why they
            // cannot start (no Wayland session, say): the failure that
            // matters is ours, said once.
            const os::QuietStandardError quiet;
            started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
        if (!started)
            fail("cannot open the display");
        videoStarted_ = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)
            throw DynamicError("cannot open the display: no display available");

        const WindowSize size = windowSize();
#ifdef __EMSCRIPTEN__
        // The page lays the canvas out; SDL must not resize it behind our back.
        Uint32 flags = 0;
        windowed = true;
#else
        Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
#endif
        int w = size.w;
        int h = size.h;
        if (!windowed) {
            // Sized to the desktop as well, so that the window fills the screen
            // even where no window manager acts on the full-screen request.
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_DisplayMode desktop;
            if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
                w = desktop.w;
                h = desktop.h;
            }
        }
        window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags));
        if (!window_)
            fail("cannot open a window");
        SDL_Window* window = window_.get();
        setIcon(window);
        SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
        fullscreen_ = !windowed;
        leftFullscreenOnce_ = windowed;
        presenter_ = makePresenter(window);
        // After the renderer: creating an OpenGL renderer may replace the X
        // window, and the size hint with it.
        SDL_SetWindowMinimumSize(window, smallestWindow.w, smallestWindow.h);
    }

    void close() override
    {
        presenter_.reset(); // its renderer before the window
        window_.reset();
        if (videoStarted_) {
            SDL_ShowCursor(SDL_ENABLE);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            videoStarted_ = false;
#ifdef _WIN32
            SDL_UnregisterApp();
#endif
        }
    }

    void setPalette(const std::uint32_t* palette) override
    {
        colours_ = coloursOf(palette);
        if (presenter_)
            presenter_->coloursChanged();
    }

    void present(const std::uint8_t* frame) override
    {
        if (presenter_)
            presenter_->present(frame, colours_, status_);
    }

    void status(const ShowStatus& status) override
    {
        status_.shown = status.shown;
        std::snprintf(line_.data(), line_.size(), "%s", status.line);
        status_.line = line_.data();
#ifdef __EMSCRIPTEN__
        if (status.stageStarts.data() != markedStages_) {
            markedStages_ = status.stageStarts.data();
            pageStages(status.stageStarts.data(), status.stageNames.data(),
                       static_cast<int>(std::min(status.stageStarts.size(), status.stageNames.size())), status.length);
        }
        pageStatus(status.shown ? 1 : 0, line_.data(), status.seconds, status.length, status.paused ? 1 : 0);
#endif
    }

    void redraw(const std::uint8_t* frame, const std::uint32_t* palette) override
    {
        const Colours shown = coloursOf(palette);
        if (!presenter_)
            return;
        if (shown == colours_) {
            present(frame);
            return;
        }
        presenter_->coloursChanged();
        presenter_->present(frame, shown, status_);
        presenter_->coloursChanged();
    }

    DisplayEvents pumpEvents(KeyQueue& keys) override
    {
        DisplayEvents events;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            take(event, keys, events);
#ifdef __EMSCRIPTEN__
        // What the page's own controls asked (its time line, a tap).
        for (int command = pageCommand(); command != 0; command = pageCommand())
            keys.push(command);
#endif
        if (cursorShown_ && SDL_GetTicks64() - cursorMoved_ > cursorIdleMs)
            showCursor(false);
        return events;
    }

    DisplayEvents waitEvents(KeyQueue& keys, double seconds) override
    {
#ifdef __EMSCRIPTEN__
        // SDL's wait would spin here: the clock's sleep hands the page back.
        ptc::Clock& clock = ptc::steadyClock();
        clock.sleepUntil(clock.seconds() + std::min(seconds, 0.05));
        DisplayEvents events = pumpEvents(keys);
        events.redraw = events.redraw || (presenter_ && presenter_->stale()); // the page was resized
        return events;
#else
        // Without an event to fill in, the wait leaves what came in the queue for pumpEvents.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(seconds * 1000));
        return pumpEvents(keys);
#endif
    }

    void take(const SDL_Event& event, KeyQueue& keys, DisplayEvents& events)
    {
        if (event.type == SDL_QUIT) {
            events.closeRequested = true;
        } else if (event.type == SDL_MOUSEMOTION && !fullscreen_) {
            showCursor(true);
        } else if (event.type == SDL_WINDOWEVENT) {
            const Uint8 what = event.window.event;
            if (what == SDL_WINDOWEVENT_EXPOSED || what == SDL_WINDOWEVENT_SIZE_CHANGED ||
                what == SDL_WINDOWEVENT_RESIZED || what == SDL_WINDOWEVENT_RESTORED)
                events.redraw = true;
        } else if (event.type == SDL_KEYDOWN) {
            const SDL_Keycode sym = event.key.keysym.sym;
            const int code = keyCode(sym);
            // Held down, the seeks and steps go on; nothing else repeats.
            if (event.key.repeat != 0 && code != Key::right && code != Key::left && code != '.' && code != ',')
                return;
            const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            if (sym == SDLK_F11 || ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && alt))
                events.toggleFullscreen = true;
            else if (sym == SDLK_F12 || sym == SDLK_PRINTSCREEN)
                ++events.screenshots;
            else
                keys.push(code);
        }
    }

    // The keys with no character, as the console names them; the rest by their character.
    static int keyCode(SDL_Keycode sym)
    {
        constexpr std::pair<SDL_Keycode, int> named[] = {
            {SDLK_ESCAPE, KeyQueue::escape}, {SDLK_RIGHT, Key::right},       {SDLK_LEFT, Key::left},
            {SDLK_DOWN, Key::down},          {SDLK_UP, Key::up},             {SDLK_PAGEDOWN, Key::pageDown},
            {SDLK_PAGEUP, Key::pageUp},      {SDLK_HOME, Key::home},
        };
        for (const auto& [key, code] : named)
            if (key == sym)
                return code;
        return static_cast<int>(sym & 0xFFFF);
    }

    static Colours coloursOf(const std::uint32_t* palette)
    {
        Colours colours;
        for (std::size_t i = 0; i < colours.size(); ++i)
            colours[i] = 0xFF000000u | (palette[i] & 0x00FFFFFFu);
        return colours;
    }

    void toggleFullscreen() override
    {
#ifndef __EMSCRIPTEN__ // the page does it, within the key's own event as browsers require
        if (!window_)
            return;
        SDL_Window* window = window_.get();
        fullscreen_ = !fullscreen_;
        if (fullscreen_) {
            SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
            // Sized to the desktop first, for where no window manager acts on the request.
            SDL_DisplayMode desktop;
            if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window), &desktop) == 0) {
                SDL_SetWindowPosition(window, 0, 0);
                SDL_SetWindowSize(window, desktop.w, desktop.h);
            }
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowFullscreen(window, 0);
            if (!leftFullscreenOnce_) {
                // Opened full screen: the first window gets a window's size.
                const WindowSize size = windowSize();
                windowed_ = SDL_Rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h};
                leftFullscreenOnce_ = true;
            }
            SDL_SetWindowSize(window, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
            SDL_SetWindowMinimumSize(window, smallestWindow.w, smallestWindow.h);
        }
        showCursor(!fullscreen_);
#endif
    }

private:
    // The cursor shows over a window while the mouse moves, and hides over the
    // picture after a moment of stillness; never over the full screen.
    void showCursor(bool shown)
    {
        cursorShown_ = shown;
        cursorMoved_ = SDL_GetTicks64();
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    }

    static WindowSize windowSize()
    {
        SDL_Rect usable{0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(0, &usable);
        return initialWindowSize(usable.w, usable.h);
    }

    static constexpr Uint64 cursorIdleMs = 2000;

    bool videoStarted_ = false;
    bool cursorShown_ = false;
    Uint64 cursorMoved_ = 0;
    bool fullscreen_ = false;
    bool leftFullscreenOnce_ = false;
    SDL_Rect windowed_{};
    WindowHandle window_;
    std::unique_ptr<Presenter> presenter_; // reset before the window it draws into
    Colours colours_{};
    ShowStatus status_;
    std::array<char, 96> line_{};
#ifdef __EMSCRIPTEN__
    const double* markedStages_ = nullptr; // the stages the page has marked
#endif
};

} // namespace

std::unique_ptr<Display> makeDisplay() { return std::make_unique<SdlDisplay>(); }

} // namespace sdl
