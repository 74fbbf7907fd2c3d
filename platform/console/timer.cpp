#include "platform/console/timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace ptc {

namespace {
#ifdef __EMSCRIPTEN__
// In a browser the program sleeps by handing the page back to the browser
// (which then shows the frame), through its timers, and never spins: a page
// that spins keeps a core busy. Timers wake late, by a millisecond or more:
// each sleep asks for less by the lateness recent sleeps had on average, so
// that on average it ends on time. It always hands the page back once.
class SteadyClock final : public Clock {
public:
    double seconds() override { return emscripten_get_now() / 1000.0; }
    void sleepUntil(double when) override
    {
        const double before = seconds();
        const double asked = std::max(0.0, when - before - lateness_);
        const auto ms = static_cast<unsigned>(std::lround(asked * 1000.0));
        emscripten_sleep(ms);
        const double late = seconds() - before - ms / 1000.0;
        lateness_ += (late - lateness_) / 16.0;
    }

private:
    double lateness_ = 0.001;
};
#else
class SteadyClock final : public Clock {
public:
    double seconds() override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepUntil(double when) override
    {
        // Sleeping wakes up late by up to a millisecond or so, so the sleep
        // stops short of the deadline and the clock is read again and again
        // for the rest.
        constexpr double spinStretch = 0.0025;
        for (double left = when - seconds(); left > 0; left = when - seconds())
            if (left > spinStretch)
                std::this_thread::sleep_for(std::chrono::duration<double>(left - spinStretch));
    }
};
#endif
} // namespace

Clock& steadyClock()
{
    static SteadyClock clock;
    return clock;
}

Timer::Timer(Clock& clock) : clock_(clock) {}

void Timer::start()
{
    running_ = true;
    startedAt_ = clock_.seconds();
}

void Timer::stop()
{
    stoppedAt_ = time();
    running_ = false;
}

double Timer::time() { return running_ ? clock_.seconds() - startedAt_ : stoppedAt_; }

void Timer::waitUntil(double time)
{
    if (running_)
        clock_.sleepUntil(startedAt_ + time);
}

} // namespace ptc
