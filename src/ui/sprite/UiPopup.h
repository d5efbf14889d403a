#pragma once
// The pieces the battle's floating numbers are built on: a pool of pop-up entries moved between a
// free and an active list (the oldest active entry is recycled when the pool runs dry), glyph quads
// placed with an offset, a scale and four corner colours, and the setters of those corner colours.

#include <cstdint>

#include "ui/sprite/UiDraw.h"

struct PopupEntry;
struct PopupManager;

struct PopupList {
  PopupEntry* head = nullptr;
  PopupEntry* tail = nullptr;
  int32_t count = 0;
};

// The copy of an entry's values handed to the callbacks.
struct PopupState {
  int32_t value = 0;
  uint32_t flags = 0;
  int32_t style = 0;
  float screenX = 0, screenY = 0;
  int32_t index = 0;      // the entry's index in the pool
  void* user = nullptr;   // the owner's record for this entry (uiPopupSetCallbacks)
};

// Entry flags.
constexpr uint32_t kPopupJitter = 8;         // jitter the offset at start
constexpr uint32_t kPopupReproject = 4;      // with kPopupAnchored: project the position every frame
constexpr uint32_t kPopupAnchored = 0x10000; // x, y, z are a world position
constexpr uint32_t kPopupIconPair = 2;       // an icon entry draws glyph 11 before the icon
constexpr uint32_t kPopupCentred = 0x100;    // a number is centred on x rather than ending at it

struct PopupEntry {
  PopupEntry* prev = nullptr;
  PopupEntry* next = nullptr;
  PopupList* list = nullptr;
  int32_t kind = 0;  // 0, 1 or 2
  int32_t kindParam = 0;
  int32_t value = 0;
  float x = 0, y = 0, z = 0;
  float screenX = 0, screenY = 0;
  float offsetX = 0, offsetY = 0;
  int32_t style = 0;
  uint32_t flags = 0;
  PopupState state;
  int32_t index = 0;
  int32_t startValue = 0;
  void* user = nullptr;
};

// A glyph quad with its left edge at x = 0 and its vertical centre at y = 0.
struct PopupGlyph {
  SpriteQuad quad{};
  int32_t type = kPrimTriangleFan;
  TextureRecord* texture = nullptr;
  float width = 0, height = 0;
};

