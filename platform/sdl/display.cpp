#include "platform/sdl/display.h"

#include "assets/embedded.h"
#include "platform/console/clock.h"
#include "platform/console/error.h"
#include "platform/console/frame.h"
#include "platform/console/key.h"
#include "platform/console/scaling.h"
#include "platform/console/status_line.h"
#include "platform/system/files.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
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
EM_JS(void, pageStatus, (int shown, const char* line, double seconds, double length, int paused,
                         const double* starts, const char* const* names, int stages), {
    if (!Module.zantorShow) return;
    const marks = [], called = [];
    for (let i = 0; i < stages; ++i) {
        marks.push(HEAPF64[(starts >> 3) + i]);
        called.push(UTF8ToString(HEAPU32[(names >> 2) + i]));
    }
    Module.zantorShow.status({ shown: shown !== 0, line: UTF8ToString(line), seconds, length, paused: paused !== 0,
                               stages: marks, names: called });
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

[[noreturn]] void fail(const std::string& what)
{
    throw DynamicError(what + ": " + SDL_GetError());
}

#ifndef __EMSCRIPTEN__
// True when the renderer draws through OpenGL done on the processor (Mesa's
// llvmpipe or softpipe, as in a virtual machine without a GPU).
bool softwareOpenGl(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr)
        return false;
    const auto* name = reinterpret_cast<const char*>(getString(0x1F01)); // GL_RENDERER
    if (name == nullptr)
        return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, soft) != nullptr)
            return true;
    return false;
}
#endif

class SdlDisplay final : public Display {
public:
    SdlDisplay() { colours_.fill(0xFF000000u); }
    ~SdlDisplay() override { close(); }

    void open(const std::string& title, bool windowed) override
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
        if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
            close();
            throw DynamicError("cannot open the display: no display available");
        }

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
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (window_ == nullptr) {
            std::string message = std::string("cannot open a window: ") + SDL_GetError();
            close();
            throw DynamicError(message);
        }
        setIcon(window_);
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        fullscreen_ = !windowed;
        leftFullscreenOnce_ = windowed;
        createRenderer();
        // After the renderer: creating an OpenGL renderer may replace the X
        // window, and the size hint with it.
        SDL_SetWindowMinimumSize(window_, smallestWindow.w, smallestWindow.h);
        showCursor(!fullscreen_);
    }

    void close() override
    {
        if (scaled_ != nullptr)
            SDL_DestroyTexture(scaled_);
        if (frame_ != nullptr)
            SDL_DestroyTexture(frame_);
        if (renderer_ != nullptr)
            SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr)
            SDL_DestroyWindow(window_);
        scaled_ = frame_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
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
        for (int i = 0; i < 256; ++i)
            colours_[static_cast<std::size_t>(i)] = 0xFF000000u | (palette[i] & 0x00FFFFFFu);
#ifndef __EMSCRIPTEN__
        mappedFormat_ = SDL_PIXELFORMAT_UNKNOWN;
#endif
    }

    void present(const std::uint8_t* frame) override
    {
#ifndef __EMSCRIPTEN__
        if (renderer_ == nullptr) {
            presentToSurface(frame);
            return;
        }
#endif
        void* target = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(frame_, nullptr, &target, &pitch) != 0)
            fail("cannot update the frame texture");
        for (int y = 0; y < frameHeight; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target) + y * pitch);
            const std::uint8_t* src = frame + y * frameWidth;
            for (int x = 0; x < frameWidth; ++x)
                row[x] = colours_[src[x]];
        }
        SDL_UnlockTexture(frame_);
#ifdef __EMSCRIPTEN__
        presentToCanvas();
#else
        presentToWindow();
#endif
    }

#ifdef __EMSCRIPTEN__
    // The canvas holds the nearest-neighbour stage and the page shows it at
    // the picture's size, reduced smoothly by the browser: the native look,
    // without a render target (which makes WebGL wait on the GPU every frame).
    Scaling canvasScaling() const
    {
        double pageW = 0;
        double pageH = 0;
        emscripten_get_element_css_size(pageElement, &pageW, &pageH);
        const double ratio = emscripten_get_device_pixel_ratio();
        return chooseScaling(std::max(1, static_cast<int>(std::lround(pageW * ratio))),
                             std::max(1, static_cast<int>(std::lround(pageH * ratio))), maxTextureSize_);
    }

    bool laidOutAs(const Scaling& s) const
    {
        return s.stageW == laidOut_.stageW && s.stageH == laidOut_.stageH && s.pictureW == laidOut_.pictureW &&
               s.pictureH == laidOut_.pictureH;
    }

    void presentToCanvas()
    {
        const Scaling s = canvasScaling();
        if (!laidOutAs(s)) {
            const double ratio = emscripten_get_device_pixel_ratio();
            SDL_SetWindowSize(window_, s.stageW, s.stageH);
            emscripten_set_element_css_size(canvasElement, s.pictureW / ratio, s.pictureH / ratio);
            laidOut_ = s;
        }
        SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }
