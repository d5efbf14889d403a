/*
 * Animates and draws one backdrop window from a single data block that hangs on it. On each tick
 * menuDetailProc calls menuDetailStep, which advances the fade, the waves and the scrolling,
 * rebuilds the columns and moves the particles last, because they read the column tops just
 * computed. Drawing only reads the finished state. menuDetailFadeOut merely switches the fade
 * direction; the step reports when the fade has run out, and the procedure then closes the window,
 * whose closing message releases the block.
 */
#include "game/menu/MenuBackground.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/core/DbShared.h"
#include "graphics/sprite/SpriteParam.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/util/CrtRandom.h"
#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"

namespace {

constexpr const char* kMdName = "VirtualWindow MenuDetail";
constexpr float kMdPi = 3.14159265f;
// 255 steps of this width make 1088 pixels, so the columns run from -64 to 1024 and overhang the
// 960-pixel screen on both sides.
constexpr float kMdColumnWidth = 4.266667f;
constexpr float kMdBandTop = 414.0f;
constexpr float kMdBandBottom = 544.0f;
constexpr float kMdScrollAWrap = 49.0f / 48.0f;
constexpr float kMdScrollBWrap = 141.0f / 136.0f;
constexpr int32_t kMdColumnSprite = 231;
constexpr int32_t kMdParticleSprite = 232;
constexpr int32_t kMdTileTexture = 244;
constexpr int32_t kMdBandTexture = 235;

MenuDetailData* mdData(const WndObject* win) { return static_cast<MenuDetailData*>(uiCommonData(win)); }

// Brings an angle into -pi..pi; 4.0 becomes about -2.283. std::fmod keeps the sign of its first
// argument, so a negative remainder needs one more turn added before pi is taken off again.
float mdWrap(float a) {
  if (a >= -kMdPi && a <= kMdPi) return a;
  a = std::fmod(a + kMdPi, 2.0f * kMdPi);
  if (a < 0.0f) a += 2.0f * kMdPi;
  return a - kMdPi;
}

// Steps of 0.01 from -1.00 to 0.99.
float mdRandUnit() { return static_cast<float>(crtRand() % 200 - 100) / 100.0f; }

float mdTopAt(const MenuDetailData* d, float x) { return d->columns[menuDetailColumnAt(x) * 2].y; }

// Fills the first inactive slot and does nothing when all are in use. The order of the random
// calls is part of the result: changing it alters what a seeded run shows.
void mdSpawn(MenuDetailData* d) {
  for (MenuDetailParticle& p : d->particles) {
    if (p.active != 0) continue;
    p = MenuDetailParticle{};
    p.active = 1;
    p.x = static_cast<float>(crtRand() % 1088 - 64);
    p.y = mdTopAt(d, p.x);
    p.scale = static_cast<float>(crtRand() % 75 + 25) / 100.0f;
    // Smaller sprites drift more slowly: at scale 0.25 the last factor is 1 - 0.75 * 0.25 =
    // 0.8125.
    p.drift = (static_cast<float>(crtRand() % 100) / 100.0f * 0.7f + 0.3f) * (1.0f - (1.0f - p.scale) * 0.25f);
    p.yOffset = static_cast<float>(crtRand() % 30 - 15) * p.scale;
    p.life = static_cast<float>(crtRand() % 80 + 160);
    return;
  }
}

void mdParticles(MenuDetailData* d, float h) {
  for (MenuDetailParticle& p : d->particles) {
    if (p.active == 0) continue;
    p.x += p.drift;
    const bool outOfRange = p.x > 1000.0f;
    // Closes a quarter of the gap to the band's edge per 60 fps frame, so sprites follow the waves
    // softly instead of sticking to them.
    p.y += (mdTopAt(d, p.x) - p.y) * h / 4.0f;
    // Fading in takes 90 frames and a life lasts at least 160, so a sprite reaches full opacity
    // before its life ends and the fade-out below begins.
    if (p.life > 0.0f) p.alpha = std::min(p.alpha + h / 90.0f, 1.0f);
    p.life -= h;
    bool gone = outOfRange;
    if (p.life <= 0.0f) {
      p.life = 0.0f;
      p.alpha -= h / 90.0f;
      if (p.alpha <= 0.0f) gone = true;
    }
    if (gone) p = MenuDetailParticle{};
  }
  // The first step seeds twelve sprites and leaves the timer at its zeroed value, so the second
  // step spawns another at once; after that the gap is 25 to 49.
  if (d->firstUpdate != 0) {
    d->firstUpdate = 0;
    for (int32_t i = 0; i < 12; ++i) mdSpawn(d);
    return;
  }
  d->spawnTimer = static_cast<int32_t>(static_cast<float>(d->spawnTimer) - h);
  if (d->spawnTimer <= 0) {
    d->spawnTimer = crtRand() % 25 + 25;
    mdSpawn(d);
  }
}

// Paints back to front: veil, tiled texture, band, sprites. The order shows because the veil is
// alpha blended and the rest is added on top.
void mdDraw(const MenuDetailData* d) {
  const float a = d->alpha;
  PrimVertex quad[4] = {};
  const float veil[4] = {0.0f, 18.0f / 255.0f, 1.0f, 45.0f / 255.0f * a};
  const float corners[4][2] = {{0, 0}, {960, 0}, {960, 544}, {0, 544}};
  for (int32_t i = 0; i < 4; ++i) quad[i] = {corners[i][0], corners[i][1], 0, 1, veil[0], veil[1], veil[2], veil[3], 0, 0};
  uiDrawPrimitives(kPrimTriangleFan, quad, 2, nullptr, kPrimBlendAlpha);

  // The tiled texture repeats: its coordinates run well past 1.
  const float u0 = d->scrollA, v0 = d->scrollB, u1 = d->scrollA + 49.0f, v1 = d->scrollB + 28.2f;
  // A strip takes its corners in zigzag order, top pair then bottom pair, unlike the fan above,
  // which goes round the rectangle.
  quad[0] = {-9, 1, 0, 1, 1, 1, 1, a, u0, v0};
  quad[1] = {971, 1, 0, 1, 1, 1, 1, a, u1, v0};
  quad[2] = {-9, 565, 0, 1, 1, 1, 1, a, u0, v1};
  quad[3] = {971, 565, 0, 1, 1, 1, 1, a, u1, v1};
  uiDrawPrimitives(kPrimTriangleStrip, quad, 2, dbGetGlobalTexture(kMdTileTexture), kPrimBlendAdd);
  // 256 columns give 512 strip vertices and so 510 triangles.
  uiDrawPrimitives(kPrimTriangleStrip, d->columns, kMenuDetailColumns * 2 - 2, dbGetGlobalTexture(kMdBandTexture),
                   kPrimBlendAdd);
  for (const MenuDetailParticle& p : d->particles)
    if (p.active != 0) uiDrawSpritePart(kMdParticleSprite, p.x, p.y + p.yOffset, 0.0f, p.scale, p.scale, p.alpha, kPrimBlendAdd);
}

}  // namespace

