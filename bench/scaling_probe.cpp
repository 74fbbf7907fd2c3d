// How many output pixels are blended at each edge between two source pixels,
// for the two-stage scaling at a few window sizes: the nearest-neighbour stage
// rounded down (then enlarged smoothly) against rounded up (then reduced
// smoothly). Draws a 320x200 checkerboard of black and white through SDL's
// renderer, reads the picture back and counts the grey pixels along a row and
// a column. Needs a display (Xvfb will do).
//   scaling_probe
#include "platform/console/frame.h"
#include "platform/console/scaling.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Stripes one source pixel wide, across (changing along a row) or down.
double measure(int outW, int outH, bool roundUp, bool across)
{
    SDL_Window* window = SDL_CreateWindow("probe", 0, 0, outW, outH, 0);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
    SDL_Texture* frame =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frameWidth, frameHeight);
    std::vector<std::uint32_t> board(frameBytes);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
            board[static_cast<std::size_t>(y * frameWidth + x)] = (across ? x : y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    SDL_UpdateTexture(frame, nullptr, board.data(), frameWidth * 4);
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);

    const ptc::Scaling s = ptc::chooseScaling(outW, outH, 16384);
    const int stageW = roundUp ? s.stageW : frameWidth * std::max(1, s.pictureW / frameWidth);
    const int stageH = roundUp ? s.stageH : frameHeight * std::max(1, s.pictureH / frameHeight);
    SDL_Texture* stage =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, stageW, stageH);
    SDL_SetTextureScaleMode(stage, SDL_ScaleModeLinear);
    SDL_SetRenderTarget(renderer, stage);
    SDL_RenderCopy(renderer, frame, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect picture{s.pictureX, s.pictureY, s.pictureW, s.pictureH};
    SDL_RenderCopy(renderer, stage, nullptr, &picture);
    std::vector<std::uint32_t> shot(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH));
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shot.data(), outW * 4);

    auto grey = [&](int x, int y) {
        const std::uint32_t v =
            shot[static_cast<std::size_t>(y) * static_cast<std::size_t>(outW) + static_cast<std::size_t>(x)] & 0xFFFFFF;
        return v != 0 && v != 0xFFFFFF;
    };
    int blended = 0;
    const int midY = s.pictureY + s.pictureH / 2, midX = s.pictureX + s.pictureW / 2;
    if (across)
        for (int x = s.pictureX + 1; x < s.pictureX + s.pictureW - 1; ++x)
            blended += grey(x, midY);
    else
        for (int y = s.pictureY + 1; y < s.pictureY + s.pictureH - 1; ++y)
            blended += grey(midX, y);
    SDL_DestroyTexture(stage);
    SDL_DestroyTexture(frame);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return blended / static_cast<double>(across ? frameWidth - 1 : frameHeight - 1);
}

} // namespace

int main()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "scaling_probe: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("picture      blended pixels per edge (across, down)\n");
    std::printf("             stage rounded down      stage rounded up\n");
    for (auto [w, h] : {std::pair{1440, 1080}, std::pair{800, 600}, std::pair{533, 400}, std::pair{500, 375},
                        std::pair{960, 720}}) {
        std::printf("%4dx%-4d    %5.2f %5.2f             %5.2f %5.2f\n", w, h, measure(w, h, false, true),
                    measure(w, h, false, false), measure(w, h, true, true), measure(w, h, true, false));
    }
    SDL_Quit();
    return 0;
}
