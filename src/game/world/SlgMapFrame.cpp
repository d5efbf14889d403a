// The decorations around a base's map: the frame over its corners with the guild rank and the place
// title, the small animations along the screen edges, the drifting cloud shadows of an area map and
// the short sequence that introduces a symbol that has just become available.

#include <algorithm>
#include <cmath>
#include <new>

#include "anim2d/ssa/SsaGame.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbInventory.h"
#include "database/state/DbSaveImage.h"
#include "game/core/GameCore.h"
#include "game/world/SlgBaseInternal.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/util/Random.h"
#include "script/cwd/CwdLoader.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr float kSlgPi = 3.14159265f;
constexpr int32_t kSlgBgBanks = 5;
// A cloud layer is cut into 8 by 8 cells that are culled and drawn one by one, up to 64 quads. A
// cloud 1024 wide has cells 128 wide.
constexpr int32_t kSlgCloudCells = 8;
constexpr int32_t kSlgFramePath = 96;

// The order matters: the first ten points lie along the bottom edge and the last ten along the
// top. slgMapFrameSetup turns the players from index 10 on by half a turn, so a point moved across
// that border would face the wrong way.
const float kSlgBgPositions[kSlgBgAnimCount][2] = {
    {35, 630},   {90, 657},   {140, 670},  {190, 685},  {240, 690},  {1250, 630}, {1200, 657},
    {1150, 670}, {1100, 685}, {1050, 690}, {30, 93},    {80, 75},    {130, 60},   {180, 52},
    {230, 45},   {1250, 145}, {1200, 140}, {1150, 70},  {1100, 47},  {1050, 40},
};

bool sfTexReady(const TextureRecord* t) { return t != nullptr && texPoolGetState(t) == 2; }
// A missing or failed texture counts as done, so waiting on this ends even when a load goes wrong.
// Drawing code must ask sfTexReady instead.
bool sfTexDone(const TextureRecord* t) { return t == nullptr || texPoolGetState(t) == 2 || gptIsLoadFailed(t); }

void sfRelease(TextureRecord*& t) {
  if (t != nullptr) gptRelease(t);
  t = nullptr;
}

// The player was built with placement new in mlMemory, so the destructor runs by hand before the
// memory goes back. The caller's pointer is cleared through the reference, which makes a second
// call do nothing.
void sfFreePlayer(SsaPlayer*& p) {
  if (p == nullptr) return;
  p->~SsaPlayer();
  mlMemory::FreeInterface(p);
  p = nullptr;
}

// With a source player the new one is constructed from it and banks is ignored; without one it is
// set up empty with a single texture slot. Callers must expect null when the allocation fails.
SsaPlayer* sfNewPlayer(const SsaPlayer* from, uint32_t banks) {
  void* mem = mlMemory::AllocInterface(sizeof(SsaPlayer), "slgSsaPlayer");
  if (mem == nullptr) return nullptr;
  if (from != nullptr) return new (mem) SsaPlayer(from);
  auto* p = new (mem) SsaPlayer();
  p->Setup(banks, 1);
  return p;
}

// A cell of the frame texture, in pixels, drawn at a screen rectangle.
void sfDrawCell(TextureRecord* t, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                float alpha) {
  if (!sfTexReady(t) || alpha <= 0.0f) return;
  const float tw = static_cast<float>(gptGetWidth(t)), th = static_cast<float>(gptGetHeight(t));
  if (tw <= 0.0f || th <= 0.0f) return;
  SpriteDrawParam s;
  sprDrawParamInit(&s, x1 - x0, y1 - y0);
  s.texture = t;
  s.texcoordMode = 1;
  // Pixel coordinates become fractions of the texture size. Passing a u0 greater than u1 mirrors
  // the cell, which is how one corner picture serves both the left and the right side.
  s.texcoord[0] = u0 / tw;
  s.texcoord[1] = v0 / th;
  s.texcoord[2] = u1 / tw;
  s.texcoord[3] = v1 / th;
  s.pivotX = 0.0f;
  s.pivotY = 0.0f;
  s.a = std::min(alpha, 1.0f);
  uiDrawPrimSprite(&s, x0, y0, 0.0f);
}

