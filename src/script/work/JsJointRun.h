#pragma once
// The joint run: the split update of the works queued in an execution row. Its five phases run in
// order over the row's entries, and the calling thread waits for each before the next starts:
//   1 base transforms              on the workers
//   2 CWD events (keyframe players) on the calling thread: handlers may create and kill works
//   3 motions                      on the workers
//   4 joints                       on the workers
//   5 attached objects (draw)      on the calling thread
// The three workers "ultSTCMT_JointRunLow00" to "02" are kernel threads started with the work
// system; worker w takes entries w, w + 3, w + 6, ... so no queue or lock hands entries out. A row
// of one or two works wakes only one or two workers; an empty row none. Releasing a sub-work or
// killing a work from phases 2 and 3 takes the "JS_SYS" lock; sub-works must not be attached in
// phases 1, 3 and 4.

#include <cstdint>

struct ScriptHost;

constexpr int32_t kJsJointRunWorkers = 3;

void JS_JointRun(ScriptHost* host);
// Runs one phase of the current row on min(n, 3) workers (or in turn on the calling thread when the
// workers are off), and every entry of the row in order on the calling thread.
void JS_JointRunPhase(ScriptHost* host, int32_t phase);
void JS_JointRunSequential(ScriptHost* host, int32_t phase);
// One phase for one work: -1 free, 2 the work was killed, else 1.
int32_t JS_WorkJointRun(int32_t n);
int32_t JS_WorkJointRunAt(int32_t n, int32_t priority);

// The current phase (1..5; stays at 5 between runs) and row.
int32_t JS_GetJointRunPhase();
int32_t JS_GetCurrentRow();
void JS_SetCurrentRow(int32_t row);

// Worker threads on or off (off: each worker's share runs in turn on the calling thread). True when
// the workers are running after the call.
bool JS_SetJointRunThreads(bool on);
bool JS_JointRunThreadsActive();
// Worker wake-ups made since the work system started (one per worker per parallel phase).
int64_t JS_JointRunWakeCount();
