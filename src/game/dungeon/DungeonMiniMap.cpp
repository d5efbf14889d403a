// The map render pass ("mini map") and the corner map RD_MiniMap: the pass masks the view's rectangle
// through the stencil buffer with the overlay's first phase, draws its children's layers with a
// top-down projection around the camera target, and lets the overlay's second phase frame it.

#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSettings.h"
#include "game/core/GameCore.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonEnemy.h"
#include "game/dungeon/DungeonMain.h"
#include "game/dungeon/DungeonMapView.h"
#include "game/dungeon/DungeonObject.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgDecal.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"

namespace minimap {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kStencilKeep = 0;
constexpr uint32_t kStencilEqual = 0x4000000;
constexpr float kGridR = 0.0f, kGridG = 180.0f / 255.0f, kGridB = 162.0f / 255.0f;

// Opacity shared by the map's layers. The overlay's first phase stores the current fade value here
// before the children run, so ground, grid, cones, links and icons fade together;
// rdMapSetIconAlpha lets other callers of those layers set it.
float g_iconAlpha = 0.0f;
bool g_logged = false;
// Passes drawn, and how many had been drawn when the corner map's fade last started: a fade the pass
// has not drawn since shows nothing and holds nobody up.
uint32_t g_passDraws = 0;
uint32_t g_passDrawsAtFade = 0;

// Null unless the corner map's task is still in its slot. The work block itself stays in
// DungeonShared after the task dies, so the slot is the test for whether its fade still means
// anything.
RdMiniMapWork* work() {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr && s->miniMap.slot != nullptr && *s->miniMap.slot != nullptr ? &s->miniMap : nullptr;
}

// Row-major product for row vectors, so the transform in a acts first and b after it. out must not
// be a or b, because entries are written while the inputs are still being read.
void mul(const float a[16], const float b[16], float out[16]) {
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) {
      float v = 0.0f;
      for (int32_t k = 0; k < 4; ++k) v += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = v;
    }
}

// Screen state of the overlay: 1280 x 720 units, y down, depth always without writes.
void screenSetup() {
  primSetBlendMode(kPrimBlendAlpha);
  primSetCullMode(0);
  primSetDepthTest(8, false);
  primSetOrtho(0.0f, 1280.0f, 720.0f, 0.0f, -100.0f, 100.0f);
  primSetViewIdentity();
  primUpdateMvp();
}

void stencil(uint32_t reference, uint32_t compare, uint32_t pass) {
  // Primitives queued so far must go out under the old stencil state, or the new test would apply
  // to them too.
  primFlush();
  LibWinContext* c = grGetContext();
  if (c == nullptr) return;
  libWinSetFrontStencilRef(c, reference);
  libWinSetFrontStencilFunc(c, compare, kStencilKeep, kStencilKeep, pass, 0xFF, 0xFF);
}

// World units per unit of the view rectangle's height (1280 x 720 units).
float unitsPerRectUnit() {
  float ew = 0.0f, eh = 0.0f, rh = 0.0f;
  rpgCoreGetMiniMapExtent(&ew, &eh);
  rpgCoreGetMiniMapRect(nullptr, nullptr, nullptr, &rh, nullptr, nullptr);
  // A rectangle without height gives 0 instead of a division by zero; icons then shrink to
  // nothing. An extent of 100 over a height of 200 gives 0.5 world units per rectangle unit.
  return rh > 0.0f ? eh / rh : 0.0f;
}

float viewRotation() {
  const RpgMiniMap* v = rpgCoreGetMapView();
  return v != nullptr ? v->rotation : 0.0f;
}

void drawLines(const RdMapLine* lines, int32_t n, float alpha) {
  PrimVertex v[2];
  for (int32_t i = 0; i < n; ++i) {
    v[0] = {lines[i].x0, 0.0f, lines[i].z0, 1.0f, kGridR, kGridG, kGridB, alpha, 0.0f, 0.0f};
    v[1] = {lines[i].x1, 0.0f, lines[i].z1, 1.0f, kGridR, kGridG, kGridB, alpha, 0.0f, 0.0f};
    primDraw(kPrimLines, v, 1, nullptr);
  }
}

