#include "ui/sprite/UiPopup.h"

#include <cstring>
#include <initializer_list>

#include "runtime/util/Random.h"
#include "ui/sprite/UiDrawInternal.h"
#include "ui/sprite/UiSprite.h"

namespace {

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

void append(PopupList* list, PopupEntry* e) {
  e->prev = list->tail;
  e->next = nullptr;
  if (list->tail != nullptr) list->tail->next = e;
  else list->head = e;
  list->tail = e;
  ++list->count;
  e->list = list;
}

bool owns(const PopupManager* m, const PopupEntry* e) {
  return e != nullptr && e >= m->entries && e < m->entries + m->entryCount &&
         (e->list == &m->freeList || e->list == &m->activeList || e->list == nullptr);
}

void setCorner(PopupDrawState* s, int32_t i, const float* rgb, const float* a) {
  if (s == nullptr || i < 0 || i > 3) return;
  if (rgb != nullptr) std::memcpy(s->corners[i], rgb, sizeof(float) * 3);
  if (a != nullptr) s->corners[i][3] = *a;
}

void setCorners(PopupDrawState* s, std::initializer_list<int32_t> which, const float* rgb, const float* a) {
  for (int32_t i : which) setCorner(s, i, rgb, a);
}

}  // namespace

bool uiPopupInit(PopupManager* manager, PopupEntry* entries, int32_t count) {
  if (manager == nullptr || (entries == nullptr && count > 0) || count < 0) return false;
  manager->entries = entries;
  manager->entryCount = count;
  manager->freeList = PopupList{};
  manager->activeList = PopupList{};
  for (int32_t i = 0; i < count; ++i) {
    entries[i] = PopupEntry{};
    entries[i].index = i;
    append(&manager->freeList, &entries[i]);
  }
  return true;
}

PopupEntry* uiPopupTakeFree(PopupManager* manager) {
  if (manager == nullptr) return nullptr;
  PopupEntry* e = manager->freeList.head != nullptr ? manager->freeList.head : manager->activeList.head;
  if (e == nullptr) return nullptr;
  unlink(e);
  append(&manager->activeList, e);
  return e;
}

void uiPopupRelease(PopupManager* manager, PopupEntry* entry) {
  if (manager == nullptr || !owns(manager, entry)) return;
  unlink(entry);
  append(&manager->freeList, entry);
}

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
    e->offsetX += randGetRangeF(manager->jitterXMin, manager->jitterXMax);
    e->offsetY += randGetRangeF(manager->jitterYMin, manager->jitterYMax);
  }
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
  UiSpriteSlot placed = *slot;
  placed.offsetX = 0;
  placed.offsetY = 0;
  g->quad = SpriteQuad{};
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
  quad->v[1].x = quad->v[2].x = glyph->width * draw->scaleX;
  for (int i = 0; i < 4; ++i) {
    PrimVertex& v = quad->v[i];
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

void uiPopupRefreshState(PopupEntry* entry) {
  if (entry == nullptr) return;
  entry->state.value = entry->value;
  entry->state.flags = entry->flags;
  entry->state.style = entry->style;
  entry->state.screenX = entry->screenX;
  entry->state.screenY = entry->screenY;
}

void uiPopupRunStart(PopupManager* manager, PopupEntry* entry) {
  if (manager == nullptr || entry == nullptr) return;
  uiPopupRefreshState(entry);
  if (manager->start != nullptr) manager->start(manager, entry, &entry->state);
}

bool uiPopupRunUpdate(PopupManager* manager, PopupEntry* entry) {
  if (manager == nullptr || entry == nullptr) return true;
  uiPopupRefreshState(entry);
  return manager->update != nullptr ? manager->update(manager, entry, &entry->state) : true;
}

void uiPopupRunDraw(PopupManager* manager, PopupEntry* entry, PopupDrawState* draw) {
  if (manager == nullptr || entry == nullptr || draw == nullptr) return;
  *draw = PopupDrawState{};
  std::memcpy(draw->corners, manager->corners, sizeof(draw->corners));
  if (manager->draw != nullptr) manager->draw(manager, entry, &entry->state, draw);
}

void uiPopupRunExtra(PopupManager* manager, PopupEntry* entry, int32_t a, int32_t b) {
  if (manager == nullptr || entry == nullptr || manager->extra == nullptr) return;
  manager->extra(manager, entry, &entry->state, a, b);
}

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

QV_POPUP_SETTERS(All, 0, 1, 2, 3)
QV_POPUP_SETTERS(Top, 1, 0)
QV_POPUP_SETTERS(Bottom, 3, 2)
QV_POPUP_SETTERS(DiagA, 0, 2)
QV_POPUP_SETTERS(DiagB, 1, 3)
#undef QV_POPUP_SETTERS
