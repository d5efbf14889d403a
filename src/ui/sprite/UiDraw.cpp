/*
 * Draws 2D interface pieces by building four-vertex quads and passing them through one table of
 * batcher calls, gOps. Sprite routines look the number up, let slotQuad build the quad, reshape
 * it, colour it, select a blend mode and finish in drawQuad; plain rectangles start from rectQuad
 * instead. Corners run top-left, top-right, bottom-right, bottom-left, and the stretching, turning
 * and texture code relies on that order. Some routines, among them the plain rectangles, rule
 * lines and prepared bars, select no blend mode and so draw in whichever mode was selected last.
 * Prepared bars split the work: a setup call stores finished quads in a record, and later draw
 * calls only submit them.
 */
#include "ui/sprite/UiDraw.h"

#include <cmath>

#include "runtime/system/System.h"
#include "ui/core/WndRes.h"
#include "ui/sprite/UiDrawInternal.h"
#include "ui/sprite/UiSprite.h"

namespace {

// The entries are matched to UiPrimOps by position, so they must stay in the order of its fields.
constexpr UiPrimOps kBatcherOps = {primDraw, primDrawEx, primDrawSprite, primSetBlendMode, primSetCullMode,
                                   primSetVertexVariant};
// Shared by all the routines here; a replacement stays in force until the next uiSetPrimOps call.
UiPrimOps gOps = kBatcherOps;

constexpr float kPi = 3.14159265358979f;

}  // namespace

// The table is copied, so the caller's struct need not outlive the call. Each entry that the
// following draws will use has to be filled in, because the pointers are called without a check.
void uiSetPrimOps(const UiPrimOps* ops) { gOps = ops != nullptr ? *ops : kBatcherOps; }

namespace uidraw {

// Returns a reference to the live table, so a reference kept by a caller also sees later
// replacements.
const UiPrimOps& ops() { return gOps; }

void colour(SpriteQuad& q, float r, float g, float b, float a) {
  for (PrimVertex& v : q.v) {
    v.r = r;
    v.g = g;
    v.b = b;
    v.a = a;
  }
}

// For an unknown sprite number neither q nor slotOut is written, so callers must return before
// using them. The quad is zeroed before it is built, and callers set its colour themselves
// afterwards.
bool slotQuad(int32_t n, float x, float y, float z, SpriteQuad& q, const UiSpriteSlot** slotOut) {
  const UiSpriteSlot* slot = uiGetSprite(n);
  if (slot == nullptr) return false;
  q = SpriteQuad{};
  sprSlotBuildQuad(q.v, sizeof(q.v), x, y, z, slot);
  if (slotOut != nullptr) *slotOut = slot;
  return true;
}

bool drawQuad(const SpriteQuad& q, TextureRecord* texture) {
  // The 2 counts triangles, not vertices: a fan over four corners makes two.
  return gOps.draw(kPrimTriangleFan, q.v, 2, texture);
}

// Keeps the top-left corner fixed and moves only the right and bottom edges. With the left edge at
// 10, the right edge at 30 and sx 1.5, the new right edge is 10 + 20 * 1.5 = 40. Texture
// coordinates are left alone, so the whole picture stretches.
void stretch(SpriteQuad& q, float sx, float sy) {
  const float right = q.v[0].x + (q.v[1].x - q.v[0].x) * sx;
  const float bottom = q.v[0].y + (q.v[3].y - q.v[0].y) * sy;
  q.v[1].x = q.v[2].x = right;
  q.v[2].y = q.v[3].y = bottom;
}

// Rotates about the origin and only then shifts by dx, dy, so the quad must be built with its
// pivot at 0, 0. As y points down, a positive angle turns clockwise on the screen.
void turn(SpriteQuad& q, float angle, float dx, float dy) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (PrimVertex& v : q.v) {
    // Both old coordinates are saved first, because the new y still needs the old x.
    const float px = v.x, py = v.y;
    v.x = px * c - py * s + dx;
    v.y = px * s + py * c + dy;
  }
}

}  // namespace uidraw

