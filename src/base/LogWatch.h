#pragma once
// A watcher on the process-wide log, so a running program can react to what it logged (the input
// script waits for lines this way). Kept apart from Log.h, which nearly every file includes.

#include "base/Log.h"

namespace qv {

// Hands every message, whatever its level and the threshold, to `watcher` beside the sink or stderr
// (one watcher; nullptr removes it). Called with the log's lock held on the thread that logs: a
// watcher must not log. Once this returns, the previous watcher is no longer being called.
void logSetWatcher(LogSink watcher, void* context);

}  // namespace qv
