// The registry of window art: texture slots, custom frames, icons, the rule texture and the list
// cursor sprite. Pixel rectangles become texture coordinates against half the stored texture size
// (interface art is stored at twice the layout resolution).

#include <string>

#include "base/Log.h"
#include "graphics/texture/TexturePool.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"

namespace {

constexpr int32_t kRegistryLoadPriority = 2;

WndRegistry* registry() { return wndGetWork() != nullptr ? &wndGetWork()->registry : nullptr; }

bool validSlot(int32_t slot) { return slot >= 0 && slot < kWndResTextureSlots; }

// The record of a slot (null for a negative slot). False for a slot past the table.
bool slotRecord(int32_t slot, TextureRecord*& out) {
  // A negative slot succeeds with null, which is how the bind functions clear a binding. An empty
  // slot inside the table also gives null and true. Callers copy the pointer, so a texture loaded
  // into the slot afterwards does not reach them: load first, then bind.
  out = nullptr;
  WndRegistry* r = registry();
  if (r == nullptr || slot >= kWndResTextureSlots) return false;
  if (slot >= 0) out = r->textures[slot];
  return true;
}

// Only wndResGetTexture and wndResGetRuleTexture hold a record back until it reaches this state;
// the bind functions store it whatever its state.
bool ready(const TextureRecord* record) { return record != nullptr && texPoolGetState(record) == 2; }

// n counts custom frames from 0. The matching frame type, used by the per-type tables, is n +
// kWndFirstCustomFrame.
WndFrameRes* frameRec(int32_t n) {
  WndRegistry* r = registry();
  return r != nullptr && n >= 0 && n < kWndResFrames ? &r->frames[n] : nullptr;
}

// Texture coordinates of a pixel rectangle; false for a texture that is missing or has no size yet.
bool toUv(const TextureRecord* texture, float x, float y, float w, float h, WndUv& out) {
  if (texture == nullptr) return false;
  // For a 512 by 256 texture the divisors are 256 and 128, so the rectangle (64, 32, 16, 16)
  // becomes u 0.25 to 0.3125 and v 0.25 to 0.375.
  const float halfW = static_cast<float>(gptGetWidth(texture)) * 0.5f;
  const float halfH = static_cast<float>(gptGetHeight(texture)) * 0.5f;
  // Stops a division by zero while the size is unknown, and leaves the output as it was.
  if (halfW <= 0.0f || halfH <= 0.0f) return false;
  out = WndUv{x / halfW, y / halfH, (x + w) / halfW, (y + h) / halfH};
  return true;
}

bool frameUv(int32_t n, float x, float y, float w, float h, WndUv& out) {
  const WndFrameRes* f = frameRec(n);
  return f != nullptr && toUv(f->texture, x, y, w, h, out);
}

// The six scroll rectangles form three pairs: base (0, 2 or 4) picks the pair and k the member, so
// base 2 with k 1 writes rects[3]. The scroll texture must be bound and have its size first.
bool setScrollUv(int32_t n, int32_t base, int32_t k, float x, float y, float w, float h) {
  WndFrameRes* f = frameRec(n);
  if (f == nullptr || k < 0 || k > 1) return false;
  return toUv(f->scroll.texture, x, y, w, h, f->scroll.rects[base + k]);
}

bool setScrollPair(int32_t n, int32_t first, float a, float b) {
  WndFrameRes* f = frameRec(n);
  if (f == nullptr) return false;
  f->scroll.metrics[first] = a;
  f->scroll.metrics[first + 1] = b;
  return true;
}

WndResSprite sprite(float width, float height, TextureRecord* texture, const WndUv& uv) {
  return WndResSprite{width, height, texture, uv.uL, uv.vT, uv.uR, uv.vB};
}

}  // namespace

// Textures ----------------------------------------------------------------------------------------------

bool wndResLoadTexture(int32_t slot, int32_t archive, const char* path) {
  WndRegistry* r = registry();
  if (r == nullptr || !validSlot(slot) || path == nullptr) return false;
  // A filled slot is kept and the new path ignored, still with a true result; only
  // wndResReleaseAll empties it. After a failed load the slot stays null, so a later call tries
  // again.
  if (r->textures[slot] == nullptr) {
    r->textures[slot] = gptLoad(archive, path, nullptr, kRegistryLoadPriority, false, false);
    if (r->textures[slot] == nullptr) QV_LOG_WARN("window: art \"%s\" for slot %d cannot be loaded", path, slot);
  }
  // True means the slot has a record, not that the texture can be drawn yet; wndResGetTexture
  // answers null until it is ready.
  return r->textures[slot] != nullptr;
}