#else
    // Where the processor draws anyway (OpenGL in software, or none), the
    // scaled picture goes straight into the window: the same look as the
    // render target's, at a fraction of its cost there.
    void presentToSurface(const std::uint8_t* frame)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr)
            fail("cannot draw into the window");
        const Scaling s = chooseScaling(surface->w, surface->h, unlimitedStage);
        if (surface->format->format != mappedFormat_) {
            for (std::size_t i = 0; i < colours_.size(); ++i) {
                const std::uint32_t c = colours_[i];
                mapped_[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                                        static_cast<Uint8>(c));
            }
            mappedFormat_ = surface->format->format;
        }
        const int right = s.pictureX + s.pictureW;
        const int bottom = s.pictureY + s.pictureH;
        const std::array<SDL_Rect, 4> bars{{{0, 0, surface->w, s.pictureY},
                                            {0, bottom, surface->w, surface->h - bottom},
                                            {0, s.pictureY, s.pictureX, s.pictureH},
                                            {right, s.pictureY, surface->w - right, s.pictureH}}};
        SDL_FillRects(surface, bars.data(), static_cast<int>(bars.size()), SDL_MapRGB(surface->format, 0, 0, 0));
        if (SDL_LockSurface(surface) != 0)
            fail("cannot draw into the window");
        scaler_.prepare(s);
        auto* origin = static_cast<std::uint8_t*>(surface->pixels) + s.pictureY * surface->pitch + s.pictureX * 4;
        scaler_.scale(frame, mapped_.data(), reinterpret_cast<std::uint32_t*>(origin), surface->pitch);
        drawStatus(surface);
        SDL_UnlockSurface(surface);
        if (SDL_UpdateWindowSurface(window_) != 0)
            fail("cannot show the frame");
    }

    void presentToWindow()
    {
        int outW = 0;
        int outH = 0;
        if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0)
            fail("cannot read the window size");
        const Scaling s = chooseScaling(outW, outH, maxTextureSize_);
        const SDL_Rect picture{s.pictureX, s.pictureY, s.pictureW, s.pictureH};

        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Texture* scaled = scaledTexture(s.stageW, s.stageH);
        if (scaled != nullptr) {
            SDL_SetRenderTarget(renderer_, scaled);
            SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, scaled, nullptr, &picture);
        } else {
            SDL_RenderCopy(renderer_, frame_, nullptr, &picture);
        }
        drawStatus(outW, outH);
        SDL_RenderPresent(renderer_);
    }

    // Over the picture, darkened beneath: half of each colour, then the text white.
    void drawStatus(SDL_Surface* surface)
    {
        if (!status_.shown)
            return;
        layoutStatus(status_.line, surface->w, surface->h, layout_);
        const SDL_Rect band = clipped(layout_.band, surface->w, surface->h);
        for (int y = band.y; y < band.y + band.h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                         y * surface->pitch) + band.x;
            for (int x = 0; x < band.w; ++x)
                row[x] = (row[x] >> 1) & 0x7F7F7F7Fu;
        }
        const Uint32 white = SDL_MapRGB(surface->format, 255, 255, 255);
        for (int i = 0; i < layout_.count; ++i) {
            const SDL_Rect run = clipped(layout_.runs[static_cast<std::size_t>(i)], surface->w, surface->h);
            for (int y = run.y; y < run.y + run.h; ++y)
                std::fill_n(reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                             y * surface->pitch) + run.x,
                            run.w, white);
        }
    }

    void drawStatus(int w, int h)
    {
        if (!status_.shown)
            return;
        layoutStatus(status_.line, w, h, layout_);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 128);
        const SDL_Rect band = clipped(layout_.band, w, h);
        SDL_RenderFillRect(renderer_, &band);
        SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
        for (int i = 0; i < layout_.count; ++i) {
            const SDL_Rect run = clipped(layout_.runs[static_cast<std::size_t>(i)], w, h);
            SDL_RenderFillRect(renderer_, &run);
        }
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    }

    static SDL_Rect clipped(const StatusRect& r, int w, int h)
    {
        const int x0 = std::clamp(r.x, 0, w), y0 = std::clamp(r.y, 0, h);
        const int x1 = std::clamp(r.x + r.w, 0, w), y1 = std::clamp(r.y + r.h, 0, h);
        return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    }
#endif

    void status(const ShowStatus& status) override
    {
        status_.shown = status.shown;
        std::snprintf(line_.data(), line_.size(), "%s", status.line);
        status_.line = line_.data();
#ifdef __EMSCRIPTEN__
        pageStatus(status.shown ? 1 : 0, line_.data(), status.seconds, status.length, status.paused ? 1 : 0,
                   status.stageStarts.data(), status.stageNames.data(),
                   static_cast<int>(std::min(status.stageStarts.size(), status.stageNames.size())));
#endif
    }

    void redraw(const std::uint8_t* frame) override { present(frame); }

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
        events.redraw = events.redraw || !laidOutAs(canvasScaling()); // the page was resized
        return events;
