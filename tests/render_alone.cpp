// The render layer on its own, with only the layers below it: it knows no
// effect, so a program that draws with it links without the effects library.
#include "render/gouraud.h"
#include "render/picture.h"
#include "render/textured_triangle.h"

#include <array>
#include <cstdio>

int main()
{
    std::array<std::uint8_t, frameBytes> frame{};
    fillGouraudTriangle(10, 10, 300, 40, 150, 190, 0, 200, 100, frame.data());
    decodePicture(frameBytes, CreditSheet.data(), credits_picture, static_cast<int>(credits_pictureSize));
    int painted = 0;
    for (std::uint8_t p : frame)
        painted += p != 0;
    std::printf("%d pixels painted\n", painted);
    return painted > 20000 ? 0 : 1;
}
