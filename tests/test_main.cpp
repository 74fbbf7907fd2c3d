#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // No test may reach a real sound card or display.
#ifdef _WIN32
    _putenv_s("SDL_AUDIODRIVER", "dummy");
#else
    setenv("SDL_AUDIODRIVER", "dummy", 1);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