// The y offset pushes the top pieces and the bottom pieces in opposite directions. At y = -104 the
// top-left piece covers -104 to 0 and the bottom ones 552 to 648, so both are off a screen 544
// high.
void sfDrawFrame(const SlgMapFrame& f, float y, float alpha, float scale) {
  TextureRecord* t = f.texture;
  if (!sfTexReady(t)) return;
  const float tw = static_cast<float>(gptGetWidth(t));
  const float hw = tw * 0.5f, hh = static_cast<float>(gptGetHeight(t)) * 0.5f;
  // Scaling is about the screen's centre at (480, 272). At scale 1.25 the left edge x = 0 lands at
  // 480 - 600 = -120, so an enlarged frame hangs over the screen's borders.
  auto X = [&](float x) { return 480.0f + (x - 480.0f) * scale; };
  auto Y = [&](float v) { return 272.0f + (v - 272.0f) * scale; };
  sfDrawCell(t, X(0), Y(y), X(tw * 0.25f), Y(y + 104), 1, 1, 289, 105, alpha);
  // The top-right piece reads past the texture's middle; its u end is (hh + 290) / hw of the width.
  sfDrawCell(t, X(672), Y(y), X(1095), Y(y + 112), 0.5f * tw, 1, (hh + 290.0f) / hw * tw, 113, alpha);
  sfDrawCell(t, X(0), Y(448 - y), X(tw * 0.25f), Y(544 - y), 1, 106, 289, 202, alpha);
  sfDrawCell(t, X(672), Y(448 - y), X(960), Y(544 - y), 289, 106, 1, 202, alpha);
  // Guild rank: the frame texture's own big digits, which sit under its top-right piece's caption.
  uiDrawDigits3Big(t, std::clamp(static_cast<int32_t>(dbGetGuildRank()), 0, 999), X(917.0f), Y(y + 50.0f), 0.0f, alpha);
  // Place title strip.
  float u = -1.0f, v = 0.0f;
  if (f.mode == kGameSceneWorldBase) {
    u = 1.0f;
    v = 244.0f;
  } else {
    // Row -1 means the area has no title picture. The negative u set above then survives and the
    // strip is skipped. Row 2 reads from v = 114 + 82 = 196.
    int32_t row = -1;
    slgFrameTitleRow(dbGetCurrentAreaId(), &row);
    if (row >= 0) {
      u = 290.0f;
      v = 114.0f + 41.0f * static_cast<float>(row);
    }
  }
  if (u >= 0.0f) sfDrawCell(t, X(0), Y(y + 20), X(248), Y(y + 60), u, v, u + 248.0f, v + 40.0f, alpha);
}

// The user data may be null, because slgMapFrameRelease detaches the window before destroying it.
// Message 13 forgets the handle, which is what allows slgMapFrameUpdate to open a new window
// later.
int32_t sfFrameProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* f = static_cast<SlgMapFrame*>(wndGetUserData(win));
  // While it opens or closes the transition draws it.
  if (f != nullptr && msg == 0 && !slgMapFrameInTransition(win)) sfDrawFrame(*f, wndGetClientY(win), wndGetAlpha(win), 1.0f);
  if (f != nullptr && msg == 13) {
    f->flags &= ~0x4u;
    f->window = nullptr;
  }
  return wndDefProc(win, msg, a, b);
}