using uidraw::colour;
using uidraw::drawQuad;
using uidraw::slotQuad;

// Single sprites ---------------------------------------------------------------------------------------

bool uiDrawSprite(int32_t n, float x, float y, float z, float alpha, int32_t blend) {
  return uiDrawSpritePart(n, x, y, z, 1.0f, 1.0f, alpha, blend);
}

bool uiDrawSpriteA(int32_t n, float x, float y, float z, float alpha) { return uiDrawSprite(n, x, y, z, alpha, 0); }

// True means that the sprite number was found; the result of the draw itself is not passed on. The
// same holds for the other single-sprite routines.
bool uiDrawSpriteColor(int32_t n, float x, float y, float z, float r, float g, float b, float alpha) {
  SpriteQuad q;
  const UiSpriteSlot* slot = nullptr;
  if (!slotQuad(n, x, y, z, q, &slot)) return false;
  colour(q, r, g, b, alpha);
  gOps.setBlendMode(kPrimBlendAlpha);
  drawQuad(q, slot->texture);
  return true;
}

// The common path for upright sprites: uiDrawSprite comes here with both scales at 1, and the bars
// and the panel use it for their pieces.
bool uiDrawSpritePart(int32_t n, float x, float y, float z, float sx, float sy, float alpha, int32_t blend) {
  SpriteQuad q;
  const UiSpriteSlot* slot = nullptr;
  if (!slotQuad(n, x, y, z, q, &slot)) return false;
  uidraw::stretch(q, sx, sy);
  colour(q, 1, 1, 1, alpha);
  gOps.setBlendMode(blend);
  drawQuad(q, slot->texture);
  return true;
}

bool uiDrawSpritePartA(int32_t n, float x, float y, float z, float sx, float sy, float alpha) {
  return uiDrawSpritePart(n, x, y, z, sx, sy, alpha, 0);
}

// The sides swap: a sprite 20 wide and 8 high covers 8 by 20 at scale 1. The corner is read back
// from the built quad rather than from x and y, so it stays wherever sprSlotBuildQuad put it.
bool uiDrawSpriteTurned(int32_t n, float x, float y, float z, float sx, float sy, float alpha) {
  SpriteQuad q;
  const UiSpriteSlot* slot = nullptr;
  if (!slotQuad(n, x, y, z, q, &slot)) return false;
  const float left = q.v[0].x, top = q.v[0].y;
  const float right = left + slot->height * sx, bottom = top + slot->width * sy;
  q.v[0].x = q.v[3].x = left;
  q.v[1].x = q.v[2].x = right;
  q.v[0].y = q.v[1].y = top;
  q.v[2].y = q.v[3].y = bottom;
  // A quarter turn anticlockwise: the picture's top-right corner comes to the top-left.
  const float us[4] = {slot->uMax, slot->uMax, slot->uMin, slot->uMin};
  // Read together with us, corner by corner: the screen's top-left takes the picture's top-right,
  // then top-right takes bottom-right, bottom-right takes bottom-left, and bottom-left takes
  // top-left.
  const float vs[4] = {slot->vMin, slot->vMax, slot->vMax, slot->vMin};
  for (int i = 0; i < 4; ++i) {
    q.v[i].u = us[i];
    q.v[i].v = vs[i];
  }
  colour(q, 1, 1, 1, alpha);
  gOps.setBlendMode(kPrimBlendAlpha);
  drawQuad(q, slot->texture);
  return true;
}

// Scales in place and returns the same pointer. The centre is the midpoint of the opposite corners
// 0 and 2, taken before any vertex moves. With the centre at 50, a corner at 40 goes to 30 for
// zoom 2 and to 60 for zoom -1, which mirrors the quad.
SpriteQuad* uiQuadZoom(SpriteQuad* quad, float zoom) {
  if (quad == nullptr) return nullptr;
  const float cx = (quad->v[0].x + quad->v[2].x) * 0.5f, cy = (quad->v[0].y + quad->v[2].y) * 0.5f;
  for (PrimVertex& v : quad->v) {
    v.x = cx + (v.x - cx) * zoom;
    v.y = cy + (v.y - cy) * zoom;
  }
  return quad;
}

