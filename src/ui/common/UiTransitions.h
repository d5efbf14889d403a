#pragma once
// Open and close transitions that screens share: the frame unfolding vertically from its middle, the
// framed box whose background and border grow from its middle, and the default slide that brings the
// text along. All report the opening and closing done by the window system's transition timer.

#include <cstdint>

struct WndObject;

// Draws the frame with its height scaled by the transition rate (centred on the window's middle).
int32_t uiTransUnfold(WndObject* win, int32_t phase);
// Draws the frame's background and border scaled in both directions by the transition rate.
int32_t uiFramedTransition(WndObject* win, int32_t phase);
// The default slide and fade of the frame, with the window's letters carried along (where the frame
// slides, as it fades): for a short prompt, which would otherwise open as an empty box.
int32_t uiTransWithText(WndObject* win, int32_t phase);
