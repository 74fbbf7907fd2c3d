/*
 * Turns quit signals into flags the show polls, so nothing but a flag is set inside a handler.
 * takeInterrupt consumes interrupted, and interruptRequested keeps reporting everInterrupted until
 * the next outermost install. A depth counter makes install and restore nest, so only the
 * outermost pair saves and gives back the earlier dispositions. On POSIX, SIGPIPE is ignored and
 * SIGCONT sets continued while installed.
 */
#include "platform/system/interrupt.h"

#include <csignal>
#include <iterator>

namespace os {

namespace {

// Stored by the handler and cleared by the polling calls; sig_atomic_t keeps each store whole when
// a signal interrupts ordinary code.
volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t everInterrupted = 0;

volatile std::sig_atomic_t continued = 0;

extern "C" void onInterrupt(int)
{
    interrupted = 1;
    everInterrupted = 1;
}

#ifdef _WIN32
// Ctrl+C and Ctrl+Break arrive as console control events, which the C runtime
// turns into SIGINT and SIGBREAK; a closing console is the window's business.
constexpr int quitSignals[] = {SIGINT, SIGTERM, SIGBREAK};
using Disposition = void (*)(int);
Disposition previous[std::size(quitSignals)];
#else
constexpr int quitSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(quitSignals)];
struct sigaction previousPipe;
struct sigaction previousContinue;
extern "C" void onContinue(int) { continued = 1; }
#endif
// Per quit signal, whether it was taken over; restore skips the others, so a signal ignored at
// start is never touched.
bool ours[std::size(quitSignals)];
int depth = 0;

} // namespace

void installInterruptHandlers()
{
    // Only the first of nested calls installs; later ones just count.
    if (depth++ > 0)
        return;
    interrupted = 0;
    everInterrupted = 0;
#ifdef _WIN32
    for (std::size_t i = 0; i < std::size(quitSignals); ++i) {
        previous[i] = std::signal(quitSignals[i], onInterrupt);
        ours[i] = previous[i] != SIG_IGN;
        if (!ours[i])
            std::signal(quitSignals[i], SIG_IGN);
    }
#else
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(quitSignals); ++i) {
        sigaction(quitSignals[i], nullptr, &previous[i]);
        ours[i] = previous[i].sa_handler != SIG_IGN;
        if (ours[i])
            sigaction(quitSignals[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe);
    struct sigaction resume {};
    resume.sa_handler = onContinue;
    sigemptyset(&resume.sa_mask);
    resume.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &resume, &previousContinue);
#endif
}

void restoreInterruptHandlers()
{
    // An unmatched restore at depth 0 does nothing; otherwise only the call that brings depth back
    // to 0 gives back the old dispositions.
    if (depth == 0 || --depth > 0)
        return;
    for (std::size_t i = 0; i < std::size(quitSignals); ++i) {
        if (!ours[i])
            continue;
#ifdef _WIN32
        // SIG_ERR here means the install call failed, so the default disposition is put back
        // instead of an error value.
        std::signal(quitSignals[i], previous[i] == SIG_ERR ? SIG_DFL : previous[i]);
#else
        sigaction(quitSignals[i], &previous[i], nullptr);
#endif
    }
#ifndef _WIN32
    sigaction(SIGPIPE, &previousPipe, nullptr);
    sigaction(SIGCONT, &previousContinue, nullptr);
#endif
}

bool takeInterrupt()
{
    if (!interrupted)
        return false;
    interrupted = 0;
    // The C runtime resets a handler once it has run; it stays ours until restored.
#ifdef _WIN32
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        if (ours[i])
            std::signal(quitSignals[i], onInterrupt);
#endif
    return true;
}

bool interruptRequested() { return everInterrupted != 0; }

bool takeContinued()
{
    if (!continued)
        return false;
    continued = 0;
    return true;
}

} // namespace os
