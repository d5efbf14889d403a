#pragma once
// The clock and schedule of the work system: the game time scale that slows, stops and resumes work
// animation; the start of each work frame (time-scale step, catch-up steps for dropped logic frames,
// camera query, scheduler pass); the per-thread step of the scheduler pass, which runs a work's script
// and then updates the work at once (row 0) or queues it into one of the execution rows 1 to 6; the
// row runs of the draw-phase tasks; and the end of the work frame.

#include <cstdint>

struct ScriptHost;

// Status bits of the last time-scale step.
constexpr uint8_t kJsScaleRequested = 0x1;
constexpr uint8_t kJsScaleChanged = 0x2;
constexpr uint8_t kJsScaleStopped = 0x4;
constexpr uint8_t kJsScaleResumed = 0x8;

struct JsTimeScale {
  float current;
  float target;
  float previous;  // the scale before the last change (kept while the scale is 0)
  int32_t timer;   // frames until a timed scale reverts
  uint8_t status;
  float maximum;
};

// Execution rows and the tasks that run them.
constexpr int32_t kJsRow2D = 1;       // "MgsExec2D" in the screen phase
constexpr int32_t kJsRow3D = 2;       // "MgsExec3D" in the effect phase
constexpr int32_t kJsRowBG = 3;       // "MgsExecBG" in the background phase
constexpr int32_t kJsRowBegin3D = 4;  // "MgsExecBegin3D" in the effect phase, before row 2

void JS_SetTimeScaleMax(float maximum);
void JS_SetTimeScale(float scale);
void JS_SetTimeScaleTimed(float scale, int32_t frames);
float JS_GetTimeScale();
const JsTimeScale& JS_GetTimeScaleState();
void JS_TimeScaleStep();

// The start of a work frame with n logic frames due (sysGetFrameSteps in the frame task).
void JS_FrameBegin(int32_t n);
void JS_CatchUp(int32_t n);
void JS_RunRow(ScriptHost* host, int32_t row);
void JS_RunThreadStep(ScriptHost* host, int32_t n, int32_t priority);
// The end of a logic frame: one step of the sway record (through the keyframe layer's hook).
void JS_AdvancePhases();

// Counters for diagnostics: scheduler passes and catch-up steps made since JS_Init.
int64_t JS_GetPassCount();
int64_t JS_GetCatchUpCount();
