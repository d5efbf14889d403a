#pragma once
// "CategoryIconSelectWindow": a centred row of up to 20 category icons, the current one enlarged on a
// highlighted plate, with an arrow at each end that bounces outward once when the selection moves to
// its side. The tab row of the item lists and of the monster library. It reads no input: the owner
// decides what is selected (shoulder buttons, or a click found with uiMouseHitTabRow over the layout
// this window reports) and tells the row.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kCategoryIconMax = 20;
constexpr uint32_t kCategoryIconNoArrows = 0x1;

// Cells: the current icon's is 40 pixels wide, every other 33.
constexpr float kCategoryIconCurrentCell = 40.0f;
constexpr float kCategoryIconCell = 33.0f;

struct CategoryIconSelectData {
  uint32_t flags;
  uint32_t icons[kCategoryIconMax];
  uint32_t count;
  uint32_t cursor;
  float x;      // left edge of the area the row is centred in
  float y;      // baseline: plates stand 22 pixels above it, the current one 29
  float width;  // of that area
  float leftAngle;   // degrees, 0..180; 180 = at rest
  float rightAngle;
};

struct CategoryIconLayout {
  int32_t count = 0;
  int32_t cursor = 0;
  float leftArrowX = 0.0f;
  float rightArrowX = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
};

// Both arrows bounce once as the row opens. Null when the block or the window cannot be had.
WndObject* uiCategoryIconSelectCreate(float x, float y, float width, uint32_t flags);
// Ignored once 20 icons are held.
void uiCategoryIconSelectAdd(WndObject* win, uint32_t icon);
// An index above the count is ignored; the count itself is accepted and leaves no icon current.
void uiCategoryIconSelectSetCursor(WndObject* win, uint32_t index);
// Restarts the bounce of the left (true) or right arrow.
void uiCategoryIconSelectReset(WndObject* win, bool left);
// Everything a hit test of the row needs; false (outputs untouched) without window or block. Any
// output may be null.
bool uiCategoryIconSelectGetLayout(const WndObject* win, int32_t* count, int32_t* cursor, float* leftArrowX,
                                   float* rightArrowX, float* y, float* width);
bool uiCategoryIconSelectGetLayout(const WndObject* win, CategoryIconLayout* out);
WndObject* uiCategoryIconSelectClose(WndObject* win);

// The row's left and right edges for the block as it stands (an empty row is a point at the centre).
void uiCategoryIconRowEdges(const CategoryIconSelectData& d, float* left, float* right);

int32_t uiCategoryIconSelectProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
