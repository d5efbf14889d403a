// Pointer hit tests for windows and screens. The mouse record is refreshed by the input layer before
// the windows update; the grab flag in it belongs to the scroll bars and sliders here.

#include <algorithm>
#include <cmath>

#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"

namespace {

constexpr int32_t kButtonMoved = 9;
// Pixel limit for each axis in uiMouseDrag. A raw motion of 40 in one call is reported as 25, and
// -40 as -25.
constexpr float kDragClamp = 25.0f;
constexpr float kDragStartDistance = 5.0f;
constexpr float kBarHitWidth = 12.0f;
constexpr float kGrabMargin = 10.0f;
// What screens with arrow pairs read as left and right.
constexpr uint32_t kMouseArrowLeft = 0x100;
constexpr uint32_t kMouseArrowRight = 0x200;

// One instance serves three independent drag readers: uiMouseDrag uses button, uiMouseDragArea the
// area fields, uiMouseDragAfter5 the after fields. Grabs of scroll bars and sliders are kept in
// the mouse record instead, so uiMouseReset has to clear both places.
struct DragState {
  int32_t button = 0;  // uiMouseDrag: 0 none, 1 left, 2 right
  bool areaDragging = false;
  float areaX = 0.0f, areaY = 0.0f;
  // Set by a press that uiMouseDragAfter5 itself saw; without it a held button never turns into a
  // drag there. The anchor stays at the press point, while the last position moves on with each
  // call.
  bool afterAnchored = false;
  bool afterDragging = false;
  float afterAnchorX = 0.0f, afterAnchorY = 0.0f;
  float afterLastX = 0.0f, afterLastY = 0.0f;
};

DragState& drag() {
  static DragState state;
  return state;
}

MouseState& ms() { return mouseState(); }

// Both ends are excluded, so a point lying exactly on an edge shared by two areas hits neither of
// them.
bool open(float v, float low, float high) { return v > low && v < high; }
// A negative coordinate on either axis counts as no pointer.
bool hasPointer() { return ms().x >= 0.0f && ms().y >= 0.0f; }
bool leftClicked() { return hasPointer() && ms().click[kMouseButtonLeft] != 0; }
// Unlike leftClicked this needs no pointer position, so callers that care about one test
// hasPointer as well.
bool leftHeld() { return ms().down[kMouseButtonLeft] != 0; }
bool near(float v, float centre, float within) { return std::fabs(v - centre) < within; }

void setOut(float* p, float v) {
  if (p != nullptr) *p = v;
}
void setOut(int32_t* p, int32_t v) {
  if (p != nullptr) *p = v;
}

// The scroll bar's hit area and thumb, in screen pixels.
struct BarGeometry {
  float x, top, height;  // hit area: kBarHitWidth wide
  float thumbTop, thumbLength;
};

// Thumb size and place follow from the list counts. With a bar 200 high, 50 items, 10 visible rows
// and top item 5, the thumb is 200 * 10 / 50 = 40 long and starts 200 / 50 * 5 = 20 below the
// bar's top.
BarGeometry barGeometry(const WndObject* win) {
  const WndListState& L = win->list;
  // An empty list counts as one item, which keeps the divisions below from dividing by zero.
  const float n = static_cast<float>(std::max(L.itemCount, 1));
  const float v = static_cast<float>(L.visibleRows);
  const float t = static_cast<float>(L.topItem);
  const auto type = static_cast<int32_t>(win->frame.frameType);
  const WndScrollRes* part = wndResScrollRec(type - kWndFirstCustomFrame);
  BarGeometry g{};
  // Frames without a textured scroll part take their measures from the frame border and the common
  // bar width instead.
  if (part != nullptr && part->texture != nullptr) {
    float px = 0.0f, py = 0.0f;
    wndGetPos(win, &px, &py);
    const float h = win->frame.h + part->metrics[5];
    g.x = px + win->frame.w - part->metrics[0] + part->metrics[6] + win->scrollBarMouseX;
    // The 7 added here and the 14 taken off the height leave 7 pixels out at either end of the
    // bar.
    g.top = py + part->metrics[7] + 7.0f;
    g.height = h - 14.0f;
  } else {
    float border[4] = {};
    wndGetFrameBorder(type, border);
    const float s = wndGetScrollBarWidth(type);
    g.x = win->frame.x + win->frame.w - (s - 2.0f) - border[2] + win->scrollBarMouseX;
    g.top = win->frame.y + border[1] + 1.0f;
    g.height = wndGetClientH(win) - 2.0f;
  }
  // The floor of 2 pixels keeps a thumb to grab in very long lists.
  g.thumbLength = std::max(g.height * v / n, 2.0f);
  g.thumbTop = g.top + g.height / n * t;
  return g;
}

}  // namespace

