// Natively, through an SDL renderer: the frame enlarged nearest-neighbour to
// the stage (a render target), then reduced smoothly to the picture's size,
// letterboxed in black, the status line over it.
#include "platform/console/scaling.h"
#include "platform/console/status_line.h"
#include "platform/sdl/presenter.h"

#include <algorithm>

namespace sdl {

namespace {

using ptc::StatusRect;

// Clamps both corners to the w by h output, so a partly visible rectangle is cut to its visible
// part and one wholly outside gets zero width or height; for example x -5 and width 20 on an
// output 10 wide gives x 0 and width 10.
SDL_Rect clipped(const StatusRect& r, int w, int h)
{
    const int x0 = std::clamp(r.x, 0, w), y0 = std::clamp(r.y, 0, h);
    const int x1 = std::clamp(r.x + r.w, 0, w), y1 = std::clamp(r.y + r.h, 0, h);
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

class RendererPresenter final : public Presenter {
public:
    explicit RendererPresenter(RendererHandle renderer)
        : renderer_(std::move(renderer)), frame_(makeFrameTexture(renderer_.get())),
          maxTextureSize_(maxTextureSize(renderer_.get()))
    {
    }

    void present(const std::uint8_t* frame, const Colours& colours, const ptc::ShowStatus& status) override
    {
        uploadFrame(frame_.get(), frame, colours);
        int outW = 0;
        int outH = 0;
        // The size in the renderer's pixels, which chooseScaling lays the stage and the picture
        // out in; a failure throws through fail.
        if (SDL_GetRendererOutputSize(renderer_.get(), &outW, &outH) != 0)
            fail("cannot read the window size");
        const ptc::Scaling s = ptc::chooseScaling(outW, outH, maxTextureSize_);
        const SDL_Rect picture{s.pictureX, s.pictureY, s.pictureW, s.pictureH};

        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer_.get());
        // The frame is first enlarged nearest-neighbour into the stage-sized target, then that
        // target, scaled linearly, is reduced into the picture's rectangle. Without a target the
        // frame goes straight to the picture with nearest scaling.
        SDL_Texture* scaled = scaledTexture(s.stageW, s.stageH);
        if (scaled != nullptr) {
            SDL_SetRenderTarget(renderer_.get(), scaled);
            SDL_RenderCopy(renderer_.get(), frame_.get(), nullptr, nullptr);
            // The target must be reset to the window before the second copy, or the stage would be
            // drawn into itself.
            SDL_SetRenderTarget(renderer_.get(), nullptr);
            SDL_RenderCopy(renderer_.get(), scaled, nullptr, &picture);
        } else {
            SDL_RenderCopy(renderer_.get(), frame_.get(), nullptr, &picture);
        }
        if (status.shown)
            drawStatus(status.line, outW, outH);
        SDL_RenderPresent(renderer_.get());
    }

private:
    // Over the picture, darkened beneath, the text white.
    void drawStatus(const char* line, int w, int h)
    {
        SDL_Renderer* r = renderer_.get();
        ptc::layoutStatus(line, w, h, layout_);
        // Blending makes the half-transparent black darken the picture beneath rather than replace
        // it.
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 128);
        const SDL_Rect band = clipped(layout_.band, w, h);
        SDL_RenderFillRect(r, &band);
        SDL_SetRenderDrawColor(r, 255, 255, 255, 255);
        for (int i = 0; i < layout_.count; ++i) {
            const SDL_Rect run = clipped(layout_.runs[static_cast<std::size_t>(i)], w, h);
            SDL_RenderFillRect(r, &run);
        }
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    }

    // The nearest-neighbour stage, kept while the window keeps its size.
    SDL_Texture* scaledTexture(int w, int h)
    {
        if (!SDL_RenderTargetSupported(renderer_.get()))
            return nullptr;
        // The target is reused while the stage keeps its size. A failed creation leaves scaled_
        // empty, so the next call tries again, and the caller copies the frame directly meanwhile.
        if (scaled_ && w == scaledW_ && h == scaledH_)
            return scaled_.get();
        scaled_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h));
        if (scaled_)
            SDL_SetTextureScaleMode(scaled_.get(), SDL_ScaleModeLinear);
        scaledW_ = w;
        scaledH_ = h;
        return scaled_.get();
    }

    RendererHandle renderer_;
    TextureHandle frame_;
    TextureHandle scaled_; // declared after the renderer: destroyed before it
    int scaledW_ = 0;
    int scaledH_ = 0;
    int maxTextureSize_;
    // Reused each frame and filled again by layoutStatus before drawing.
    ptc::StatusLayout layout_;
};

} // namespace

std::unique_ptr<Presenter> makeRendererPresenter(RendererHandle renderer)
{
    return std::make_unique<RendererPresenter>(std::move(renderer));
}

} // namespace sdl