bool wndResIsTextureLoaded(int32_t slot) {
  WndRegistry* r = registry();
  return r != nullptr && validSlot(slot) && r->textures[slot] != nullptr;
}

TextureRecord* wndResGetTexture(int32_t slot) {
  WndRegistry* r = registry();
  if (r == nullptr || !validSlot(slot)) return nullptr;
  return ready(r->textures[slot]) ? r->textures[slot] : nullptr;
}

bool wndResSetRuleTexture(int32_t slot) {
  TextureRecord* record = nullptr;
  if (!slotRecord(slot, record)) return false;
  // The record may still be loading here; wndResGetRuleTexture checks it on each call.
  registry()->rule = record;
  return true;
}

TextureRecord* wndResGetRuleTexture() {
  WndRegistry* r = registry();
  return r != nullptr && ready(r->rule) ? r->rule : nullptr;
}

bool wndResSetListCursor(int32_t slot, float x, float y, float w, float h, float offsetX, float offsetY) {
  TextureRecord* record = nullptr;
  if (!slotRecord(slot, record)) return false;
  // The rectangle stays in pixels instead of becoming texture coordinates, so the texture's size
  // need not be known yet.
  registry()->listCursor = WndListCursorRes{record, x, y, w, h, offsetX, offsetY};
  return true;
}

const WndListCursorRes* wndResGetListCursor() {
  WndRegistry* r = registry();
  return r != nullptr ? &r->listCursor : nullptr;
}

void wndSetCursorBarDraw(WndCursorBarFn fn) {
  if (WndSystemWork* w = wndGetWork()) w->cursorBarDraw = fn;
}

WndCursorBarFn wndGetCursorBarDraw() { return wndGetWork() != nullptr ? wndGetWork()->cursorBarDraw : nullptr; }

void wndResReleaseAll() {
  WndRegistry* r = registry();
  if (r == nullptr) return;
  // Release runs over the slot table alone, because the frames, icons, rule and list cursor hold
  // only copies of its pointers.
  for (TextureRecord*& texture : r->textures) {
    if (texture != nullptr) gptRelease(texture);
    texture = nullptr;
  }
  // Frames, icons and sprites point at the released records: forget them all.
  *r = WndRegistry();
}

// Custom frames -------------------------------------------------------------------------------------------

WndFrameRes* wndResFrameRec(int32_t n) { return frameRec(n); }

WndScrollRes* wndResScrollRec(int32_t n) {
  WndFrameRes* f = frameRec(n);
  return f != nullptr ? &f->scroll : nullptr;
}

// Coordinates already computed are not redone for the new texture, so bind before setting corners,
// edges or centre.
bool wndResBindFrameTexture(int32_t n, int32_t slot, const char*) {
  WndFrameRes* f = frameRec(n);
  TextureRecord* record = nullptr;
  if (f == nullptr || !slotRecord(slot, record)) return false;
  f->texture = record;
  return true;
}

// Writes the margins twice: into the frame's record and into the border table under its frame
// type. wndResSetFrameMarginsRaw updates the record only, leaving what wndGetFrameBorder reports
// unchanged.
bool wndResSetFrameMargins(int32_t n, float l, float t, float r, float b) {
  if (!wndResSetFrameMarginsRaw(n, l, t, r, b)) return false;
  return wndSetFrameBorder(n + kWndFirstCustomFrame, l, t, r, b);
}

bool wndResSetFrameMarginsRaw(int32_t n, float l, float t, float r, float b) {
  WndFrameRes* f = frameRec(n);
  if (f == nullptr) return false;
  f->margins[0] = l;
  f->margins[1] = t;
  f->margins[2] = r;
  f->margins[3] = b;
  return true;
}

bool wndResSetFrameLineColour(int32_t n, float r, float g, float b, float a) {
  return frameRec(n) != nullptr && wndSetLinePreset(n + kWndFirstCustomFrame, r, g, b, a);
}

