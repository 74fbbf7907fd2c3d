#include "platform/interrupt.h"

#include <csignal>
#include <iterator>

namespace ptc {

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

#ifdef _WIN32
// Ctrl+C and Ctrl+Break arrive as console control events, which the C runtime
// turns into SIGINT and SIGBREAK; a closing console is the window's business.
constexpr int quitSignals[] = {SIGINT, SIGTERM, SIGBREAK};
using Disposition = void (*)(int);
Disposition previous[std::size(quitSignals)];
#else
constexpr int quitSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(quitSignals)];
#endif
bool installed = false;

} // namespace

void installInterruptHandlers()
{
    if (installed)
        return;
#ifdef _WIN32
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        previous[i] = std::signal(quitSignals[i], onInterrupt);
#else
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        sigaction(quitSignals[i], &action, &previous[i]);
#endif
    installed = true;
}

void restoreInterruptHandlers()
{
    if (!installed)
        return;
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
#ifdef _WIN32
        std::signal(quitSignals[i], previous[i] == SIG_ERR ? SIG_DFL : previous[i]);
#else
        sigaction(quitSignals[i], &previous[i], nullptr);
#endif
    installed = false;
}

bool takeInterrupt()
{
    if (!interrupted)
        return false;
    interrupted = 0;
    // The C runtime resets a handler once it has run; it stays ours until restored.
#ifdef _WIN32
    for (int s : quitSignals)
        std::signal(s, onInterrupt);
#endif
    return true;
}

} // namespace ptc