bool uiDrawSpriteZoom(int32_t n, float x, float y, float z, float alpha, float zoom) {
  SpriteQuad q;
  const UiSpriteSlot* slot = nullptr;
  if (!slotQuad(n, x, y, z, q, &slot)) return false;
  uiQuadZoom(&q, zoom);
  colour(q, 1, 1, 1, alpha);
  gOps.setBlendMode(kPrimBlendAlpha);
  // A mirrored quad has its winding reversed and could be culled. The mode is not put back
  // afterwards, so later draws run with it too.
  gOps.setCullMode(0);
  drawQuad(q, slot->texture);
  return true;
}

// Bars and panels -----------------------------------------------------------------------------------------

bool uiDrawBar3(int32_t left, int32_t middle, int32_t right, float x, float y, float z, float alpha, float width) {
  const UiSpriteSlot* l = uiGetSprite(left);
  const UiSpriteSlot* m = uiGetSprite(middle);
  const UiSpriteSlot* r = uiGetSprite(right);
  // All three sprites are checked before anything is drawn, so a bad number never leaves half a
  // bar.
  if (l == nullptr || m == nullptr || r == nullptr) return false;
  const float length = std::fmax(width - (l->width + r->width), 0.0f);
  const float scale = m->width > 0 ? length / m->width : 0.0f;
  uiDrawSpritePart(left, x, y, z, 1, 1, alpha, 0);
  uiDrawSpritePart(middle, x + l->width, y, z, scale, 1, alpha, 0);
  uiDrawSpritePart(right, x + l->width + length, y, z, 1, 1, alpha, 0);
  return true;
}

// This and the next five differ only in their left, middle and right sprite numbers.
bool uiDrawBar3B(float x, float y, float z, float alpha, float width) {
  return uiDrawBar3(497, 498, 499, x, y, z, alpha, width);
}
bool uiDrawBar3Std(float x, float y, float z, float alpha, float width) {
  return uiDrawBar3(500, 501, 502, x, y, z, alpha, width);
}
bool uiDrawBar3C(float x, float y, float z, float alpha, float width) {
  return uiDrawBar3(503, 504, 505, x, y, z, alpha, width);
}
bool uiDrawBar3D(float x, float y, float z, float alpha, float width) {
  return uiDrawBar3(518, 519, 520, x, y, z, alpha, width);
}
bool uiDrawBar3E(float x, float y, float z, float alpha, float width) {
  return uiDrawBar3(275, 276, 277, x, y, z, alpha, width);
}
bool uiDrawBar3F(float x, float y, float z, float alpha, float width) {
  return uiDrawBar3(278, 279, 280, x, y, z, alpha, width);
}

// Takes both caps as 15 wide instead of looking the sprites up, so a change to that art means
// changing 15 and 30 together. Width 130 gives a middle of 100. The result is true whatever the
// pieces return.
bool uiDrawBar3Thin(float x, float y, float z, float alpha, float width) {
  const float length = std::fmax(width - 30.0f, 0.0f);
  uiDrawSpritePart(506, x, y, z, 1, 1, alpha, 0);
  uiDrawSpritePart(507, x + 15, y, z, length, 1, alpha, 0);  // the middle is one pixel wide
  uiDrawSpritePart(508, x + 15 + length, y, z, 1, 1, alpha, 0);
  return true;
}

