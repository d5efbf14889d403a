/*
 * Runs a fixed pool of popups (numbers, single glyphs or icons) held in an array the caller
 * supplies. Each entry moves between a free and an active list: adding one takes an entry and runs
 * the start callback, each update lets a callback keep or retire it, and drawing asks further
 * callbacks for scale, offset and corner colours. Callbacks see a state copied from the entry at
 * start and at update, and drawing takes its position from that copy. uiPopupInit has to come
 * before uiPopupSetCallbacks, which checks the entry count, and uiPopupReset before both, since it
 * blanks the manager.
 */
#include "ui/sprite/UiPopup.h"

#include <cassert>
#include <cstring>
#include <initializer_list>

#include "graphics/prim/Prim.h"
#include "runtime/util/Random.h"
#include "ui/core/WndRes.h"
#include "ui/sprite/UiDrawInternal.h"
#include "ui/sprite/UiSprite.h"

namespace {

// The entry knows its own list. Where it has no neighbour, the list's head or tail is moved
// instead, and an entry in no list is left alone.
void unlink(PopupEntry* e) {
  PopupList* list = e->list;
  if (list == nullptr) return;
  if (e->prev != nullptr) e->prev->next = e->next;
  else list->head = e->next;
  if (e->next != nullptr) e->next->prev = e->prev;
  else list->tail = e->prev;
  --list->count;
  e->prev = e->next = nullptr;
  e->list = nullptr;
}

// Overwrites the links without looking at them, so the entry must already be unlinked. Adding at
// the tail keeps the oldest entry at the head, which uiPopupTakeFree relies on.
void append(PopupList* list, PopupEntry* e) {
  e->prev = list->tail;
  e->next = nullptr;
  if (list->tail != nullptr) list->tail->next = e;
  else list->head = e;
  list->tail = e;
  ++list->count;
  e->list = list;
}

// Accepts only pointers into this manager's array whose list is one of its two or none, so an
// entry of another manager cannot enter these lists.
bool owns(const PopupManager* m, const PopupEntry* e) {
  return e != nullptr && e >= m->entries && e < m->entries + m->entryCount &&
         (e->list == &m->freeList || e->list == &m->activeList || e->list == nullptr);
}

// A null rgb or a null alpha leaves that part of the corner as it was; the colour-only and
// alpha-only setters are built on this.
void setCorner(PopupDrawState* s, int32_t i, const float* rgb, const float* a) {
  if (s == nullptr || i < 0 || i > 3) return;
  if (rgb != nullptr) std::memcpy(s->corners[i], rgb, sizeof(float) * 3);
  if (a != nullptr) s->corners[i][3] = *a;
}

void setCorners(PopupDrawState* s, std::initializer_list<int32_t> which, const float* rgb, const float* a) {
  for (int32_t i : which) setCorner(s, i, rgb, a);
}

// The quad starts at x = 0 and is centred on y = 0: a height of 20 runs from -10 to 10, so
// vertical scaling keeps the middle in place.
void buildGlyph(PopupGlyph* g, TextureRecord* texture, float uL, float vT, float uR, float vB, float w, float h,
                int32_t mode) {
  g->quad = SpriteQuad{};
  const float xs[4] = {0, w, w, 0};
  const float ys[4] = {-h * 0.5f, -h * 0.5f, h * 0.5f, h * 0.5f};
  const float us[4] = {uL, uR, uR, uL};
  const float vs[4] = {vT, vT, vB, vB};
  for (int i = 0; i < 4; ++i) g->quad.v[i] = PrimVertex{xs[i], ys[i], 0, 1, 1, 1, 1, 1, us[i], vs[i]};
  g->type = mode;
  g->texture = texture;
  g->width = w;
  g->height = h;
}

void runGlyph(PopupManager* m, PopupEntry* e, PopupDrawState* s, int32_t i) {
  if (m->glyph != nullptr) m->glyph(m, e, &e->state, s, i);
}

void drawNumber(PopupManager* m, PopupEntry* e, float x, float y) {
  PopupDrawState style;
  uiPopupRunDraw(m, e, &style);
  // Negated as unsigned, so the lowest int32 becomes 2147483648 without overflow. The sign itself
  // is not drawn.
  uint32_t v = e->value < 0 ? 0u - static_cast<uint32_t>(e->value) : static_cast<uint32_t>(e->value);
  float width = 0.0f;
  // The first pass only measures. The test sits after the sum, so 0 counts as one digit.
  for (uint32_t n = v;;) {
    width += (m->glyphs[n % 10].width + m->spacing) * style.scaleX;
    n /= 10;
    if (n == 0) break;
  }
  // This is the right end of the number. With align 0.5 and a width of 60 it lies at x + 30;
  // without the flag the number ends at x.
  float edge = (e->flags & kPopupCentred) != 0 ? x + m->align * width : x;
  SpriteQuad q;
  for (int32_t i = 0;; ++i) {
    const PopupGlyph& g = m->glyphs[v % 10];
    // A glyph is drawn rightwards from its left edge, so the edge moves left by the digit's
    // advance first. 305 is drawn as 5, 0, 3.
    edge -= (g.width + m->spacing) * style.scaleX;
    // Each digit starts from a fresh copy, so what the glyph callback changes for one digit does
    // not carry over. Index 0 is the units digit.
    PopupDrawState d = style;
    runGlyph(m, e, &d, i);
    uiPopupDrawGlyph(&q, &g, &d, edge + m->drawOffsetX, y + m->drawOffsetY);
    v /= 10;
    if (v == 0) break;
  }
}

void drawSingle(PopupManager* m, PopupEntry* e, float x, float y) {
  const PopupGlyph* g = uiPopupGlyphAt(m, e->kindParam);
  if (g == nullptr) return;
  PopupDrawState style;
  uiPopupRunDraw(m, e, &style);
  runGlyph(m, e, &style, 0);
  SpriteQuad q;
  // The scale is read after the glyph callback, so a scale set there also shifts the position. The
  // manager's draw offset applies to numbers only.
  uiPopupDrawGlyph(&q, g, &style, x - g->width * style.scaleX * m->align, y);
}

void drawIcon(PopupManager* m, PopupEntry* e, float x, float y) {
  WndResSprite icon;
  // The entry's value is the icon's number here; without such an icon nothing is drawn and no
  // callback runs.
  if (!wndResGetIcon(e->value, &icon)) return;
  PopupGlyph g;
  buildGlyph(&g, icon.texture, icon.uL, icon.vT, icon.uR, icon.vB, icon.width, icon.height, kPrimTriangleFan);
  PopupDrawState style;
  uiPopupRunDraw(m, e, &style);
  SpriteQuad q;
  if ((e->flags & kPopupIconPair) != 0) {
    const PopupGlyph& lead = m->glyphs[11];
    // Places the icon so that the pair as a whole is aligned on x. With glyph 11 being 30 wide,
    // the icon 20, scale 1 and align 0.5, the icon starts at x + 5 and the glyph at x - 25.
    const float left = x + (lead.width - icon.width) * style.scaleX * m->align;
    PopupDrawState s0 = style;
    runGlyph(m, e, &s0, 0);
    uiPopupDrawGlyph(&q, &g, &s0, left, y);
    PopupDrawState s1 = style;
    runGlyph(m, e, &s1, 1);
    uiPopupDrawGlyph(&q, &lead, &s1, left - lead.width * style.scaleX, y);
    return;
  }
  runGlyph(m, e, &style, 0);
  uiPopupDrawGlyph(&q, &g, &style, x - icon.width * style.scaleX * m->align, y);
}

bool addEntry(PopupManager* m, int32_t kind, int32_t glyph, int32_t style, float x, float y, float z, bool anchored,
              int32_t value, uint32_t flags, float offsetX, float offsetY) {
  PopupEntry* e = uiPopupStart(m, kind, value, x, y, z, style, flags, offsetX, offsetY);
  if (e == nullptr) return false;
  // Written after uiPopupStart has already run the start callback, so that callback cannot rely on
  // the glyph number or on the anchored flag set below.
  e->kindParam = glyph;
  if (anchored) {
    e->flags |= kPopupAnchored;
    uiPopupReproject(m, e);
  }
  return true;
}

}  // namespace

