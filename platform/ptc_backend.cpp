/*
 * Keeps the selected backend and, for headless tests, one Control and one key queue as
 * function-local statics; each fault kind is a counter that injectFault raises and consumeFault
 * spends one at a time.
 */
#include "platform/ptc_backend.h"

#include "platform/key_queue.h"

namespace ptc {

namespace {
Backend selected = Backend::live;
}

void selectBackend(Backend backend) { selected = backend; }
Backend currentBackend() { return selected; }

namespace headless {

Control& control()
{
    static Control instance;
    return instance;
}

void reset()
{
    // The whole Control is replaced, so onUpdate, the counters and all pending faults go with it.
    control() = Control{};
    pendingKeys().clear();
}

void pressKey(int code) { pendingKeys().push(code); }

void injectFault(Fault fault, int times) { control().faults[static_cast<int>(fault)] += times; }

bool consumeFault(Fault fault)
{
    int& left = control().faults[static_cast<int>(fault)];
    if (left <= 0)
        return false;
    --left;
    return true;
}

KeyQueue& pendingKeys()
{
    static KeyQueue queue;
    return queue;
}

} // namespace headless
} // namespace ptc
