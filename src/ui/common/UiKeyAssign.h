#pragma once
// "ifKeyAssign": the one-line key guide at the bottom right of the screen. Each guide item is up to
// two button icons and a short label from the system text; the owner screen clears the bar and adds
// its items whenever its mode changes. Every item shown is also registered with the pad layer, which
// turns mouse clicks on the bar's icons into buttons. The bar keeps its right end at a fixed edge per
// text language and grows leftwards. Owners close it with wndClose.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kKeyAssignHelpCount = 90;
constexpr int32_t kKeyAssignFirstText = 350;  // system text of help id 0
constexpr int32_t kKeyAssignBarSize = 1024;   // bar string, terminator included
constexpr int32_t kKeyAssignItemSize = 64;    // one item, terminator included
constexpr float kKeyAssignTop = 520.0f;
// The top of the darkened band the bar stands on (the bottom 48 pixels of the screen).
constexpr float kKeyAssignBandTop = 496.0f;

// The height of a window at y that ends where the band starts, at most h: what the band would cover
// of it is left out.
inline float uiKeyAssignFitAbove(float y, float h) { return h < kKeyAssignBandTop - y ? h : kKeyAssignBandTop - y; }
constexpr int32_t kKeyAssignBandSprite = 513;

struct KeyGuideEntry {
  uint16_t iconCount;
  uint16_t icon1;
  uint16_t icon2;
};
// Null outside 0 .. 89.
const KeyGuideEntry* uiKeyAssignEntry(int32_t helpId);

// Where the bar's right end sits, and the font cell it is created with, for a text language.
float uiKeyAssignRightEdge(int32_t language);
void uiKeyAssignCell(int32_t language, int32_t* w, int32_t* h);

// x and y are ignored: the bar starts at (0, 520); once laid out it right-aligns itself and centres
// its line on the row where the pad layer looks for clicks on its icons. With band it also draws
// the darkened strip over the bottom 48 pixels, fading with the bar. The pad layer's clickable list
// is emptied even when creation fails.
WndObject* ifKeyAssignCreate(float x, float y, bool withBand);
WndObject* ifKeyAssignCreateDefault(float x, float y);
// Appends the item of a help id; false (nothing changed) for a null bar or an id outside 0 .. 89.
// The item becomes clickable only when the bar took it.
bool ifKeyAssignSetHelp(WndObject* bar, int32_t helpId);
// Empties the bar and the clickable list; a null bar does nothing.
void ifKeyAssignClear(WndObject* bar);

// Message 26 (b = a zero-terminated string, or 0 to empty the bar) returns 1 when the string was
// appended, 0 when it did not fit or the bar has no string; every other message returns 0.
int32_t ifKeyAssignProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t ifKeyAssignBandProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t ifKeyAssignBandTrans(WndObject* win, int32_t phase);
void ifKeyAssignDrawBand(float alpha);

// A frameless 512 + extra x 128 window at (0, 0) showing a copy of text at (96, 54), letters fading
// in; style bits are added to 0x440000. Null when the window cannot be made.
WndObject* uiFadeTextWindowCreate(const char* text, float extraWidth, uint32_t style);
