// Bar gauges, the sweep primitive and the two dials of the battle's action-point window.

#include <cmath>

#include "graphics/texture/TexturePool.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiDrawInternal.h"
#include "ui/sprite/UiSprite.h"

namespace {

// Half a turn in radians. The sweep and the needles map a fraction of 1 to angle 0 and a fraction
// of 0 to this value.
constexpr float kGaugePi = 3.14159265358979f;

float gaugeClamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

// Sprite numbers and fill measures of one bar. The gauge functions draw in the order frame, fill,
// cap, so a later piece covers an earlier one.
struct GaugeShape {
  int32_t frame, fill, cap;  // -1: none
  float length;              // N: the fill's span for fraction 1
  float lead;                // fill pixels shown before the span
};

// The fill is cut, not squeezed: its first lead + d layout pixels show, with d = fraction x N raised to
// at least one pixel; then it stretches like the frame.
void drawFill(const GaugeShape& g, float x, float y, float z, float alpha, float fraction, float sx, float sy) {
  // An empty gauge must leave here, because the one-pixel minimum below would otherwise still show
  // a sliver.
  if (fraction <= 0.0f) return;
  SpriteQuad q;
  const UiSpriteSlot* slot = nullptr;
  if (!uidraw::slotQuad(g.fill, x, y, z, q, &slot)) return;
  // With N = 106 and lead = 3, a fraction of 0.5 shows 3 + 53 = 56 pixels; 0.001 gives 0.106,
  // raised to 1, so 4 pixels show.
  const float shown = g.lead + std::fmax(fraction * g.length, 1.0f);
  // Corners 1 and 2 are the right edge. Moving it and its u by matching amounts cuts the picture
  // without squeezing it.
  q.v[1].x = q.v[2].x = q.v[0].x + shown;
  // A width below 2 would halve to 0 and be divided by; such a texture keeps the slot's own u
  // range.
  if (slot->texture != nullptr && slot->texture->texture.width >= 2) {
    // Layout pixels are half as many as texture pixels: a 256 wide texture counts as 128, so 56
    // shown pixels span 0.4375 in u.
    const float layoutWidth = static_cast<float>(static_cast<uint32_t>(slot->texture->texture.width) / 2u);
    q.v[1].u = q.v[2].u = slot->uMin + shown / layoutWidth;
  }
  // The stretch has to follow the cut, since shown and layoutWidth are both in unscaled pixels.
  uidraw::stretch(q, sx, sy);
  uidraw::colour(q, 1, 1, 1, alpha);
  uidraw::drawQuad(q, slot->texture);
}

// Draws with the texture handed in, not the slot's own; the gauges pass the frame's texture for
// the cap as well.
void drawPiece(int32_t n, float x, float y, float z, float alpha, float sx, float sy, TextureRecord* texture) {
  SpriteQuad q;
  const UiSpriteSlot* slot = nullptr;
  if (!uidraw::slotQuad(n, x, y, z, q, &slot)) return;
  uidraw::stretch(q, sx, sy);
  uidraw::colour(q, 1, 1, 1, alpha);
  uidraw::drawQuad(q, texture);
}

// Tested before the blend mode is set or a piece is drawn, so a gauge with a missing sprite draws
// nothing at all. The fill is mandatory; frame and cap count only when their number is not
// negative.
bool shapeExists(const GaugeShape& g) {
  return (g.frame < 0 || uiGetSprite(g.frame) != nullptr) && uiGetSprite(g.fill) != nullptr &&
         (g.cap < 0 || uiGetSprite(g.cap) != nullptr);
}

TextureRecord* textureOfSlot(int32_t n) {
  const UiSpriteSlot* slot = uiGetSprite(n);
  return slot != nullptr ? slot->texture : nullptr;
}

// The needle: a UI sprite built at (bx, by) about the dial centre, turned and moved to (cx, cy).
void drawNeedle(int32_t n, float bx, float by, float angle, float cx, float cy, float alpha) {
  SpriteQuad q;
  const UiSpriteSlot* slot = nullptr;
  if (!uidraw::slotQuad(n, bx, by, 0.0f, q, &slot)) return;
  // The turn is about the origin and the move comes after it, so (bx, by) has to be the needle's
  // offset from the dial centre, not a screen position.
  uidraw::turn(q, angle, cx, cy);
  uidraw::colour(q, 1, 1, 1, alpha);
  uidraw::drawQuad(q, slot->texture);
}

// A label or digit of the fever dial: a sprite record pivoted at its top-left corner.
void drawTopLeft(int32_t n, float x, float y, float z, float alpha) {
  SpriteDrawParam s{};
  if (!uiSpriteInit(&s, n)) return;
  // Set after uiSpriteInit, which fills the record for the sprite; with a zero pivot, x and y name
  // the top-left corner.
  s.pivotX = s.pivotY = 0.0f;
  s.a = alpha;
  uidraw::ops().drawSprite(&s, x, y, z);
}

}  // namespace

