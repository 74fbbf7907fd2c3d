#include "platform/ptc_timer.h"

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
    void sleep(double seconds) override { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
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
    // Sleeping wakes up late by up to a millisecond or so, so the sleep stops
    // short of the deadline and the timer is read again and again for the rest.
    constexpr double spinStretch = 0.0025;
    for (double left = time - this->time(); left > 0; left = time - this->time())
        if (left > spinStretch)
            clock_.sleep(left - spinStretch);
}

} // namespace ptc
