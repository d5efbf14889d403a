// RD_FullMap: marks the explored area while the map is closed; after the map button it builds the fog
// texture on its worker thread, opens the full map inside the map render pass once the mode switch has
// frozen the field, lets the player zoom and pan, and releases everything when it closes.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbSettings.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonMain.h"
#include "game/dungeon/DungeonMapView.h"
#include "game/dungeon/DungeonPartShift.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgWorld.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/pad/Pad.h"
#include "runtime/pad/Touch.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "sources/ctrl/MouseState.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/core/Wnd.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"

namespace fullmap {

constexpr uint32_t kMapButton = 0x8;  // Start
// Four bytes per texel. The same size serves the worker's int32_t alpha buffer and the pixel
// buffer copied into the texture.
constexpr int32_t kAlphaBytes = kMapFogSize * kMapFogSize * 4;
constexpr float kPanelR = 0.1275f, kPanelG = 0.1784f, kPanelB = 0.5098f;

// Null unless the task's slot is filled. The public functions and the overlay reach the work
// through this check, so they do nothing once the task is gone.
RdFullMapWork* work() {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr && s->fullMap.slot != nullptr && *s->fullMap.slot != nullptr ? &s->fullMap : nullptr;
}

// Time may start below zero to delay a fade: the content fade runs from -10 to 10, so it is done
// after 20 frames at a step of 1.
bool fadeDone(const TweenCurve& c) { return c.time >= c.duration; }

void setTween(TweenCurve* c, uint32_t type, float start, float end, float time, float duration, float amplitude) {
  c->type = type;
  c->start = start;
  c->end = end;
  c->time = time;
  c->duration = duration;
  c->amplitude = amplitude;
}

// The zoom acts only through the scale handed to the map view: zoom 2 passes half of
// kFullMapScale. It has to be called again after each zoom change.
void applyZoom(RdFullMapWork* w) {
  rpgCoreSetMiniMapRect(kFullMapX, kFullMapY, kFullMapW, kFullMapH, kFullMapScale / w->zoom, 0.0f);
  rpgCoreSetMiniMapCenter(-45.0f, 0.0f);
}

void centreOnPlayer() {
  const RpgActor* a = rdPlayerGetActor();
  if (a == nullptr) return;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(a, &x, &y, &z);
  gameCoreSetCameraTarget(x, 0.0f, z);
}

// The pointer is cleared even if the window has already died, so calling this again for the same
// field does nothing.
void closeWindow(WndObject** win) {
  if (*win != nullptr && wndIsAlive(*win)) wndClose(*win);
  *win = nullptr;
}

// Either window may fail to be created; its pointer then stays null and drawPlates leaves out the
// plate belonging to it.
void createWindows(RdFullMapWork* w) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "RD_FullMapName";
  desc.style = 0x1E0;
  desc.frameType = 0;  // no frame of its own: an art frame ignores the frame colour and would show
  desc.x = 480.0f;
  desc.y = 72.0f;
  if ((w->nameWindow = wndCreate(&desc)) != nullptr) {
    // The plate is drawn by the overlay; the window carries only the text.
    wndSetFrameColour(w->nameWindow, 1.0f, 1.0f, 1.0f, 0.0f);
    wndSetFont(w->nameWindow, 0, 20, 24);
    wndSetEdging(w->nameWindow, true);
    wndSetTextColour(w->nameWindow, 7);
    const RpgWorld* world = rpgCoreGetWorld();
    const char* name = world != nullptr && world->dungeon != nullptr ? dbDungeonGetName(world->dungeon) : nullptr;
    wndSetTextString(w->nameWindow, name != nullptr ? name : "");
  }
  wndDescInit(&desc);
  desc.name = "RD_FullMapLegend";
  desc.style = 0x60;  // sized to its lines, from its top-left corner: centred, eight lines leave the screen
  desc.frameType = 0;  // the overlay's frame holds it and its icons; a frame of its own would cut the icons
  desc.x = 667.0f;
  desc.y = 120.0f;
  if ((w->legendWindow = wndCreate(&desc)) != nullptr) {
    wndSetFrameColour(w->legendWindow, 1.0f, 1.0f, 1.0f, 0.0f);
    // The window's corner is the legend frame's corner, right of the map panel: the lines stand in
    // from it far enough for their icons.
    wndSetTextPos(w->legendWindow, kFullMapLegendInsetX, kFullMapLegendInsetY);
    wndSetFont(w->legendWindow, 0, 16, 20);
    wndSetTextColour(w->legendWindow, 7);
    wndSetTextSpacing(w->legendWindow, 0.0f, 10.0f);
    // The window keeps a pointer to its text, so the joined lines live in the work, not on the stack.
    char* text = w->legendText;
    const size_t size = sizeof w->legendText;
    text[0] = '\0';
    size_t used = 0;
    for (int32_t i = 0; i < kFullMapLegendLines && used < size; ++i) {
      const char* label = dbGetStrDungeon(rdFullMapLegendLabel(kFullMapLegendKinds[i]));
      std::snprintf(w->legendLines[i], sizeof w->legendLines[i], "%s", label != nullptr ? label : "");
      // snprintf returns the length it wanted, not the length it wrote, so a cut line can push
      // used past size. The loop condition then ends the loop before size - used would wrap
      // around: with size 100 and used 90, a piece of 20 gives 110 and stops.
      used += static_cast<size_t>(std::snprintf(text + used, size - used, "%s%s", i != 0 ? "\n" : "",
                                                w->legendLines[i]));
    }
    wndSetTextString(w->legendWindow, text);
  }
}

