#pragma once

namespace ptc {

// Where a timer reads its seconds from; readings never decrease.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double seconds() = 0;
    // Gives the processor away for about this long (a virtual clock need not).
    virtual void sleep(double seconds) = 0;
};

// The machine's monotonic clock.
Clock& steadyClock();

} // namespace ptc