// Kind 0 uses fill 5 and cap 3, kind 1 fill 6 and cap 4; both share frame 7. The unnamed parameter
// is ignored and the height is never scaled.
bool uiDrawGauge(int32_t kind, float x, float y, float z, float alpha, float fraction, float sx, float, bool capLeft) {
  if (kind < 0 || kind > 1) return false;
  const GaugeShape g{7, kind + 5, kind + 3, 106, 3};
  if (!shapeExists(g)) return false;
  fraction = gaugeClamp01(fraction);
  uidraw::ops().setBlendMode(kPrimBlendAlpha);
  TextureRecord* frame = textureOfSlot(g.frame);
  drawPiece(g.frame, x, y, z, alpha, sx, 1, frame);
  drawFill(g, x, y, z, alpha, fraction, sx, 1);
  // The cap is drawn unscaled at fixed offsets, so it appears only when the bar itself is
  // unscaled.
  if (sx == 1.0f) {
    if (capLeft)
      drawPiece(g.cap, x - 34, y - 4, z, alpha, 1, 1, frame);
    else
      drawPiece(g.cap, x - 2, y - 16, z, alpha, 1, 1, frame);
  }
  return true;
}

bool uiDrawGauge58(float x, float y, float z, float alpha, float fraction, float sx) {
  const GaugeShape g{251, 250, 249, 58, 3};
  if (!shapeExists(g)) return false;
  fraction = gaugeClamp01(fraction);
  uidraw::ops().setBlendMode(kPrimBlendAlpha);
  TextureRecord* frame = textureOfSlot(g.frame);
  drawPiece(g.frame, x, y, z, alpha, sx, 1, frame);
  drawFill(g, x, y, z, alpha, fraction, sx, 1);
  // The cap widens with sx, but its offset of (-2, -16) stays in unscaled pixels.
  drawPiece(g.cap, x - 2, y - 16, z, alpha, sx, 1, frame);
  return true;
}

// Scales in both directions. The cap's 58 pixel offset to the left is not scaled.
bool uiDrawGaugeWide(float x, float y, float z, float alpha, float fraction, float sx, float sy) {
  const GaugeShape g{511, 510, 509, 80, 3};
  if (!shapeExists(g)) return false;
  fraction = gaugeClamp01(fraction);
  uidraw::ops().setBlendMode(kPrimBlendAlpha);
  TextureRecord* frame = textureOfSlot(g.frame);
  drawPiece(g.frame, x, y, z, alpha, sx, sy, frame);
  drawFill(g, x, y, z, alpha, fraction, sx, sy);
  drawPiece(g.cap, x - 58, y, z, alpha, sx, sy, frame);
  return true;
}

bool uiDrawGaugeBar(int32_t kind, float x, float y, float z, float alpha, float fraction) {
  if (kind < 0 || kind > 2) return false;
  // Kinds 0 and 1 share frame 7 and differ in the fill, 5 or 6; kind 2 has its own frame and a
  // shorter span. None has a cap.
  const GaugeShape g = kind == 2 ? GaugeShape{251, 250, -1, 58, 3} : GaugeShape{7, kind + 5, -1, 106, 3};
  if (!shapeExists(g)) return false;
  uidraw::ops().setBlendMode(kPrimBlendAlpha);
  drawPiece(g.frame, x, y, z, alpha, 1, 1, textureOfSlot(g.frame));
  drawFill(g, x, y, z, alpha, gaugeClamp01(fraction), 1, 1);
  return true;
}

bool uiDrawGauge32(float x, float y, float z, float alpha, float fraction) {
  const GaugeShape g{29, 28, -1, 32, 4};
  if (!shapeExists(g)) return false;
  fraction = gaugeClamp01(fraction);
  uidraw::ops().setBlendMode(kPrimBlendAlpha);
  drawPiece(g.frame, x, y, z, alpha, 1, 1, textureOfSlot(g.frame));
  drawFill(g, x, y, z, alpha, fraction, 1, 1);
  return true;
}

bool uiDrawGauge87(float x, float y, float z, float alpha, float fraction) {
  const GaugeShape g{-1, 131, -1, 87, 4};
  if (!shapeExists(g)) return false;
  // An empty bar counts as drawn, so true still means that the sprite exists. The negated test
  // also catches NaN.
  if (!(fraction > 0.0f)) return true;
  uidraw::ops().setBlendMode(kPrimBlendAlpha);
  drawFill(g, x, y, z, alpha, gaugeClamp01(fraction), 1, 1);
  return true;
}

