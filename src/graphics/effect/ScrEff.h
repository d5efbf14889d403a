#pragma once
// The screen-effect pipeline: what the full-screen effects (ScrEffTasks.h) share. Each effect is a
// task under the DrawScreen phase whose work block starts with a ScrEffTask head; the phase runs
// ScrEff_Update after the picture is composed and before its children, and the chain rules below
// decide where each effect pass renders and where its result goes.
//
// The capture surface is a feedback buffer: while no effect is active it holds the last finished
// frame, so an effect starts from it; while effects are active it takes the
// chain's output instead, and the next frame starts by laying it over the live scene (opaquely while
// an effect is full, else with the strongest effect's strength as alpha). That freezes the picture
// under a full effect, accumulates the jitter blur and makes the cross-fade from the frozen picture
// to the live one. Three surfaces take part: the capture surface, the device's scene surface (what
// the effects read) and the back buffer. Main thread only.
//
// Copying each finished frame into the capture would send every frame's back buffer through the
// capture and back, and the GPU hands over and waits for each such pass. A frame whose composer can
// draw it again from the held scene surface (ScrEffRecompose) is not copied: the capture catches up
// on the frame an effect starts, by composing the held frame again and copying that.

#include <cstdint>

#include "graphics/gpu/ShaderDriver.h"
#include "graphics/gpu/Surface.h"
#include "runtime/task/PruvTask.h"
#include "runtime/util/Tween.h"

enum ScrEffFlag : uint32_t {
  kScrEffActive = 0x1,
  kScrEffFull = 0x2,
  kScrEffFixedStep = 0x10,    // one frame unit per frame whatever the frame rate
  kScrEffEndWhenDone = 0x100,  // the task ends when its fade-out is over
  kScrEffFadingOut = 0x10000,
};

// The head of every effect task's work block.
struct ScrEffTask {
  uint32_t flags;
  int32_t pauseCount;  // time stands still while nonzero
  float elapsed;       // timer position in frames
  float duration;      // timer length in frames; 0 or less: no timer
  TweenCurve tween;    // the effect's strength, 0 none .. 1 full
  float red, green, blue;  // tint of the effect's result
  void* extension;         // the effect's own fields (the block itself)
};

struct ScrEffSystemWork {
  CSurface capture;
  float timeStep;          // effect time units per frame
  int32_t taskCount;       // effect tasks counted at the last update
  int32_t passCount;       // effect passes since the last update
  int32_t newTaskCount;    // effect tasks created since the last update
  int32_t activePassCount;  // position in the chain of active effects this frame
  int32_t activeCount;     // active effect tasks counted at the last update
  int32_t newActiveCount;  // effect tasks activated since the last update
  int32_t fullCount;       // active effect tasks in the full state
  float peakValue;         // largest strength among the active tasks ticked since the last update
  SSQuadVertex quad[4];    // the design screen, uv 0..1
};

// System ---------------------------------------------------------------------------------------------
// The work ("ScrEff_SystemWork" from "memInterface") and the capture surface at render scale x
// 960 by 544. True when the work exists already; false when it cannot be allocated or the surface
// cannot be made (the work then stays, without a usable surface).
bool ScrEff_Init();
void ScrEff_Term();
ScrEffSystemWork* ScrEff_GetSystemWork();
// Draws the last finished frame into the back buffer again from the held scene surface, as it was
// composed; false when it cannot (the capture then takes the back buffer as it is).
using ScrEffRecompose = bool (*)();
// The per-frame update of the DrawScreen phase, after the frame is composed into the back buffer
// (by RECOMPOSE's composition when given).
void ScrEff_Update(ScrEffRecompose recompose = nullptr);
// Time step from the measured rate: 0 for a negative rate, 1 above 60, else 60 / max(rate, 5).
void ScrEff_SetFrameRate(float framesPerSecond);
float ScrEff_GetTimeStep();
// Some active effect is full: the picture is frozen.
bool ScrEff_IsCapturing();
int32_t ScrEff_GetTaskCount();
int32_t ScrEff_GetActiveCount();
// The display buffer copied opaquely into the capture surface; the back buffer is bound afterwards.
void ScrEff_CaptureFrame();

// Requests on an effect task (the handle the create functions return). Each does nothing, or gives
// the stated default, for a null handle or a task without work. ---------------------------------
ScrEffTask* ScrEff_GetTask(const PruvTask* task);
PruvTask* ScrEff_Kill(PruvTask* task);
void ScrEff_SetActive(PruvTask* task, bool on);
// Restarts the strength tween from its current value (curve: TweenType).
void ScrEff_SetTween(PruvTask* task, int32_t curve, float target, float frames, float parameter);
void ScrEff_FadeOut(PruvTask* task, int32_t curve, float frames);
void ScrEff_SetEndWhenDone(PruvTask* task);
void ScrEff_SetFixedStep(PruvTask* task, bool on);
void ScrEff_SetDuration(PruvTask* task, float frames);
void ScrEff_SetColor(PruvTask* task, float red, float green, float blue);
void ScrEff_Pause(PruvTask* task);
void ScrEff_Resume(PruvTask* task);
int32_t ScrEff_GetPauseCount(const PruvTask* task);
bool ScrEff_IsTweenDone(const PruvTask* task);  // true without work
// The tween's eased progress 0..1 (not its value: a fade-out reports rising progress); 1 without work.
float ScrEff_GetTweenProgress(const PruvTask* task);
float ScrEff_GetTweenValue(const PruvTask* task);  // the same, under the name other subsystems use
bool ScrEff_IsTimerDone(const PruvTask* task);     // true without work
bool ScrEff_IsDrawable(const PruvTask* task);      // false without work
float ScrEff_GetStrength(const PruvTask* task);    // the tween's current value; 0 without work

// For the effect tasks ------------------------------------------------------------------------------
void ScrEff_AddTask();
void ScrEff_RemoveTask();
// A new effect task's work: the head initialised (strength 0, no timer, white tint). The caller's
// block holds at least sizeof(ScrEffTask).
void ScrEff_InitTaskHead(ScrEffTask* head);
// Creation and destruction common to every effect task: counts the task (and on creation copies the
// display buffer into the scene surface); on destruction releases the active and full states.
void ScrEff_OnTaskCreated();
void ScrEff_OnTaskDestroyed(ScrEffTask* head);
bool ScrEff_TaskTick(ScrEffTask* head);
void ScrEff_BeginPass(ScrEffTask* head);
void ScrEff_EndPass(ScrEffTask* head);
void ScrEff_DrawQuad(const GpuTexture* texture, const SSQuadVertex* quad, bool opaque);
// Strength of a task's head: its tween's current value.
float ScrEff_HeadValue(const ScrEffTask& head);

// Quad helpers over four vertices.
void ScrEff_QuadAddX(SSQuadVertex* quad, float dx);
void ScrEff_QuadAddY(SSQuadVertex* quad, float dy);
void ScrEff_QuadSetAlpha(SSQuadVertex* quad, float alpha);
void ScrEff_QuadSetColor(SSQuadVertex* quad, float red, float green, float blue);