bool wndResSetContentOffset(int32_t n, float x, float y) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr || frameRec(n) == nullptr) return false;
  // Content offsets live in the system work's per-type table rather than the registry, so
  // wndResReleaseAll does not reset them. The same holds for borders, line presets and scroll-bar
  // widths.
  w->contentOffsets[n + kWndFirstCustomFrame][0] = x;
  w->contentOffsets[n + kWndFirstCustomFrame][1] = y;
  return true;
}

bool wndResSetFrameParam1(int32_t n, uint32_t tint) {
  WndFrameRes* f = frameRec(n);
  if (f == nullptr) return false;
  f->tint = tint;
  return true;
}

bool wndResSetFrameParam2(int32_t n, uint32_t pattern, int32_t slot) {
  WndFrameRes* f = frameRec(n);
  if (f == nullptr) return false;
  f->pattern = pattern;
  // Kept as a slot number, unlike the texture bindings, which store the record found in the slot.
  f->patternSlot = slot;
  return true;
}

bool wndResSetBorderOrder(int32_t n, uint32_t order) {
  WndFrameRes* f = frameRec(n);
  if (f == nullptr) return false;
  f->borderOrder = order;
  return true;
}

// Corners run clockwise: 0 top left, 1 top right, 2 bottom right, 3 bottom left. wndResDeriveEdge
// and wndResDeriveCentre rely on this order.
bool wndResSetCornerUV(int32_t n, int32_t k, float x, float y, float w, float h) {
  if (k < 0 || k > 3) return false;
  WndUv uv;
  if (!frameUv(n, x, y, w, h, uv)) return false;
  frameRec(n)->corners[k] = uv;
  return true;
}

bool wndResSetCornerUVFlipped(int32_t n, int32_t k, float x, float y, float w, float h) {
  if (k < 0 || k > 3) return false;
  WndUv uv;
  if (!frameUv(n, x, y, w, h, uv)) return false;
  // Mirrors both coordinates about the middle of the texture: v 0.25 to 0.375 becomes 0.75 to
  // 0.625. The top value is now the larger one, so the piece is sampled upside down.
  uv.vT = 1.0f - uv.vT;
  uv.vB = 1.0f - uv.vB;
  frameRec(n)->corners[k] = uv;
  return true;
}

// Edges are numbered 0 left, 1 top, 2 right, 3 bottom, the order in which wndResDeriveEdge and
// wndResSetFrameGrid fill them.
bool wndResSetEdgeUV(int32_t n, int32_t k, float x, float y, float w, float h) {
  if (k < 0 || k > 3) return false;
  WndUv uv;
  if (!frameUv(n, x, y, w, h, uv)) return false;
  frameRec(n)->edges[k] = uv;
  return true;
}

// Computes an edge as the strip between its two neighbouring corners, so those must be set first.
// It works on stored coordinates and needs no texture.
bool wndResDeriveEdge(int32_t n, int32_t k) {
  WndFrameRes* f = frameRec(n);
  if (f == nullptr || k < 0 || k > 3) return false;
  const WndUv& tl = f->corners[0];
  const WndUv& tr = f->corners[1];
  const WndUv& br = f->corners[2];
  const WndUv& bl = f->corners[3];
  switch (k) {
    // With the top-left corner at v 0 to 0.25 and the bottom-left one at v 0.75 to 1, the left
    // edge covers v 0.25 to 0.75 over the corners' width.
    case 0: f->edges[0] = WndUv{tl.uL, tl.vB, bl.uR, bl.vT}; break;
    case 1: f->edges[1] = WndUv{tl.uR, tl.vT, tr.uL, tr.vB}; break;
    case 2: f->edges[2] = WndUv{tr.uL, tr.vB, br.uR, br.vT}; break;
    default: f->edges[3] = WndUv{bl.uR, bl.vT, br.uL, br.vB}; break;
  }
  return true;
}

bool wndResDeriveEdges(int32_t n) {
  if (frameRec(n) == nullptr) return false;
  for (int32_t k = 0; k < 4; ++k) wndResDeriveEdge(n, k);
  return true;
}

bool wndResSetCentreUV(int32_t n, float x, float y, float w, float h) {
  WndUv uv;
  if (!frameUv(n, x, y, w, h, uv)) return false;
  frameRec(n)->centre = uv;
  return true;
}