// Sprites 488 to 496 are laid out row by row, so 492 is the centre and 494 the bottom-left corner.
// Only the four sprites whose sizes set the layout are looked up first. With corners 10 wide, a
// centre 16 wide and width 100, the inner width is 80 and sx is 5.
bool uiDrawFrame9(float x, float y, float z, float alpha, float width, float height) {
  const UiSpriteSlot* tl = uiGetSprite(488);
  const UiSpriteSlot* tr = uiGetSprite(490);
  const UiSpriteSlot* c = uiGetSprite(492);
  const UiSpriteSlot* bl = uiGetSprite(494);
  if (tl == nullptr || tr == nullptr || c == nullptr || bl == nullptr) return false;
  const float mw = std::fmax(width - (tl->width + tr->width), 0.0f);
  const float mh = std::fmax(height - (tl->height + bl->height), 0.0f);
  // The edges stretch by the centre piece's size, not their own.
  const float sx = c->width > 0 ? mw / c->width : 0.0f;
  const float sy = c->height > 0 ? mh / c->height : 0.0f;
  const float cols[3] = {x, x + tl->width, x + tl->width + mw};
  const float rows[3] = {y, y + tl->height, y + tl->height + mh};
  const float scaleX[3] = {1, sx, 1};
  const float scaleY[3] = {1, sy, 1};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      uiDrawSpritePart(488 + row * 3 + col, cols[col], rows[row], z, scaleX[col], scaleY[row], alpha, 0);
  return true;
}

// Built from turned sprites, so each piece's sx works on its height. The two ends take 8 each and
// the track is what lies between them; the 32 and 6 used as divisors stand for the unscaled
// lengths of the stretched pieces.
bool uiDrawSliderBar(float width, float x, float y, float z, float alpha, int32_t total, int32_t visible,
                     int32_t first) {
  width = std::fmax(width, 16.0f);
  // The upper limit comes first, so that a negative total ends as visible 0 and not as a negative
  // count.
  if (visible > total) visible = total;
  if (visible < 0) visible = 0;
  const float track = width - 16.0f;
  // Sprite 264 replaces 261 when the list stands at its first item; likewise 266 replaces 263 once
  // the last item is in view.
  uiDrawSpriteTurned(first == 0 ? 264 : 261, x, y, z, 1, 1, alpha);
  uiDrawSpriteTurned(262, x + 8, y, z, track / 32.0f, 1, alpha);
  uiDrawSpriteTurned(first >= total - visible ? 266 : 263, x + width - 8, y, z, 1, 1, alpha);
  if (total < 1) return true;  // nothing to scroll: no knob
  // In floating point: an integer ratio would make every partial knob vanish.
  const float knob = static_cast<float>(visible) / static_cast<float>(total) * track;
  // For width 116, total 20, visible 5 and first 10, the track is 100, the knob 25 and its start x
  // + 58. At first 15 it starts at x + 83 and ends at x + 108, just where the right end piece
  // begins.
  const float start = x + 8 + track / static_cast<float>(total) * static_cast<float>(first);
  uiDrawSpriteTurned(267, start, y, z, 1, 1, alpha);
  uiDrawSpriteTurned(268, start + 1, y, z, (knob - 2) / 6.0f, 1, alpha);
  uiDrawSpriteTurned(269, start + knob - 1, y, z, 1, 1, alpha);
  return true;
}

// Prepared bars -------------------------------------------------------------------------------------------

bool uiBar3PieceInit(Bar3Piece* piece, int32_t n, float x, float y, float r, float g, float b, float alpha,
                     uint32_t flags) {
  const UiSpriteSlot* slot = uiGetSprite(n);
  if (piece == nullptr || slot == nullptr) return false;
  if ((flags & kBar3CentreX) != 0) x -= slot->width * 0.5f;
  if ((flags & kBar3CentreY) != 0) y -= slot->height * 0.5f;
  piece->quad = SpriteQuad{};
  sprSlotBuildQuad(piece->quad.v, sizeof(piece->quad.v), x, y, 0.0f, slot);
  colour(piece->quad, r, g, b, alpha);
  piece->texture = slot->texture;
  piece->type = kPrimTriangleFan;
  return true;
}