// The frame zooms in from 1.25 times its size while it fades in, and back out while it goes.
int32_t sfFrameTrans(WndObject* win, int32_t phase) {
  if (phase == 2 || phase == 3) {
    const auto* f = static_cast<const SlgMapFrame*>(wndGetUserData(win));
    // The transition rate serves twice, as the frame's alpha and as the input of the zoom, so the
    // two stay in step.
    const float rate = wndGetTransitionRate(win, phase);
    if (f != nullptr) sfDrawFrame(*f, wndGetClientY(win), rate, slgMapFrameZoom(rate));
    return 0;
  }
  return wndIsTransitionDone(win, phase) ? 1 : 0;
}

void sfOpenWindow(SlgMapFrame& f) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "slgBaseMapFrameDrawWindow";
  desc.frameType = 0;
  desc.w = kSlgScreenW;
  desc.h = kSlgScreenH;
  desc.proc = sfFrameProc;
  desc.transProc = sfFrameTrans;
  f.window = wndCreate(&desc);
  if (f.window == nullptr) return;
  // The window holds a bare pointer into the base, so the base has to outlive it or detach it
  // first, as slgMapFrameRelease does.
  wndSetUserData(f.window, &f);
  f.flags |= 0x4;
}

}  // namespace

// Rate 0 gives 1.25, rate 0.5 gives 1.125 and rate 1 gives the natural size.
float slgMapFrameZoom(float rate) { return 1.25f - rate * 0.25f; }

// True while the window closes or its opening, phase 0, is still running. sfFrameProc leaves the
// drawing to sfFrameTrans during that time; otherwise the frame would be drawn twice.
bool slgMapFrameInTransition(const WndObject* win) {
  return wndTestState(win, kWndStateClosing) != 0 || !wndIsTransitionDone(win, 0);
}

void slgFrameTitleRow(int32_t areaId, int32_t* row) {
  // Areas 1 to 4 use title rows 1, 2, 0 and 3, so area 3 has the topmost strip. Other ids give -1.
  static const int32_t kRows[] = {1, 2, 0, 3};
  *row = areaId >= 1 && areaId <= 4 ? kRows[areaId - 1] : -1;
}

// ---- Frame and background animation ----

void slgMapFrameRequest(SlgBaseSystem* base) {
  // Textures and the prototype player are requested only where the pointer is still null, so a
  // repeated call starts no second load. The waits and positions are written again on each call.
  SlgMapFrame& f = base->frame;
  int32_t volume = 1;
  char path[kSlgFramePath];
  if (f.texture == nullptr && pathWorldFrameTid(&volume, path, sizeof path))
    f.texture = gptLoad(volume, path, nullptr, 2, false, false);
  if (f.bgTexture == nullptr && pathWorldBgAnimeTex01Tid(&volume, path, sizeof path))
    f.bgTexture = gptLoad(volume, path, nullptr, 2, false, false);
  if (f.proto == nullptr) {
    f.proto = sfNewPlayer(nullptr, kSlgBgBanks);
    for (uint32_t bank = 0; f.proto != nullptr && bank < kSlgBgBanks; ++bank) {
      // Banks count from 0 but the path builder is asked for bank + 1, so bank 0 takes animation 1
      // and bank 4 takes animation 5.
      if (pathWorldBgAnimeWbgAnimeSsa(bank + 1, &volume, path, sizeof path)) {
        slgLoadBank(base, f.proto, volume, path, bank);
      } else {
        // A bank without a path must be marked as failed. slgMapFrameLoaded waits for banks that
        // are neither loaded nor failed and would otherwise not finish.
        f.proto->MarkBankFailed(bank);
      }
    }
  }
  for (int32_t i = 0; i < kSlgBgAnimCount; ++i) {
    f.anims[i].wait = randLookRange(1, 60);
    f.anims[i].x = kSlgBgPositions[i][0];
    f.anims[i].y = kSlgBgPositions[i][1];
  }
}

