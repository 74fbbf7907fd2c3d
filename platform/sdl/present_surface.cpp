// Natively, where the processor draws anyway (OpenGL in software, or none):
// the picture scaled by our own scaler straight into the window's surface,
// the status line over it.
#include "platform/console/scaling.h"
#include "platform/console/status_line.h"
#include "platform/sdl/presenter.h"

#include <algorithm>
#include <array>

namespace sdl {

namespace {

using ptc::StatusRect;

// The part of a rectangle inside the surface, as row spans.
SDL_Rect inside(const StatusRect& r, const SDL_Surface* surface)
{
    const int x0 = std::clamp(r.x, 0, surface->w), y0 = std::clamp(r.y, 0, surface->h);
    const int x1 = std::clamp(r.x + r.w, 0, surface->w), y1 = std::clamp(r.y + r.h, 0, surface->h);
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

std::uint32_t* row(SDL_Surface* surface, int y, int x)
{
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch) + x;
}

class SurfacePresenter final : public Presenter {
public:
    explicit SurfacePresenter(SDL_Window* window) : window_(window) {}

    void coloursChanged() override { mappedFormat_ = SDL_PIXELFORMAT_UNKNOWN; }

    void present(const std::uint8_t* frame, const Colours& colours, const ptc::ShowStatus& status) override
    {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr)
            fail("cannot draw into the window");
        const ptc::Scaling s = ptc::chooseScaling(surface->w, surface->h, unlimitedStage);
        if (surface->format->format != mappedFormat_) {
            for (std::size_t i = 0; i < colours.size(); ++i) {
                const std::uint32_t c = colours[i];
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
        if (status.shown)
            drawStatus(status.line, surface);
        SDL_UnlockSurface(surface);
        if (SDL_UpdateWindowSurface(window_) != 0)
            fail("cannot show the frame");
    }

private:
    // Over the picture, darkened beneath (half of each colour), the text white.
    void drawStatus(const char* line, SDL_Surface* surface)
    {
        ptc::layoutStatus(line, surface->w, surface->h, layout_);
        const SDL_Rect band = inside(layout_.band, surface);
        for (int y = band.y; y < band.y + band.h; ++y)
            for (std::uint32_t* p = row(surface, y, band.x); p != row(surface, y, band.x + band.w); ++p)
                *p = (*p >> 1) & 0x7F7F7F7Fu;
        const Uint32 white = SDL_MapRGB(surface->format, 255, 255, 255);
        for (int i = 0; i < layout_.count; ++i) {
            const SDL_Rect run = inside(layout_.runs[static_cast<std::size_t>(i)], surface);
            for (int y = run.y; y < run.y + run.h; ++y)
                std::fill_n(row(surface, y, run.x), run.w, white);
        }
    }

    // The window surface's stage is the processor's own: no texture limit.
    static constexpr int unlimitedStage = 1 << 20;
    SDL_Window* window_;
    ptc::PictureScaler scaler_;
    std::array<std::uint32_t, 256> mapped_{};        // the colours in the window surface's format,
    Uint32 mappedFormat_ = SDL_PIXELFORMAT_UNKNOWN; // that one (unknown: to be mapped again)
    ptc::StatusLayout layout_;
};

} // namespace

std::unique_ptr<Presenter> makeSurfacePresenter(SDL_Window* window)
{
    return std::make_unique<SurfacePresenter>(window);
}

} // namespace sdl
