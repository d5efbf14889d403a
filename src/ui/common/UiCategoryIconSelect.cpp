/*
 * Draws a centred row of category icons with the current one enlarged, between two arrows that
 * bounce outward on request. The owner fills the row, sets the cursor and restarts an arrow's
 * swing; ticks carry each swing on to its rest angle. Drawing and the layout queries take the
 * row's edges from one function, so what is drawn and what is reported stay aligned. The window
 * itself has no size: the place and width of the row come from the data block.
 */
#include "ui/common/UiCategoryIconSelect.h"

#include <cmath>

#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr int32_t kLeftArrow = 271;
constexpr int32_t kRightArrow = 272;
constexpr int32_t kCurrentPlate = 273;
constexpr int32_t kPlate = 274;
constexpr float kPlateRise = 22.0f;
constexpr float kCurrentPlateRise = 29.0f;
constexpr float kArrowInset = 20.0f;
constexpr float kArrowGap = 3.0f;
constexpr float kArrowSwing = 8.0f;
constexpr float kArrowHitWidth = 16.5f;
// The sine of 180 degrees is 0, so an arrow at rest sits at its home position.
constexpr float kRestAngle = 180.0f;
constexpr float kAngleStep = 30.0f;  // per 1/60 s: a bounce lasts 6 frames
constexpr float kIconScale = 0.75f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

CategoryIconSelectData* categoryIconSelectDataOf(const WndObject* win) {
  return static_cast<CategoryIconSelectData*>(uiCommonData(win));
}

// Six steps of 30 take an angle from 0 to 180, with the widest swing at 90. The cap stops a long
// frame from carrying the angle past rest, where the sine would turn negative and pull the arrow
// inward.
float advance(float angle, float step) { return angle < kRestAngle ? std::fmin(angle + kAngleStep * step, kRestAngle) : angle; }

void draw(WndObject* win, const CategoryIconSelectData& d) {
  const float alpha = wndGetAlpha(win);
  // At the depth of every window primitive: the pass's running depth counter lies nearer, and the
  // depth test would then cut the windows drawn after the row (the list under it) where they meet it.
  constexpr float z = 0.0f;
  float left = 0.0f, right = 0.0f;
  uiCategoryIconRowEdges(d, &left, &right);
  if ((d.flags & kCategoryIconNoArrows) == 0) {
    // The swing is subtracted on the left and added on the right, so both arrows move away from
    // the row. At 90 degrees the left one stands 28 pixels out: 20 of inset plus 8 of swing.
    uiDrawSpriteZoom(kLeftArrow, left - kArrowInset - kArrowSwing * std::sin(d.leftAngle * kDegrees),
                     d.y - kPlateRise, z, alpha, 1.0f);
    uiDrawSpriteZoom(kRightArrow, right + kArrowGap + kArrowSwing * std::sin(d.rightAngle * kDegrees),
                     d.y - kPlateRise, z, alpha, 1.0f);
  }
  float px = left;
  for (uint32_t i = 0; i < d.count && i < kCategoryIconMax; ++i) {
    const bool current = i == d.cursor;
    const auto icon = static_cast<int32_t>(d.icons[i]);
    if (current) {
      uiDrawSpriteA(kCurrentPlate, px, d.y - kCurrentPlateRise, z, alpha);
      uiDrawIcon(icon, px + 4.0f, d.y - kCurrentPlateRise - 1.0f, z, alpha, 1.0f);
      // The current icon takes a wider cell, so the icons after it shift right as the cursor
      // passes over them. These advances must agree with the width worked out in
      // uiCategoryIconRowEdges.
      px += kCategoryIconCurrentCell;
    } else {
      uiDrawSpriteA(kPlate, px, d.y - kPlateRise, z, alpha);
      uiDrawIcon(icon, px + 5.0f, d.y - kPlateRise, z, alpha, kIconScale);
      px += kCategoryIconCell;
    }
  }
}

}  // namespace

void uiCategoryIconRowEdges(const CategoryIconSelectData& d, float* left, float* right) {
  const float centre = d.x + d.width / 2.0f;
  // Without icons the row is a point and the arrows close in on the centre.
  const float row = d.count > 0 ? static_cast<float>(d.count - 1) * kCategoryIconCell + kCategoryIconCurrentCell : 0.0f;
  // Half the row goes to each side, so adding icons keeps it centred. Truncating puts the edges on
  // whole pixels.
  if (left != nullptr) *left = std::trunc(centre - row / 2.0f);
  if (right != nullptr) *right = std::trunc(centre + row / 2.0f);
}