bool slgMapFrameLoaded(const SlgBaseSystem* base) {
  const SlgMapFrame& f = base->frame;
  if (!sfTexDone(f.texture) || !sfTexDone(f.bgTexture)) return false;
  for (uint32_t bank = 0; f.proto != nullptr && bank < kSlgBgBanks; ++bank)
    if (f.proto->IsBankEmpty(bank) != kSsaDone && !f.proto->IsBankFailed(bank)) return false;
  return true;
}

// Call this once slgMapFrameLoaded answers true. Flag 0x1 records that the frame can be drawn and
// 0x2 that it is wanted. The edge animations are enabled at the very end and need all five banks,
// since a player may pick any of them at random.
void slgMapFrameSetup(SlgBaseSystem* base) {
  SlgMapFrame& f = base->frame;
  if (sfTexReady(f.texture)) f.flags |= 0x1;
  f.flags |= 0x2;
  f.mode = base->mode;
  f.bgReady = false;
  if (f.proto == nullptr || !sfTexReady(f.bgTexture)) return;
  for (uint32_t bank = 0; bank < kSlgBgBanks; ++bank)
    if (f.proto->IsBankEmpty(bank) != kSsaDone) return;
  const TextureObject& o = f.bgTexture->texture;
  // The sheet goes onto the prototype before the players are made from it; they get no SetTexture
  // call of their own.
  f.proto->SetTexture(0, grTextureGetGpu(&o), o.width, o.height);
  for (int32_t i = 0; i < kSlgBgAnimCount; ++i) {
    SlgBgAnim& a = f.anims[i];
    a.player = sfNewPlayer(f.proto, kSlgBgBanks);
    if (a.player == nullptr) continue;
    a.player->SetAnimation(static_cast<uint32_t>(randLookRange(0, kSlgBgBanks - 1)), false);
    a.player->SetRotation(0.0f, 0.0f, i >= 10 ? kSlgPi : 0.0f);
    a.player->SetColor(1.0f, 1.0f, 1.0f);
    a.player->SetAlpha(1.0f);
    a.player->SetScale(1.0f, 1.0f);
    a.player->ClearLoop();
  }
  f.bgReady = true;
}

// The window follows flag 0x2. If the frame is wanted again while its window is still closing,
// nothing happens until message 13 has cleared the handle; the next update then opens a fresh
// window.
void slgMapFrameUpdate(SlgBaseSystem* base) {
  SlgMapFrame& f = base->frame;
  if ((f.flags & 0x1) == 0) return;
  const bool wanted = (f.flags & 0x2) != 0;
  if (wanted && f.window == nullptr) {
    sfOpenWindow(f);
  } else if (!wanted && f.window != nullptr && wndTestState(f.window, kWndStateClosing) == 0) {
    // The handle stays until the closing has run (message 13 clears it).
    wndClose(f.window);
  }
}

void slgMapFrameDrawBgAnim(SlgBaseSystem* base) {
  SlgMapFrame& f = base->frame;
  if (!f.bgReady) return;
  // The animations follow the frame window's slide and fade. Without a window alpha is 0, so they
  // keep running unseen.
  const float dy = f.window != nullptr ? wndGetClientY(f.window) : 0.0f;
  const float alpha = f.window != nullptr ? wndGetAlpha(f.window) : 0.0f;
  const float rate = 60.0f / slgFrameStep();
  for (SlgBgAnim& a : f.anims) {
    if (a.player == nullptr) continue;
    uint8_t end = 0;
    a.player->IsEnd(&end);
    if (end != 0) {
      // An ended animation is not drawn while its wait runs down. The wait counts calls of this
      // method, 1 to 60 of them, and then a random bank starts from frame 0.
      if (--a.wait < 1) {
        a.wait = randLookRange(1, 60);
        a.player->SetAnimation(static_cast<uint32_t>(randLookRange(0, kSlgBgBanks - 1)), false);
        a.player->SetFrame(0.0f);
      }
      continue;
    }
    a.player->Update(rate);
    a.player->SetAlpha(alpha);
    // Positions are in 1280 x 720 design pixels.
    slgDrawAnimAt(a.player, a.x * 0.75f, a.y * 0.75555557f + dy);
  }
}