// The manager keeps the caller's array, which must outlive it. A count of 0 is accepted, even with
// a null array. Glyphs and callbacks already in the manager stay.
bool uiPopupInit(PopupManager* manager, PopupEntry* entries, int32_t count) {
  if (manager == nullptr || (entries == nullptr && count > 0) || count < 0) return false;
  manager->entries = entries;
  manager->entryCount = count;
  manager->freeList = PopupList{};
  manager->activeList = PopupList{};
  manager->pauseCount = 0;
  manager->align = 0.5f;
  for (int32_t i = 0; i < count; ++i) {
    // Clears the user pointer too, which is why callbacks and their records are set after this.
    entries[i] = PopupEntry{};
    entries[i].index = i;
    append(&manager->freeList, &entries[i]);
  }
  return true;
}

PopupEntry* uiPopupTakeFree(PopupManager* manager) {
  if (manager == nullptr) return nullptr;
  // With no free entry the oldest active one is reused without any callback. If A, B and C are all
  // active, A is returned and the order becomes B, C, A.
  PopupEntry* e = manager->freeList.head != nullptr ? manager->freeList.head : manager->activeList.head;
  if (e == nullptr) return nullptr;
  unlink(e);
  append(&manager->activeList, e);
  return e;
}

// An entry already on the free list just moves to its tail. Pointers the manager does not own are
// ignored.
void uiPopupRelease(PopupManager* manager, PopupEntry* entry) {
  if (manager == nullptr || !owns(manager, entry)) return;
  unlink(entry);
  append(&manager->freeList, entry);
}