// The position and the moved flag are written whatever the result, and the position may be
// negative because hasPointer is not asked. Button 9 stands for movement; a number outside the
// button range gives false rather than an index past the array.
bool uiMouseGetState(int32_t button, float* x, float* y, bool* moved) {
  const MouseState& m = ms();
  setOut(x, m.x);
  setOut(y, m.y);
  if (moved != nullptr) *moved = m.moved != 0;
  if (button == kButtonMoved) return m.moved != 0;
  return button >= 0 && button < kMouseButtons && m.click[button] != 0;
}

bool uiMouseHeld(int32_t button, float* x, float* y) {
  const MouseState& m = ms();
  setOut(x, m.x);
  setOut(y, m.y);
  return button >= 0 && button < kMouseButtons && m.down[button] != 0;
}

int32_t uiMouseWheel() { return ms().wheelSteps; }

// At most one input bit is added per call: a left click wins over the wheel, and the wheel over
// the middle button. Bits are only ORed in, so those already in the record stay. With a null
// record just the wheel steps come back.
int32_t uiMouseReadInput(UiMouseInput* input) {
  const MouseState& m = ms();
  if (input == nullptr) return m.wheelSteps;
  if (leftClicked()) {
    input->bits |= padDecideMask;
  } else if (m.wheelSteps != 0) {
    input->bits |= 0x1000;
  } else if (m.click[kMouseButtonMiddle] != 0) {
    input->bits |= 0x8000;
  }
  input->wheel = m.wheelSteps;
  input->x = m.x;
  input->y = m.y;
  return m.wheelSteps;
}

// The wheel comes first: when it turned, a click at the same moment adds no decide bit. Negative
// steps mean up, positive ones down.
uint32_t uiMouseWheelToPad(uint32_t bits) {
  const int32_t wheel = ms().wheelSteps;
  if (wheel < 0) return bits | kWndInUp;
  if (wheel > 0) return bits | kWndInDown;
  if (leftClicked()) bits |= padDecideMask;
  return bits;
}

// requireMoved swaps the final condition rather than adding one: true asks for a pointer that
// moved inside the window, false for a left click inside it.
bool uiMouseInWindow(const WndObject* win, bool requireMoved) {
  if (win == nullptr || !hasPointer()) return false;
  const WndFrameParams& f = win->frame;
  // Zero width selects a 29 by 29 area for both sides, whatever height the frame holds.
  const float w = f.w == 0.0f ? 29.0f : f.w;
  const float h = f.w == 0.0f ? 29.0f : f.h;
  if (!open(ms().x, f.x, f.x + w) || !open(ms().y, f.y, f.y + h)) return false;
  if (requireMoved) return ms().moved != 0;
  return ms().click[kMouseButtonLeft] != 0;
}

// List windows --------------------------------------------------------------------------------------------