// The order matters: the draw task goes before the texture it draws, and the worker is stopped
// before its pixel and alpha buffers are freed. Each pointer is nulled, so a close followed by the
// task's destruction releases nothing twice.
void release(RdFullMapWork* w) {
  if (w->drawTask != nullptr) gameCoreKillTask(w->drawTask);
  w->drawTask = nullptr;
  rdFullMapStopBuilder(&w->builder);
  std::free(w->locked);
  w->locked = nullptr;
  if (w->texture != nullptr) gptRelease(w->texture);
  w->texture = nullptr;
  std::free(w->builder.alpha);
  w->builder.alpha = nullptr;
  closeWindow(&w->keyGuide);
  closeWindow(&w->nameWindow);
  closeWindow(&w->legendWindow);
}

// Left and right stick, with the map's zoom and pan rules.
void controls(RdFullMapWork* w) {
  const PadState* pad = padGet(0);
  if (pad == nullptr) return;
  const float step = rdFrameStep();
  const MouseState& mouse = mouseState();
  w->zoom = rdFullMapZoomStep(w->zoom, pad->leftValueY, static_cast<float>(mouse.wheelSteps), step);
  applyZoom(w);
  const float sx = pad->rightValueX, sy = pad->rightValueY;
  float x = gameCoreGetCameraTargetX(), z = gameCoreGetCameraTargetZ();
  if (std::fabs(sx) > 0.0001f || std::fabs(sy) > 0.0001f) {
    const RpgMiniMap* view = rpgCoreGetMapView();
    // The stick vector is turned by the map's rotation so that panning follows the screen. At
    // rotation 0 a stick of (1, 0) gives (-1, 0); at 90 degrees it gives (0, -1).
    const float r = (view != nullptr ? view->rotation : 0.0f) * 3.14159265f / 180.0f;
    const float dx = -(sx * std::cos(r) - sy * std::sin(r)), dz = -(sx * std::sin(r) + sy * std::cos(r));
    const float speed = step * rdFullMapPanSpeed(w->zoom);
    x += dx * speed;
    z += dz * speed;
  } else if (mouse.down[kMouseButtonLeft] != 0 && mouse.x >= 96.0f && mouse.x <= 862.0f && mouse.y >= 89.0f &&
             mouse.y <= 438.0f && mouse.previousX >= 0.0f) {
    // Dragging moves the map with the pointer.
    x += -1.4f * (mouse.x - mouse.previousX) / w->zoom;
    // Dividing by the zoom keeps the drag in proportion to the magnified map: 10 units of pointer
    // travel at zoom 2 move the target by -1.4 x 10 / 2 = -7.
    z += -1.4f * (mouse.y - mouse.previousY) / w->zoom;
  } else {
    return;
  }
  // Stick and drag both end here, so neither can carry the target past the limits taken from the
  // ground bounds.
  rdFullMapClampTarget(w->bounds, &x, &z);
  gameCoreSetCameraTarget(x, 0.0f, z);
}