// The corner map's 33 + 33 grid lines around the camera target.
void drawCornerGrid(float alpha) {
  const float tx = gameCoreGetCameraTargetX(), tz = gameCoreGetCameraTargetZ();
  RdMapLine lines[66];
  for (int32_t i = 0; i <= 32; ++i) {
    // The lines stand still in the world, z from -260.5 to 251.5 and x from -256 to 256 in steps
    // of 16. Just their ends follow the camera target, 138.5 units to either side.
    const float z = -260.5f + 16.0f * static_cast<float>(i);
    const float x = -256.0f + 16.0f * static_cast<float>(i);
    lines[i] = {tx - 138.5f, z, tx + 138.5f, z};
    lines[33 + i] = {x, tz - 138.5f, x, tz + 138.5f};
  }
  drawLines(lines, 66, alpha);
}

// A flat fan on the ground: the centre and n + 1 rim points.
void drawCone(float x, float z, float heading, float halfAngle, float radius, float r, float g, float b, float a) {
  rpgDrawBeam(16, x, 0.0f, z, heading, halfAngle, radius, r, g, b, a, 0.0f);
}

void drawEnemy(int32_t slot) {
  RpgActor* actor = rdEnemyActorOf(slot);
  if (actor == nullptr) return;
  float x = 0.0f, y = 0.0f, z = 0.0f, rx = 0.0f, yaw = 0.0f, rz = 0.0f;
  rpgActorGetPos(actor, &x, &y, &z);
  rpgActorGetRot(actor, &rx, &yaw, &rz);
  const RpgUnit* u = actor->unit;
  const float range = u != nullptr ? rpgUnitGetFieldEnemyA(u) : 0.0f;
  // An enemy without a unit, or with a range that is not finite or is below 1, counts as having no
  // sight, which also selects icon 2 instead of 1.
  const bool sight = std::isfinite(range) && range >= 1.0f;
  if (rdMapShowsSightCone(sight, dbIsPlan12Done(), rdFullMapIsShown())) {
    const float half = rpgUnitGetFieldEnemyB(u) * kPi / 180.0f;
    drawCone(x, z, yaw + kPi, std::isfinite(half) ? half : 0.0f, 2.0f * range, 240.0f / 255.0f, 75.0f / 255.0f,
             75.0f / 255.0f, g_iconAlpha);
  }
  rdMapDrawIcon(sight ? 1 : 2, x, 0.0f, z, u != nullptr ? yaw + kPi : kPi, 1.0f);
}

// The band of a warp link: faded ends when the points lie far enough apart.
void drawLink(float x0, float z0, float x1, float z1) {
  const float k = unitsPerRectUnit();
  const float dx = x1 - x0, dz = z1 - z0;
  const float len = std::sqrt(dx * dx + dz * dz);
  // Written as a negated test so that a NaN length is turned away along with coinciding points;
  // the divisions by len below need it.
  if (!(len > 0.0001f)) return;
  const float half = 2.5f * k, fadeLen = 20.0f * k;
  const float nx = -dz / len * half, nz = dx / len * half;
  const float a = 0.4f * g_iconAlpha;
  const auto band = [&](float t0, float t1, float a0, float a1) {
    const float ax = x0 + dx * t0, az = z0 + dz * t0, bx = x0 + dx * t1, bz = z0 + dz * t1;
    PrimVertex v[4] = {{ax + nx, 0, az + nz, 1, 1, 1, 1, a0, 0, 0},
                       {ax - nx, 0, az - nz, 1, 1, 1, 1, a0, 0, 0},
                       {bx + nx, 0, bz + nz, 1, 1, 1, 1, a1, 0, 0},
                       {bx - nx, 0, bz - nz, 1, 1, 1, 1, a1, 0, 0}};
    primDraw(kPrimTriangleStrip, v, 2, nullptr);
  };
  if (len >= 2.0f * fadeLen) {
    // With 0.5 world units per rectangle unit fadeLen is 10; a link 40 long gives f 0.25, so it
    // fades in over the first quarter, holds to 0.75 and fades out. Below 20 the two fades would
    // overlap, so the short band is solid.
    const float f = fadeLen / len;
    band(0.0f, f, 0.0f, a);
    band(f, 1.0f - f, a, a);
    band(1.0f - f, 1.0f, a, 0.0f);
  } else {
    band(0.0f, 1.0f, a, a);
  }
}