bool uiMouseHitListRow(const WndObject* win, int32_t* row, bool requireMoved) {
  // Set before the early exits, so a caller that ignores the result still reads -1. A true result
  // means just that the rows were tested; whether one was hit is told by the row.
  setOut(row, -1);
  const MouseState& m = ms();
  if (win == nullptr || (win->style & kWndStyleList) == 0 || win->list.visibleRows <= 0) return false;
  // While a thumb or slider is grabbed the rows are dead, so dragging across the list does not
  // move its cursor.
  if (m.dragActive != 0 || (requireMoved && m.moved == 0)) return false;
  const float* area = win->mouseArea;  // width, height, offset x, offset y, x step per row
  float x = wndGetClientX(win) + area[2];
  float top = wndGetClientY(win) + area[3];
  // A width or height of zero or less in the mouse area falls back to the client width and the row
  // height.
  const float width = area[0] > 0.0f ? area[0] : wndGetClientW(win);
  const float height = area[1] > 0.0f ? area[1] : static_cast<float>(win->list.rowHeight);
  const WndMouseRowHitFn fn = wndGetMouseRowHitFunc(win);
  const float* table = wndGetMouseRowTable(win);
  int32_t hit = -1;
  for (int32_t i = 0; i < win->list.visibleRows; ++i) {
    bool inside = false;
    if (fn != nullptr) {
      // The callback gets pointers to x and top, and this loop does not step them for it. It is
      // called for each visible row, even after a hit.
      inside = fn(i, m.x, m.y, width, height, &x, &top, win->rowHitArg);
    } else if (table != nullptr) {
      // Table entries are offsets from the fixed top, so neither top nor x is stepped in this
      // mode.
      inside = open(m.x, x, x + width) && open(m.y, table[i] + top, table[i] + top + height);
    } else {
      // Rows touch: a row owns its top edge.
      inside = open(m.x, x, x + width) && m.y >= top && m.y < top + height;
      top += height;
      // A nonzero step slants the list. With a step of 8 and rows 20 high, row 2 begins 16 to the
      // right of row 0 and 40 below it.
      x += area[4];
    }
    // The loop runs on after a hit, so where areas overlap the last row wins.
    if (inside && hasPointer()) hit = i;
  }
  setOut(row, hit);
  return true;
}

// The click has to fall on the row the window already holds as its cursor; a click on another row
// gives false.
bool uiMouseClickedCursorRow(const WndObject* win) {
  int32_t row = -1;
  return uiMouseHitListRow(win, &row, false) && row >= 0 && leftClicked() && row == win->list.cursorRow;
}

bool uiMouseOverListRow(const WndObject* win) {
  int32_t row = -1;
  return uiMouseHitListRow(win, &row, true) && row >= 0;
}

// Works in two stages: moving onto another row hands that row to the caller through cursor, and a
// click decides only on the row already stored in the window. The scroll bar is asked last, so its
// paging bits are added after the row handling and a grab it starts affects the rows from the next
// call on.
uint32_t uiMouseListInput(WndObject* win, int32_t* cursor, uint32_t bits) {
  if (win == nullptr) return bits;
  MouseState& m = ms();
  if (m.dragActive != 0) {
    // The grab ends on release, but the rows are not tested until the following call.
    if (!leftHeld()) m.dragActive = 0;
  } else {
    int32_t row = -1;
    if (uiMouseHitListRow(win, &row, false) && row >= 0) {
      if (row == win->list.cursorRow && leftClicked()) {
        bits |= kWndInDecideMark | kWndInFinish | kWndInDecide;
        m.listClick = 1;
      } else if (row != win->list.cursorRow && m.moved != 0) {
        setOut(cursor, row);
        // Clears bits 8 to 19 of the input collected so far, so that it does not compete with the
        // new cursor row: 0x01234567 becomes 0x01200067. Scroll bits are ORed in further down and
        // are not touched by this.
        bits &= 0xFFF000FFu;
      }
    }
  }
  // Windows with this style scroll by single lines where others scroll by pages.
  const bool lines = (win->style & kWndStyleNoPageKeys) != 0;
  switch (uiMouseScrollBarHit(win)) {
    case 1:
      bits |= lines ? kWndInLineUp : kWndInPageUp;
      break;
    case 2:
      bits |= lines ? kWndInLineDown : kWndInPageDown;
      break;
    default:
      break;
  }
  return bits;
}