// The window goes first, since its drawing reads the frame texture; the players and textures
// follow. Clearing the flags keeps slgMapFrameUpdate from opening the window again.
void slgMapFrameRelease(SlgBaseSystem* base) {
  SlgMapFrame& f = base->frame;
  if (f.window != nullptr) {
    // Gone at once: the block it draws from goes with the base.
    wndSetUserData(f.window, nullptr);
    wndDestroy(f.window);
  }
  // With its user data cleared, the window's message 13 no longer resets this handle, so it is
  // done here.
  f.window = nullptr;
  for (SlgBgAnim& a : f.anims) sfFreePlayer(a.player);
  sfFreePlayer(f.proto);
  sfRelease(f.texture);
  sfRelease(f.bgTexture);
  f.flags = 0;
  f.bgReady = false;
}

// ---- Clouds ----

void slgCloudsReset(SlgBaseSystem* base) {
  // On an area map the two layers take kinds 1 and 2, which differ in drift, height band and
  // flattening; elsewhere both are kind 0.
  const bool area = base->mode == kGameSceneAreaBase;
  for (int32_t i = 0; i < 2; ++i) {
    SlgCloudLayer& c = base->clouds[i];
    // The texture pointer is carried over the reset so that the loaded picture is neither lost nor
    // requested again.
    TextureRecord* keep = c.texture;
    c = SlgCloudLayer{};
    c.texture = keep;
    c.showing = 1;
    c.kind = area ? i + 1 : 0;
  }
  int32_t volume = 1;
  char path[kSlgFramePath];
  if (base->clouds[0].texture == nullptr && pathWorldMapEffect01Tid(&volume, path, sizeof path))
    base->clouds[0].texture = gptLoad(volume, path, nullptr, 2, false, false);
  base->clouds[1].texture = base->clouds[0].texture;
  base->clouds[1].flags |= 0x2;
}

void slgCloudsUpdate(SlgBaseSystem* base) {
  const float W = base->view.mapW, H = base->view.mapH;
  if (W <= 0.0f || H <= 0.0f) return;
  const float step = slgFrameStep();
  static const float kDrift[3][2] = {{0.64f, 0.36f}, {1.28f, 0.0f}, {0.32f, 0.0f}};
  // The band limits where a new cloud's centre may lie, as fractions of the map height. Kind 1 on
  // a map 2000 high starts between 400 and 800.
  static const float kBand[3][2] = {{0.25f, 1.0f}, {0.2f, 0.4f}, {0.1f, 0.25f}};
  for (SlgCloudLayer& c : base->clouds) {
    if ((c.flags & 0x1) == 0 || !sfTexReady(c.texture)) continue;
    const int32_t k = std::clamp(c.kind, 0, 2);
    // A hidden layer waits until its time runs out, then gets a new random centre, size, angle and
    // lifetime. Sine and cosine are stored because the angle stays fixed for that lifetime.
    if (c.showing == 0) {
      c.time -= step;
      if (c.time > 0.0f) continue;
      c.cx = randLookRangeF(W * 0.25f, W);
      c.cy = randLookRangeF(H * kBand[k][0], H * kBand[k][1]);
      c.w = static_cast<float>(randLookRange(896, 1152));
      c.h = static_cast<float>(randLookRange(896, 1152));
      c.angle = randLookRangeF(0.0f, 2.0f) * kSlgPi;
      c.sine = std::sin(c.angle);
      c.cosine = std::cos(c.angle);
      c.time = 0.0f;
      c.duration = static_cast<float>(randLookRange(720, 1200));
      c.showing = 1;
      continue;
    }
    c.time += step;
    if (c.time > c.duration) {
      c.time = static_cast<float>(randLookRange(0, 120));
      c.showing = 0;
      continue;
    }
    // The cloud fades in over its first 180 units of time and out over its last 180. With a
    // duration of 720, alpha is 0.5 at time 90 and again at 630. The shortest random lifetime,
    // 720, leaves room for both ramps.
    c.alpha = c.time < 180.0f ? c.time / 180.0f : (c.duration - c.time < 180.0f ? (c.duration - c.time) / 180.0f : 1.0f);
    c.cx -= kDrift[k][0] * step;
    c.cy -= kDrift[k][1] * step;
    // Width and height grow by separate random amounts, so the cloud spreads slowly and changes
    // its proportions while it drifts.
    c.w += randLookRangeF(0.0f, 1.0f) * step;
    c.h += randLookRangeF(0.0f, 1.0f) * step;
  }
}