// Fills in a free or reused entry. The glyph number and user pointer are not touched here, so they
// keep their earlier values.
PopupEntry* uiPopupStart(PopupManager* manager, int32_t kind, int32_t value, float x, float y, float z, int32_t style,
                         uint32_t flags, float offsetX, float offsetY) {
  PopupEntry* e = uiPopupTakeFree(manager);
  if (e == nullptr) return nullptr;
  e->kind = kind;
  e->value = value;
  e->x = x;
  e->y = y;
  e->z = z;
  e->offsetX = offsetX;
  e->offsetY = offsetY;
  e->style = style;
  e->flags = flags;
  e->screenX = x;
  e->screenY = y;
  if ((flags & kPopupJitter) != 0) {
    // Jitter goes into the offset rather than the position, so a later reprojection of the screen
    // position does not lose it.
    e->offsetX += randLookRangeF(manager->jitterXMin, manager->jitterXMax);
    e->offsetY += randLookRangeF(manager->jitterYMin, manager->jitterYMax);
  }
  // Runs last because it copies the fields set above into the state that the callback receives.
  uiPopupRunStart(manager, e);
  return e;
}

PopupGlyph* uiPopupGlyphAt(PopupManager* manager, int32_t i) {
  if (manager == nullptr || i < 0 || i >= kPopupGlyphs) return nullptr;
  return &manager->glyphs[i];
}

bool uiPopupGlyphFromSprite(PopupManager* manager, int32_t i, int32_t n) {
  PopupGlyph* g = uiPopupGlyphAt(manager, i);
  const UiSpriteSlot* slot = uiGetSprite(n);
  if (g == nullptr || slot == nullptr) return false;
  // Worked on as a copy, so clearing the placement offsets leaves the shared sprite slot
  // unchanged.
  UiSpriteSlot placed = *slot;
  placed.offsetX = 0;
  placed.offsetY = 0;
  g->quad = SpriteQuad{};
  // Starting at minus half the height centres the glyph on y = 0, as buildGlyph does; the drawing
  // code expects that layout.
  sprSlotBuildQuad(g->quad.v, sizeof(g->quad.v), 0.0f, -slot->height * 0.5f, 0.0f, &placed);
  uidraw::colour(g->quad, 1, 1, 1, 1);
  g->type = kPrimTriangleFan;
  g->texture = slot->texture;
  g->width = slot->width;
  g->height = slot->height;
  return true;
}

bool uiPopupDrawGlyph(SpriteQuad* quad, const PopupGlyph* glyph, const PopupDrawState* draw, float x, float y) {
  if (quad == nullptr || glyph == nullptr) return false;
  const PopupDrawState plain;
  if (draw == nullptr) draw = &plain;
  *quad = glyph->quad;
  // Only the right edge follows scaleX, so the glyph grows rightwards from its left edge: a width
  // of 20 at scale 1.5 drawn at x = 100 ends at 130.
  quad->v[1].x = quad->v[2].x = glyph->width * draw->scaleX;
  for (int i = 0; i < 4; ++i) {
    PrimVertex& v = quad->v[i];
    // Scaled before the move, so that offsets and position stay in unscaled pixels.
    v.y *= draw->scaleY;
    v.x += draw->offsetX + x;
    v.y += draw->offsetY + y;
    v.r = draw->corners[i][0];
    v.g = draw->corners[i][1];
    v.b = draw->corners[i][2];
    v.a = draw->corners[i][3];
  }
  return uidraw::ops().draw(glyph->type, quad->v, 2, glyph->texture);
}

