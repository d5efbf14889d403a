#pragma once
// Stop requests from outside: SIGTERM, SIGINT and SIGHUP ask the program to end. The first one sets a
// flag that the frame loop and start-up look at, so the program shuts down the ordinary way (settings
// kept, store lock released). Should it not have ended `graceMillis` later (a call that does not come
// back), or should a second request come, it ends at once with status 128 + the signal number; the
// OS drops the store lock with the process, and every file the program writes is replaced atomically.

#include <cstdint>

namespace platform::os {

// Installs the handlers (before any library installs its own) and the thread that enforces the grace
// period. Calling it again only changes the grace period.
bool installStopSignals(uint32_t graceMillis);
// True once a stop signal came.
bool stopRequested();
// The first stop signal's number, or 0.
int stopSignal();
// "SIGTERM", "SIGINT", "SIGHUP" or "signal".
const char* stopSignalName(int signalNumber);

}  // namespace platform::os
