#include "platform/ptc_timer.h"

#include <chrono>

namespace ptc {

namespace {
class SteadyClock final : public Clock {
public:
    double seconds() override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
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

} // namespace ptc
