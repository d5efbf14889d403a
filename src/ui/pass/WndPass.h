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
// Custom frames: the background is the pattern and centre piece, then the border when the frame
// draws it first; the edges stage is the border when the frame draws it last.
void wndDrawFrameStyleBack(WndObject* win, const WndFrameParams& frame);
void wndDrawFrameStyleEdges(WndObject* win, const WndFrameParams& frame);
// A custom frame's background (scrolling pattern and centre piece) or its eight border pieces, for
// transitions that draw a changed copy of the window's parameters. False for types 0 to 3 and types
// past the registry; true with nothing drawn for a frame without texture (or, for the border, one
// whose border order is neither 0 nor 1).
bool wndDrawFrameBack(WndObject* win, int32_t frameType, const WndFrameParams& frame);
bool wndDrawFrameBorder(WndObject* win, int32_t frameType, const WndFrameParams& frame);
// 0 border before the contents, 1 after them, anything else none (also for non-custom types).
uint32_t wndFrameBorderOrder(int32_t frameType);
// The whole draw sequence of one window with a custom frame, outside the draw pass; false for the
// built-in types.
bool wndFrameStyleCustom(WndObject* win, float fps);
// The frame of a window while it opens (phase 2) or closes (phase 3), faded by the transition rate:
// built-in frames start 20 pixels wider and shrink around their centre; custom frames slide in from
// 10 pixels up and left and leave 10 pixels down and right.
void wndDrawTransitionFrame(WndObject* win, int32_t phase);