void drawWarpLinks() {
  DungeonShared* s = rdMainGetShared();
  if (s == nullptr) return;
  // The far ends of the links drawn so far. When the loop later reaches the warp at such an end,
  // it finds its own marker here and skips, so a pair is not drawn twice and its see-through bands
  // do not add up.
  const MarkerRecord* destinations[11] = {};
  int32_t drawn = 0;
  for (int32_t i = 0; i < kRdObjectSlots && drawn < 11; ++i) {
    RdObjectWork& o = s->objects[i];
    if (o.slot == nullptr || *o.slot == nullptr || o.kind != 4 || o.marker == nullptr) continue;
    MarkerRecord* pair = rdMarkerGetWarpPartner(o.marker);
    // The test is on the partner, so a pair with one open end is drawn from its closed side, when
    // the loop reaches that object.
    if (pair == nullptr || !rdMarkerIsWarpOpen(pair)) continue;
    bool again = false;
    for (int32_t k = 0; k < drawn; ++k) again = again || destinations[k] == o.marker;
    if (again) continue;
    destinations[drawn++] = pair;
    drawLink(o.position[0], o.position[2], pair->position[0], pair->position[2]);
  }
}

// The corner map's layers, inside the pass.
int drawProc(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdMiniMapWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
    return kPruvRunChildren;
  }
  if (type < kPruvTaskRun || tweenGetValue(w->fade) <= 0.0001f) return kPruvRunChildren;
  // The depth test always passes within the pass, so order decides what covers what: ground, grid,
  // enemies and objects, then the player on top.
  rdMapDrawGround();
  drawCornerGrid(0.25f * g_iconAlpha);
  rdMapDrawObjects();
  rdMapDrawPlayer();
  return kPruvRunChildren;
}

void overlay(int32_t phase, float x, float y, float, float, float) {
  RdMiniMapWork* w = work();
  if (w == nullptr) return;
  // The fade advances here, once per drawn pass. A pass that is not drawn leaves it standing,
  // which is why rdMiniMapFadeDone also looks at the draw count.
  if (phase == 0) w->fade.time += rdFrameStep();
  const float f = tweenGetValue(w->fade);
  if (f <= 0.0001f) return;
  const float ox = x - 6.0f, oy = y - 3.0f;
  if (phase == 0) {
    // Must come before the sprite and the children, since they read the shared opacity. Sprite 327
    // is drawn while stencil writes are on, so what it covers becomes the mask.
    rdMapSetIconAlpha(f);
    uiDrawSpriteA(327, ox, oy, 0.0f, g_iconAlpha);
    return;
  }
  uiDrawSpriteA(328, ox, oy, 0.0f, g_iconAlpha);
  const UiSpriteSlot* north = uiGetSprite(299);
  if (north == nullptr) return;
  // The north marker turns with the map.
  const float r = viewRotation() * kPi / 180.0f;
  const float cx = ox + 72.0f + north->width * 0.5f, cy = oy + 6.0f + north->height * 0.5f;
  const float hw = north->width * 0.5f, hh = north->height * 0.5f, c = std::cos(r), s = std::sin(r);
  const float px[4] = {-hw, hw, -hw, hw}, py[4] = {-hh, -hh, hh, hh};
  const float us[4] = {north->uMin, north->uMax, north->uMin, north->uMax};
  const float vs[4] = {north->vMin, north->vMin, north->vMax, north->vMax};
  PrimVertex v[4];
  for (int32_t i = 0; i < 4; ++i)
    v[i] = {cx + px[i] * c - py[i] * s, cy + px[i] * s + py[i] * c, 0, 1, 1, 1, 1, g_iconAlpha, us[i], vs[i]};
  primDraw(kPrimTriangleStrip, v, 2, north->texture);
}