bool wndResDeriveCentre(int32_t n) {
  WndFrameRes* f = frameRec(n);
  if (f == nullptr) return false;
  // The centre spans from the inner point of the top-left corner to that of the bottom-right one;
  // the other two corners are not read.
  f->centre = WndUv{f->corners[0].uR, f->corners[0].vB, f->corners[2].uL, f->corners[2].vT};
  return true;
}

bool wndResSetFrameGrid(int32_t n, float x, float y, float w, float h) {
  WndFrameRes* f = frameRec(n);
  WndUv probe;
  // One trial conversion up front: if it succeeds the texture is present and has a size, so the
  // nine below do not stop halfway and leave a mixed frame.
  if (f == nullptr || !toUv(f->texture, x, y, w, h, probe)) return false;
  // Cuts the rectangle into three by three equal cells. A 96 by 96 area at (0, 0) gives cells of
  // 32, columns and rows starting at 0, 32 and 64, and a centre from 32 to 64.
  const float cw = w / 3.0f, ch = h / 3.0f;
  const float cols[3] = {x, x + cw, x + 2.0f * cw};
  const float rows[3] = {y, y + ch, y + 2.0f * ch};
  toUv(f->texture, cols[0], rows[0], cw, ch, f->corners[0]);
  toUv(f->texture, cols[2], rows[0], cw, ch, f->corners[1]);
  toUv(f->texture, cols[2], rows[2], cw, ch, f->corners[2]);
  toUv(f->texture, cols[0], rows[2], cw, ch, f->corners[3]);
  toUv(f->texture, cols[0], rows[1], cw, ch, f->edges[0]);
  toUv(f->texture, cols[1], rows[0], cw, ch, f->edges[1]);
  toUv(f->texture, cols[2], rows[1], cw, ch, f->edges[2]);
  toUv(f->texture, cols[1], rows[2], cw, ch, f->edges[3]);
  toUv(f->texture, cols[1], rows[1], cw, ch, f->centre);
  return true;
}

bool wndResBindScrollTexture(int32_t n, int32_t slot, const char*) {
  WndFrameRes* f = frameRec(n);
  TextureRecord* record = nullptr;
  if (f == nullptr || !slotRecord(slot, record)) return false;
  f->scroll.texture = record;
  return true;
}

bool wndResSetScrollUV0(int32_t n, int32_t k, float x, float y, float w, float h) {
  return setScrollUv(n, 0, k, x, y, w, h);
}
bool wndResSetScrollUV1(int32_t n, int32_t k, float x, float y, float w, float h) {
  return setScrollUv(n, 2, k, x, y, w, h);
}
bool wndResSetScrollUV2(int32_t n, int32_t k, float x, float y, float w, float h) {
  return setScrollUv(n, 4, k, x, y, w, h);
}
// The four setters fill metrics in pairs, from index 0, 2, 4 and 6. wndResGetFrame reads the first
// pair as the size of sprites 0 and 1 and the second as that of sprites 2 and 3; it does not use
// the others.
bool wndResSetScrollPos0(int32_t n, float a, float b) { return setScrollPair(n, 0, a, b); }
bool wndResSetScrollPos1(int32_t n, float a, float b) { return setScrollPair(n, 2, a, b); }
bool wndResSetScrollPos2(int32_t n, float a, float b) { return setScrollPair(n, 4, a, b); }
bool wndResSetScrollPos3(int32_t n, float a, float b) { return setScrollPair(n, 6, a, b); }

bool wndResSetScrollBarWidth(int32_t n, float w) {
  return frameRec(n) != nullptr && wndSetScrollBarWidth(n + kWndFirstCustomFrame, w);
}

bool wndResBindCursorTexture(int32_t n, int32_t slot) {
  WndFrameRes* f = frameRec(n);
  TextureRecord* record = nullptr;
  if (f == nullptr || !slotRecord(slot, record)) return false;
  f->cursorTexture = record;
  return true;
}

// Measured against the cursor texture, not the frame's, so wndResBindCursorTexture has to come
// first. On failure the old coordinates remain.
bool wndResSetCursorUV(int32_t n, float x, float y, float w, float h) {
  WndFrameRes* f = frameRec(n);
  return f != nullptr && toUv(f->cursorTexture, x, y, w, h, f->cursor);
}

bool wndResSetCursorDraw(int32_t n, WndCursorBarFn fn) {
  WndFrameRes* f = frameRec(n);
  if (f == nullptr) return false;
  // Belongs to this frame alone; wndSetCursorBarDraw stores a single function for the whole
  // system.
  f->cursorDraw = fn;
  return true;
}

