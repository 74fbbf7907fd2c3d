#pragma once

namespace os {

// SIGINT, SIGTERM and SIGHUP ask the show to end, as closing the window does.
// A signal that was ignored when the program started (nohup, a background
// job) stays ignored, and SIGPIPE is ignored so that a closed output is an
// ordinary write error. Installing nests: what the signals meant before is
// given back when the last installer restores.
void installInterruptHandlers();
void restoreInterruptHandlers();
// True once for each request that arrived since the last call.
bool takeInterrupt();
// True when any request arrived since the outermost installation.
bool interruptRequested();
// True once after the process was stopped and continued (SIGCONT) while the
// handlers were in place; never on Windows, which has no such thing.
bool takeContinued();

} // namespace os
