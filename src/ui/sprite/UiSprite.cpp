/*
 * Keeps one slot per interface piece, with its texture, texture coordinates and draw size, and
 * turns slots and icons into sprite records. A fill walks the slot numbers, takes each rectangle
 * from uiSpriteLayout, finds its texture through the host and writes the slot that uiGetSprite
 * returns. Drawing later reads the same slots by number through uiSpriteInit. The host must be set
 * before the fill, because textures, language and slot storage are all asked of it at that moment.
 * Outside a fill, uiGetSprite also marks the piece as used for the run's log.
 */
#include "ui/sprite/UiSprite.h"

#include <cstring>
#include <string>

#include "base/Log.h"
#include "graphics/texture/TexturePool.h"
#include "ui/core/WndRes.h"

namespace {

UiSpriteHost gSpriteHost;
UiSpriteSlot gTable[kUiSpriteCount];
// Zeroed at the start of a fill and raised per slot written, so after a fill a 0 marks a slot that
// was skipped.
int32_t gWrites[kUiSpriteCount];
bool gUsed[kUiSpriteCount];
// Raised around the fill's own uiGetSprite call; without it one fill would mark the whole table as
// used.
bool gFilling = false;
bool gFrameArtMissing = false;  // the last filling found the frame sheet not loaded

TextureRecord* textureOf(int32_t number) {
  // The frame sheet's number is -1, no valid global slot, so it must be caught before the host is
  // asked.
  if (number == kUiSpriteFrameTexture) return wndResGetTexture(1);
  return gSpriteHost.globalTexture != nullptr ? gSpriteHost.globalTexture(number) : nullptr;
}

bool ready(TextureRecord* t) { return t != nullptr && texPoolGetState(t) == 2; }

// Each picture set is a run of global textures beginning at add + 1: with add 34, character 5
// reads texture 39. The output pointers may be null, and they are left unwritten when the result
// is null.
TextureRecord* faceTexture(int32_t c, int32_t add, float size_w, float size_h, float* x, float* y, float* w,
                           float* h) {
  if (c < 1 || c > 32 || gSpriteHost.globalTexture == nullptr) return nullptr;
  TextureRecord* t = gSpriteHost.globalTexture(c + add);
  if (!ready(t)) return nullptr;
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 0;
  if (w != nullptr) *w = size_w;
  if (h != nullptr) *h = size_h;
  return t;
}

}  // namespace

void uiSpriteSetHost(const UiSpriteHost& host) { gSpriteHost = host; }
const UiSpriteHost& uiSpriteGetHost() { return gSpriteHost; }

UiSpriteSlot* uiGetSprite(int32_t n) {
  if (n < 0 || n > kUiSpriteLast) return nullptr;
  if (!gFilling) gUsed[n] = true;
  // With a host getter in place gTable is bypassed, so uiSpriteTableReset does not touch the slots
  // handed out here.
  return gSpriteHost.slot != nullptr ? gSpriteHost.slot(n) : &gTable[n];
}

void uiSpriteSlotInit(UiSpriteSlot* slot, TextureRecord* texture, float x, float y, float w, float h, float offsetX,
                      float offsetY) {
  if (slot == nullptr) return;
  slot->texture = texture;
  if (texture != nullptr && texture->texture.width > 0 && texture->texture.height > 0) {
    // Rectangles are in layout pixels, two stored pixels to each. On a texture stored 2048 wide
    // halfW is 1024, so x 512 with w 256 gives u 0.5 to 0.75.
    const float halfW = static_cast<float>(static_cast<uint32_t>(texture->texture.width)) * 0.5f;
    const float halfH = static_cast<float>(static_cast<uint32_t>(texture->texture.height)) * 0.5f;
    slot->uMin = x / halfW;
    slot->vMin = y / halfH;
    slot->uMax = (x + w) / halfW;
    slot->vMax = (y + h) / halfH;
  } else {
    // A texture without a size (never loaded) cannot place the piece; it draws untextured.
    slot->texture = nullptr;
    slot->uMin = slot->vMin = slot->uMax = slot->vMax = 0;
  }
  // Size and offsets are set on both paths, so code that measures a piece gets the same numbers
  // with or without its art.
  slot->width = w;
  slot->height = h;
  slot->offsetX = offsetX;
  slot->offsetY = offsetY;
}