WndObject* uiCategoryIconSelectCreate(float x, float y, float width, uint32_t flags) {
  auto* d = static_cast<CategoryIconSelectData*>(uiAllocData(sizeof(CategoryIconSelectData), "Resource"));
  if (d == nullptr) return nullptr;
  d->flags = flags;
  d->x = x;
  d->y = y;
  d->width = width;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "CategoryIconSelectWindow";
  desc.style = 0;
  desc.frameType = 0;
  // Left at zero because drawing uses the block's x, y and width, not the window's rectangle.
  desc.x = desc.y = desc.w = desc.h = 0.0f;
  desc.proc = uiCategoryIconSelectProc;
  desc.transProc = wndTransFade;
  return uiCommonCreate(&desc, d, 0);
}

void uiCategoryIconSelectAdd(WndObject* win, uint32_t icon) {
  CategoryIconSelectData* d = categoryIconSelectDataOf(win);
  // Icons beyond the fixed capacity are dropped without notice, which keeps the write below inside
  // the array.
  if (d == nullptr || d->count >= kCategoryIconMax) return;
  d->icons[d->count++] = icon;
  wndInvalidate(win);
}

void uiCategoryIconSelectSetCursor(WndObject* win, uint32_t index) {
  CategoryIconSelectData* d = categoryIconSelectDataOf(win);
  // The bound includes count, so 0 is accepted while the row is still empty. Larger values are
  // ignored and the cursor keeps its place.
  if (d != nullptr && index <= d->count) d->cursor = index;
}

// Setting the angle to 0 starts that arrow's bounce, even in the middle of an earlier one; the
// other arrow is not touched.
void uiCategoryIconSelectReset(WndObject* win, bool left) {
  CategoryIconSelectData* d = categoryIconSelectDataOf(win);
  if (d == nullptr) return;
  (left ? d->leftAngle : d->rightAngle) = 0.0f;
}

bool uiCategoryIconSelectGetLayout(const WndObject* win, CategoryIconLayout* out) {
  const CategoryIconSelectData* d = categoryIconSelectDataOf(win);
  if (d == nullptr || out == nullptr) return false;
  float left = 0.0f, right = 0.0f;
  uiCategoryIconRowEdges(*d, &left, &right);
  out->count = static_cast<int32_t>(d->count);
  out->cursor = static_cast<int32_t>(d->cursor);
  // Reports the left edge of the arrow's hit area, 16.5 pixels outside the row. It comes from the
  // row's edge and not from the swing, so the target holds still while the arrow bounces.
  out->leftArrowX = left - kArrowHitWidth;
  out->rightArrowX = right;
  out->y = d->y;
  out->width = d->width;
  return true;
}

bool uiCategoryIconSelectGetLayout(const WndObject* win, int32_t* count, int32_t* cursor, float* leftArrowX,
                                   float* rightArrowX, float* y, float* width) {
  CategoryIconLayout l;
  // On failure the outputs are left untouched. On success a null pointer skips that value, so
  // callers can ask for just what they need.
  if (!uiCategoryIconSelectGetLayout(win, &l)) return false;
  if (count != nullptr) *count = l.count;
  if (cursor != nullptr) *cursor = l.cursor;
  if (leftArrowX != nullptr) *leftArrowX = l.leftArrowX;
  if (rightArrowX != nullptr) *rightArrowX = l.rightArrowX;
  if (y != nullptr) *y = l.y;
  if (width != nullptr) *width = l.width;
  return true;
}

WndObject* uiCategoryIconSelectClose(WndObject* win) { return uiCommonClose(win); }

int32_t uiCategoryIconSelectProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  CategoryIconSelectData* d = categoryIconSelectDataOf(win);
  switch (msg) {
    case kWndMsgTick:
      if (d != nullptr) {
        const float step = uiFrameStep();
        d->leftAngle = advance(d->leftAngle, step);
        d->rightAngle = advance(d->rightAngle, step);
      }
      break;
    case kWndMsgDrawAfterBack:
      if (d != nullptr) draw(win, *d);
      break;
    case kWndMsgUnlinked:
      uiCommonRelease(win);
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}
