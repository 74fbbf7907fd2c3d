#pragma once
// How frames reach the window, chosen once it is open: through an SDL
// renderer (the nearest-neighbour stage as a texture, reduced smoothly),
// straight into the window's surface where the processor draws anyway, or,
// in a browser, onto the page's canvas.
#include "platform/console/display.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace sdl {

// SDL's objects, destroyed with their owners.
struct SdlDestroy {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using WindowHandle = std::unique_ptr<SDL_Window, SdlDestroy>;
using RendererHandle = std::unique_ptr<SDL_Renderer, SdlDestroy>;
using TextureHandle = std::unique_ptr<SDL_Texture, SdlDestroy>;

// The palette as the window shows it: 256 entries 0xFFRRGGBB.
using Colours = std::array<std::uint32_t, 256>;

class Presenter {
public:
    virtual ~Presenter() = default;
    // frame: 320x200 indices; the status line drawn over the window when shown.
    virtual void present(const std::uint8_t* frame, const Colours& colours, const ptc::ShowStatus& status) = 0;
    // The colours changed: one that keeps them mapped maps them again.
    virtual void coloursChanged() {}
    // True when the picture's place changed since it was last shown (a page resized).
    virtual bool stale() { return false; }
};

// The way for this window; throws ptc::DynamicError when there is none.
std::unique_ptr<Presenter> makePresenter(SDL_Window* window);

// What the ways share (presenter.cpp), and each way (present_*.cpp).
[[noreturn]] void fail(const std::string& what);
// A renderer's 320x200 streaming texture, enlarged nearest-neighbour.
TextureHandle makeFrameTexture(SDL_Renderer* renderer);
// The largest texture side the renderer takes.
int maxTextureSize(SDL_Renderer* renderer);
void uploadFrame(SDL_Texture* texture, const std::uint8_t* frame, const Colours& colours);
// Natively onto the window through the renderer; in a browser onto the canvas.
std::unique_ptr<Presenter> makeRendererPresenter(RendererHandle renderer);
#ifndef __EMSCRIPTEN__
std::unique_ptr<Presenter> makeSurfacePresenter(SDL_Window* window);
#endif

} // namespace sdl
