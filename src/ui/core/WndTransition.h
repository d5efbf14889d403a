#pragma once
// Open and close transitions of windows: the timer every window carries, the completion tests the
// update asks, the default and the two plain transition procedures, and the draw-depth range.

#include <cstdint>

#include "ui/core/WndTypes.h"

// Phases 0 and 1: whether the opening or closing has run its frames. Phases 2 and 3 (the frame that
// grows or slides while it opens or closes) draw with the window drawing; 0 for them.
int32_t wndDefTransition(WndObject* win, int32_t phase);
// Completion test only: invisible while opening and closing.
int32_t wndTransCheck(WndObject* win, int32_t phase);
// Every phase complete at once.
int32_t wndTransNone(WndObject* win, int32_t phase);
float wndGetTransitionTimer(const WndObject* win);
// Phase 0 or 2: min(timer / open frames, 1); 1 or 3: max(1 - timer / close frames, 0); else 0.
float wndGetTransitionRate(const WndObject* win, int32_t phase);
bool wndIsTransitionDone(const WndObject* win, int32_t phase);
// Seconds, and frames = seconds x 60; false before wndInit.
bool wndSetOpenTime(float seconds);
bool wndSetCloseTime(float seconds);
bool wndGetOpenTime(float* seconds);
bool wndGetCloseTime(float* seconds);

void wndDepthRange(float nearDepth, float farDepth);
void wndAdvanceDepth();
float wndGetDepthNear();
float wndGetDepthMid();
float wndGetDepthFar();
float wndGetDepthStep();
float wndGetDepthCurrent();