// t counts columns and i counts rows. The corners run top-left, top-right, bottom-right,
// bottom-left before the turn, and slgCloudsDraw lists its texture coordinates in that same order.
void slgCloudCellCorners(const SlgCloudLayer& c, int32_t t, int32_t i, float corners[4][2]) {
  static const float kStretch[3][2] = {{1.0f, 1.0f}, {1.0f, 0.4f}, {0.65f, 0.24f}};
  const int32_t k = std::clamp(c.kind, 0, 2);
  const float cellW = c.w / kSlgCloudCells, cellH = c.h / kSlgCloudCells;
  const float x0 = c.cx - c.w * 0.5f + cellW * static_cast<float>(t);
  const float y0 = c.cy - c.h * 0.5f + cellH * static_cast<float>(i);
  const float xs[4] = {x0, x0 + cellW, x0 + cellW, x0};
  const float ys[4] = {y0, y0, y0 + cellH, y0 + cellH};
  // Each corner turns about the cloud's centre and is then stretched, so the flatter kinds lie as
  // parallelograms across the map.
  for (int32_t n = 0; n < 4; ++n) {
    const float dx = xs[n] - c.cx, dy = ys[n] - c.cy;
    // With a quarter turn, dx = 100 and dy = 0, the corner turns to (0, 100); for kind 1 the y
    // stretch of 0.4 leaves it 40 below the centre.
    corners[n][0] = (dx * c.cosine - dy * c.sine) * kStretch[k][0] + c.cx;
    corners[n][1] = (dy * c.cosine + dx * c.sine) * kStretch[k][1] + c.cy;
  }
}

void slgCloudsDraw(SlgBaseSystem* base) {
  // Drawing also advances the clouds, so a second call in one frame would make them drift and age
  // twice as fast.
  slgCloudsUpdate(base);
  const SlgMapView& v = base->view;
  const auto inView = [&v](float x, float y) { return x >= v.left && x <= v.right && y >= v.top && y <= v.bottom; };
  for (const SlgCloudLayer& c : base->clouds) {
    if (c.showing == 0 || (c.flags & 0x1) == 0 || !sfTexReady(c.texture) || c.alpha <= 0.0f) continue;
    for (int32_t t = 0; t < kSlgCloudCells; ++t) {
      for (int32_t i = 0; i < kSlgCloudCells; ++i) {
        float corners[4][2];
        slgCloudCellCorners(c, t, i, corners);
        // Drawn when a corner is in view, or the view lies inside the cell.
        float minX = corners[0][0], maxX = minX, minY = corners[0][1], maxY = minY;
        bool shown = false;
        for (const auto& p : corners) {
          shown = shown || inView(p[0], p[1]);
          minX = std::min(minX, p[0]);
          maxX = std::max(maxX, p[0]);
          minY = std::min(minY, p[1]);
          maxY = std::max(maxY, p[1]);
        }
        // The upright box around the turned cell stands in for its real outline. A view corner
        // just outside the cell may therefore count as inside, which costs no more than an extra
        // quad.
        const auto inCell = [&](float x, float y) { return x >= minX && x <= maxX && y >= minY && y <= maxY; };
        shown = shown || inCell(v.left, v.top) || inCell(v.right, v.top) || inCell(v.right, v.bottom) ||
                inCell(v.left, v.bottom);
        if (!shown) continue;
        const float u0 = static_cast<float>(t) / kSlgCloudCells, u1 = static_cast<float>(t + 1) / kSlgCloudCells;
        const float v0 = static_cast<float>(i) / kSlgCloudCells, v1 = static_cast<float>(i + 1) / kSlgCloudCells;
        const float us[4] = {u0, u1, u1, u0};
        const float vs[4] = {v0, v0, v1, v1};
        PrimVertex quad[4];
        for (int32_t n = 0; n < 4; ++n) {
          quad[n] = PrimVertex{slgMapToScreenX(&v, corners[n][0]), slgMapToScreenY(&v, corners[n][1]), 0.0f, 1.0f,
                               1.0f, 1.0f, 1.0f, c.alpha, us[n], vs[n]};
        }
        // Four vertices in a fan make two triangles, hence the count of 2.
        uiDrawPrimitives(kPrimTriangleFan, quad, 2, c.texture, kPrimBlendAlpha);
      }
    }
  }
}

