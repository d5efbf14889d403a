#pragma once
// The joint run: the split update of the works queued in an execution row. Its five phases run in
// order over the row's entries, and the calling thread waits for each before the next starts:
//   1 base transforms              on the workers (below)
//   2 CWD events (keyframe players) on the calling thread: handlers may create and kill works
//   3 motions                      on the workers (below)
//   4 joints                       on the workers (below)
//   5 attached objects (draw)      on the calling thread
// The three workers "ultSTCMT_JointRunLow00" to "02" are kernel threads started with the work
// system. A row shorter than kJsJointRunThreadedFrom runs on the calling thread alone: its works
// take less time there than waking a worker and waiting for it would. A longer parallel phase hands
// the row out in blocks of consecutive entries, taken with one atomic step each. A row of fewer than
// 64 works goes to the three workers, each running its own first block before taking free ones; from
// 64 on, the calling thread takes blocks too and no block waits for a given worker. Between the
// phases of a row the workers spin briefly instead of sleeping, so a row wakes them at most once; the
// calling thread spins as briefly for the last block, then sleeps. Releasing a sub-work or
// killing a work from phases 2 and 3 takes the "JS_SYS" lock; sub-works must not be attached in
// phases 1, 3 and 4.

#include <cstdint>

struct ScriptHost;

constexpr int32_t kJsJointRunWorkers = 3;
// Rows from this many works on go to the workers.
constexpr int32_t kJsJointRunThreadedFrom = 32;

void JS_JointRun(ScriptHost* host);
// Runs one phase of the current row on the workers as above (in order on the calling thread when the
// workers are off or the row is short), and every entry of the row in order on the calling thread.
void JS_JointRunPhase(ScriptHost* host, int32_t phase);
void JS_JointRunSequential(ScriptHost* host, int32_t phase);
// One phase for one work: -1 free, 2 the work was killed, else 1.
int32_t JS_WorkJointRun(int32_t n);
int32_t JS_WorkJointRunAt(int32_t n, int32_t priority);

// The current phase (1..5; stays at 5 between runs) and row.
int32_t JS_GetJointRunPhase();
int32_t JS_GetCurrentRow();
void JS_SetCurrentRow(int32_t row);

// Worker threads on or off (off: the parallel phases run in row order on the calling thread). True when
// the workers are running after the call.
bool JS_SetJointRunThreads(bool on);
bool JS_JointRunThreadsActive();
// Worker hand-overs made since the work system started: one per worker a parallel phase goes to, none
// for a short row (a worker still spinning from the last phase takes it without a wake-up).
int64_t JS_JointRunWakeCount();
