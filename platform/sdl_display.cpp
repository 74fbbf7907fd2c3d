/*
 * Shows a 320x200 paletted frame in an SDL window or full screen. open creates the window, a
 * renderer (falling back to software) and a streaming frame texture; present maps each palette
 * index to an opaque ARGB colour and draws the picture centred at 4:3 between black bars;
 * pumpEvents turns window and key events into a close request and queued keys. close tests and
 * resets every handle, so it can run at any point and more than once, which open relies on when a
 * step fails. Until setPalette is called, every index draws black.
 */
#include "platform/display.h"
#include "platform/frame.h"
#include "platform/ptc_error.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace ptc {

namespace {

[[noreturn]] void fail(const std::string& what)
{
    // Appends SDL's own last error text and throws, so callers do no cleanup after it.
    throw DynamicError(what + ": " + SDL_GetError());
}

// The 320x200 mode filled a 4:3 monitor, so each pixel was 1.2 times taller than
// wide. The frame is scaled nearest-neighbour to the largest whole multiple that
// fits the 4:3 picture, then smoothly to the exact size, so every source pixel
// keeps an even size and the picture stays crisp at any window size.
class SdlDisplay final : public Display {
public:
    // Opaque black for every index, so a frame presented before any palette is black.
    SdlDisplay() { colours_.fill(0xFF000000u); }
    ~SdlDisplay() override { close(); }

    void open(const std::string& title, bool windowed) override
    {
        // SDL is told not to install its own signal handlers, and vsync is off so present does not
        // wait for the display refresh.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            fail("cannot open the display");
        // Set before the driver check so that the close() below quits the subsystem again.
        videoStarted_ = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        // The offscreen and dummy drivers open windows nobody sees, so they count as no display.
        if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
            close();
            throw DynamicError("cannot open the display: no display available");
        }

        Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
        // A 4:3 size, three times 320 across, kept when windowed.
        int w = 960;
        int h = 720;
        if (windowed) {
            flags |= SDL_WINDOW_RESIZABLE;
        } else {
            // Sized to the desktop as well, so that the window fills the screen
            // even where no window manager acts on the full-screen request.
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_DisplayMode desktop;
            // If the desktop mode cannot be read, the 960x720 default stays.
            if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
                w = desktop.w;
                h = desktop.h;
            }
        }
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        if (window_ == nullptr) {
            // The message is built before close(), whose SDL calls may replace the error text.
            std::string message = std::string("cannot open a window: ") + SDL_GetError();
            close();
            throw DynamicError(message);
        }
        // Render-target support lets scaledTexture do the whole-multiple stage; without it present
        // falls back to one stretch.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
        if (renderer_ == nullptr)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) {
            std::string message = std::string("cannot draw into the window: ") + SDL_GetError();
            close();
            throw DynamicError(message);
        }
        frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frameWidth,
                                   frameHeight);
        if (frame_ == nullptr) {
            std::string message = std::string("cannot create the frame texture: ") + SDL_GetError();
            close();
            throw DynamicError(message);
        }
        // Nearest filtering keeps each source pixel a sharp block in the first scaling stage.
        SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
        if (!windowed)
            SDL_ShowCursor(SDL_DISABLE);
    }

    void close() override
    {
        // Textures go before the renderer that owns them, the renderer before its window.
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
        // Only a matching successful SDL_InitSubSystem is undone, so the destructor's close after
        // an explicit close does nothing more.
        if (videoStarted_) {
            SDL_ShowCursor(SDL_ENABLE);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            videoStarted_ = false;
        }
    }

    void setPalette(const std::uint32_t* palette) override
    {
        // Reads exactly 256 entries; the top byte is ignored and alpha forced opaque, e.g.
        // 0x00123456 becomes 0xFF123456.
        for (int i = 0; i < 256; ++i)
            colours_[static_cast<std::size_t>(i)] = 0xFF000000u | (palette[i] & 0x00FFFFFFu);
    }

    void present(const std::uint8_t* frame) override
    {
        void* target = nullptr;
        int pitch = 0;
        // The locked pitch is in bytes and may exceed four bytes per pixel times the width, so
        // each row starts at y * pitch.
        if (SDL_LockTexture(frame_, nullptr, &target, &pitch) != 0)
            fail("cannot update the frame texture");
        for (int y = 0; y < frameHeight; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target) + y * pitch);
            const std::uint8_t* src = frame + y * frameWidth;
            for (int x = 0; x < frameWidth; ++x)
                row[x] = colours_[src[x]];
        }
        SDL_UnlockTexture(frame_);

        int outW = 0;
        int outH = 0;
        if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0)
            fail("cannot read the window size");
        // Uses the output size in pixels, which with high-DPI can exceed the window's size.
        SDL_Rect picture = fitPicture(outW, outH);

        // The clear paints the bars left beside or above the 4:3 picture.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Texture* scaled = scaledTexture(picture.w, picture.h);
        if (scaled != nullptr) {
            // Frame to a whole multiple with nearest filtering, then that texture to the exact
            // picture with linear filtering.
            SDL_SetRenderTarget(renderer_, scaled);
            SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
            // The window must be the target again before the final copy.
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, scaled, nullptr, &picture);
        } else {
            // No render target: one nearest stretch, so source pixels may differ in size by one.
            SDL_RenderCopy(renderer_, frame_, nullptr, &picture);
        }
        SDL_RenderPresent(renderer_);
    }

    bool pumpEvents(KeyQueue& keys) override
    {
        bool closeRequested = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                closeRequested = true;
            } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
                SDL_Keycode sym = event.key.keysym.sym;
                // Escape gets the queue's own code; other keycodes keep only their low 16 bits,
                // e.g. SDLK_a stays 97.
                keys.push(sym == SDLK_ESCAPE ? KeyQueue::escape : static_cast<int>(sym & 0xFFFF));
            }
        }
        return closeRequested;
    }