// Copies one way only. Whatever a callback writes into these state fields lasts until the next
// start or update.
void uiPopupRefreshState(PopupEntry* entry) {
  if (entry == nullptr) return;
  entry->state.value = entry->value;
  entry->state.flags = entry->flags;
  entry->state.style = entry->style;
  entry->state.screenX = entry->screenX;
  entry->state.screenY = entry->screenY;
  entry->state.index = entry->index;
  entry->state.user = entry->user;
}

void uiPopupRunStart(PopupManager* manager, PopupEntry* entry) {
  if (manager == nullptr || entry == nullptr) return;
  uiPopupRefreshState(entry);
  if (manager->start != nullptr) manager->start(manager, entry, &entry->state);
}

bool uiPopupRunUpdate(PopupManager* manager, PopupEntry* entry) {
  if (manager == nullptr || entry == nullptr) return true;
  uiPopupRefreshState(entry);
  // True keeps the popup. Without a callback it stays until it is cleared, released or reused.
  return manager->update != nullptr ? manager->update(manager, entry, &entry->state) : true;
}

void uiPopupRunDraw(PopupManager* manager, PopupEntry* entry, PopupDrawState* draw) {
  if (manager == nullptr || entry == nullptr || draw == nullptr) return;
  *draw = PopupDrawState{};
  // The manager's corner colours are the starting point, and the draw callback may then override
  // them. The entry's state is not refreshed here.
  std::memcpy(draw->corners, manager->corners, sizeof(draw->corners));
  if (manager->draw != nullptr) manager->draw(manager, entry, &entry->state, draw);
}

void uiPopupRunExtra(PopupManager* manager, PopupEntry* entry, int32_t a, int32_t b) {
  if (manager == nullptr || entry == nullptr || manager->extra == nullptr) return;
  manager->extra(manager, entry, &entry->state, a, b);
}

// Writes the projected point to the entry, not to its state. False means the entry is not
// anchored, there is no projection callback, or the projection itself returned false.
bool uiPopupReproject(PopupManager* manager, PopupEntry* entry) {
  if (manager == nullptr || entry == nullptr || (entry->flags & kPopupAnchored) == 0 || manager->project == nullptr)
    return false;
  return manager->project(entry->x, entry->y, entry->z, &entry->screenX, &entry->screenY);
}

void uiPopupColorCorner(PopupDrawState* s, int32_t i, float r, float g, float b, float a) {
  const float rgb[3] = {r, g, b};
  setCorner(s, i, rgb, &a);
}
void uiPopupColorCornerRGB(PopupDrawState* s, int32_t i, float r, float g, float b) {
  const float rgb[3] = {r, g, b};
  setCorner(s, i, rgb, nullptr);
}
void uiPopupAlphaCorner(PopupDrawState* s, int32_t i, float a) { setCorner(s, i, nullptr, &a); }

// Each use defines three functions for one set of corners: colour with alpha, colour alone and
// alpha alone. Top, for example, yields uiPopupColorTop, uiPopupColorTopRGB and uiPopupAlphaTop.
#define QV_POPUP_SETTERS(Name, ...)                                               \
  void uiPopupColor##Name(PopupDrawState* s, float r, float g, float b, float a) { \
    const float rgb[3] = {r, g, b};                                                \
    setCorners(s, {__VA_ARGS__}, rgb, &a);                                         \
  }                                                                                \
  void uiPopupColor##Name##RGB(PopupDrawState* s, float r, float g, float b) {     \
    const float rgb[3] = {r, g, b};                                                \
    setCorners(s, {__VA_ARGS__}, rgb, nullptr);                                    \
  }                                                                                \
  void uiPopupAlpha##Name(PopupDrawState* s, float a) { setCorners(s, {__VA_ARGS__}, nullptr, &a); }

// Corners are numbered 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, the order in which
// buildGlyph lays out its vertices.
QV_POPUP_SETTERS(All, 0, 1, 2, 3)
QV_POPUP_SETTERS(Top, 1, 0)
QV_POPUP_SETTERS(Bottom, 3, 2)
QV_POPUP_SETTERS(DiagA, 0, 2)
QV_POPUP_SETTERS(DiagB, 1, 3)
#undef QV_POPUP_SETTERS

