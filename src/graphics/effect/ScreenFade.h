#pragma once
// The screen fade: the full-screen colour overlay every scene change uses to fade the picture to or
// from a colour. One task, "ScreenFade", under gtfWork steps the fade; its draw task
// "ScreenFade_Draw" hangs under the DrawScreen phase at the lowest priority, so the overlay covers
// everything else of the frame. The overlay is a strip over six corners (left, middle and right at
// the top and the bottom), each with its own curve, so a fade can sweep across the screen. Durations
// are in seconds; the fade advances by 60 / the measured frame rate each frame. Main thread only.

#include <cstdint>

#include "runtime/task/PruvTask.h"

constexpr int32_t kScreenFadeCorners = 6;

struct ScreenFadeChannel {
  float current[kScreenFadeCorners];
  float start[kScreenFadeCorners];
  float target;
};

// The one block "memScreenFade" from "memInterface".
struct ScreenFadeWork {
  PruvTask* drawTask;
  ScreenFadeChannel red, green, blue, alpha;
  float time;      // frames into the running fade
  float duration;  // frames; 0 when no fade runs
  int32_t curves[kScreenFadeCorners];  // 0 linear, 1 sine ease-in, 2 sine ease-out, else linear
};

// Creates the task once; true.
bool ScreenFade_Create();
// Fades all four channels to the targets over `seconds` with the sweep pattern (0 whole screen,
// 1 left to right, 2 right to left, 3 top to bottom, 4 bottom to top, 5 out from the middle, 6 in from
// the sides) and the curve of pattern 0. Seconds of 0 or less set the values at once. False without
// the fade work.
bool ScreenFade_Start(float red, float green, float blue, float alpha, float seconds, int32_t pattern,
                      int32_t curve);
// Fades the alpha only; the colour is held at corner 0's.
bool ScreenFade_StartAlpha(float alpha, float seconds, int32_t pattern, int32_t curve);
// Every corner and target at once.
void ScreenFade_Set(float red, float green, float blue, float alpha);
// The mean over the six corners (0 without work).
float ScreenFade_GetRed();
float ScreenFade_GetGreen();
float ScreenFade_GetBlue();
float ScreenFade_GetAlpha();
float ScreenFade_GetTargetRed();
float ScreenFade_GetTargetGreen();
float ScreenFade_GetTargetBlue();
float ScreenFade_GetTargetAlpha();
bool ScreenFade_Exists();
bool ScreenFade_IsFading();
// A fade runs, or the overlay holds a veil (corner 0's alpha is not 0).
bool ScreenFade_IsVisible();
// No fade runs (true without work).
bool ScreenFade_IsDone();
ScreenFadeWork* ScreenFade_GetWork();
// Frames the overlay has been drawn on since the program started (for the program's log).
int64_t ScreenFade_GetDrawCount();