bool uiBar3PieceInitWide(Bar3Piece* piece, int32_t n, float x, float y, float width, float r, float g, float b,
                         float alpha, uint32_t flags) {
  if (!uiBar3PieceInit(piece, n, x, y, r, g, b, alpha, flags)) return false;
  // Replaces the sprite's own width and leaves the left edge where it is. Any kBar3CentreX shift
  // has already been made with the natural width, which is one reason uiBar3Setup clears that flag
  // first.
  piece->quad.v[1].x = piece->quad.v[2].x = piece->quad.v[0].x + width;
  return true;
}

bool uiBar3PieceDraw(const Bar3Piece* piece) {
  if (piece == nullptr || piece->type < 0) return false;
  return gOps.draw(piece->type, piece->quad.v, 2, piece->texture);
}

// By default, length is that of the middle alone; the two cap flags turn it into a length that
// includes those caps. With caps of 10, both cap flags and length 100, the middle gets 80, and
// centring moves x left by 10 + 40 = 50, half of the whole bar.
bool uiBar3Setup(Bar3Record* record, int32_t left, int32_t middle, int32_t right, float x, float y, float length,
                 float r, float g, float b, float alpha, uint32_t flags) {
  const UiSpriteSlot* l = uiGetSprite(left);
  const UiSpriteSlot* m = uiGetSprite(middle);
  const UiSpriteSlot* rs = uiGetSprite(right);
  if (record == nullptr || l == nullptr || m == nullptr || rs == nullptr) return false;
  if ((flags & kBar3WithLeft) != 0) length -= l->width;
  if ((flags & kBar3WithRight) != 0) length -= rs->width;
  if ((flags & kBar3CentreX) != 0) {
    x -= (l->width + rs->width) * 0.5f;
    if (length > 0) x -= length * 0.5f;
    // The bar as a whole is centred now. Left set, the flag would make uiBar3PieceInit shift each
    // piece again by half its own width and pull the bar apart.
    flags &= ~kBar3CentreX;
  }
  uiBar3PieceInit(&record->pieces[0], left, x, y, r, g, b, alpha, flags);
  x += l->width;
  if (length > 0) {
    uiBar3PieceInitWide(&record->pieces[1], middle, x, y, length, r, g, b, alpha, flags);
    x += length;
  } else {
    // Clears what an earlier setup may have left in a reused record; type -1 makes uiBar3Draw skip
    // the piece.
    record->pieces[1] = Bar3Piece{};
    record->pieces[1].type = -1;
  }
  uiBar3PieceInit(&record->pieces[2], right, x, y, r, g, b, alpha, flags);
  return true;
}

// Uses the middle sprite's own width as the length. The cap flags still apply, so with them set
// the cap widths are taken off that length.
bool uiBar3SetupNatural(Bar3Record* record, int32_t left, int32_t middle, int32_t right, float x, float y, float r,
                        float g, float b, float alpha, uint32_t flags) {
  const UiSpriteSlot* m = uiGetSprite(middle);
  if (m == nullptr) return false;
  return uiBar3Setup(record, left, middle, right, x, y, m->width, r, g, b, alpha, flags);
}

// Selects no blend mode, so the caller has to choose one beforehand.
bool uiBar3Draw(const Bar3Record* record) {
  if (record == nullptr) return false;
  for (const Bar3Piece& p : record->pieces)
    if (p.type >= 0) gOps.draw(p.type, p.quad.v, 2, p.texture);
  return true;
}

// Rectangles, lines and strips ----------------------------------------------------------------------------

namespace {

SpriteQuad rectQuad(float x, float y, float z, float w, float h, float r, float g, float b, float a) {
  SpriteQuad q{};
  sprBuildRectQuad(q.v, sizeof(q.v), x, y, z, w, h);
  colour(q, r, g, b, a);
  return q;
}

constexpr float kRuleColour[3] = {100.0f / 255.0f, 140.0f / 255.0f, 1.0f};

}  // namespace

// Bad input is refused before the blend mode is touched, so a failed call leaves the batcher's
// state as it was.
bool uiDrawPrimitives(int32_t type, const PrimVertex* vertices, int32_t count, TextureRecord* texture, int32_t blend) {
  if (vertices == nullptr || count <= 0) return false;
  gOps.setBlendMode(blend);
  return gOps.draw(type, vertices, count, texture);
}

