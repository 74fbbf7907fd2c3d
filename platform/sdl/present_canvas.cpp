// In a browser: the canvas holds the nearest-neighbour stage and the page
// shows it at the picture's size, reduced smoothly by the browser — the
// native look, without a render target (which makes WebGL wait on the GPU
// every frame). The status line is the page's own.
#include "platform/console/scaling.h"
#include "platform/sdl/presenter.h"

#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>

namespace sdl {

namespace {

// The page's elements: the area the picture fills, and SDL's canvas.
constexpr const char* pageElement = "#page";
constexpr const char* canvasElement = "#canvas";

class CanvasPresenter final : public Presenter {
public:
    explicit CanvasPresenter(RendererHandle renderer)
        : renderer_(std::move(renderer)), frame_(makeFrameTexture(renderer_.get())),
          maxTextureSize_(maxTextureSize(renderer_.get()))
    {
    }

    void present(const std::uint8_t* frame, const Colours& colours, const ptc::ShowStatus&) override
    {
        uploadFrame(frame_.get(), frame, colours);
        const ptc::Scaling s = canvasScaling();
        if (!laidOutAs(s)) {
            const double ratio = emscripten_get_device_pixel_ratio();
            SDL_Window* window = SDL_RenderGetWindow(renderer_.get());
            SDL_SetWindowSize(window, s.stageW, s.stageH);
            emscripten_set_element_css_size(canvasElement, s.pictureW / ratio, s.pictureH / ratio);
            laidOut_ = s;
        }
        SDL_RenderCopy(renderer_.get(), frame_.get(), nullptr, nullptr);
        SDL_RenderPresent(renderer_.get());
    }

    bool stale() override { return !laidOutAs(canvasScaling()); }

private:
    ptc::Scaling canvasScaling() const
    {
        double pageW = 0;
        double pageH = 0;
        emscripten_get_element_css_size(pageElement, &pageW, &pageH);
        const double ratio = emscripten_get_device_pixel_ratio();
        return ptc::chooseScaling(std::max(1, static_cast<int>(std::lround(pageW * ratio))),
                                  std::max(1, static_cast<int>(std::lround(pageH * ratio))), maxTextureSize_);
    }

    bool laidOutAs(const ptc::Scaling& s) const
    {
        return s.stageW == laidOut_.stageW && s.stageH == laidOut_.stageH && s.pictureW == laidOut_.pictureW &&
               s.pictureH == laidOut_.pictureH;
    }

    RendererHandle renderer_;
    TextureHandle frame_; // declared after the renderer: destroyed before it
    int maxTextureSize_;
    ptc::Scaling laidOut_{}; // the canvas's size and shown size, as last set
};

} // namespace

std::unique_ptr<Presenter> makeRendererPresenter(RendererHandle renderer)
{
    return std::make_unique<CanvasPresenter>(std::move(renderer));
}

} // namespace sdl
