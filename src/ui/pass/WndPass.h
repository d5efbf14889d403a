#pragma once
// The per-frame passes of the window system: the tick (message 25 to every window), the update
// (blink and timers, priority ordering, open and close transitions, layout and text) and the draw
// (frame, draw-sequence messages, text). The game runs them from three tasks each frame, in that
// order. Also the frame styles 0 to 3, the blink clock and the system-sound hook. Main thread only;
// procedures may create, move, close or destroy windows (themselves included) from any message.

#include <cstdint>

#include "ui/core/WndTypes.h"

// Message 25 (a = b = 0) once per frame to every window not yet ticked this frame.
bool wndTickAll();
// The per-frame update; fps is the measured frame rate.
bool wndUpdateAll(float fps);
// Draws every window, bottom of the list first; window primitives go to the text sink.
bool wndDrawAll(float fps);
// Layout and text composition of one window at once, outside the frame passes.
void wndDrawOne(WndObject* win);

// Radians in [0, 2 pi), advanced 5 degrees per 60 Hz frame; the ratio is phase / 2 pi; the level is
// the cursor level every update sets to 1.
float wndGetBlinkPhase();
float wndGetBlinkRatio();
float wndGetBlinkLevel();
// Seconds in [0, 20]: the scroll clock of custom-frame patterns.
float wndGetCycleTimer();

using WndSystemSoundHook = int32_t (*)(int32_t id, int32_t arg);
void wndSetSoundHook(WndSystemSoundHook hook);
// hook(id, 0), or 0 without a hook.
int32_t wndPlaySystemSound(int32_t id);

// Frame drawing from a given parameter block (transitions draw from a moved or faded copy).
// Built-in styles: 1 flat fill, 2 flat fill and soft edges, 3 gradient and bevel bands; 0 nothing.
void wndDrawFrameStyleBack(WndObject* win, const WndFrameParams& frame);
void wndDrawFrameStyleEdges(WndObject* win, const WndFrameParams& frame);
// The frame of a window while it opens (phase 2) or closes (phase 3), faded by the transition rate:
// built-in frames start 20 pixels wider and shrink around their centre.
void wndDrawTransitionFrame(WndObject* win, int32_t phase);