// Keeps the blend mode already selected; uiDrawRectBlended is the variant that sets it.
bool uiDrawRect(float x, float y, float z, float w, float h, float r, float g, float b, float alpha) {
  return drawQuad(rectQuad(x, y, z, w, h, r, g, b, alpha), nullptr);
}

bool uiDrawGradientRect(float x, float y, float z, float w, float h, const float top[4], const float bottom[4]) {
  SpriteQuad q = rectQuad(x, y, z, w, h, top[0], top[1], top[2], top[3]);
  // Corners 2 and 3 are the bottom edge; 0 and 1 keep the top colour given to rectQuad.
  for (int32_t i = 2; i < 4; ++i) {
    q.v[i].r = bottom[0];
    q.v[i].g = bottom[1];
    q.v[i].b = bottom[2];
    q.v[i].a = bottom[3];
  }
  return drawQuad(q, nullptr);
}

bool uiDrawColourQuad(const SpriteQuad& quad) {
  gOps.setBlendMode(kPrimBlendAlpha);
  return drawQuad(quad, nullptr);
}

bool uiDrawRectBlended(float x, float y, float z, float w, float h, float r, float g, float b, float alpha) {
  gOps.setBlendMode(kPrimBlendAlpha);
  return uiDrawRect(x, y, z, w, h, r, g, b, alpha);
}

bool uiDrawFadeRect(float x, float y, float z, float w, float h, float r, float g, float b, float alpha) {
  SpriteQuad q = rectQuad(x, y, z, w, h, r, g, b, alpha * 0.4f);
  // Corners 1 and 2 are the right edge, so the rectangle fades from 0.4 of alpha on the left to
  // 0.2 on the right.
  q.v[1].a = q.v[2].a = alpha * 0.2f;
  return drawQuad(q, nullptr);
}

bool uiDrawFadeRectTinted(float x, float y, float z, float w, float h, float alpha) {
  return uiDrawFadeRect(x, y, z, w, h, 140.0f / 255.0f, 80.0f / 255.0f, 170.0f / 255.0f, alpha);
}

bool uiDrawRuleLine(float length, float x, float y, float z, float alpha) {
  return drawQuad(rectQuad(x, y, z, length, 2.0f, kRuleColour[0], kRuleColour[1], kRuleColour[2], alpha * 0.45f),
                  nullptr);
}

// A count of 0 or less draws nothing and still returns true. With spacing 20, the third line lies
// at y + 40.
bool uiDrawRuleLines(float length, int32_t count, float spacing, float x, float y, float z, float alpha) {
  for (int32_t i = 0; i < count; ++i) uiDrawRuleLine(length, x, y + static_cast<float>(i) * spacing, z, alpha);
  return true;
}

// The third argument is ignored and the strip lies at depth 0. A width of 60 gives u = 10, ten
// repeats, which needs a texture that wraps horizontally.
bool uiDrawStrip8(float x, float y, float, float alpha, float width) {
  const UiSpriteHost& host = uiSpriteGetHost();
  TextureRecord* texture = host.globalTexture != nullptr ? host.globalTexture(245) : nullptr;
  SpriteQuad q = rectQuad(x, y, 0.0f, width, 8.0f, 1, 1, 1, alpha);
  const float u = width / 6.0f;  // the dots repeat every 6 layout pixels
  const float us[4] = {0, u, u, 0};
  const float vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    q.v[i].u = us[i];
    q.v[i].v = vs[i];
  }
  return drawQuad(q, texture);
}

// Pictures ------------------------------------------------------------------------------------------------

bool uiDrawIcon(int32_t n, float x, float y, float z, float alpha, float scale) {
  SpriteDrawParam sprite{};
  if (!uiSpriteFromIcon(&sprite, n, alpha, 0.0f, 0.0f)) return false;
  sprite.scaleX = sprite.scaleY = scale;
  sprite.blend = 1;
  gOps.drawSprite(&sprite, x, y, z);
  return true;
}