void slgCloudsRelease(SlgBaseSystem* base) {
  // Layer 1 shares layer 0's texture; only layer 0 gives it back.
  base->clouds[1].texture = nullptr;
  sfRelease(base->clouds[0].texture);
  for (SlgCloudLayer& c : base->clouds) c.flags = 0;
}

// ---- Symbol appearance ----

namespace {

constexpr int32_t kSlgAppearPriority = 2;
constexpr uint32_t kSlgAppearSoundKinds = 1;
// A container whose works never end would hold the base for ever; past this it is cut short.
constexpr int32_t kSlgAppearWaitLimit = 600;

// The effect stands on the symbol's middle, in coordinates about the screen's centre.
void appearPlace(SlgAppear& a) {
  if (a.current == nullptr) return;
  // A symbol's screen position is its foot, so half the height is taken off to reach the middle.
  // Taking off half the screen size moves the origin to the centre, where a symbol in the middle
  // of the screen gets x = 0.
  a.root.position = {a.current->screenX - kSlgScreenW * 0.5f,
                     a.current->screenY - a.current->height * 0.5f - kSlgScreenH * 0.5f, 0.0f};
  JS_WorkApplyTransform(&a.root, nullptr);
}

}  // namespace

// False means that no symbol waits to appear. The effect container is requested once and kept for
// later symbols until slgAppearRelease.
bool slgAppearStart(SlgBaseSystem* base) {
  SlgAppear& a = base->appear;
  a.current = slgBaseFirstAppearing(base);
  if (a.current == nullptr) return false;
  a.step = 0;
  a.timer = 0.0f;
  a.running = true;
  // In mode 1 slgCursorUpdate carries a snap through to its target, which step 1 of slgAppearRun
  // waits for.
  base->cursor.mode = 1;
  JS_WorkResetTransform(&a.root);
  if (a.slot == nullptr) {
    int32_t volume = 1;
    char path[kSlgFramePath];
    if (pathWorldEffectCAppear(&volume, path, sizeof path))
      a.slot = cwlLoad(volume, path, kSlgAppearPriority, false);
    if (a.slot == nullptr) QV_LOG_WARN("world base: the appear effect cannot be requested; symbols appear without it");
  }
  return true;
}

void slgAppearSetBusy(SlgBaseSystem* base, bool busy) {
  SlgAppear& a = base->appear;
  // Repeated calls with the same state are dropped, so the container is paused and resumed only
  // when the state changes.
  if (a.slot == nullptr || a.paused == busy) return;
  a.paused = busy;
  cwlSetRunFlags(a.slot, false, busy);
  cwlPauseSounds(a.slot, busy, kSlgAppearSoundKinds);
}

