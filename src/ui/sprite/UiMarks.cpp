/*
 * Turns a mark kind into a sprite number and draws that sprite's quad, mirrored on request by
 * swapping texture coordinates. The single and pair functions all end in one local helper, which
 * also sets alpha blending, so callers need no setup of their own. Nothing is kept between calls.
 * The rectangle table stands apart: it is only looked up, and the drawing does not use it.
 */
#include "ui/sprite/UiMarks.h"

#include <utility>

#include "ui/sprite/UiDrawInternal.h"
#include "ui/sprite/UiSprite.h"

namespace {

constexpr int32_t kMarkLeftSprite = 271;
constexpr int32_t kMarkRightSprite = 272;
constexpr int32_t kMarkRoundSprite = 284;

int32_t markSprite(int32_t kind) {
  switch (kind) {
    case 1:
      return kMarkLeftSprite;
    case 2:
      return kMarkRightSprite;
    case 3:
    case 4:
    case 5:
    case 6:
      return kMarkRoundSprite;
    default:
      // The helper below refuses negative numbers, so an unknown kind draws nothing and reports
      // false.
      return -1;
  }
}

bool drawSprite(int32_t n, float x, float y, float alpha, bool mirrorX, bool mirrorY) {
  SpriteQuad q;
  const UiSpriteSlot* slot = nullptr;
  // A missing texture is refused here so that the result tells whether a mark was drawn.
  if (n < 0 || !uidraw::slotQuad(n, x, y, 0.0f, q, &slot) || slot->texture == nullptr) return false;
  // Corners run top-left, top-right, bottom-right, bottom-left.
  if (mirrorX) {
    // Only u changes sides; the corners stay put, so the mirrored mark covers the same rectangle.
    std::swap(q.v[0].u, q.v[1].u);
    std::swap(q.v[3].u, q.v[2].u);
  }
  if (mirrorY) {
    std::swap(q.v[0].v, q.v[3].v);
    std::swap(q.v[1].v, q.v[2].v);
  }
  uidraw::colour(q, 1.0f, 1.0f, 1.0f, alpha);
  uidraw::ops().setBlendMode(kPrimBlendAlpha);
  return uidraw::drawQuad(q, slot->texture);
}

struct MarkRect {
  int32_t x0, y0, x1, y1;
};
// Indexed by kind - 1. Kind 1 runs from (66, 1) to (96, 63), a span of 30 by 62.
constexpr MarkRect kMarkRects[6] = {{66, 1, 96, 63}, {97, 1, 127, 63}, {1, 27, 35, 61},
                                    {0, 0, 32, 24},  {36, 25, 63, 63}, {32, 1, 63, 24}};

}  // namespace

bool uiDrawMarkEx(int32_t kind, float x, float y, float alpha, bool mirrorX, bool mirrorY) {
  return drawSprite(markSprite(kind), x, y, alpha, mirrorX, mirrorY);
}

bool uiDrawMark(int32_t kind, float x, float y, float alpha) { return uiDrawMarkEx(kind, x, y, alpha, false, false); }
bool uiDrawMark1(float x, float y, float alpha) { return uiDrawMark(1, x, y, alpha); }
bool uiDrawMark2(float x, float y, float alpha) { return drawSprite(kMarkRightSprite, x, y, alpha, false, false); }

bool uiDrawMarkPair(float x, float y, float alpha, float d) {
  // Both results are stored before they are combined, so a failed left mark does not keep the
  // right one from being drawn.
  const bool left = uiDrawMark1(x - d, y, alpha);
  const bool right = uiDrawMark2(x + d, y, alpha);
  return left && right;
}

// With x = 100 and d = 8 the mirrored mark is placed at 92 and the plain one at 108.
bool uiDrawMarkPairX(int32_t kind, float x, float y, float alpha, float d) {
  const bool left = uiDrawMarkEx(kind, x - d, y, alpha, true, false);
  const bool right = uiDrawMarkEx(kind, x + d, y, alpha, false, false);
  return left && right;
}

bool uiDrawMarkPairY(int32_t kind, float x, float y, float alpha, float d) {
  const bool top = uiDrawMarkEx(kind, x, y - d, alpha, false, false);
  const bool bottom = uiDrawMarkEx(kind, x, y + d, alpha, false, true);
  return top && bottom;
}

bool uiMarkRect(int32_t kind, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  if (kind < 1 || kind > 6) return false;
  const MarkRect& r = kMarkRects[kind - 1];
  // Each output is optional; a null pointer skips that edge.
  if (x0 != nullptr) *x0 = r.x0;
  if (y0 != nullptr) *y0 = r.y0;
  if (x1 != nullptr) *x1 = r.x1;
  if (y1 != nullptr) *y1 = r.y1;
  return true;
}