bool uiPopupReset(PopupManager* manager) {
  // Drops the entry array, glyphs and callbacks as well. Until uiPopupInit runs again both lists
  // are empty and adding a popup returns false.
  if (manager == nullptr) return false;
  *manager = PopupManager{};
  return true;
}

// Pauses nest: two calls need two resumes. Only updating stops; drawing goes on.
void uiPopupPause(PopupManager* manager) {
  if (manager != nullptr) ++manager->pauseCount;
}
void uiPopupResume(PopupManager* manager) {
  // The count stops at 0, so a surplus resume cannot cancel a later pause.
  if (manager != nullptr && manager->pauseCount > 0) --manager->pauseCount;
}

bool uiPopupSetDigitSprite(PopupManager* manager, int32_t n, int32_t slot) {
  return uiPopupGlyphFromSprite(manager, n, slot);
}

// Takes any glyph index, not only the digits 0 to 9; glyph 11, for one, is the partner in an icon
// pair.
bool uiPopupSetDigitGlyph(PopupManager* manager, int32_t n, TextureRecord* texture, float uLeft, float vTop,
                          float uRight, float vBottom, float width, float height, int32_t mode) {
  PopupGlyph* g = uiPopupGlyphAt(manager, n);
  if (g == nullptr) return false;
  buildGlyph(g, texture, uLeft, vTop, uRight, vBottom, width, height, mode);
  return true;
}

// Read only when a popup with the jitter flag starts, so popups already showing keep their offset.
void uiPopupSetScatter(PopupManager* manager, float x0, float x1, float y0, float y1) {
  if (manager == nullptr) return;
  manager->jitterXMin = x0;
  manager->jitterXMax = x1;
  manager->jitterYMin = y0;
  manager->jitterYMax = y1;
}

// Read again at every draw, so a change also reaches the popups already on screen.
void uiPopupSetCornerColor(PopupManager* manager, int32_t corner, float r, float g, float b, float a) {
  if (manager == nullptr || corner < 0 || corner > 3) return;
  const float c[4] = {r, g, b, a};
  std::memcpy(manager->corners[corner], c, sizeof c);
}

bool uiPopupSetCallbacks(PopupManager* manager, void* userBase, int32_t count, int32_t userStep, PopupStartFn onInit,
                         PopupUpdateFn onUpdate, PopupDrawFn onStyle, PopupGlyphFn onGlyph) {
  // All four are required here, and nothing in the manager changes until every check has passed.
  if (manager == nullptr || onInit == nullptr || onUpdate == nullptr || onStyle == nullptr || onGlyph == nullptr)
    return false;
  // An entry without its user record would hand the callbacks a null record.
  if (count != manager->entryCount || userBase == nullptr || userStep <= 0) {
    assert(false && "popup callbacks need one user record per entry");
    return false;
  }
  manager->start = onInit;
  manager->update = onUpdate;
  manager->draw = onStyle;
  manager->glyph = onGlyph;
  auto* base = static_cast<uint8_t*>(userBase);
  for (int32_t i = 0; i < count; ++i) {
    manager->entries[i].index = i;
    // The records stay the caller's and must outlive the entries. With a step of 48, entry 3 gets
    // the record at byte 144. The product is formed in size_t so that it does not overflow int32.
    manager->entries[i].user = base + static_cast<size_t>(i) * static_cast<size_t>(userStep);
  }
  return true;
}

// Single glyphs and centred numbers read this in opposite directions: at 1 a glyph ends at x while
// a centred number starts there, and 0 swaps the two.
void uiPopupSetParamA(PopupManager* manager, float align) {
  if (manager != nullptr) manager->align = align;
}
void uiPopupSetParamB(PopupManager* manager, float dx, float dy) {
  if (manager == nullptr) return;
  manager->drawOffsetX = dx;
  manager->drawOffsetY = dy;
}
// Added to every digit's width before scaling, the last digit included; a negative value moves
// digits closer.
void uiPopupSetParamC(PopupManager* manager, float spacing) {
  if (manager != nullptr) manager->spacing = spacing;
}