void slgAppearRelease(SlgBaseSystem* base) {
  SlgAppear& a = base->appear;
  if (a.slot != nullptr) {
    cwlStop(a.slot, true);
    cwlRelease(a.slot);
  }
  a.slot = nullptr;
  a.paused = false;
}

// Called once a frame; true means the sequence is over or was not running. Steps 0 and 1 bring the
// cursor to the symbol, 2 waits for the effect, 3 starts it, 4 times it, 5 waits for its script,
// and 6 cleans up and takes the next symbol.
bool slgAppearRun(SlgBaseSystem* base, PadState* pad) {
  SlgAppear& a = base->appear;
  if (!a.running) return true;
  // Holding cancel sets a lasting flag that is cleared when no symbol is left, so one press also
  // hurries through the symbols still waiting.
  if (pad != nullptr && padGetHold(pad, padCancelMask) != 0) a.flags |= 0x2;
  const bool skip = (a.flags & 0x2) != 0;
  // Step 5 is left out because it handles the skip itself.
  if (skip && a.step >= 1 && a.step <= 4) a.step = 6;
  appearPlace(a);
  switch (a.step) {
    case 0: {
      const float sx = slgMapToScreenX(&base->view, a.current->x), sy = slgMapToScreenY(&base->view, a.current->y);
      const bool there = std::fabs(sx - base->cursor.screenX) < 1.0f && std::fabs(sy - a.current->height * 0.5f - base->cursor.screenY) < 1.0f;
      if (!there) slgCursorSnapTo(&base->cursor, a.current);
      a.step = there ? 2 : 1;
      QV_LOG_INFO("world base: \"%s\" appears", slgBaseSymbolName(a.current->symbol));
      break;
    }
    case 1:
      if ((base->cursor.flags & (kSlgCursorMoving | kSlgCursorSnapping)) == 0) a.step = 2;
      break;
    case 2:
      if (cwlIsSettled(a.slot)) a.step = 3;
      break;
    case 3: {
      cwlSetUserValue(&a.root, 0, 0);
      CwdSpawnArgs args;
      args.root = &a.root;
      if (cwlStart(a.slot, &args) == 0) QV_LOG_INFO("world base: the appear effect runs");
      a.timer = 0.0f;
      a.step = 4;
      break;
    }
    case 4:
      a.timer += slgFrameStep();
      // From 60 on the symbol is drawn by slgBaseDrawSymbols while the effect still plays. At 100
      // the user value changes from 0 to 1 and step 5 waits for the script to finish.
      if (a.timer >= 60.0f) a.current->flags &= ~kSlgEntryAppear;
      if (a.timer >= 100.0f) {
        cwlSetUserValue(&a.root, 0, 1);
        a.current->flags &= ~kSlgEntryAppear;
        a.waitFrames = 0;
        a.step = 5;
      }
      break;
    case 5:
      if (skip) {
        cwlStop(a.slot, true);
        a.step = 6;
      } else if (cwlIsScriptDone(a.slot)) {
        // waitFrames counts calls and is not scaled by the frame step, unlike the timer of step 4.
        a.step = 6;
      } else if (++a.waitFrames > kSlgAppearWaitLimit) {
        QV_LOG_WARN("world base: the appear effect still runs after %d frames; it is stopped", kSlgAppearWaitLimit);
        a.step = 6;
      }
      break;
    default:
      // A skipped symbol arrives here with its flag still set. Without clearing it,
      // slgBaseFirstAppearing would return the same symbol again and the sequence would not end.
      a.current->flags &= ~kSlgEntryAppear;
      cwlStop(a.slot, true);
      a.current = slgBaseFirstAppearing(base);
      a.step = 0;
      if (a.current == nullptr) {
        a.flags &= ~0x2u;
        a.running = false;
        base->cursor.mode = 0;
        return true;
      }
      break;
  }
  return false;
}