int32_t menuDetailColumnAt(float x) {
  const int32_t c = static_cast<int32_t>(std::clamp(x, -64.0f, 1024.0f) / 4.25f);
  return std::clamp(c, 0, kMenuDetailColumns - 1);
}

bool menuDetailStep(MenuDetailData* d, float fps) {
  if (d == nullptr) return false;
  // Length of this frame in 60ths of a second: 2 at 30 fps. A rate of 1 or less counts as 60 fps,
  // which avoids a huge step.
  const float h = fps > 1.0f ? 60.0f / fps : 1.0f;
  bool ended = false;
  if (d->fadeState == 1) {
    d->alpha = std::min(d->alpha + 0.1f * h, 1.0f);
  } else if (d->fadeState == 2) {
    d->alpha -= 0.1f * h;
    if (d->alpha < 0.0f) {
      d->alpha = 0.0f;
      ended = true;
    }
  }
  // Wrapping keeps the phase small, so the float sine does not lose precision over a long stay in
  // the menu.
  for (MenuDetailWave& w : d->waves) w.phase = mdWrap(w.phase + w.speed * h);
  d->scrollA += -0.02f * h;
  if (d->scrollA > kMdScrollAWrap) d->scrollA = 0.0f;
  if (d->scrollA < 0.0f) d->scrollA = kMdScrollAWrap;
  d->scrollB += 0.01f * h;
  if (d->scrollB > kMdScrollBWrap) d->scrollB = 0.0f;
  if (d->scrollB < 0.0f) d->scrollB = kMdScrollBWrap;
  for (int32_t c = 0; c < kMenuDetailColumns; ++c) {
    float sum = 0.0f;
    for (const MenuDetailWave& w : d->waves) sum += std::sin(mdWrap(w.frequency * static_cast<float>(c) + w.phase)) * w.amplitude;
    PrimVertex* top = &d->columns[c * 2];
    PrimVertex* bottom = top + 1;
    top->x = bottom->x = static_cast<float>(c) * kMdColumnWidth - 64.0f;
    top->y = kMdBandTop + sum;
    bottom->y = kMdBandBottom + sum;
    // Texture coordinates are left alone here; menuDetailCreate sets them once.
    for (PrimVertex* v : {top, bottom}) {
      v->z = 0.0f;
      v->w = 1.0f;
      v->r = v->g = v->b = 1.0f;
      v->a = d->alpha;
    }
  }
  mdParticles(d, h);
  return ended;
}

