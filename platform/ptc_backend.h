#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace ptc {

// Live shows the frame through SDL2; headless keeps it in memory for tests and
// offline rendering. Chosen once, before any console object is made.
enum class Backend { live, headless };
void selectBackend(Backend backend);
Backend currentBackend();

namespace headless {

enum class Fault { consoleOpen, surfaceLock, paletteLock, count };

// What a test can see and steer of the headless backend.
struct Control {
    // Called after every console update with the shown frame and palette.
    std::function<void(const std::uint8_t* frame, const std::uint32_t* palette)> onUpdate;
    std::array<std::uint8_t, 320 * 200> frame{};
    std::array<std::uint32_t, 256> palette{};
    long updates = 0;
    long paletteLoads = 0; // console palette changes
    long opens = 0;
    bool open = false;
    std::string title;
    double timerTick = 0.0005; // seconds the virtual clock advances per reading
    double clock = 0.0;        // the virtual clock's last reading
    std::array<int, static_cast<int>(Fault::count)> faults{};
};

Control& control();
void reset();
// Queues a key as if it had been typed.
void pressKey(int code);
// Makes the next `times` calls of the operation throw.
void injectFault(Fault fault, int times = 1);
bool consumeFault(Fault fault);

} // namespace headless
} // namespace ptc
