#pragma once
// "SimpleTextBoxWindow": a framed box showing up to 1,023 bytes of marked-up text, optionally over a
// decorative three-piece bar. Owners place and fill it; it takes no input. The yes/no dialog builds
// its choice rows and its measuring box from it.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kUiTextBoxSize = 1024;

// Box flags.
constexpr uint32_t kUiTextBoxNoTransition = 0x1;  // creation only
constexpr uint32_t kUiTextBoxBar = 0x40;          // draw the three-piece bar under the text
constexpr uint32_t kUiTextBoxBarLit = 0x80;       // the highlighted bar sprites

struct UiSimpleTextBoxData {
  char text[kUiTextBoxSize];
  uint32_t flags;
  int32_t barWidth;
};

// x or y of exactly -9999 centres the box on the screen; w or h of -9999 or less fits the text.
// textX, textY place the text inside the box. Null when the block or the window cannot be had.
WndObject* uiSimpleTextBoxCreate(const char* text, int32_t frameType, float x, float y, float w, float h,
                                 float textX, float textY, uint32_t style, uint32_t flags);
// The same with the owner's open and close transition (used unless kUiTextBoxNoTransition is set, which
// selects the default one instead).
WndObject* uiSimpleTextBoxCreateEx(const char* text, int32_t frameType, float x, float y, float w, float h,
                                   float textX, float textY, uint32_t style, uint32_t flags, WndTransProc trans);
// A null text keeps the stored one. Every setter takes a null box (or one without block).
void uiSimpleTextBoxSetText(WndObject* box, const char* text);
void uiSimpleTextBoxSetFlag(WndObject* box, uint32_t bits, bool on);
void uiSimpleTextBoxSetBarWidth(WndObject* box, int32_t width);
const char* uiSimpleTextBoxGetText(const WndObject* box);  // null without block
// Always null.
WndObject* uiSimpleTextBoxClose(WndObject* box);

// A row of a list window that stands in a text box of its own (frame type 4, no transition), ticked
// with the list: out of view the box is closed; in view it is made when missing (placed after the list,
// so the list's cursor stays above the row frames) and kept at (x, y) with the list's fade and `text`.
// Returns the row's box; `made` (may be null) tells the caller to give a new box its own look.
WndObject* uiListRowTextBoxTick(WndObject* list, WndObject* box, const char* text, bool inView, float x, float y,
                                float w, float h, float textY, bool* made);

int32_t uiSimpleTextBoxProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
