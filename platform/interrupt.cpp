#include "platform/interrupt.h"

#include <csignal>
#include <iterator>

namespace ptc {

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

constexpr int quitSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(quitSignals)];
bool installed = false;

} // namespace

void installInterruptHandlers()
{
    if (installed)
        return;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        sigaction(quitSignals[i], &action, &previous[i]);
    installed = true;
}

void restoreInterruptHandlers()
{
    if (!installed)
        return;
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        sigaction(quitSignals[i], &previous[i], nullptr);
    installed = false;
}

bool takeInterrupt()
{
    if (!interrupted)
        return false;
    interrupted = 0;
    return true;
}

} // namespace ptc
