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

// Time that passes only when someone waits: every frame starts exactly one
// period after the one before, as on a machine that draws in no time. The
// capture runs on it; a test moves it by waiting.
class IdealClock final : public Clock {
public:
    double seconds() override { return now_; }
    void sleepUntil(double when) override { now_ = when > now_ ? when : now_; }

private:
    double now_ = 0.0;
};

} // namespace ptc