private:
    static SDL_Rect fitPicture(int outW, int outH)
    {
        int w = outW;
        // E.g. 1920x1080: h = 1440 exceeds 1080, so h = 1080, w = 1440, placed at (240, 0).
        int h = outW * 3 / 4;
        if (h > outH) {
            h = outH;
            w = outH * 4 / 3;
        }
        // At least 1x1, so a zero-sized output still gives a usable rectangle.
        w = std::max(w, 1);
        h = std::max(h, 1);
        return SDL_Rect{(outW - w) / 2, (outH - h) / 2, w, h};
    }

    // The nearest-neighbour stage: a whole multiple of 320x200, one per axis.
    SDL_Texture* scaledTexture(int pictureW, int pictureH)
    {
        if (!SDL_RenderTargetSupported(renderer_))
            return nullptr;
        // Whole multiples per axis, never below 1: a 1440x1080 picture gives 4 and 5, a 1280x1000
        // texture.
        const int w = frameWidth * std::max(1, pictureW / frameWidth);
        const int h = frameHeight * std::max(1, pictureH / frameHeight);
        // Reused until a size change alters the multiples.
        if (scaled_ != nullptr && w == scaledW_ && h == scaledH_)
            return scaled_;
        if (scaled_ != nullptr)
            SDL_DestroyTexture(scaled_);
        // On failure scaled_ stays null, present draws without the middle stage, and the next call
        // tries again.
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (scaled_ != nullptr)
            SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
        scaledW_ = w;
        scaledH_ = h;
        return scaled_;
    }

    // Whether this object's video subsystem start is still to be undone by close().
    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr;
    SDL_Texture* scaled_ = nullptr;
    std::array<std::uint32_t, 256> colours_{};
    // Size of scaled_, compared to decide whether it can be reused.
    int scaledW_ = 0;
    int scaledH_ = 0;
};

} // namespace

// Nothing is opened until open() is called.
std::unique_ptr<Display> makeSdlDisplay() { return std::make_unique<SdlDisplay>(); }

} // namespace ptc