int renderProc(PruvTaskManager* m, int type, PruvTask* task) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  const RpgMiniMap* view = rpgCoreGetMapView();
  if (view == nullptr || view->overlay == nullptr) return kPruvSkipChildren;
  ++g_passDraws;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f, scale = 0.0f;
  rpgCoreGetMiniMapRect(&x, &y, &w, &h, &scale, nullptr);
  primFlush();
  screenSetup();
  stencil(255, kLibWinStencilAlways, kLibWinStencilReplace);
  view->overlay(0, x, y, 0.0f, w, h);
  primFlush();
  const float tx = gameCoreGetCameraTargetX(), tz = gameCoreGetCameraTargetZ();
  const RdMapProjection p = rdMapPassProjection(x, y, w, h, scale, 1280.0f, 720.0f);
  primSetOrtho(p.left, p.right, p.bottom, p.top, -100.0f, 100.0f);
  // A tilt of 270 degrees lays the ground onto the screen: with cosine 0 and sine -1 the point (1,
  // 0, 2) becomes (1, 2, 0), so world z runs along view y. The map's own rotation then turns it in
  // that plane.
  const float rz = view->rotation * kPi / 180.0f, rx = 4.712389f;
  const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, view->centre[0] - tx, 0, view->centre[1] - tz, 1};
  const float sc[16] = {p.scaleU, 0, 0, 0, 0, 1, 0, 0, 0, 0, p.scaleU, 0, 0, 0, 0, 1};
  const float rotX[16] = {1, 0, 0, 0, 0, std::cos(rx), std::sin(rx), 0, 0, -std::sin(rx), std::cos(rx), 0, 0, 0, 0, 1};
  const float rotZ[16] = {std::cos(rz), std::sin(rz), 0, 0, -std::sin(rz), std::cos(rz), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float a[16], b[16], mv[16];
  // For row vectors the order reads left to right: shift by the camera target, scale, tilt, turn.
  // Turning before the shift would swing the map around the world's origin instead of the target.
  mul(t, sc, a);
  mul(a, rotX, b);
  mul(b, rotZ, mv);
  primSetViewMatrix(mv, true);
  primSetBlendMode(kPrimBlendAlpha);
  primSetCullMode(0);
  primSetDepthTest(8, false);
  // Only inside the mask.
  stencil(255, kStencilEqual, kStencilKeep);
  // Runs the children by hand between the two overlay phases, which is why the return value tells
  // the manager to skip them: otherwise they would draw a second time, outside this setup.
  m->Run(task, type);
  primFlush();
  screenSetup();
  // The frame is drawn with reference 0 and replace, so the mask is wiped where the frame covers
  // it. The keep operation set afterwards stops later draws from changing the stencil.
  stencil(0, kLibWinStencilAlways, kLibWinStencilReplace);
  view->overlay(1, x, y, 0.0f, w, h);
  stencil(0, kLibWinStencilAlways, kStencilKeep);
  // Back to the screen state the DrawScreen phase set up.
  primSetDepthTest(4, true);
  primSetOrtho(0.0f, static_cast<float>(grGetScreenWidth()), static_cast<float>(grGetScreenHeight()), 0.0f, -1.0f,
               1.0f);
  primSetViewIdentity();
  primUpdateMvp();
  if (!g_logged) {
    g_logged = true;
    QV_LOG_INFO("dungeon map: the map pass draws %.0f x %.0f at (%.0f, %.0f), scale %.0f", static_cast<double>(w),
                static_cast<double>(h), static_cast<double>(x), static_cast<double>(y), static_cast<double>(scale));
  }
  return kPruvSkipChildren;
}

}  // namespace minimap

PruvTask* rdMapRenderPassCreate() {
  PruvTask* t = gameCoreAddDrawScreenTask("mini map", static_cast<int32_t>(0xC0000000u), minimap::renderProc, nullptr);
  if (t != nullptr) gtfGetManager()->DisableTask(t);
  minimap::g_logged = false;
  return t;
}