// Returns 0 for nothing, 1 for up and 2 for down. It is more than a query: it starts, keeps and
// ends the grab in the mouse record, which uiMouseSlider shares. The wheel counts only while the
// left button is up, and wherever the pointer is.
int32_t uiMouseScrollBarHit(const WndObject* win) {
  if (win == nullptr || win->list.visibleRows <= 0) return 0;
  MouseState& m = ms();
  if (!leftHeld()) {
    m.dragActive = 0;
    if (m.wheelSteps < 0) return 1;
    if (m.wheelSteps > 0) return 2;
    return 0;
  }
  if (!hasPointer()) return 0;
  const BarGeometry g = barGeometry(win);
  if (m.dragActive != 0) {
    // A grab tolerates 10 pixels of straying on every side of the bar; beyond that it is dropped,
    // and a new press is needed.
    const bool inside = open(m.x, g.x - kGrabMargin, g.x + kBarHitWidth + kGrabMargin) &&
                        open(m.y, g.top - kGrabMargin, g.top + g.height + kGrabMargin);
    if (!inside) {
      m.dragActive = 0;
      return 0;
    }
    // The thumb chases the pointer: a direction is returned as long as the pointer lies outside
    // the thumb. With the thumb from 20 to 60, a pointer at 75 gives 2 until scrolling has brought
    // the thumb there.
    if (m.y < g.thumbTop) return 1;
    if (m.y > g.thumbTop + g.thumbLength) return 2;
    return 0;
  }
  // The press must happen on the bar; sliding onto it with the button already down does nothing.
  if (m.click[kMouseButtonLeft] == 0) return 0;
  if (!open(m.x, g.x, g.x + kBarHitWidth) || !open(m.y, g.top, g.top + g.height)) return 0;
  if (m.y >= g.thumbTop && m.y <= g.thumbTop + g.thumbLength) {
    m.dragActive = 1;
    return 0;
  }
  // Presses on the thumb have returned above, so comparing with its middle only tells which side
  // of it was hit.
  return m.y < g.thumbTop + g.thumbLength / 2.0f ? 1 : 2;
}

// True means the pointer is on a row. The two values are written only on a click or while the
// button is held, so callers must preset them.
bool uiMouseHitSliderRows(const WndObject* win, int32_t* row, int32_t* clickedRow, float* clickValue,
                          float* heldValue, bool requireMoved) {
  setOut(row, -1);
  setOut(clickedRow, -1);
  if (win == nullptr || !hasPointer() || win->list.visibleRows <= 0 || win->list.rowHeight <= 0) return false;
  const MouseState& m = ms();
  const float cx = wndGetClientX(win);
  const float cw = wndGetClientW(win);
  // The width test also protects the division that yields the value.
  if (cw <= 0.0f || !open(m.x, cx, cx + cw)) return false;
  const float height = static_cast<float>(win->list.rowHeight);
  float top = wndGetClientY(win) + win->mouseArea[3];
  bool any = false;
  for (int32_t i = 0; i < win->list.visibleRows; ++i, top += height) {
    if (!(m.y >= top && m.y < top + height)) continue;
    // The pointer is strictly inside, so the value lies between 0 and 101 and cutting off the
    // fraction can reach 100 before the right edge. In a width of 200, 50 pixels in gives 25.25.
    const float value = (m.x - cx) / cw * 101.0f;
    // Hovering is reported only when requireMoved is set and the mouse moved; otherwise row stays
    // -1 even though the result is true.
    if (requireMoved && m.moved != 0) setOut(row, i);
    if (m.click[kMouseButtonLeft] != 0) {
      setOut(clickedRow, i);
      setOut(clickValue, value);
    }
    if (m.down[kMouseButtonLeft] != 0) setOut(heldValue, value);
    any = true;
  }
  return any;
}

// Drags and sliders ------------------------------------------------------------------------------------------

