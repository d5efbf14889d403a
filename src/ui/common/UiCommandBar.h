#pragma once
// A horizontal row of up to 16 labelled tabs with a cursor that the shoulder buttons or a click move,
// and two bouncing arrows at its ends (the party screen's pages, the option screen's setting pages).
// The bar and each tab are windows; neighbouring tabs overlap by one pixel.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kCommandBarMax = 16;
constexpr uint32_t kCommandBarArrows = 0;  // kind 0 draws the end arrows; any other kind none

struct CommandBarData;

struct CommandBarEntry {
  CommandBarData* owner;
  uint32_t index;
  WndObject* button;  // null when the tab could not be made (it still counts for the cursor)
  const char* text;   // not copied: the text must outlive the bar
  int32_t id;
  float offset;  // from the bar's x
  float width;
};

struct CommandBarData {
  WndObject* bar;
  float x, y;  // left end and baseline; tabs hang above the baseline
  float alpha;
  CommandBarEntry commands[kCommandBarMax];
  uint32_t count;
  uint32_t cursor;
  float totalWidth;  // sum of (width - 1): the offset of the next tab
  uint32_t kind;
  float leftAngle, rightAngle;  // arrow bounce, degrees 0..180; 180 at rest
};

WndObject* uiCommandBarCreate(uint32_t kind);
// Appends a tab. False for a null bar, a full bar (nothing added) or a tab window that cannot be
// made (the entry is kept without a window and the bar does not widen).
bool uiCommandBarAdd(WndObject* bar, const char* text, int32_t id, float width);
void uiCommandBarClear(WndObject* bar);
// id -1 means the first command's id; without a match the cursor goes to 0.
void uiCommandBarSetCursorById(WndObject* bar, int32_t id);
// Without a match the cursor stays.
void uiCommandBarSelect(WndObject* bar, int32_t id);
void uiCommandBarSetPos(WndObject* bar, float x, float y);
void uiCommandBarSetAlpha(WndObject* bar, float alpha);
// This frame's shoulder buttons / click; true when the cursor moved.
bool uiCommandBarInput(WndObject* bar);
bool uiCommandBarMouse(WndObject* bar);
// The id under the cursor; -1 without data or commands.
int32_t uiCommandBarGetCurrent(const WndObject* bar);
int32_t uiCommandBarGetCursor(const WndObject* bar);
// Whether this frame's click hit the command under the cursor.
bool uiCommandBarIsCurrentClicked(const WndObject* bar);
// For owners that keep the index themselves: a click on another command than *index moves the cursor
// there, marks that tab and unmarks the others, writes the index back and stores it as the bar's
// window value.
bool uiCommandBarMouseSelect(WndObject* bar, int32_t* index);
WndObject* uiCommandBarClose(WndObject* bar);

int32_t uiCommandBarProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiCommandBarButtonProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