bool rdMapRenderPassKill(PruvTask* task) {
  if (task != nullptr) gameCoreKillTask(task);
  return true;
}

PruvTask* rdMiniMapCreate(PruvTask** slot, RdMiniMapWork* work) {
  if (work == nullptr) return nullptr;
  work->slot = slot;
  work->fade = TweenCurve{};
  work->fade.type = kTweenEaseOut;
  PruvTask* t = rpgCoreAddDungeonUiTask("RD_MiniMap", 10, minimap::drawProc, work);
  // The slot is filled before the fade starts, because minimap::work() gives null for an empty
  // slot and rdMiniMapFade would then do nothing.
  if (slot != nullptr) *slot = t;
  if (t == nullptr) return nullptr;
  rdMiniMapFade(true, 10.0f);
  rdMiniMapSetup();
  rpgCoreSetDungeonUiActive(true);
  return t;
}

void rdMiniMapSetup() {
  rpgCoreSetMapOverlay(minimap::overlay);
  rpgCoreSetMiniMapRect(kMiniMapX, kMiniMapY, kMiniMapSize, kMiniMapSize, kMiniMapScale, 0.0f);
  rpgCoreSetMiniMapCenter(0.0f, 0.0f);
  rdMiniMapUpdateRotation();
}

void rdMiniMapUpdateRotation() {
  float rotation = 0.0f;
  if (dbGetConfigMapRotate() != 0) {
    // Yaw is in radians, the view's rotation in degrees: 1.570796 becomes about 90. With the
    // setting off, or without a camera, the map stays at rotation 0. The rotation is stored with
    // the rectangle, so a turning camera needs a fresh call.
    if (RdCameraWork* c = rdCameraGetWork()) rotation = c->camera.yaw * 180.0f / 3.141592f;
  }
  rpgCoreSetMiniMapRect(kMiniMapX, kMiniMapY, kMiniMapSize, kMiniMapSize, kMiniMapScale, rotation);
  rpgCoreSetMiniMapCenter(0.0f, 0.0f);
}

void rdMiniMapFade(bool show, float frames) {
  RdMiniMapWork* w = minimap::work();
  if (w == nullptr) return;
  // Starting from the current value keeps a reversal smooth: hiding a map that has reached 0.4
  // runs from 0.4 to 0.
  const float from = tweenGetValue(w->fade);
  w->fade.start = from;
  w->fade.end = show ? 1.0f : 0.0f;
  w->fade.duration = frames;
  // Showing starts at time -5, so a 10 frame fade takes 15 frame steps until time reaches the
  // duration; hiding has no such lead.
  w->fade.time = show ? -5.0f : 0.0f;
  minimap::g_passDrawsAtFade = minimap::g_passDraws;
  rpgCoreSetDungeonUiActive(true);
  if (PruvTaskManager* m = gtfGetManager(); m != nullptr && w->slot != nullptr && *w->slot != nullptr)
    m->EnableTask(*w->slot);
}

bool rdMiniMapFadeDone() {
  RdMiniMapWork* w = minimap::work();
  // Right after rdMiniMapFade both counts are equal, so this answers true until the pass has drawn
  // once.
  return w == nullptr || w->fade.time >= w->fade.duration || minimap::g_passDraws == minimap::g_passDrawsAtFade;
}

void rdMapSetIconAlpha(float a) { minimap::g_iconAlpha = a; }
float rdMapGetIconAlpha() { return minimap::g_iconAlpha; }