int32_t uiMouseDrag(float* dx, float* dy) {
  DragState& d = drag();
  const MouseState& m = ms();
  setOut(dx, 0.0f);
  setOut(dy, 0.0f);
  if (m.click[kMouseButtonLeft] != 0) return d.button = 1;
  if (m.click[kMouseButtonRight] != 0) return d.button = 2;
  // The drag lives on the raw state of the button that began it; holding the other one does not
  // keep it going.
  const bool dragging = (d.button == 1 && m.rawLeftDown != 0) || (d.button == 2 && m.rawRightDown != 0);
  if (!dragging) return d.button = 0;
  setOut(dx, std::clamp(m.rawMotionX, -kDragClamp, kDragClamp));
  setOut(dy, std::clamp(m.rawMotionY, -kDragClamp, kDragClamp));
  return d.button;
}

bool uiMouseDragArea(float* dx, float* dy) {
  DragState& d = drag();
  const MouseState& m = ms();
  setOut(dx, 0.0f);
  setOut(dy, 0.0f);
  if (!leftHeld() || !hasPointer()) return d.areaDragging = false;
  // Only the press has to fall inside this rectangle. Once begun, the drag goes on outside it
  // until the button is released or the pointer is gone.
  if (m.click[kMouseButtonLeft] != 0 && open(m.x, 96.0f, 862.0f) && open(m.y, 89.0f, 438.0f)) {
    d.areaDragging = true;
  } else if (d.areaDragging) {
    setOut(dx, m.x - d.areaX);
    setOut(dy, m.y - d.areaY);
  }
  // Stored on each held call, so every delta covers just the motion since the previous one.
  d.areaX = m.x;
  d.areaY = m.y;
  return d.areaDragging;
}

// Like uiMouseDragArea but with a dead zone and no fixed area, so a click with a slightly unsteady
// hand does not count as a drag.
bool uiMouseDragAfter5(float* dx, float* dy) {
  DragState& d = drag();
  const MouseState& m = ms();
  setOut(dx, 0.0f);
  setOut(dy, 0.0f);
  if (!leftHeld() || !hasPointer()) {
    d.afterAnchored = d.afterDragging = false;
    return false;
  }
  if (m.click[kMouseButtonLeft] != 0) {
    d.afterAnchored = true;
    d.afterDragging = false;
    d.afterAnchorX = d.afterLastX = m.x;
    d.afterAnchorY = d.afterLastY = m.y;
    return false;
  }
  if (!d.afterAnchored) return false;
  // Each axis is measured by itself and must exceed 5: a move of 5 across and 5 down does not
  // start the drag, 6 across does. Once started, returning to the anchor does not end it.
  if (!d.afterDragging && (std::fabs(m.x - d.afterAnchorX) > kDragStartDistance ||
                           std::fabs(m.y - d.afterAnchorY) > kDragStartDistance))
    d.afterDragging = true;
  if (d.afterDragging) {
    setOut(dx, m.x - d.afterLastX);
    setOut(dy, m.y - d.afterLastY);
  }
  // Also updated inside the dead zone, so the drag starts without a jump. Press at 100, then 103,
  // then 107: the first delta is 4, not 7.
  d.afterLastX = m.x;
  d.afterLastY = m.y;
  return d.afterDragging;
}