int32_t uiDrawPrimSprite(const PrimSprite* sprite, float x, float y, float z) {
  return sprite != nullptr ? gOps.drawSprite(sprite, x, y, z) : 0;
}

// Numbers outside 0..31 are clamped, not refused, so the global texture index stays within
// 134..165.
bool uiDrawPartyFace(int32_t c, float x, float y, float z, float r, float g, float b, float alpha) {
  c = c < 0 ? 0 : (c > 31 ? 31 : c);
  const UiSpriteHost& host = uiSpriteGetHost();
  TextureRecord* texture = host.globalTexture != nullptr ? host.globalTexture(134 + c) : nullptr;
  SpriteQuad q = rectQuad(x, y, z, 80, 80, r, g, b, alpha);
  const float us[4] = {0, 1, 1, 0};
  const float vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    q.v[i].u = us[i];
    q.v[i].v = vs[i];
  }
  gOps.setBlendMode(kPrimBlendAlpha);
  return drawQuad(q, texture);
}

// Builds the sprite flat at the origin, stretches it to the distance between the points, then
// turns it and moves it to the first point. The fifth argument is ignored.
bool uiDrawLinkLine(float x0, float y0, float x1, float y1, float, float alpha) {
  SpriteQuad q;
  const UiSpriteSlot* slot = nullptr;
  if (!slotQuad(159, 0, 0, 0, q, &slot)) return false;
  const float dx = x1 - x0, dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  q.v[1].x = q.v[2].x = q.v[0].x + length;
  for (PrimVertex& v : q.v) v.y -= 4.0f;  // the piece is 8 high: centred on the path
  // Adding the quarter turn makes this the direction from the first point to the second: a path
  // straight right gives -pi/2 + pi/2 = 0, one straight down gives pi/2.
  uidraw::turn(q, std::atan2(-dx, dy) + 1.570796f, x0, y0);
  colour(q, 1, 1, 1, alpha);
  gOps.setBlendMode(kPrimBlendAlpha);
  return drawQuad(q, slot->texture);
}

// Kinds 0 and 1 take texture and size from a host callback, 2 and 3 from a UI sprite. Without a
// texture nothing is drawn and the blend mode is not changed. Scaling is about the centre, so x
// and y are the top-left corner only at scale 1.
bool uiDrawCharaFace(float x, float y, float z, float alpha, const void* chara, int32_t kind, float scale, float r,
                     float g, float b) {
  if (chara == nullptr || kind < 0 || kind > 3) return false;
  SpriteQuad q{};
  TextureRecord* texture = nullptr;
  if (kind <= 1) {
    const UiSpriteHost& host = uiSpriteGetHost();
    auto getter = kind == 0 ? host.charaFaceMini2 : host.charaFaceMiniAlt;
    float fx = 0, fy = 0, fw = 0, fh = 0;
    // The callback fills in four values, but only the width and height are used here; the face
    // covers its whole texture.
    texture = getter != nullptr ? getter(chara, &fx, &fy, &fw, &fh) : nullptr;
    if (texture == nullptr) return false;
    q = rectQuad(x, y, z, fw, fh, r, g, b, alpha);
    const float us[4] = {0, 1, 1, 0};
    const float vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
      q.v[i].u = us[i];
      q.v[i].v = vs[i];
    }
  } else {
    const UiSpriteSlot* slot = nullptr;
    if (!slotQuad(kind == 2 ? 233 : 234, x + 1, y - (scale < 1.0f ? 2.0f : 1.0f), z, q, &slot)) return false;
    texture = slot->texture;
    if (texture == nullptr) return false;
    colour(q, r, g, b, alpha);
  }
  uiQuadZoom(&q, scale);
  gOps.setBlendMode(kPrimBlendAlpha);
  return drawQuad(q, texture);
}