void rdMapDrawGround() {
  CollisionWork* c = rdCollisionGetWork();
  if (c == nullptr || c->guideMap == nullptr || c->ground.count <= 0) return;
  const float alpha = minimap::g_iconAlpha * 0.85f;
  PrimVertex v[96];
  int32_t n = 0;
  for (int32_t t = 0; t < c->ground.count; ++t) {
    const float* src = c->guideMap + static_cast<size_t>(t) * kRdGuideMapFloats;
    for (int32_t k = 0; k < 3; ++k) {
      // A stored vertex takes 10 floats, of which the first seven go into position and colour; its
      // opacity is replaced by the shared one at 85 percent.
      const float* f = src + k * 10;
      v[n++] = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], alpha, 0.0f, 0.0f};
    }
    // 96 is a multiple of 3, so the buffer fills exactly at the end of a triangle. 40 triangles go
    // out as 32 here and then 8 from the call after the loop.
    if (n == 96) {
      primDraw(kPrimTriangles, v, 32, nullptr);
      n = 0;
    }
  }
  if (n > 0) primDraw(kPrimTriangles, v, n / 3, nullptr);
}

void rdMapDrawObjects() {
  for (int32_t i = 0; i < kRdEnemySlots; ++i) minimap::drawEnemy(i);
  DungeonShared* s = rdMainGetShared();
  if (s == nullptr) return;
  const float r = minimap::viewRotation() * minimap::kPi / 180.0f;
  for (int32_t i = 0; i < kRdObjectSlots; ++i) {
    const RdObjectWork& o = s->objects[i];
    if (o.slot == nullptr || *o.slot == nullptr) continue;
    const float mode = o.kind == 4 && o.marker != nullptr && rdMarkerIsWarpActive(o.marker) ? 1.0f : 0.0f;
    const int32_t kind = rdMapObjectIconKind(static_cast<int32_t>(o.kind), mode);
    if (kind >= 0) rdMapDrawIcon(kind, o.position[0], 0.0f, o.position[2], r, 1.0f);
  }
}

void rdMapDrawPlayer() {
  if (rdFullMapIsShown()) minimap::drawWarpLinks();
  RpgActor* a = rdPlayerGetActor();
  if (a == nullptr) return;
  float x = 0.0f, y = 0.0f, z = 0.0f, rx = 0.0f, yaw = 0.0f, rz = 0.0f;
  rpgActorGetPos(a, &x, &y, &z);
  rpgActorGetRot(a, &rx, &yaw, &rz);
  if (rdMapShowsViewCone(dbGetConfigMapRotate() != 0, rdFullMapIsShown())) {
    const RdCameraWork* c = rdCameraGetWork();
    const float fov = gameCoreGetFov() * minimap::kPi / 180.0f;
    minimap::drawCone(x, z, c != nullptr ? c->camera.yaw : 0.0f, fov, 12.5f, 240.0f / 255.0f, 150.0f / 255.0f,
                      100.0f / 255.0f, minimap::g_iconAlpha);
  }
  rdMapDrawIcon(0, x, 0.0f, z, yaw + minimap::kPi, 1.0f);
}

void rdMapDrawIcon(int32_t kind, float x, float y, float z, float rotation, float factor) {
  const RdMapIcon icon = rdMapIconSprite(kind);
  const UiSpriteSlot* slot = icon.sprite >= 0 ? uiGetSprite(icon.sprite) : nullptr;
  if (slot == nullptr) return;
  // 30 rectangle units turned into world units, so an icon keeps its size on screen whatever the
  // map scale. At 0.5 world units per rectangle unit and factor 1, half is 7.5.
  const float half = minimap::unitsPerRectUnit() * 30.0f * factor * 0.5f;
  const float c = std::cos(rotation), s = std::sin(rotation);
  const float px[4] = {-half, half, -half, half}, pz[4] = {-half, -half, half, half};
  const float us[4] = {slot->uMin, slot->uMax, slot->uMin, slot->uMax};
  const float vs[4] = {slot->vMin, slot->vMin, slot->vMax, slot->vMax};
  PrimVertex v[4];
  for (int32_t i = 0; i < 4; ++i)
    v[i] = {x + px[i] * c + pz[i] * s, y, z - px[i] * s + pz[i] * c, 1, icon.tint[0], icon.tint[1], icon.tint[2],
            minimap::g_iconAlpha, us[i], vs[i]};
  primDraw(kPrimTriangleStrip, v, 2, slot->texture);
}
