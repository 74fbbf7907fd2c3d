#pragma once

namespace ptc {

// SIGINT and SIGTERM end the show the way Escape does.
void installInterruptHandlers();
// True once for each interrupt that arrived since the last call.
bool takeInterrupt();

} // namespace ptc
