#pragma once
// The three full-screen effects, each a task under the DrawScreen phase driven through the requests
// of ScrEff.h. Create functions take the priority among DrawScreen's children (higher runs earlier;
// INT32_MAX first) and return the task, or null when there is no phase to hang it under.
//  - "AntiAlias_Task", the jitter blur: the picture drawn five times, shifted left, right, up and
//    down by half the strength and averaged; with the capture feedback it blurs the frozen picture.
//  - "CrossFade_Task": no passes of its own; started full and faded out, it lets the pipeline blend
//    the frozen picture into the live one.
//  - "ScaleBlur_Task", the zoom blur: the picture drawn samples - 1 times, zoomed further about a
//    centre each time, with falling alpha.

#include <cstdint>

#include "graphics/effect/ScrEff.h"

struct AntiAliasWork {
  ScrEffTask head;
  float strength;  // never negative; the shift is half of it
  float phase;     // its sign flips every frame
};

struct CrossFadeWork {
  ScrEffTask head;
};

struct ScaleBlurWork {
  ScrEffTask head;
  float centerX, centerY;  // design coordinates of the screen quad
  float scale;             // horizontal zoom of the outermost sample
  float strength;          // vertical zoom of the outermost sample
  int32_t samples;
};

PruvTask* AntiAlias_Create(int32_t priority);
void AntiAlias_SetStrength(PruvTask* task, float strength);  // negative stored as 0
float AntiAlias_GetStrength(const PruvTask* task);           // 1.0 without work

PruvTask* CrossFade_Create(int32_t priority);
// A cross-fade that starts full, fades out over `frames` with the curve and removes itself.
PruvTask* CrossFade_Start(int32_t curve, float frames, int32_t priority);

PruvTask* ScaleBlur_Create(int32_t priority);
void ScaleBlur_SetScale(PruvTask* task, float scale);        // negative stored as 0
void ScaleBlur_SetStrength(PruvTask* task, float strength);  // negative stored as 0
void ScaleBlur_SetSamples(PruvTask* task, int32_t count);    // below 1 stored as 1
// x within 1 .. screen width - 1, y within 1 .. screen height - 1.
void ScaleBlur_SetCenter(PruvTask* task, float x, float y);
float ScaleBlur_GetScale(const PruvTask* task);     // 1.0 without work
float ScaleBlur_GetStrength(const PruvTask* task);  // 1.0 without work
const ScaleBlurWork* ScaleBlur_GetWork(const PruvTask* task);