// Kind 0 shows the value as a number. The plain variants take screen coordinates, the anchored
// ones a point for the projection callback.
bool uiPopupAdd(PopupManager* m, int32_t style, float x, float y, int32_t value, uint32_t flags, float ox, float oy) {
  return addEntry(m, 0, 0, style, x, y, 0.0f, false, value, flags, ox, oy);
}
bool uiPopupAddAnchored0(PopupManager* m, int32_t style, float x, float y, float z, int32_t value, uint32_t flags,
                         float ox, float oy) {
  return addEntry(m, 0, 0, style, x, y, z, true, value, flags, ox, oy);
}
// Kind 1 draws the one glyph named here; the value is only passed to the callbacks.
bool uiPopupAdd1(PopupManager* m, int32_t glyph, int32_t style, float x, float y, int32_t value, uint32_t flags,
                 float ox, float oy) {
  return addEntry(m, 1, glyph, style, x, y, 0.0f, false, value, flags, ox, oy);
}
bool uiPopupAddAnchored1(PopupManager* m, int32_t glyph, int32_t style, float x, float y, float z, int32_t value,
                         uint32_t flags, float ox, float oy) {
  return addEntry(m, 1, glyph, style, x, y, z, true, value, flags, ox, oy);
}
// Kind 2 draws the icon whose number is the value.
bool uiPopupAdd2(PopupManager* m, int32_t style, float x, float y, int32_t value, uint32_t flags, float ox, float oy) {
  return addEntry(m, 2, 0, style, x, y, 0.0f, false, value, flags, ox, oy);
}
bool uiPopupAddAnchored2(PopupManager* m, int32_t style, float x, float y, float z, int32_t value, uint32_t flags,
                         float ox, float oy) {
  return addEntry(m, 2, 0, style, x, y, z, true, value, flags, ox, oy);
}

void uiPopupUpdate(PopupManager* manager) {
  if (manager == nullptr || manager->pauseCount > 0) return;
  for (PopupEntry* e = manager->activeList.head; e != nullptr;) {
    // Fetched first because releasing the entry relinks it at the free list's tail, where its next
    // is null and the walk would end early.
    PopupEntry* next = e->next;
    if (!uiPopupRunUpdate(manager, e)) uiPopupRelease(manager, e);
    e = next;
  }
}

void uiPopupDraw(PopupManager* manager) {
  if (manager == nullptr) return;
  const UiPrimOps& ops = uidraw::ops();
  if (ops.setBlendMode != nullptr) ops.setBlendMode(0);
  if (ops.setCullMode != nullptr) ops.setCullMode(0);
  primSetDepthTest(8, false);
  // Runs from oldest to newest, so newer popups are drawn over older ones.
  for (PopupEntry* e = manager->activeList.head; e != nullptr; e = e->next) {
    if ((e->flags & (kPopupReproject | kPopupAnchored)) == (kPopupReproject | kPopupAnchored))
      uiPopupReproject(manager, e);  // the next update copies it into the state the draw reads
    const float x = e->state.screenX + e->offsetX;
    const float y = e->state.screenY + e->offsetY;
    if (e->kind == 0) drawNumber(manager, e, x, y);
    else if (e->kind == 1) drawSingle(manager, e, x, y);
    else if (e->kind == 2) drawIcon(manager, e, x, y);
  }
  // Blend, cull and depth go to fixed values, not to what was set before the call.
  if (ops.setBlendMode != nullptr) ops.setBlendMode(0);
  if (ops.setCullMode != nullptr) ops.setCullMode(0);
  primSetDepthTest(4, true);
}

// Each release takes the head off the active list, so the loop ends once the list is empty. No
// callback is run for the cleared entries.
void uiPopupClearAll(PopupManager* manager) {
  if (manager == nullptr) return;
  while (manager->activeList.head != nullptr) uiPopupRelease(manager, manager->activeList.head);
}

// Adds up the digits as drawNumber does at scale 1, again ignoring the sign. With digits 10 wide
// and a spacing of 2, -305 gives 36.
float uiPopupNumberWidth(const PopupManager* manager, int32_t n) {
  if (manager == nullptr) return 0.0f;
  uint32_t v = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  float w = 0.0f;
  do {
    w += manager->glyphs[v % 10].width + manager->spacing;
    v /= 10;
  } while (v != 0);
  return w;
}

// The raw glyph width without spacing or scale; 0 for an index out of range.
float uiPopupDigitW(const PopupManager* manager, int32_t n) {
  return manager != nullptr && n >= 0 && n < kPopupGlyphs ? manager->glyphs[n].width : 0.0f;
}
float uiPopupDigitH(const PopupManager* manager, int32_t n) {
  return manager != nullptr && n >= 0 && n < kPopupGlyphs ? manager->glyphs[n].height : 0.0f;
}
