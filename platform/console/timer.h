#pragma once
#include "platform/console/clock.h"

namespace ptc {

// Seconds since start, never decreasing, read from a clock: the machine's
// own unless another is handed in (a virtual one runs a paced show as fast
// as the machine renders, identically every time).
class Timer {
public:
    explicit Timer(Clock& clock = steadyClock());
    void start();
    void stop();
    double time();
    // Returns once time() has reached `time`, asleep for most of the wait.
    void waitUntil(double time);

private:
    Clock& clock_;
    bool running_ = false;
    double startedAt_ = 0.0;
    double stoppedAt_ = 0.0;
};

} // namespace ptc
