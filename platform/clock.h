#pragma once

namespace ptc {

// Where a timer reads its seconds from; readings never decrease.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double seconds() = 0;
    // Returns once seconds() has reached `when`, holding the processor as
    // little as the clock allows (a virtual clock just moves on).
    virtual void sleepUntil(double when) = 0;
};

// The machine's monotonic clock.
Clock& steadyClock();

} // namespace ptc