// The panel reports positions as fractions of the screen; they are scaled to the 960 x 544 units
// that the window layout uses.
bool tapped() {
  const TouchPanelRecord* t = touchGetPanel(0);
  return t != nullptr && t->pressed != 0 && rdFullMapTapCloses(t->x * 960.0f, t->y * 544.0f);
}

// Used only from the open state. Closing the two windows makes their plates vanish at once,
// because drawPlates skips a null window, while the panel itself still fades. The key guide stays
// until release.
void startClosing(RdFullMapWork* w) {
  rdFullMapStartClose(&w->panelFade, &w->contentFade);
  closeWindow(&w->nameWindow);
  closeWindow(&w->legendWindow);
  w->state = 6;
}

// The map layer, inside the render pass.
int drawProc(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdFullMapWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    // Without this, release would later kill a task that no longer exists, and rdFullMapIsShown
    // would keep answering true.
    if (w->drawTask == task) w->drawTask = nullptr;
    return kPruvRunChildren;
  }
  if (type < kPruvTaskRun) return kPruvRunChildren;
  const float a = tweenGetValue(w->panelFade);
  if (a <= 0.0001f) return kPruvRunChildren;
  rdMapDrawGround();
  rdMapDrawObjects();
  // The fog is drawn only at practically full panel opacity, so it is absent during the opening
  // fade and drops out as soon as the closing fade begins.
  if (a > 0.99f && w->texture != nullptr && w->state >= 4) {
    // One texel per world unit, centred on the origin.
    constexpr float h = kMapFogSize * 0.5f;
    // Each vertex holds position, a constant 1, colour with alpha, then texture coordinates. The
    // strip order makes two triangles, hence the count of 2 below.
    const PrimVertex v[4] = {{-h, 0, -h, 1, 1, 1, 1, a, 0, 0},
                             {h, 0, -h, 1, 1, 1, 1, a, 1, 0},
                             {-h, 0, h, 1, 1, 1, 1, a, 0, 1},
                             {h, 0, h, 1, 1, 1, 1, a, 1, 1}};
    primDraw(kPrimTriangleStrip, v, 2, w->texture);
  }
  w->gridBlink.time += rdFrameStep();
  // The limit equals the duration given to gridBlink in open, so the pulse starts over as soon as
  // it has run through.
  if (w->gridBlink.time >= 120.0f) w->gridBlink.time = 0.0f;
  const float gridAlpha = rdFullMapGridAlpha(tweenGetValue(w->gridBlink), a);
  // The array outlives the call, but only its first n entries belong to the current frame.
  static RdMapLine lines[kFullMapGridLines];
  const int32_t n = rdFullMapGridLines(gameCoreGetCameraTargetX(), gameCoreGetCameraTargetZ(), lines,
                                       kFullMapGridLines);
  for (int32_t i = 0; i < n; ++i) {
    const PrimVertex v[2] = {{lines[i].x0, 0, lines[i].z0, 1, 0, 180.0f / 255.0f, 162.0f / 255.0f, gridAlpha, 0, 0},
                             {lines[i].x1, 0, lines[i].z1, 1, 0, 180.0f / 255.0f, 162.0f / 255.0f, gridAlpha, 0, 0}};
    primDraw(kPrimLines, v, 1, nullptr);
  }
  rdMapDrawPlayer();
  return kPruvRunChildren;
}

