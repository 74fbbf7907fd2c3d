#include "platform/console/timer.h"

#include <chrono>
#include <thread>

namespace ptc {

namespace {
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
