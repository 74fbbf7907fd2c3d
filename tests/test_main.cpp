#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // No test may reach a real sound card or display.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