// A missing sprite measures 0; stretched relies on that to skip the piece instead of dividing by
// zero.
float spriteW(int32_t n) {
  const UiSpriteSlot* s = uiGetSprite(n);
  return s != nullptr ? s->width : 0.0f;
}
float spriteH(int32_t n) {
  const UiSpriteSlot* s = uiGetSprite(n);
  return s != nullptr ? s->height : 0.0f;
}

// A stretched piece: the whole picture fills w x h.
void stretched(int32_t n, float x, float y, float w, float h, float a) {
  // The draw call takes scale factors, not sizes: a 16 unit wide sprite filling 64 units gets 64 /
  // 16 = 4. A target without positive size draws nothing, which covers frames too small for their
  // edges.
  const float sw = spriteW(n), sh = spriteH(n);
  if (sw > 0.0f && sh > 0.0f && w > 0.0f && h > 0.0f) uiDrawSpritePart(n, x, y, 0.0f, w / sw, h / sh, a, 0);
}

// Corners keep their natural size and the edges are stretched between them: in a frame 200 wide
// with corners of 16, the top edge spans 200 - 16 - 16 = 168. The middle is left open because
// overlay has already filled it in phase 0.
void drawFrame(float x, float y, float w, float h, float a) {
  const float l = spriteW(308), t = spriteH(308), r = spriteW(310), b = spriteH(313);
  uiDrawSpriteA(308, x, y, 0.0f, a);
  uiDrawSpriteA(310, x + w - r, y, 0.0f, a);
  uiDrawSpriteA(313, x, y + h - b, 0.0f, a);
  uiDrawSpriteA(315, x + w - spriteW(315), y + h - spriteH(315), 0.0f, a);
  stretched(309, x + l, y, w - l - r, spriteH(309), a);
  stretched(314, x + spriteW(313), y + h - spriteH(314), w - spriteW(313) - spriteW(315), spriteH(314), a);
  stretched(311, x, y + t, spriteW(311), h - t - b, a);
  stretched(312, x + w - spriteW(312), y + spriteH(310), spriteW(312), h - spriteH(310) - spriteH(315), a);
}

