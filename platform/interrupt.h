#pragma once

namespace ptc {

// SIGINT, SIGTERM and SIGHUP ask the show to end, as closing the window does;
// what they meant before is kept and given back on restore.
void installInterruptHandlers();
void restoreInterruptHandlers();
// True once for each request that arrived since the last call.
bool takeInterrupt();

} // namespace ptc
