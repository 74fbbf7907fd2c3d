#include "platform/console/timer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace ptc {

namespace {
#ifdef __EMSCRIPTEN__
// In a browser the program sleeps by handing the page back to the browser
// (which then shows the frame and plays the sound), through its timers. They
// wake late, by a millisecond or more, by 4 ms once nested, and now and then
// by more while the page's sound or drawing runs: so each sleep asks for less
// by a lateness that nine in ten recent sleeps stayed within, and the clock
// is read for the rest. It always hands the page back once, however late.
class SteadyClock final : public Clock {
public:
    SteadyClock() { recent_.fill(0.004); }
    double seconds() override { return emscripten_get_now() / 1000.0; }
    void sleepUntil(double when) override
    {
        std::array<double, 32> sorted = recent_;
        std::nth_element(sorted.begin(), sorted.begin() + 28, sorted.end());
        const double margin = sorted[28];
        const double asked = std::max(0.0, when - seconds() - margin);
        const auto ms = static_cast<unsigned>(asked * 1000.0);
        const double before = seconds();
        emscripten_sleep(ms);
        recent_[next_++ % recent_.size()] = std::max(0.0, seconds() - before - ms / 1000.0);
        while (seconds() < when) {
        }
    }

private:
    std::array<double, 32> recent_{};
    std::size_t next_ = 0;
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
