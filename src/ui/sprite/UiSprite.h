#pragma once
// The UI sprite table: every reusable piece of interface art (gauge frames and fills, digit sets, bar
// caps and middles, panel pieces, markers, menu labels, icons and titles) is one number 0..528 that
// maps to a rectangle of a shared interface texture and the size the piece is drawn at. The table is
// filled once, after the game data and its global textures have loaded; screens and the draw
// routines name pieces only by number. Also the face-picture getters and the two routines that turn
// a sprite number or a registered icon into a sprite record.
//
// The game data lives in a lower library that cannot call up into this one, and this one reaches the
// game data through UiSpriteHost, which the program fills at start-up (tests fill it with fakes).

#include <cstdint>

#include "graphics/sprite/SpriteParam.h"

struct TextureRecord;

constexpr int32_t kUiSpriteCount = 529;
constexpr int32_t kUiSpriteLast = 528;
// The frame-resource texture (window art slot 1) in the table's texture column.
constexpr int32_t kUiSpriteFrameTexture = -1;

// What the sprite table and the draw routines ask of the game data. Every member may be null: null
// getters answer no texture, no slot storage means the table's own storage, no fever maximum 5000,
// no language 0 (Japanese).
struct UiSpriteHost {
  TextureRecord* (*globalTexture)(int32_t n) = nullptr;  // global texture slot 0..248
  UiSpriteSlot* (*slot)(int32_t n) = nullptr;            // the game data's table, 0..528
  TextureRecord* (*battlePartTexture)(int32_t entry) = nullptr;  // battle parts block entry (28..31)
  int32_t (*feverGaugeMax)() = nullptr;
  int32_t (*currentAreaId)() = nullptr;
  bool (*areaExists)(int32_t areaId) = nullptr;
  int32_t (*textLanguage)() = nullptr;  // 0 Japanese, 1 English, 2 Chinese
  // Face pictures of a character record: the texture and its rectangle (x, y, w, h), null for none.
  TextureRecord* (*charaFaceMini2)(const void* chara, float* x, float* y, float* w, float* h) = nullptr;
  TextureRecord* (*charaFaceMiniAlt)(const void* chara, float* x, float* y, float* w, float* h) = nullptr;
  TextureRecord* (*charaFaceStrip)(const void* chara, float* x, float* y, float* w, float* h) = nullptr;
};
void uiSpriteSetHost(const UiSpriteHost& host);
const UiSpriteHost& uiSpriteGetHost();

// Slot n (null above 528 or below 0).
UiSpriteSlot* uiGetSprite(int32_t n);
// Fills all 529 slots from the textures as they are now; a texture that is not ready leaves its
// slots without texture and coordinates (their sizes are still set).
void uiSpriteTableInit();
// Clears the table's own storage (for a new game-data block and for tests).
void uiSpriteTableReset();
// Fills the table again when it was filled before the window frame sheet had loaded and the sheet is
// in now: the game data and the sheet load side by side, and the table is filled when the data is in.
// True when it filled the table.
bool uiSpriteTableTakeLateFrameArt();
// How many times slot n was written by the last uiSpriteTableInit (every slot once when it is whole).
int32_t uiSpriteTableWrites(int32_t n);

// Which pieces the screens of this run asked for (through uiGetSprite, outside the table's filling):
// the interface art a run showed, for checking a data set's art. uiSpriteLogUsed logs them as ranges.
bool uiSpriteWasUsed(int32_t n);
void uiSpriteForgetUsed();
void uiSpriteLogUsed();

// The layout rectangle (x, y, w, h on its texture) and texture number of slot n as the table lays it
// out (the texture column: a global texture number or kUiSpriteFrameTexture); false above 528.
bool uiSpriteLayout(int32_t n, int32_t language, int32_t* texture, float* x, float* y, float* w, float* h);

// Texture coordinates = rectangle / (stored size / 2); a null texture gives zero coordinates and
// keeps the size and offsets.
void uiSpriteSlotInit(UiSpriteSlot* slot, TextureRecord* texture, float x, float y, float w, float h, float offsetX,
                      float offsetY);
void uiSpriteSlotSet(int32_t n, int32_t textureNumber, float x, float y, float w, float h, float offsetX,
                     float offsetY);

// Face pictures of character 1..32 (null for other ids and for textures not ready); the rectangle
// is written as 0, 0 and the picture's size.
TextureRecord* uiCharaFaceIconTex(int32_t c, float* x, float* y, float* w, float* h);
TextureRecord* uiCharaFaceIconTexAlt(int32_t c, float* x, float* y, float* w, float* h);
TextureRecord* uiCharaBustTex(int32_t c, float* x, float* y, float* w, float* h);
TextureRecord* uiCharaBustTexAlt(int32_t c, float* x, float* y, float* w, float* h);
TextureRecord* uiCharaBustTex2(int32_t c, float* x, float* y, float* w, float* h);
TextureRecord* uiCharaBustTex2Alt(int32_t c, float* x, float* y, float* w, float* h);
// Global texture 233 or 234 for n = 1 or 2, without a readiness test.
TextureRecord* uiPairTex(int32_t n);

// A sprite record for UI sprite n at its size (centre pivot) with its texture rectangle; false for a
// number outside 0..528.
bool uiSpriteInit(SpriteDrawParam* sprite, int32_t n);
// A sprite record for registered icon n, pivot at the given fractions of its size, white with the
// alpha; false (record untouched) when the icon is not registered.
bool uiSpriteFromIcon(SpriteDrawParam* sprite, int32_t n, float alpha, float pivotX, float pivotY);