#else
        SDL_Event event;
        DisplayEvents events;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(seconds * 1000)) != 0) {
            take(event, keys, events);
            DisplayEvents rest = pumpEvents(keys);
            rest.closeRequested = rest.closeRequested || events.closeRequested;
            rest.toggleFullscreen = rest.toggleFullscreen || events.toggleFullscreen;
            rest.screenshots += events.screenshots;
            rest.redraw = rest.redraw || events.redraw;
            return rest;
        }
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

    void toggleFullscreen() override
    {
#ifndef __EMSCRIPTEN__ // the page does it, within the key's own event as browsers require
        if (window_ == nullptr)
            return;
        fullscreen_ = !fullscreen_;
        if (fullscreen_) {
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
            // Sized to the desktop first, for where no window manager acts on the request.
            SDL_DisplayMode desktop;
            if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window_), &desktop) == 0) {
                SDL_SetWindowPosition(window_, 0, 0);
                SDL_SetWindowSize(window_, desktop.w, desktop.h);
            }
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            SDL_SetWindowFullscreen(window_, 0);
            if (!leftFullscreenOnce_) {
                // Opened full screen: the first window gets a window's size.
                const WindowSize size = windowSize();
                windowed_ = SDL_Rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h};
                leftFullscreenOnce_ = true;
            }
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
            SDL_SetWindowMinimumSize(window_, smallestWindow.w, smallestWindow.h);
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

    void createRenderer()
    {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
#ifndef __EMSCRIPTEN__
        if (renderer_ == nullptr || softwareOpenGl(renderer_)) {
            if (renderer_ != nullptr)
                SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            if (drawsIntoWindowSurface())
                return;
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
        }
#endif
        if (renderer_ == nullptr)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) {
            std::string message = std::string("cannot draw into the window: ") + SDL_GetError();
            close();
            throw DynamicError(message);
        }
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.max_texture_width > 0)
            maxTextureSize_ = std::min(info.max_texture_width, info.max_texture_height);
        frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frameWidth,
                                   frameHeight);
        if (frame_ == nullptr) {
            std::string message = std::string("cannot create the frame texture: ") + SDL_GetError();
            close();
            throw DynamicError(message);
        }
        SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    }

#ifndef __EMSCRIPTEN__
    bool drawsIntoWindowSurface()
    {
        // Straight into the window (X11's shared memory), not through a texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const SDL_Surface* surface = SDL_GetWindowSurface(window_);
        return surface != nullptr && surface->format->BytesPerPixel == 4;
    }
#endif

    // The nearest-neighbour stage, kept while the window keeps its size.
    SDL_Texture* scaledTexture(int w, int h)
    {
        if (!SDL_RenderTargetSupported(renderer_))
            return nullptr;
        if (scaled_ != nullptr && w == scaledW_ && h == scaledH_)
            return scaled_;
        if (scaled_ != nullptr)
            SDL_DestroyTexture(scaled_);
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (scaled_ != nullptr)
            SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
        scaledW_ = w;
        scaledH_ = h;
        return scaled_;
    }

    static constexpr Uint64 cursorIdleMs = 2000;
#ifdef __EMSCRIPTEN__
    // The page's elements: the area the picture fills, and SDL's canvas.
    static constexpr const char* pageElement = "#page";
    static constexpr const char* canvasElement = "#canvas";
    Scaling laidOut_{}; // the canvas's size and shown size, as last set
#endif

    bool videoStarted_ = false;
    bool cursorShown_ = false;
    Uint64 cursorMoved_ = 0;
    bool fullscreen_ = false;
    bool leftFullscreenOnce_ = false;
#ifndef __EMSCRIPTEN__
    // The window surface's stage is the processor's own: no texture limit.
    static constexpr int unlimitedStage = 1 << 20;
    PictureScaler scaler_;
    std::array<std::uint32_t, 256> mapped_{}; // the palette in the window surface's format,
    Uint32 mappedFormat_ = SDL_PIXELFORMAT_UNKNOWN; // that one (unknown: to be mapped again)
#endif
    SDL_Rect windowed_{};
    int maxTextureSize_ = 4096;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr;
    SDL_Texture* scaled_ = nullptr;
    std::array<std::uint32_t, 256> colours_{};
    ShowStatus status_;
    std::array<char, 96> line_{};
    StatusLayout layout_;
    int scaledW_ = 0;
    int scaledH_ = 0;
};

} // namespace

std::unique_ptr<Display> makeDisplay() { return std::make_unique<SdlDisplay>(); }

} // namespace sdl