// The name plate (three pieces) around the name window and the legend's frame around its window, each
// legend icon standing 32 left of and 5 above its line's text. The windows place themselves (centred,
// sized to their text) in 960 x 544 units; the overlay draws in 1280 x 720 units.
void drawPlates(const RdFullMapWork* w, float a) {
  constexpr float kTo1280 = 1280.0f / 960.0f;
  constexpr float kLegendPitch = 20.0f + 10.0f;  // the legend font's cell height and its line gap
  WndRect r{};
  if (w->nameWindow != nullptr && wndIsAlive(w->nameWindow) && wndGetRect(w->nameWindow, &r)) {
    const float cap = spriteW(305), h = spriteH(306);
    // The plate grows with the name but never gets narrower than its middle sprite. A window from
    // 400 to 560 is 160 wide and becomes 213.3 in overlay units.
    const float middle = std::fmax(spriteW(306), (r.x1 - r.x0) * kTo1280);
    // Centres the middle piece on the window, then steps left by one cap: for that window the
    // centre is 480 x 4/3 = 640, so the left cap starts at 640 - 106.7 - cap.
    const float x = (r.x0 + r.x1) * 0.5f * kTo1280 - middle * 0.5f - cap;
    const float y = (r.y0 + r.y1) * 0.5f * kTo1280 - h * 0.5f;
    uiDrawSpriteA(305, x, y, 0.0f, a);
    stretched(306, x + cap, y, middle, h, a);
    uiDrawSpriteA(307, x + cap + middle, y, 0.0f, a);
  }
  WndRect text{};
  if (w->legendWindow != nullptr && wndIsAlive(w->legendWindow) && wndGetRect(w->legendWindow, &r) &&
      wndGetClientRect(w->legendWindow, &text)) {
    const float tx = (text.x0 + kFullMapLegendInsetX) * kTo1280, ty = (text.y0 + kFullMapLegendInsetY) * kTo1280;
    // A nine-piece frame (317..325) from the window's corner round the lines, which stand in from it
    // by the text offset; the window is sized to the lines alone, so the offset is added on the far sides.
    const float cw = spriteW(317), ch = spriteH(317);
    const float left = r.x0 * kTo1280, top = r.y0 * kTo1280;
    // The margin right of the longest line is the one above the first; the last line's gap is the
    // margin below it.
    const float right = (r.x1 + kFullMapLegendInsetX + kFullMapLegendInsetY) * kTo1280;
    const float bottom = (r.y1 + kFullMapLegendInsetY) * kTo1280;
    // The frame is at least two corners wide and high, so the sizes of the stretched pieces below
    // cannot turn negative.
    const float width = std::fmax(right - left, 2.0f * cw), height = std::fmax(bottom - top, 2.0f * ch);
    stretched(321, left + cw, top + ch, width - 2 * cw, height - 2 * ch, a);
    uiDrawSpriteA(317, left, top, 0.0f, a);
    stretched(318, left + cw, top, width - 2 * cw, ch, a);
    uiDrawSpriteA(319, left + width - cw, top, 0.0f, a);
    stretched(320, left, top + ch, cw, height - 2 * ch, a);
    stretched(322, left + width - cw, top + ch, cw, height - 2 * ch, a);
    uiDrawSpriteA(323, left, top + height - ch, 0.0f, a);
    stretched(324, left + cw, top + height - ch, width - 2 * cw, ch, a);
    uiDrawSpriteA(325, left + width - cw, top + height - ch, 0.0f, a);
    for (int32_t i = 0; i < kFullMapLegendLines; ++i) {
      const RdMapIcon icon = rdMapIconSprite(kFullMapLegendKinds[i]);
      // The pitch of 30 window units is 40 overlay units, so the third line (i = 2) stands 80
      // below the first. It must match the font height and line spacing set in createWindows, or
      // the icons drift away from their labels.
      const float lineY = ty + kLegendPitch * kTo1280 * static_cast<float>(i);
      // A kind without a sprite leaves a gap beside its label; the following icons keep their
      // rows.
      if (icon.sprite >= 0)
        uiDrawSpriteColor(icon.sprite, tx - 32.0f, lineY - 5.0f, 0.0f, icon.tint[0], icon.tint[1], icon.tint[2], a);
    }
  }
}

// Called in two phases around the map drawing. Phase 0 advances both fades and fills the panel;
// the other phase adds the frame and plates. Stepping the time in phase 0 alone keeps the fades
// from running at double speed. stepState waits on these same fades, so opening and closing
// progress only while this callback runs.
void overlay(int32_t phase, float x, float y, float, float w, float h) {
  RdFullMapWork* fm = work();
  if (fm == nullptr) return;
  if (phase == 0) {
    const float step = rdFrameStep();
    fm->panelFade.time += step;
    fm->contentFade.time += step;
  }
  const float a = tweenGetValue(fm->panelFade);
  if (a <= 0.0001f) return;
  if (phase == 0) {
    rdMapSetIconAlpha(tweenGetValue(fm->contentFade));
    // The fill is inset by 4 on each side and so stays under the frame's edge: a width of 200 is
    // filled for 192.
    uiDrawRect(x + 4.0f, y + 4.0f, 0.0f, w - 8.0f, h - 8.0f, kPanelR, kPanelG, kPanelB, a);
    return;
  }
  drawFrame(x, y, w, h, a);
  if (dbGetConfigMapRotate() != 0) uiDrawSpriteA(299, x + w - spriteW(299), y + h - spriteH(299), 0.0f, a);
  drawPlates(fm, tweenGetValue(fm->contentFade));
}