void uiSpriteSlotSet(int32_t n, int32_t textureNumber, float x, float y, float w, float h, float offsetX,
                     float offsetY) {
  TextureRecord* texture = gSpriteHost.globalTexture != nullptr ? gSpriteHost.globalTexture(textureNumber) : nullptr;
  if (UiSpriteSlot* slot = uiGetSprite(n)) uiSpriteSlotInit(slot, texture, x, y, w, h, offsetX, offsetY);
}

// The use marks survive a reset; uiSpriteForgetUsed clears those.
void uiSpriteTableReset() {
  std::memset(static_cast<void*>(gTable), 0, sizeof(gTable));
  std::memset(gWrites, 0, sizeof(gWrites));
  gFrameArtMissing = false;
}

bool uiSpriteTableTakeLateFrameArt() {
  // The flag is set by a fill that lacked the sheet, so this does nothing before the first fill.
  // The refill clears it once the sheet is found, and repeated calls then cost one test.
  if (!gFrameArtMissing || textureOf(kUiSpriteFrameTexture) == nullptr) return false;
  QV_LOG_INFO("ui sprite: the frame art came after the table was filled; filling it again");
  uiSpriteTableInit();
  return true;
}

void uiSpriteTableInit() {
  const int32_t language = gSpriteHost.textLanguage != nullptr ? gSpriteHost.textLanguage() : 0;
  std::memset(gWrites, 0, sizeof(gWrites));
  // Many slots share a texture, so each global number is looked up, and warned about, once per
  // fill. The layout's numbers must stay below 256 to index these arrays; -1 is kept out by the
  // test below.
  TextureRecord* textures[256] = {};
  bool looked[256] = {};
  TextureRecord* frame = textureOf(kUiSpriteFrameTexture);
  int32_t missing = 0;
  for (int32_t n = 0; n <= kUiSpriteLast; ++n) {
    int32_t number = 0;
    float x = 0, y = 0, w = 0, h = 0;
    if (!uiSpriteLayout(n, language, &number, &x, &y, &w, &h)) {
      QV_LOG_ERROR("ui sprite: slot %d has no layout", n);
      // The slot keeps whatever it held before, and its write count stays 0.
      continue;
    }
    TextureRecord* texture = frame;
    if (number != kUiSpriteFrameTexture) {
      if (!looked[number]) {
        looked[number] = true;
        textures[number] = textureOf(number);
        if (!ready(textures[number])) {
          // Caching null gives every slot on this texture zero coordinates, even if the texture
          // becomes ready during the loop.
          textures[number] = nullptr;
          ++missing;
          QV_LOG_WARN("ui sprite: global texture %d is not ready; its pieces draw untextured", number);
        }
      }
      texture = textures[number];
    }
    gFilling = true;
    UiSpriteSlot* slot = uiGetSprite(n);
    gFilling = false;
    if (slot == nullptr) continue;
    uiSpriteSlotInit(slot, texture, x, y, w, h, 0, 0);
    ++gWrites[n];
  }
  // Recorded for uiSpriteTableTakeLateFrameArt, which fills again when the sheet turns up.
  gFrameArtMissing = frame == nullptr;
  if (frame == nullptr) QV_LOG_WARN("ui sprite: the frame texture is not loaded; its pieces draw untextured");
  QV_LOG_INFO("ui sprite: table filled (%d of its global textures missing, frame art %s)", missing,
              frame == nullptr ? "missing" : "loaded");
}

int32_t uiSpriteTableWrites(int32_t n) { return n >= 0 && n <= kUiSpriteLast ? gWrites[n] : 0; }

bool uiSpriteWasUsed(int32_t n) { return n >= 0 && n <= kUiSpriteLast && gUsed[n]; }
void uiSpriteForgetUsed() { std::memset(gUsed, 0, sizeof(gUsed)); }