// What a draw callback may change: offset, scale and the corner colours (top-left, top-right,
// bottom-right, bottom-left), reset to 0, 0, 1, 1 and white.
struct PopupDrawState {
  float offsetX = 0, offsetY = 0;
  float scaleX = 1, scaleY = 1;
  float corners[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
};

using PopupStartFn = void (*)(PopupManager* manager, PopupEntry* entry, PopupState* state);
using PopupUpdateFn = bool (*)(PopupManager* manager, PopupEntry* entry, PopupState* state);
using PopupDrawFn = void (*)(PopupManager* manager, PopupEntry* entry, PopupState* state, PopupDrawState* draw);
using PopupExtraFn = void (*)(PopupManager* manager, PopupEntry* entry, PopupState* state, int32_t a, int32_t b);
// Per glyph of a drawn entry (digit i from the right, or 0 / 1 for an icon and its leading glyph).
using PopupGlyphFn = void (*)(PopupManager* manager, PopupEntry* entry, PopupState* state, PopupDrawState* draw,
                              int32_t index);
// Projects a world position to the screen (the game core's projection).
using PopupProjectFn = bool (*)(float x, float y, float z, float* screenX, float* screenY);

constexpr int32_t kPopupGlyphs = 22;

struct PopupManager {
  int32_t entryCount = 0;
  PopupEntry* entries = nullptr;  // caller-owned pool
  PopupGlyph glyphs[kPopupGlyphs];
  PopupList freeList;
  PopupList activeList;
  int32_t pauseCount = 0;
  float jitterXMin = -48, jitterXMax = 48;
  float jitterYMin = 0, jitterYMax = -48;
  float corners[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  PopupStartFn start = nullptr;
  PopupUpdateFn update = nullptr;
  PopupDrawFn draw = nullptr;
  PopupExtraFn extra = nullptr;
  PopupProjectFn project = nullptr;
  PopupGlyphFn glyph = nullptr;
  float align = 0.5f;  // share of the width shifted left of the anchor
  float drawOffsetX = 0, drawOffsetY = 0;
  float spacing = 0;   // added to each digit's width
};

// Puts every entry of the caller's pool on the free list with its index; the defaults stay.
bool uiPopupInit(PopupManager* manager, PopupEntry* entries, int32_t count);
PopupEntry* uiPopupStart(PopupManager* manager, int32_t kind, int32_t value, float x, float y, float z, int32_t style,
                         uint32_t flags, float offsetX, float offsetY);
// The free list's head, or the oldest active entry when none is free, moved to the active tail.
PopupEntry* uiPopupTakeFree(PopupManager* manager);
void uiPopupRelease(PopupManager* manager, PopupEntry* entry);
PopupGlyph* uiPopupGlyphAt(PopupManager* manager, int32_t i);
// Builds glyph i from UI sprite n (left edge at 0, vertical centre at 0).
bool uiPopupGlyphFromSprite(PopupManager* manager, int32_t i, int32_t n);
bool uiPopupDrawGlyph(SpriteQuad* quad, const PopupGlyph* glyph, const PopupDrawState* draw, float x, float y);

// Callback dispatchers.
void uiPopupRefreshState(PopupEntry* entry);
void uiPopupRunStart(PopupManager* manager, PopupEntry* entry);
bool uiPopupRunUpdate(PopupManager* manager, PopupEntry* entry);
void uiPopupRunDraw(PopupManager* manager, PopupEntry* entry, PopupDrawState* draw);
void uiPopupRunExtra(PopupManager* manager, PopupEntry* entry, int32_t a, int32_t b);
bool uiPopupReproject(PopupManager* manager, PopupEntry* entry);

// Corner colours (corner index 0..3; other indexes are ignored).
void uiPopupColorCorner(PopupDrawState* s, int32_t i, float r, float g, float b, float a);
void uiPopupColorCornerRGB(PopupDrawState* s, int32_t i, float r, float g, float b);
void uiPopupAlphaCorner(PopupDrawState* s, int32_t i, float a);
void uiPopupColorAll(PopupDrawState* s, float r, float g, float b, float a);
void uiPopupColorAllRGB(PopupDrawState* s, float r, float g, float b);
void uiPopupAlphaAll(PopupDrawState* s, float a);
void uiPopupColorTop(PopupDrawState* s, float r, float g, float b, float a);
void uiPopupColorTopRGB(PopupDrawState* s, float r, float g, float b);
void uiPopupAlphaTop(PopupDrawState* s, float a);
void uiPopupColorBottom(PopupDrawState* s, float r, float g, float b, float a);
void uiPopupColorBottomRGB(PopupDrawState* s, float r, float g, float b);
void uiPopupAlphaBottom(PopupDrawState* s, float a);
void uiPopupColorDiagA(PopupDrawState* s, float r, float g, float b, float a);
void uiPopupColorDiagARGB(PopupDrawState* s, float r, float g, float b);
void uiPopupAlphaDiagA(PopupDrawState* s, float a);
void uiPopupColorDiagB(PopupDrawState* s, float r, float g, float b, float a);
void uiPopupColorDiagBRGB(PopupDrawState* s, float r, float g, float b);
void uiPopupAlphaDiagB(PopupDrawState* s, float a);

// ---- The manager as its owners use it ----
// Clears the record (pool, glyphs and callbacks included).
bool uiPopupReset(PopupManager* manager);
void uiPopupPause(PopupManager* manager);
void uiPopupResume(PopupManager* manager);
bool uiPopupSetDigitSprite(PopupManager* manager, int32_t n, int32_t slot);
bool uiPopupSetDigitGlyph(PopupManager* manager, int32_t n, TextureRecord* texture, float uLeft, float vTop,
                          float uRight, float vBottom, float width, float height, int32_t mode);
void uiPopupSetScatter(PopupManager* manager, float x0, float x1, float y0, float y1);
void uiPopupSetCornerColor(PopupManager* manager, int32_t corner, float r, float g, float b, float a);
// Takes the callbacks only when all four are given and `count` equals the pool's capacity (so every
// entry gets its user record userBase + i x userStep); false and nothing changed otherwise.
bool uiPopupSetCallbacks(PopupManager* manager, void* userBase, int32_t count, int32_t userStep, PopupStartFn onInit,
                         PopupUpdateFn onUpdate, PopupDrawFn onStyle, PopupGlyphFn onGlyph);
void uiPopupSetParamA(PopupManager* manager, float align);
void uiPopupSetParamB(PopupManager* manager, float dx, float dy);
void uiPopupSetParamC(PopupManager* manager, float spacing);
// Adds a number (kind 0), a glyph (kind 1) or an icon (kind 2) at a screen point, or anchored to a scene
// point projected at once; false when no entry could be taken.
bool uiPopupAdd(PopupManager* manager, int32_t style, float x, float y, int32_t value, uint32_t flags, float offsetX,
                float offsetY);
bool uiPopupAddAnchored0(PopupManager* manager, int32_t style, float x, float y, float z, int32_t value,
                         uint32_t flags, float offsetX, float offsetY);
bool uiPopupAdd1(PopupManager* manager, int32_t glyph, int32_t style, float x, float y, int32_t value, uint32_t flags,
                 float offsetX, float offsetY);
bool uiPopupAddAnchored1(PopupManager* manager, int32_t glyph, int32_t style, float x, float y, float z,
                         int32_t value, uint32_t flags, float offsetX, float offsetY);
bool uiPopupAdd2(PopupManager* manager, int32_t style, float x, float y, int32_t value, uint32_t flags, float offsetX,
                 float offsetY);
bool uiPopupAddAnchored2(PopupManager* manager, int32_t style, float x, float y, float z, int32_t value,
                         uint32_t flags, float offsetX, float offsetY);
// Runs the update callback of every active entry (nothing while paused); false from it frees the entry.
void uiPopupUpdate(PopupManager* manager);
void uiPopupDraw(PopupManager* manager);
void uiPopupClearAll(PopupManager* manager);
float uiPopupNumberWidth(const PopupManager* manager, int32_t n);
float uiPopupDigitW(const PopupManager* manager, int32_t n);
float uiPopupDigitH(const PopupManager* manager, int32_t n);
