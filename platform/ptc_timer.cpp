#include "platform/ptc_timer.h"

#include "platform/ptc_backend.h"

#include <chrono>

namespace ptc {

namespace {
std::uint64_t nowNanoseconds()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

Timer::Timer() : virtual_(currentBackend() == Backend::headless) {}

void Timer::start()
{
    running_ = true;
    virtualNow_ = 0.0;
    startTicks_ = nowNanoseconds();
}

void Timer::stop()
{
    stoppedAt_ = time();
    running_ = false;
}

double Timer::time()
{
    if (!running_)
        return stoppedAt_;
    if (virtual_) {
        virtualNow_ += headless::control().timerTick;
        headless::control().clock = virtualNow_;
        return virtualNow_;
    }
    return static_cast<double>(nowNanoseconds() - startTicks_) * 1e-9;
}

} // namespace ptc