// Reached from state 4 only. The fades are set before the overlay is registered, so its first call
// already finds valid curves, and state 5 comes last, once view, target and windows are in place.
void open(RdFullMapWork* w, PruvTaskManager* m) {
  w->drawTask = rpgCoreAddDungeonUiTask("RD_FullMapDraw", 0, drawProc, w);
  if (w->drawTask != nullptr && m != nullptr) m->EnableTask(w->drawTask);
  setTween(&w->gridBlink, kTweenOutIn, 0.5f, 0.5f, 0.0f, 120.0f, 0.5f);
  setTween(&w->panelFade, kTweenEaseOut, 0.0f, 1.0f, 0.0f, 10.0f, 0.0f);
  // Starting at -10 holds the content back until the panel's 10 frame fade is over; icons and
  // plates then take another 10 frames.
  setTween(&w->contentFade, kTweenEaseOut, 0.0f, 1.0f, -10.0f, 10.0f, 0.0f);
  w->zoom = 2.0f;
  rpgCoreSetMapOverlay(overlay);
  rpgCoreSetMiniMapRect(kFullMapX, kFullMapY, kFullMapW, kFullMapH, kFullMapScale, 0.0f);
  rpgCoreSetMiniMapCenter(-45.0f, 0.0f);
  rpgCoreSetDungeonUiActive(true);
  applyZoom(w);
  centreOnPlayer();
  createWindows(w);
  w->state = 5;
  QV_LOG_INFO("dungeon map: the full map is open (bounds x %.0f..%.0f, z %.0f..%.0f)",
              static_cast<double>(w->bounds.minX), static_cast<double>(w->bounds.maxX),
              static_cast<double>(w->bounds.minZ), static_cast<double>(w->bounds.maxZ));
}

// A worker that was never started counts as not running, so a request that failed during
// preparation can close without waiting for it.
bool builderRunning(const RdFullMapWork* w) {
  const uint32_t f = w->builder.flags.load(std::memory_order_acquire);
  return (f & kFogStarted) != 0 && (f & kFogFinished) == 0;
}

