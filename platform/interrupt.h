#pragma once

namespace ptc {

// SIGINT and SIGTERM end the show the way Escape does.
void installInterruptHandlers();
// Gives SIGINT and SIGTERM back their default meaning once no console is open.
void restoreInterruptHandlers();
// True once for each interrupt that arrived since the last call.
bool takeInterrupt();

} // namespace ptc
