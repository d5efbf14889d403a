#pragma once
// What every common window (dialogs, lists, name plates, panels, bars) is built from: a private data
// block from the interface heap attached as the window's user data, one window procedure, a close
// function that returns null so the owner clears its handle in the same statement, and queries that
// answer neutrally for a null window or one whose block is gone. Also the automatic positions and
// sizes of their create calls, the frame step their fades run by, and the open and close transitions
// they share.

#include <cstddef>
#include <cstdint>

#include "ui/core/WndTypes.h"

// A position of exactly -9999 is the centre of the 960 x 544 logical screen; a size of -9999 or less
// fits the text (window style 0x20 for the width, 0x40 for the height, with the size 0).
constexpr float kUiAuto = -9999.0f;
constexpr float kUiScreenCentreX = 480.0f;
constexpr float kUiScreenCentreY = 272.0f;
bool uiIsAutoPosition(float v);
bool uiIsAutoSize(float v);
// Rewrites the automatic values of a descriptor into what the window system understands.
void uiResolveAutoPlacement(WndCreateDesc* desc);

// 60 / the measured frame rate, the rate taken as at least 3 frames per second.
float uiFrameStep();

// A zeroed data block from the interface heap under the owner's tag; null when the heap refuses.
void* uiAllocData(size_t size, const char* tag);
void uiFreeData(void* block);

// Create-call flags.
constexpr uint32_t kUiCreateStdFont = 0x1;  // font slot 0 with an 18 x 22 cell and outlined letters

// Creates the window of a common window around its prepared data block: automatic values resolved,
// the block attached as user data, text colour 7 and an empty head line (and the standard font with
// kUiCreateStdFont). When the window cannot be made the block is freed and the result is null; a null
// block gives null at once.
WndObject* uiCommonCreate(WndCreateDesc* desc, void* block, uint32_t flags);
// wndClose for a live window; always null.
WndObject* uiCommonClose(WndObject* win);
// The data block, or null for a null window or one already torn down.
void* uiCommonData(const WndObject* win);
// Teardown on message 13 (or 14): frees the block and clears the user data; a second call does
// nothing. The owner closes its children first.
void uiCommonRelease(WndObject* win);
// The owner's input step for a common window with the focus, once per frame: runs the window's input
// on its list child (or on the window itself) with fn, or the default input when fn is null. True
// when the selection changed this frame, with the new index in out.
bool uiCommonInput(WndObject* win, WndObject* list, uint32_t (*fn)(WndObject*), int32_t* out);

// The shared transitions. Phases 0 and 1 report whether the opening or closing has run its frames;
// phases 2 and 3 draw the window's frame from a copy of its parameters with alpha = progress and,
// per procedure, the width or height times progress, kept centred, from the left or top edge, or
// toward the right or bottom edge.
int32_t wndTransFade(WndObject* win, int32_t phase);
int32_t wndTransStretchX(WndObject* win, int32_t phase);
int32_t wndTransStretchXLeft(WndObject* win, int32_t phase);
int32_t wndTransStretchXRight(WndObject* win, int32_t phase);
int32_t wndTransStretchY(WndObject* win, int32_t phase);
int32_t wndTransStretchYTop(WndObject* win, int32_t phase);
int32_t wndTransStretchYBottom(WndObject* win, int32_t phase);