bool wndResSetCursorParamA(int32_t n, uint32_t v) {
  WndFrameRes* f = frameRec(n);
  if (f == nullptr) return false;
  f->cursorParams[0] = v;
  return true;
}

bool wndResSetCursorParamB(int32_t n, uint32_t v) {
  WndFrameRes* f = frameRec(n);
  if (f == nullptr) return false;
  f->cursorParams[1] = v;
  return true;
}

// Hands out the scroll-bar art, not the border pieces. It takes a frame type, unlike the setters,
// so types below kWndFirstCustomFrame turn negative and are refused.
bool wndResGetFrame(int32_t type, WndResSprite out[6]) {
  const WndFrameRes* f = frameRec(type - kWndFirstCustomFrame);
  if (f == nullptr || out == nullptr) return false;
  const WndScrollRes& s = f->scroll;
  const float* m = s.metrics;
  out[0] = sprite(m[0], m[1], s.texture, s.rects[0]);
  out[1] = sprite(m[0], m[1], s.texture, s.rects[1]);
  out[2] = sprite(m[2], m[3], s.texture, s.rects[2]);
  out[3] = sprite(m[2], m[3], s.texture, s.rects[3]);
  // The last pair gets no size here, so a caller has to supply its own width and height.
  out[4] = sprite(0.0f, 0.0f, s.texture, s.rects[4]);
  out[5] = sprite(0.0f, 0.0f, s.texture, s.rects[5]);
  return true;
}

// Icons ---------------------------------------------------------------------------------------------------

WndIconRes* wndResIconRec(int32_t n) {
  WndRegistry* r = registry();
  return r != nullptr && n >= 0 && n < kWndResIcons ? &r->icons[n] : nullptr;
}

bool wndResRegisterIcon(int32_t n, int32_t slot, float x, float y, float w, float h) {
  WndIconRes* icon = wndResIconRec(n);
  TextureRecord* record = nullptr;
  if (icon == nullptr || !slotRecord(slot, record)) return false;
  WndUv uv;
  // A null record fails here too, so a negative or empty slot clears the icon's texture although
  // the result is false. A slot past the table has already returned, leaving the icon untouched.
  if (!toUv(record, x, y, w, h, uv)) {
    icon->texture = nullptr;
    return false;
  }
  icon->texture = record;
  icon->uL = uv.uL;
  icon->vT = uv.vT;
  icon->uR = uv.uR;
  icon->vB = uv.vB;
  // The size is that of the given rectangle, in layout pixels: an icon 32 wide covers 64 pixels of
  // the stored texture.
  icon->width = w;
  icon->height = h;
  return true;
}

namespace {
// Kept outside the registry, so the marks survive wndResReleaseAll.
bool gIconUsed[kWndResIcons];
}  // namespace

void wndResNoteIconUsed(int32_t n) {
  if (n >= 0 && n < kWndResIcons) gIconUsed[n] = true;
}

bool wndResIconWasUsed(int32_t n) { return n >= 0 && n < kWndResIcons && gIconUsed[n]; }

void wndResLogIconsUsed() {
  std::string line;
  for (int32_t n = 0; n < kWndResIcons; ++n) {
    if (!gIconUsed[n]) continue;
    // Finds the end of a run of used icons so it prints as a range: 3, 4, 5 and 9 come out as "
    // 3-5 9". Setting n to the end of the run makes the loop go on after it.
    int32_t last = n;
    while (last + 1 < kWndResIcons && gIconUsed[last + 1]) ++last;
    line += " " + std::to_string(n);
    if (last > n) line += "-" + std::to_string(last);
    n = last;
  }
  QV_LOG_INFO("window: icons used this run:%s", line.empty() ? " none" : line.c_str());
}

bool wndResGetIcon(int32_t n, WndResSprite* out) {
  const WndIconRes* icon = wndResIconRec(n);
  if (icon == nullptr || out == nullptr) return false;
  // The use is noted even for an icon without a texture. Such an icon still returns true, with a
  // null texture in the sprite, so the caller has to test that as well.
  wndResNoteIconUsed(n);
  *out = WndResSprite{icon->width, icon->height, icon->texture, icon->uL, icon->vT, icon->uR, icon->vB};
  return true;
}
