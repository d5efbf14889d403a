/*
 * Drives a work frame in order: the time scale takes one step, dropped logic frames are made up,
 * the camera is queried, then a scheduler pass runs. Scale requests go into gScale as a target and
 * wait for JS_TimeScaleStep, which applies them and mirrors the result for the script host's
 * waits. JS_RunThreadStep runs a work's script, then updates the work at once or queues it in a
 * row that JS_RunRow works through later.
 */
#include "script/work/JsSchedule.h"

#include "script/host/ScriptHost.h"
#include "script/work/JsInternal.h"
#include "script/work/JsJointRun.h"
#include "script/work/JsSystem.h"

namespace {

JsTimeScale gScale = {1.0f, 1.0f, 1.0f, 0, 0, 1.0f};
Stcm2TimeScale gHostScale;  // what the standard waits read
int64_t gJsSchedulePasses = 0;
int64_t gCatchUps = 0;

// The source is registered again on each call because JS_Term clears it; JS_Init gets it back
// through JS_SetTimeScaleMax.
void mirror() {
  gHostScale.current = gScale.current;
  gHostScale.previous = gScale.previous;
  gHostScale.changed = (gScale.status & kJsScaleChanged) != 0;
  stcm2HostSetTimeScaleSource(&gHostScale);
}

void schedulerPass(ScriptHost* host) {
  // Works updated straight from the pass must see row 0, not the row left by the last JS_RunRow.
  gJs.row = 0;
  stcm2HostSchedule(host);
  ++gJsSchedulePasses;
}

}  // namespace

void JS_SetTimeScaleMax(float maximum) {
  gScale.maximum = maximum;
  gScale.current = gScale.target = gScale.previous = 1.0f;
  gScale.status = 0;
  gScale.timer = 0;
  mirror();
}

// The timer is cleared too, so a plain request cancels the revert of a timed one.
void JS_SetTimeScale(float scale) {
  const float clamped = scale < 0.0f ? 0.0f : (scale > gScale.maximum ? gScale.maximum : scale);
  gScale.target = clamped == clamped ? clamped : gScale.target;  // NaN keeps the old target
  gScale.status |= kJsScaleRequested;
  gScale.timer = 0;
}

// Ignored while a timer runs or the scale is more than 0.01 under the maximum. The timer is set
// last because JS_SetTimeScale zeroes it.
void JS_SetTimeScaleTimed(float scale, int32_t frames) {
  if (gScale.timer != 0 || gScale.current < gScale.maximum - 0.01f) return;
  JS_SetTimeScale(scale);
  gScale.timer = frames;
}

float JS_GetTimeScale() { return gScale.current; }

const JsTimeScale& JS_GetTimeScaleState() { return gScale; }

void JS_TimeScaleStep() {
  if ((gScale.status & kJsScaleRequested) != 0) {
    gScale.status = kJsScaleChanged;
    // A stop keeps the earlier scale: going 1, 0, 0.5 leaves previous at 1 after both changes, and
    // the second sets the resumed bit.
    if (gScale.current != 0.0f)
      gScale.previous = gScale.current;
    else
      gScale.status = kJsScaleChanged | kJsScaleResumed;
    gScale.current = gScale.target;
    if (gScale.current == 0.0f) gScale.status |= kJsScaleStopped;
    // A negative timer means no revert: the new scale holds until another request.
    if (gScale.timer < 0) {
      gScale.timer = 0;
      mirror();
      return;
    }
  } else {
    gScale.status = 0;
  }
  // With a timer of 3, the step that applies the scale counts to 2, the next to 1, the third to 0
  // and requests the revert; the fourth step applies it.
  if (gScale.timer != 0 && --gScale.timer == 0) {
    gScale.status |= kJsScaleRequested;
    gScale.target = gScale.maximum < 1.0f ? gScale.maximum : 1.0f;
    gScale.timer = 0;
  }
  mirror();
}

void JS_FrameBegin(int32_t n) {
  JS_TimeScaleStep();
  // With n = 3, two steps are caught up and the last pass runs below. With n = 0 the scale and
  // camera still advance.
  if (n > 1) JS_CatchUp(n - 1);
  JS_QueryCamera();
  ScriptHost* host = stcm2HostGet();
  if (n > 0 && host != nullptr) schedulerPass(host);
}

void JS_CatchUp(int32_t n) {
  ScriptHost* host = stcm2HostGet();
  if (host == nullptr || n <= 0) return;
  static constexpr int32_t kRows[] = {kJsRowBG, kJsRowBegin3D, kJsRow3D, kJsRow2D, 6};
  stcm2HostSetCatchingUp(true);
  const uint32_t saved = gJs.flags & kJsFlagDraw;
  gJs.flags &= ~kJsFlagDraw;
  for (int32_t i = 0; i < n; ++i) {
    schedulerPass(host);
    for (int32_t row : kRows) JS_RunRow(host, row);
    JS_AdvancePhases();
    ++gCatchUps;
  }
  // Only the draw bit is put back: a pause made by a script during the catch-up stays.
  gJs.flags = (gJs.flags & ~kJsFlagDraw) | saved;
  stcm2HostSetCatchingUp(false);
}

void JS_RunRow(ScriptHost* host, int32_t row) {
  gJs.row = row;
  if (gJs.ready) {
    JS_JointRun(host);
    return;
  }
  const int32_t count = stcm2HostRowCount(host, row);
  const Stcm2RowEntry* entries = stcm2HostRowEntries(host, row);
  for (int32_t i = 0; entries != nullptr && i < count; ++i) {
    if (JsWork* w = JS_GetWork(entries[i].slot); w != nullptr && w->state != 0) {
      // The queued priority reaches the work here, just before its update.
      w->priority = entries[i].priority;
      JS_WorkUpdate(entries[i].slot);
    }
  }
}

void JS_RunThreadStep(ScriptHost* host, int32_t n, int32_t priority) {
  JsWork* w = JS_GetWork(n);
  if (w == nullptr || w->runMode <= kJsRunNone || w->runMode > kJsRunScript) return;
  if (w->runMode == kJsRunScript && (static_cast<uint32_t>(w->state) & gJs.flags & kJsFlagScript) != 0) {
    Stcm2Thread* thread = stcm2HostGetThread(host, n);
    const int result = thread != nullptr ? stcm2Run(stcm2HostGetVm(host), thread, n) : -1;
    if (result == 0) {
      JS_WorkKill(n);
      stcm2HostReleaseSlot(host, n);
      return;
    }
    // A missing thread gives -1 and ends here, with the work neither updated nor killed.
    if (result != 1) return;
  }
  if (w->state == 0) return;  // the script ended its own work
  if (w->row <= 0 || w->row >= kStcm2RowCount) {
    w->priority = priority;
    JS_WorkUpdate(n);
  } else {
    stcm2HostRowAppend(host, w->row, n, priority);
  }
}

void JS_AdvancePhases() {
  if ((gJs.flags & kJsFlagUpdate) != 0) jsSwayStep();
}

void jsScheduleReset() {
  gJsSchedulePasses = 0;
  gCatchUps = 0;
}

int64_t JS_GetPassCount() { return gJsSchedulePasses; }
int64_t JS_GetCatchUpCount() { return gCatchUps; }