// Joins neighbouring used numbers: 3, 4, 5 and 9 are logged as " 3-5 9".
void uiSpriteLogUsed() {
  // Ranges "a-b", a line at a time within the log's line length.
  std::string line;
  int32_t lines = 0;
  auto flush = [&](bool last) {
    // An empty line is logged just once, as "none", when the final flush finds that nothing was
    // written before it.
    if (line.empty() && !(last && lines == 0)) return;
    QV_LOG_INFO("ui sprite: pieces used this run:%s", line.empty() ? " none" : line.c_str());
    line.clear();
    ++lines;
  };
  for (int32_t n = 0; n <= kUiSpriteLast; ++n) {
    if (!gUsed[n]) continue;
    int32_t last = n;
    while (last < kUiSpriteLast && gUsed[last + 1]) ++last;
    line += " " + std::to_string(n);
    if (last > n) line += "-" + std::to_string(last);
    // Tested after a range is added, so a line can pass 900 by that one range but a range is never
    // split.
    if (line.size() > 900) flush(false);
    // The loop's own step then resumes at last + 1, which is unused or past the end.
    n = last;
  }
  flush(true);
}

// Characters 1 to 32 map to global textures 2 to 33; the next set starts at 35, leaving one number
// between them.
TextureRecord* uiCharaFaceIconTex(int32_t c, float* x, float* y, float* w, float* h) {
  return faceTexture(c, 1, 48, 48, x, y, w, h);
}
TextureRecord* uiCharaFaceIconTexAlt(int32_t c, float* x, float* y, float* w, float* h) {
  return faceTexture(c, 34, 48, 48, x, y, w, h);
}
TextureRecord* uiCharaBustTex(int32_t c, float* x, float* y, float* w, float* h) {
  return faceTexture(c, 67, 224, 206, x, y, w, h);
}
TextureRecord* uiCharaBustTexAlt(int32_t c, float* x, float* y, float* w, float* h) {
  return faceTexture(c, 100, 224, 206, x, y, w, h);
}
TextureRecord* uiCharaBustTex2(int32_t c, float* x, float* y, float* w, float* h) {
  return faceTexture(c, 166, 224, 206, x, y, w, h);
}
TextureRecord* uiCharaBustTex2Alt(int32_t c, float* x, float* y, float* w, float* h) {
  return faceTexture(c, 199, 224, 206, x, y, w, h);
}

TextureRecord* uiPairTex(int32_t n) {
  if ((n != 1 && n != 2) || gSpriteHost.globalTexture == nullptr) return nullptr;
  return gSpriteHost.globalTexture(232 + n);
}

// A slot without a texture still succeeds: the record gets the right size, a null texture and zero
// coordinates.
bool uiSpriteInit(SpriteDrawParam* sprite, int32_t n) {
  const UiSpriteSlot* slot = uiGetSprite(n);
  if (sprite == nullptr || slot == nullptr) return false;
  sprDrawParamInit(sprite, slot->width, slot->height);
  sprite->texture = slot->texture;
  sprite->texcoordMode = 1;
  sprite->texcoord[0] = slot->uMin;
  sprite->texcoord[1] = slot->vMin;
  sprite->texcoord[2] = slot->uMax;
  sprite->texcoord[3] = slot->vMax;
  return true;
}

bool uiSpriteFromIcon(SpriteDrawParam* sprite, int32_t n, float alpha, float pivotX, float pivotY) {
  WndResSprite icon;
  if (sprite == nullptr || !wndResGetIcon(n, &icon)) return false;
  sprDrawParamInit(sprite, icon.width, icon.height);
  // Fractions become pixels here: a 48-pixel-wide icon with pivotX 0.5 turns about x 24.
  sprite->pivotX = icon.width * pivotX;
  sprite->pivotY = icon.height * pivotY;
  sprite->texture = icon.texture;
  sprite->texcoordMode = 1;
  sprite->texcoord[0] = icon.uL;
  sprite->texcoord[1] = icon.vT;
  sprite->texcoord[2] = icon.uR;
  sprite->texcoord[3] = icon.vB;
  sprite->a = alpha;
  return true;
}