// One step per task run: 0 idle and marking, 1 waiting for the texture, 2 waiting for the worker,
// 3 ready until rdFullMapStartShow, 4 opening, 5 in use, 6 and 7 closing. Cancelling, failing and
// aborting lead into state 6 too, so cleanup has a single path.
void stepState(RdFullMapWork* w, PruvTaskManager* m) {
  const PadState* pad = padGet(0);
  const bool cancel = pad != nullptr && padGetTrigger(pad, padCancelMask) != 0;
  if (w->state >= 1 && w->state <= 4 && cancel) {
    // Tells the worker to give up. The switch below sees state 6 in the same call, yet state 7
    // still waits for the worker to finish before anything is freed. Cancelling in state 5 goes
    // through startClosing instead.
    w->builder.flags.fetch_or(kFogCancelled, std::memory_order_release);
    w->state = 6;
  }
  switch (w->state) {
    case 0: {
      const RpgActor* player = rdPlayerGetActor();
      uint8_t* explored = rdFullMapExplored();
      w->builder.explored = explored;
      if (explored != nullptr && player != nullptr) {
        float px = 0.0f, py = 0.0f, pz = 0.0f;
        rpgActorGetPos(player, &px, &py, &pz);
        float rw = 0.0f, rh = 0.0f, scale = 0.0f;
        rpgCoreGetMiniMapRect(nullptr, nullptr, &rw, &rh, &scale, nullptr);
        // What counts as explored is what the small map currently shows, so its rectangle and
        // scale are read back each time rather than assumed.
        rdFullMapMarkExplored(explored, px, pz, rw, rh, scale);
        if (w->logged == 0) {
          w->logged = 1;
          QV_LOG_INFO("dungeon map: marking the explored area from (%.1f, %.1f), view %.0f x %.0f at scale %.0f",
                      static_cast<double>(px), static_cast<double>(pz), static_cast<double>(rw),
                      static_cast<double>(rh), static_cast<double>(scale));
        }
      }
      rdMiniMapUpdateRotation();
      return;
    }
    case 1:
      if (texPoolGetState(w->texture) != 2) return;
      if (w->locked == nullptr) w->locked = static_cast<uint8_t*>(std::malloc(kAlphaBytes));
      if (w->locked == nullptr) return;  // tried again next frame
      // The worker has been running since the button press and receives its output buffer only
      // here. The release order makes the store publish a pointer that is fully set up.
      w->builder.pixels.store(w->locked, std::memory_order_release);
      w->state = 2;
      return;
    case 2:
      // Until the finished flag is seen, the worker may still be writing to the buffer, so copying
      // or freeing it earlier would race with it.
      if ((w->builder.flags.load(std::memory_order_acquire) & kFogFinished) == 0) return;
      if (w->locked != nullptr) {
        gptCopyPixels(w->texture, kAlphaBytes, w->locked);
        std::free(w->locked);
        w->locked = nullptr;
      }
      rdFullMapStopBuilder(&w->builder);
      w->state = 3;
      QV_LOG_INFO("dungeon map: the fog texture is built");
      return;
    // Nothing advances from here by itself: rdFullMapStartShow moves on to state 4, while cancel
    // or rdFullMapAbort leads to closing.
    case 3:
      return;
    case 4:
      open(w, m);
      return;
    case 5:
      // Input is ignored until the content has faded in, so the press that opened the map cannot
      // also close it at once.
      if (!fadeDone(w->contentFade)) return;
      controls(w);
      if (cancel || tapped()) startClosing(w);
      return;
    case 6:
      // The state moves on before the sound, so it plays once even if state 7 has to wait for many
      // frames.
      w->state = 7;
      gameCorePlaySystemSe(2);
      [[fallthrough]];
    case 7:
      // Both waits are needed: the worker may still use the buffers that release frees, and the
      // panel has to fade out before its draw task is killed.
      if (builderRunning(w) || !fadeDone(w->panelFade)) return;
      release(w);
      w->state = 0;
      // open took over the rectangle and centre of the shared map view; the small map has to be
      // set up again before state 0 reads them.
      rdMiniMapSetup();
      QV_LOG_INFO("dungeon map: the full map is closed");
      return;
    default:
      w->state = 0;
      return;
  }
}

}  // namespace fullmap

// Creation prepares what lasts for the task's lifetime: the explored map pointer, the blur
// kernel's storage and the bounds. Destruction may come in any state, so it goes through release,
// which also stops a running worker.
int rdFullMapTaskProc(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdFullMapWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskCreate) {
    w->state = 0;
    w->zoom = 2.0f;
    w->builder.explored = rdFullMapExplored();
    rdFullMapBuildKernel(w->builder.kernel);
    const CollisionWork* c = rdCollisionGetWork();
    w->bounds = c != nullptr ? rdFullMapComputeBounds(c->ground.triangles, c->ground.count) : RdMapBounds{};
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    fullmap::release(w);
    w->state = 0;
    // The slot is cleared only if it still names this task, so a successor stored there is not
    // lost.
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
    return kPruvRunChildren;
  }
  fullmap::stepState(w, m);
  return kPruvRunChildren;
}

RdFullMapWork* rdFullMapGetWork() { return fullmap::work(); }

// Succeeds only in state 3, with the fog texture ready; in other states it returns false and
// changes nothing. The map's own task is enabled here because state 4 is carried out by that task.
bool rdFullMapStartShow() {
  RdFullMapWork* w = fullmap::work();
  if (w == nullptr || w->state != 3) return false;
  if (PruvTaskManager* m = gtfGetManager(); m != nullptr && w->slot != nullptr) m->EnableTask(*w->slot);
  w->state = 4;
  return true;
}

// True from the preparation until the release at the end of closing, hence also while nothing is
// visible yet.
bool rdFullMapIsBusy() {
  const RdFullMapWork* w = fullmap::work();
  return w != nullptr && w->state != 0;
}

