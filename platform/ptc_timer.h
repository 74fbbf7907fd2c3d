#pragma once
#include <cstdint>

namespace ptc {

// Seconds since start, never decreasing. On the headless backend the clock is
// virtual: every reading advances it by a fixed tick, so a paced show runs as
// fast as the machine renders and identically every time.
class Timer {
public:
    Timer();
    void start();
    void stop();
    double time();

private:
    bool virtual_;
    bool running_ = false;
    double virtualNow_ = 0.0;
    std::uint64_t startTicks_ = 0;
    double stoppedAt_ = 0.0;
};

} // namespace ptc
