#include "platform/sdl/presenter.h"

#include "platform/console/error.h"
#include "platform/console/frame.h"

#include <algorithm>
#include <cstring>

namespace sdl {

namespace {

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

bool drawsIntoWindowSurface(SDL_Window* window)
{
    // Straight into the window (X11's shared memory), not through a texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const SDL_Surface* surface = SDL_GetWindowSurface(window);
    return surface != nullptr && surface->format->BytesPerPixel == 4;
}
#endif

} // namespace

void fail(const std::string& what)
{
    throw ptc::DynamicError(what + ": " + SDL_GetError());
}

std::unique_ptr<Presenter> makePresenter(SDL_Window* window)
{
    RendererHandle renderer(SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE));
#ifndef __EMSCRIPTEN__
    // Where the processor draws anyway (OpenGL in software, or none), the
    // scaled picture goes straight into the window: the same look as the
    // render target's, at a fraction of its cost there.
    if (!renderer || softwareOpenGl(renderer.get())) {
        renderer.reset();
        if (drawsIntoWindowSurface(window))
            return makeSurfacePresenter(window);
        renderer.reset(SDL_CreateRenderer(window, -1, 0));
    }
#endif
    if (!renderer)
        renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    if (!renderer)
        fail("cannot draw into the window");
    return makeRendererPresenter(std::move(renderer));
}

int maxTextureSize(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.max_texture_width > 0)
        return std::min(info.max_texture_width, info.max_texture_height);
    return 4096;
}

TextureHandle makeFrameTexture(SDL_Renderer* renderer)
{
    TextureHandle frame(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                          frameWidth, frameHeight));
    if (!frame)
        fail("cannot create the frame texture");
    SDL_SetTextureScaleMode(frame.get(), SDL_ScaleModeNearest);
    return frame;
}

void uploadFrame(SDL_Texture* texture, const std::uint8_t* frame, const Colours& colours)
{
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &target, &pitch) != 0)
        fail("cannot update the frame texture");
    for (int y = 0; y < frameHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target) + y * pitch);
        const std::uint8_t* src = frame + y * frameWidth;
        for (int x = 0; x < frameWidth; ++x)
            row[x] = colours[src[x]];
    }
    SDL_UnlockTexture(texture);
}

} // namespace sdl