// Follows the draw task, which lives from open to release, so the closing fade still counts as
// shown.
bool rdFullMapIsShown() {
  const RdFullMapWork* w = fullmap::work();
  return w != nullptr && w->drawTask != nullptr;
}

// 0 stands both for an idle map and for no map task at all.
int32_t rdFullMapGetState() {
  const RdFullMapWork* w = fullmap::work();
  return w != nullptr ? w->state : 0;
}

// Starts no fade, unlike startClosing: a map whose panel fade is already over is released on the
// task's next step unless the worker is still running.
void rdFullMapAbort() {
  if (RdFullMapWork* w = fullmap::work(); w != nullptr && w->state != 0) w->state = 6;
}

// An existing texture is kept and reported as success. The clear colour is shared device state, so
// it is changed to the panel colour just for the creation and put back before the result is
// checked.
bool rdFullMapCreateTexture(RdFullMapWork* w) {
  if (w == nullptr) return false;
  if (w->texture != nullptr) return true;
  float previous[4] = {};
  grGetClearColor(previous);
  grSetClearColor(fullmap::kPanelR, fullmap::kPanelG, fullmap::kPanelB, 1.0f);
  w->texture = gptCreateRaw("RD_FullMapTex", kMapFogSize, kMapFogSize, 0, 0);
  grSetClearColor(previous[0], previous[1], previous[2], previous[3]);
  if (w->texture == nullptr) QV_LOG_WARN("dungeon map: the texture RD_FullMapTex cannot be created");
  return w->texture != nullptr;
}

// Returns true once a press has been taken up, even if the preparation then fails and the request
// is withdrawn. False means no press, no explored map to show, or a refused mode switch.
bool rdPlayerCheckMapButton() {
  const PadState* pad = rdMainGetFieldPad();
  bool pressed = pad != nullptr && (pad->trigger & fullmap::kMapButton) != 0;
  if (!pressed && pad != nullptr) {
    const TouchPanelRecord* t = touchGetPanel(0);
    if (t != nullptr && t->pressed != 0) {
      const int32_t x = static_cast<int32_t>(t->x * 960.0f), y = static_cast<int32_t>(t->y * 544.0f);
      // The touch area covers 64..192 by 64..176 in 960 x 544 units: a touch at (0.1, 0.2) becomes
      // (96, 108) and counts.
      pressed = x >= 64 && x <= 192 && y >= 64 && y <= 176;
    }
  }
  if (!pressed) return false;
  RdFullMapWork* w = fullmap::work();
  if (w == nullptr || w->builder.explored == nullptr) return false;
  if (rdPartShiftRequestFullMap() == nullptr) {
    w->state = 6;
    return false;
  }
  if (w->builder.alpha == nullptr) w->builder.alpha = static_cast<int32_t*>(std::malloc(fullmap::kAlphaBytes));
  if (const CollisionWork* c = rdCollisionGetWork())
    w->bounds = rdFullMapComputeBounds(c->ground.triangles, c->ground.count);
  // The order of the tests matters: the worker starts last, only when its alpha buffer and the
  // texture exist. The mode switch was requested before this, so a failure has to cancel it, and
  // state 6 frees whatever was obtained.
  if (w->builder.alpha == nullptr || !rdFullMapCreateTexture(w) || !rdFullMapStartBuilder(&w->builder)) {
    QV_LOG_WARN("dungeon map: the full map cannot be prepared; the request is withdrawn");
    rdPartShiftCancel();
    w->state = 6;
    return true;
  }
  // The key guide is optional; without it the map opens all the same.
  if ((w->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f)) != nullptr) {
    for (const int32_t help : {70, 71, 5}) ifKeyAssignSetHelp(w->keyGuide, help);
  }
  w->state = 1;
  QV_LOG_INFO("dungeon map: preparing the full map");
  return true;
}