// The face goes first, so that the overlay lies on top, and no overlay is drawn without a face.
// Bit 8 picks the alternative face; bit 1 wins over bit 2 when both are set. With an overlay, the
// result is the overlay's.
bool uiDrawCharaFaceFramed(float x, float y, float z, float alpha, const void* chara, uint32_t flags) {
  bool drawn = false;
  if ((flags & 8) != 0) {
    drawn = uiDrawCharaFace(x, y, z, alpha, chara, 1, 1.0f, 1, 1, 1);
  } else if (chara != nullptr) {
    drawn = uiDrawCharaFace(x, y, z, alpha, chara, 0, 1.0f, 1, 1, 1);
  }
  if (!drawn) return false;
  if ((flags & 1) != 0) return uiDrawCharaFace(x, y, z, alpha, chara, 2, 1.0f, 1, 1, 1);
  if ((flags & 2) != 0) return uiDrawCharaFace(x, y, z, alpha, chara, 3, 1.0f, 1, 1, 1);
  return drawn;
}

// Here x and y are the centre, unlike in uiDrawCharaFace.
bool uiDrawCharaFaceStrip(float x, float y, float z, float alpha, const void* chara, float r, float g, float b,
                          float scale) {
  if (chara == nullptr) return false;
  const UiSpriteHost& host = uiSpriteGetHost();
  float fx = 0, fy = 0, fw = 0, fh = 0;
  TextureRecord* texture =
      host.charaFaceStrip != nullptr ? host.charaFaceStrip(chara, &fx, &fy, &fw, &fh) : nullptr;
  if (texture == nullptr) return false;
  const float w = 256.0f * scale, h = 113.0f * scale;
  SpriteQuad q = rectQuad(x - w * 0.5f, y - h * 0.5f, z, w, h, r, g, b, alpha);
  const float us[4] = {0, 1, 1, 0};
  // In a texture 128 rows high these limits are rows 11 and 124. The 113 rows between them match
  // the 113 used for the height.
  const float vs[4] = {0.0859375f, 0.0859375f, 0.96875f, 0.96875f};
  for (int i = 0; i < 4; ++i) {
    q.v[i].u = us[i];
    q.v[i].v = vs[i];
  }
  gOps.setBlendMode(kPrimBlendAlpha);
  return drawQuad(q, texture);
}

// Zoom acts on the icon and its marker, each about its own centre, while the label keeps its size
// and its offset of 64, 25. If the icon fails, nothing else is drawn; otherwise the result is the
// label's.
bool uiDrawIconPlate(int32_t icon, int32_t label, bool marker, float zoom, float x, float y, float z, float alpha) {
  if (!uiDrawSpriteZoom(icon, x, y, z, alpha, zoom)) return false;
  if (marker) uiDrawSpriteZoom(270, x - 6, y - 6, z, alpha, zoom);
  return uiDrawSpriteA(label, x + 64, y + 25, z, alpha);
}

// Marker ----------------------------------------------------------------------------------------------------

void uiBobMarkerInit(BobMarker* marker) {
  if (marker != nullptr) *marker = BobMarker{};
}

void uiBobMarkerUpdate(BobMarker* marker) {
  if (marker == nullptr) return;
  const float rate = sysGetFrameRate();
  // Keeps the swing's speed independent of the frame rate: at 30 frames a second the step is 2. A
  // rate of 1 or below counts as one step, which also avoids dividing by zero.
  const float step = rate > 1.0f ? 60.0f / rate : 1.0f;
  // One step is 5 degrees, so a full swing takes 72 steps, or 1.2 seconds. A step factor below 60
  // moves the phase by less than a full turn, so a single correction brings it back into range.
  marker->phase += step * 0.08726646f;
  if (marker->phase > kPi) marker->phase -= 2 * kPi;
  if (marker->phase < -kPi) marker->phase += 2 * kPi;
}

// Swings up to 3 pixels to either side of x; the stored position itself does not change.
bool uiBobMarkerDraw(const BobMarker* marker) {
  if (marker == nullptr) return false;
  return uiDrawSpriteA(270, marker->x + 3.0f * std::sin(marker->phase), marker->y, 0.0f, marker->alpha);
}