// Draws the whole texture with two sets of coordinates: the plain ones and a copy turned about the
// texture's middle by (1 - fraction) x pi. The fraction is not clamped here; the dials pass values
// already within 0..1.
bool uiDrawSweep(TextureRecord* texture, float x, float y, float z, float r, float g, float b, float alpha,
                 float fraction) {
  if (texture == nullptr) return false;
  const float w = static_cast<float>(texture->texture.width) * 0.5f;
  const float h = static_cast<float>(texture->texture.height) * 0.5f;
  const float angle = (1.0f - fraction) * kGaugePi;
  const float c = std::cos(angle), s = std::sin(angle);
  const float xs[4] = {x, x + w, x + w, x};
  const float ys[4] = {y, y, y + h, y + h};
  const float us[4] = {0, 1, 1, 0};
  const float vs[4] = {0, 0, 1, 1};
  PrimVertexEx v[4];
  for (int i = 0; i < 4; ++i) {
    const float du = us[i] - 0.5f, dv = vs[i] - 0.5f;
    // At fraction 1 both sets are equal; at 0 the corner (0, 0) becomes (1, 1); at 0.5 it becomes
    // (1, 0).
    v[i] = PrimVertexEx{xs[i], ys[i], z, 1.0f, r, g, b, alpha, us[i], vs[i], du * c - dv * s + 0.5f,
                        du * s + dv * c + 0.5f};
  }
  const UiPrimOps& ops = uidraw::ops();
  ops.setBlendMode(kPrimBlendAlpha);
  ops.setVertexVariant(2);
  const bool drawn = ops.drawEx(kPrimTriangleFan, v, 2, texture);
  // Variant 2 is meant for this draw alone, so it is put back to 0 before returning, even when the
  // draw failed.
  ops.setVertexVariant(0);
  return drawn;
}

bool uiDrawApDial(float x, float y, float, float alpha, float current, float previewA, float previewB) {
  current = gaugeClamp01(current);
  previewA = gaugeClamp01(previewA);
  previewB = gaugeClamp01(previewB);
  const UiSpriteHost& host = uiSpriteGetHost();
  auto part = [&](int32_t n) { return host.battlePartTexture != nullptr ? host.battlePartTexture(n) : nullptr; };
  // Previews go first so that the current value covers their lower part; one not above the current
  // value is skipped.
  if (previewA > 0 && previewA > current) uiDrawSweep(part(29), x, y, 0, 1, 1, 1, alpha, previewA);
  if (previewB > 0 && previewB > current) uiDrawSweep(part(29), x, y, 0, 1, 1, 1, alpha, previewB);
  if (current > 0) {
    uiDrawSweep(part(28), x, y, 0, 1, 1, 1, alpha, current);
    // The needle turns with the sweep: a current value of 0.25 gives -0.75 x pi, a full one 0. Its
    // pivot is (128, 128) from the dial's corner.
    drawNeedle(133, -11, -97, -(1.0f - current) * kGaugePi, x + 128, y + 128, alpha);
    uiDrawSpriteA(132, x + 21, y + 22, 0, alpha);
  }
  return true;
}

bool uiDrawFeverDial(float x, float y, float z, float alpha, int32_t value, uint8_t look) {
  const UiSpriteHost& host = uiSpriteGetHost();
  int32_t max = host.feverGaugeMax != nullptr ? host.feverGaugeMax() : 5000;
  // Keeps the divisions below from meeting zero or a negative maximum.
  if (max <= 0) max = 5000;
  const int32_t v = value < 0 ? 0 : (value > max ? max : value);
  const float fraction = static_cast<float>(v) / static_cast<float>(max);
  const int32_t second = look != 0 ? 1 : 0;
  // The second look's labels and digits lie 12 sprite numbers after the first's.
  const int32_t k = second * 12;
  uidraw::ops().setBlendMode(kPrimBlendAlpha);
  if (fraction > 0) {
    TextureRecord* dial = host.battlePartTexture != nullptr ? host.battlePartTexture(30 + second) : nullptr;
    uiDrawSweep(dial, x, y, 0, 1, 1, 1, alpha, fraction);
    drawNeedle(134 + second, -10, -78, -(1.0f - fraction) * kGaugePi, x + 128, y + 128, alpha);
  }
  drawTopLeft(81 + k, x + 83, y + 103, z, alpha);
  drawTopLeft(82 + k, x + 112, y + 147, z, alpha);
  // The percentage rounds down, so 4999 of 5000 shows 99. The product is taken in 64 bits because
  // v x 100 can exceed 32.
  uint32_t p = static_cast<uint32_t>(static_cast<uint64_t>(v) * 100u / static_cast<uint32_t>(max));
  // Digits run from the units leftwards. A single digit starts further left than the units of a
  // longer number.
  float position = x + (p < 10 ? 97.0f : 107.0f);
  for (int digit = 0; digit < 3; ++digit) {
    drawTopLeft(83 + k + static_cast<int32_t>(p % 10), position, y + 121, z, alpha);
    p /= 10;
    // Tested after drawing, so 0 still shows one digit and no leading zeros appear.
    if (p == 0) break;
    // 100 puts its digits at 107, 89 and 77: 18 pixels from units to tens, then 12 to the
    // hundreds.
    position -= digit == 1 ? 12.0f : 18.0f;
  }
  return true;
}