// Returns 0 for nothing, 1 for a step left and 2 for a step right; the caller changes the position
// itself. The grab flag is the one the scroll bars use, so only one control can be held at a time.
int32_t uiMouseSlider(float width, float x, float y, int32_t count, int32_t visible, int32_t position) {
  MouseState& m = ms();
  width = std::max(width, 20.0f);
  // Nothing to slide over: no step to divide by.
  if (count <= 0) {
    m.dragActive = 0;
    return 0;
  }
  // Ten pixels are left out at each end. With width 220, count 50, x 100, position 10 and 5
  // visible, the step is 4 and the knob runs from 150 to 170.
  const float step = (width - 20.0f) / static_cast<float>(count);
  const float knob = x + 10.0f + static_cast<float>(position) * step;
  const float knobEnd = knob + static_cast<float>(std::min(count, visible)) * step;
  if (m.dragActive != 0) {
    // The area is larger than the one that starts a grab, so small slips off the track are
    // tolerated. The step test keeps a track of zero length from reaching the division below.
    if (!leftHeld() || !hasPointer() || !open(m.x, x - 10.0f, x + width) || !open(m.y, y - 4.0f, y + 20.0f) ||
        step <= 0.0f) {
      m.dragActive = 0;
      return 0;
    }
    // Counts whole steps from the grab point, positive to the left. With step 4, a grab at 160 and
    // the pointer at 151 gives 9 / 4, cut to 2. A rise since the last call means left, and one
    // call reports one step however far the index jumped.
    const auto index = static_cast<int32_t>((m.dragStartX - m.x) / step);
    if (index == m.lastDragStep) return 0;
    const int32_t old = m.lastDragStep;
    m.lastDragStep = index;
    return index < old ? 2 : 1;
  }
  if (!leftClicked() || !(m.y >= y && m.y <= y + 10.0f)) return 0;
  if (m.x >= knob && m.x <= knobEnd) {
    m.dragActive = 1;
    m.dragStartX = m.x;
    m.lastDragStep = 0;
    return 0;
  }
  // A click on the track beside the knob steps towards the pointer without grabbing.
  if (m.x >= x && m.x < knob) return 1;
  if (m.x > knobEnd && m.x <= x + width - 10.0f) return 2;
  return 0;
}

// Ends the drags and the shared grab. Clicks, wheel and position in the mouse record stay, and the
// slider's start values are set anew by its next grab.
void uiMouseReset() {
  drag() = DragState();
  ms().dragActive = 0;
}

// Fixed hit areas ----------------------------------------------------------------------------------------------

bool uiMouseHitGrid7x3(int32_t* col, int32_t* row) {
  setOut(col, -1);
  setOut(row, -1);
  const MouseState& m = ms();
  if (!hasPointer()) return false;
  for (int32_t j = 0; j < 3; ++j) {
    // Edges are computed from the index instead of being summed up, so rounding does not build up
    // across the grid.
    const float y0 = 234.0f + static_cast<float>(j) * 238.0f / 3.0f;
    const float y1 = 234.0f + static_cast<float>(j + 1) * 238.0f / 3.0f;
    if (!open(m.y, y0, y1)) continue;
    for (int32_t i = 0; i < 7; ++i) {
      const float x0 = 374.0f + static_cast<float>(i) * 558.0f / 7.0f;
      const float x1 = 374.0f + static_cast<float>(i + 1) * 558.0f / 7.0f;
      if (!open(m.x, x0, x1)) continue;
      if (m.moved != 0) {
        setOut(col, i);
        setOut(row, j);
      }
      return m.click[kMouseButtonLeft] != 0;
    }
  }
  return false;
}

bool uiMouseHitTabs5(int32_t* tab) {
  setOut(tab, -1);
  const MouseState& m = ms();
  if (!hasPointer() || !open(m.y, 443.0f, 473.0f)) return false;
  // Start and end x of each tab. The gaps between them belong to no tab: x 270 gives false.
  constexpr float kTabs[5][2] = {{66, 248}, {294, 465}, {516, 644}, {698, 762}, {810, 885}};
  for (int32_t i = 0; i < 5; ++i) {
    if (!open(m.x, kTabs[i][0], kTabs[i][1])) continue;
    if (m.moved != 0) setOut(tab, i);
    return m.click[kMouseButtonLeft] != 0;
  }
  return false;
}

