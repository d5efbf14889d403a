#pragma once
// The mouse turned into pad-like input for windows and screens: pointer and buttons, list rows under
// the pointer, clicks on the cursor row (which count as decide for the pad's trigger query that
// frame), list scroll bars and their thumb grab, drags, sliders and the fixed hit areas of particular
// screens. Reads the mouse record the input layer fills once per frame; logical 960 x 544 screen.
// Main thread only.

#include <cstdint>

struct WndObject;

// Pressed-this-frame flag of a button (button 9: the moved flag); position and moved flag out.
bool uiMouseGetState(int32_t button, float* x, float* y, bool* moved);
bool uiMouseHeld(int32_t button, float* x, float* y);
int32_t uiMouseWheel();

struct UiMouseInput {
  uint32_t bits = 0;
  int32_t wheel = 0;
  float x = -1.0f;
  float y = -1.0f;
};
// A left click ORs the decide mask; else a wheel turn 0x1000; else a third-button click 0x8000.
// Stores wheel and position; returns the wheel.
int32_t uiMouseReadInput(UiMouseInput* input);
// Wheel up 0x100, down 0x200; without wheel a left click ORs the decide mask.
uint32_t uiMouseWheelToPad(uint32_t bits);
// Pointer strictly inside the window (29 x 29 when its width is 0) and clicked, or (requireMoved)
// moved this frame.
bool uiMouseInWindow(const WndObject* win, bool requireMoved);

// List windows ------------------------------------------------------------------------------------------
// The visible row under the pointer (-1 none); false for non-lists, no rows, a grabbed thumb, or
// (requireMoved) a pointer that did not move.
bool uiMouseHitListRow(const WndObject* win, int32_t* row, bool requireMoved);
bool uiMouseClickedCursorRow(const WndObject* win);
bool uiMouseOverListRow(const WndObject* win);
// The list's mouse step: hovering another row moves the cursor there (pad moves of this frame are
// dropped), clicking the cursor row decides, the scroll bar pages. Returns the new bits.
uint32_t uiMouseListInput(WndObject* win, int32_t* cursor, uint32_t bits);
// 0 nothing, 1 page up, 2 page down (wheel, click beside the thumb, thumb dragged past).
int32_t uiMouseScrollBarHit(const WndObject* win);
// Rows used as horizontal sliders: value 0..101 across the row.
bool uiMouseHitSliderRows(const WndObject* win, int32_t* row, int32_t* clickedRow, float* clickValue,
                          float* heldValue, bool requireMoved);

// Drags and sliders ----------------------------------------------------------------------------------------
// 0 none, 1 left, 2 right; deltas clamped to -25..25.
int32_t uiMouseDrag(float* dx, float* dy);
// Dragging inside x 96..862, y 89..438; deltas since the last frame.
bool uiMouseDragArea(float* dx, float* dy);
// A drag that starts once the pointer is more than 5 pixels from where it was pressed.
bool uiMouseDragAfter5(float* dx, float* dy);
// A horizontal slider over count steps: 0, 1 towards the start, 2 towards the end.
int32_t uiMouseSlider(float width, float x, float y, int32_t count, int32_t visible, int32_t position);
// Forgets the drag and slider state (a new screen).
void uiMouseReset();

// Fixed hit areas of particular screens (open intervals) ---------------------------------------------------
bool uiMouseHitGrid7x3(int32_t* col, int32_t* row);
bool uiMouseHitTabs5(int32_t* tab);
// Returns the bits; col and row in: the selected card, out: the card under a moving pointer.
uint32_t uiMouseHitGrid4x3(uint32_t bits, int32_t* col, int32_t* row);
uint32_t uiMouseWindowArrows(const WndObject* win, uint32_t bits);
uint32_t uiMouseArrowsLR(const WndObject* win, uint32_t bits, float xLeft, float xRight, float y);
struct UiMouseTabs {
  uint32_t bits = 0;
  int32_t clicked = -1;
  int32_t count = 0;
};
void uiMouseHitTabRow(float x0, float x1, float y, UiMouseTabs* tabs);