WndObject* menuDetailCreate() {
  auto* d = static_cast<MenuDetailData*>(uiAllocData(sizeof(MenuDetailData), "Resource"));
  if (d == nullptr) {
    QV_LOG_WARN("main menu: no room for the backdrop");
    return nullptr;
  }
  std::memset(d, 0, sizeof(*d));
  for (MenuDetailWave& w : d->waves) w = {0.0f, 0.1f, 0.1f, 20.0f};
  d->firstUpdate = 1;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kMdName;
  desc.frameType = 0;
  desc.proc = menuDetailProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    QV_LOG_WARN("main menu: the backdrop window cannot be made");
    uiFreeData(d);
    return nullptr;
  }
  d->window = win;
  wndSetUserData(win, d);
  wndSetNoCursorPos(win);
  wndHideCursor(win);
  // Spreads the sprite's width over the columns, uMin at the first and uMax at the last. Without
  // the sprite the coordinates stay at zero from the memset.
  if (const UiSpriteSlot* s = uiGetSprite(kMdColumnSprite)) {
    for (int32_t i = 0; i < kMenuDetailColumns; ++i) {
      const float u = s->uMin + (s->uMax - s->uMin) / 255.0f * static_cast<float>(i);
      d->columns[i * 2].u = d->columns[i * 2 + 1].u = u;
      d->columns[i * 2].v = s->vMin;
      d->columns[i * 2 + 1].v = s->vMax;
    }
  }
  for (MenuDetailWave& w : d->waves) {
    // Speeds come out between about -0.03 and -0.01 and amplitudes between 5 and 15, so four waves
    // together move the edge by less than 60 pixels.
    w.speed = -(mdRandUnit() * 0.01f + 0.02f);
    w.amplitude = mdRandUnit() * 5.0f + 10.0f;
    w.frequency = mdRandUnit() * 0.03f + 0.04f;
  }
  d->fadeState = 1;
  return win;
}

WndObject* menuDetailFadeOut(WndObject* backdrop) {
  // Needs further ticks to take effect: from full opacity at 60 fps the fade lasts about ten of
  // them.
  if (MenuDetailData* d = mdData(backdrop)) d->fadeState = 2;
  return nullptr;
}

const MenuDetailData* menuDetailGetData(const WndObject* backdrop) { return mdData(backdrop); }

int32_t menuDetailProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuDetailData* d = mdData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      if (menuDetailStep(d, frameRateGet())) wndClose(win);
      break;
    case kWndMsgDrawBeforeBack:
      mdDraw(d);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}