// col and row go both ways: in comes the selected cell, out goes the cell the pointer moved onto,
// or -1.
uint32_t uiMouseHitGrid4x3(uint32_t bits, int32_t* col, int32_t* row) {
  const MouseState& m = ms();
  // Read before the outputs are reset. A null pointer gives -1, which matches no cell, so no
  // decide bit can follow.
  const int32_t selCol = col != nullptr ? *col : -1;
  const int32_t selRow = row != nullptr ? *row : -1;
  setOut(col, -1);
  setOut(row, -1);
  if (!hasPointer()) return bits;
  const bool click = m.click[kMouseButtonLeft] != 0;
  if (click && near(m.y, 306.0f, 12.0f)) {
    if (near(m.x, 62.0f, 12.0f)) bits |= kMouseArrowLeft;
    if (near(m.x, 884.0f, 12.0f)) bits |= kMouseArrowRight;
  }
  for (int32_t i = 0; i < 3; ++i) {
    // Cells are 180 by 108 and repeat every 201 and 120 pixels, leaving gaps of 21 and 12 that hit
    // nothing. The first spans x 89 to 269 and y 133 to 241.
    const float yEnd = 241.0f + 120.0f * static_cast<float>(i);
    if (!open(m.y, yEnd - 108.0f, yEnd)) continue;
    for (int32_t k = 0; k < 4; ++k) {
      const float xEnd = 269.0f + 201.0f * static_cast<float>(k);
      if (!open(m.x, xEnd - 180.0f, xEnd)) continue;
      if (click && k == selCol && i == selRow) bits |= padDecideMask;
      if (m.moved != 0) {
        setOut(col, k);
        setOut(row, i);
      }
    }
  }
  return bits;
}

// Tests two spots 24 pixels above and below the frame's centre. Their bands reach 8 pixels each
// way and do not meet, so one click sets at most one of the bits.
uint32_t uiMouseWindowArrows(const WndObject* win, uint32_t bits) {
  if (win == nullptr || !leftClicked()) return bits;
  const WndFrameParams& f = win->frame;
  const float cx = f.x + f.w / 2.0f;
  const float cy = f.y + f.h / 2.0f;
  if (!near(ms().x, cx, 12.0f)) return bits;
  if (near(ms().y, cy - 24.0f, 8.0f)) bits |= 0x10;
  if (near(ms().y, cy + 24.0f, 8.0f)) bits |= 0x40;
  return bits;
}

uint32_t uiMouseArrowsLR(const WndObject* win, uint32_t bits, float xLeft, float xRight, float y) {
  if (!leftClicked()) return bits;
  // A window replaces the caller's y with its own vertical middle; the two x values are used as
  // given in both cases.
  if (win != nullptr) y = win->frame.y + win->frame.h / 2.0f;
  if (!near(ms().y, y, 12.0f)) return bits;
  if (near(ms().x, xLeft, 12.0f)) bits |= kMouseArrowLeft;
  if (near(ms().x, xRight, 12.0f)) bits |= kMouseArrowRight;
  return bits;
}

// On entry clicked names the wide tab, on return the one clicked now or -1. Since a call without a
// hit leaves -1 behind, the caller must put the current tab back before the next call to keep the
// widths right.
void uiMouseHitTabRow(float x0, float x1, float y, UiMouseTabs* tabs) {
  if (tabs == nullptr) return;
  const int32_t previous = tabs->clicked;
  tabs->clicked = -1;
  const MouseState& m = ms();
  if (!leftClicked() || !open(m.y, y - 22.0f, y)) return;
  if (open(m.x, x0, x0 + 16.0f)) {
    tabs->bits |= 0x80;
    return;
  }
  if (open(m.x, x1 + 3.0f, x1 + 19.0f)) {
    tabs->bits |= 0x20;
    return;
  }
  float x = x0 + 16.0f;
  for (int32_t i = 0; i < tabs->count; ++i) {
    // The wide tab shifts those after it. With x0 100 and tab 1 current, the tabs span 116 to 149,
    // 149 to 189 and 189 to 222.
    const float w = i == previous ? 40.0f : 33.0f;
    if (open(m.x, x, x + w)) {
      tabs->clicked = i;
      return;
    }
    x += w;
  }
}
