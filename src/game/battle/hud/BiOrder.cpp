// The action-order window down the left edge: the coming actors as faces and icons, the current one
// at full size on top, a landing marker where the current actor would re-enter the order, and the
// fades, slides and growth that follow a changed order.

#include <algorithm>
#include <cstdio>

#include "anim2d/ssa/SsaPlayer.h"
#include "database/core/DbCore.h"
#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RpgActionOrder.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "game/core/GameCore.h"
#include "game/battle/hud/BattleHud.h"
#include "game/battle/hud/BiInternal.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"

namespace {

// Keeps a column of actor icons in step with the battle's action order. Unless frozen, the task
// reads the order each frame, bioFollow compares it with the rows shown and gives slots an
// animation state, and bioStepSlot plays it. A changed order runs through orderState: 0 at rest, 1
// while leaving icons fade, 2 to place the new rows, 3 while they settle, then 0 again. Slots name
// their actor by an index into the unit list, and that index also picks the face cell which a
// second task redraws on request.
constexpr float kBioFrames = 12.0f;
// Rows from the landing row on sit this much lower, which opens a gap for the marker.
constexpr float kBioBeyondDrop = 18.0f;

BattleOrderWork* bioWork(PruvTask* task) { return static_cast<BattleOrderWork*>(biTaskWork(task)); }

// A key of -1 marks the slot as free for bioFollow to reuse. The scale of 0.6 is the size of the
// waiting rows; the top row grows to 1.
void bioFreeSlot(BattleOrderSlot* s) {
  *s = BattleOrderSlot{};
  s->key = -1;
  s->alpha = 1.0f;
  s->scale = 0.6f;
}

// Clearing setUp makes the next step start a new tween, so setting the same state again restarts
// its animation.
void bioSetState(BattleOrderSlot* s, int32_t state) {
  s->state = state;
  s->setUp = 0;
}

// Rows are matched by slot address, and -1 means the slot is not part of the preview.
int32_t bioRowOf(const BattleOrderWork* w, const BattleOrderSlot* s) {
  for (int32_t h = 0; h < kBiOrderRows; ++h) {
    if (w->preview[h] == s) return h;
  }
  return -1;
}

bool bioInPreview(const BiOrderInput* in, int32_t key) {
  for (int32_t h = 0; h < in->rows; ++h) {
    if (in->keys[h] == key) return true;
  }
  return false;
}

// Looks at the icon slots alone; markers are left out, so a fading marker does not hold up the
// order.
bool bioAnyAnimating(const BattleOrderWork* w) {
  for (const BattleOrderSlot& s : w->slots) {
    if (s.state != kBiSlotIdle) return true;
  }
  return false;
}

// The texture task switches itself off at the end of a run, so each change to the faces has to
// call this to get them redrawn.
void bioEnableTexture(BattleOrderWork* w) {
  if (PruvTaskManager* m = gtfGetManager(); m != nullptr && w->textureTask != nullptr) m->EnableTask(w->textureTask);
}

// Tween of one value over the standard 12 frames; true once done.
bool bioRun(BattleOrderSlot* s, TweenCurve* t, float* value, float from, float to, uint32_t curve, float frames) {
  // The ends of the tween are read only on this first call, which does not advance it. Callers can
  // therefore pass the live value as the start on later frames without disturbing the curve. They
  // must set setUp to 1 afterwards.
  if (s->setUp == 0) {
    biFadeSet(t, from);
    biFadeTo(t, to, kBioFrames, curve);
  } else {
    biFadeAdvance(t, frames);
  }
  *value = tweenGetValue(*t);
  return biFadeDone(*t);
}

void bioStepSlot(BattleOrderWork* w, BattleOrderSlot* s, int32_t landing, float frames) {
  const int32_t row = bioRowOf(w, s);
  float rx = 0.0f;
  float ry = 0.0f;
  // While leaving icons fade, slides and moves hold still, so no icon travels into a row that is
  // still being cleared.
  const bool waits = w->orderState == 1;
  bool done = false;
  switch (s->state) {
    case kBiSlotFadeJump:
      done = bioRun(s, &s->tweenA, &s->alpha, 1.0f, 0.0f, kTweenEaseOut, frames);
      s->setUp = 1;
      if (done) bioSetState(s, kBiSlotJumpIn);
      return;
    case kBiSlotJumpIn:
      // The icon is invisible at this point, so it can be put straight at its new row before
      // fading in.
      if (s->setUp == 0 && row >= 0) {
        s->beyond = row >= landing ? 1 : 0;
        biOrderRowPos(row, s->beyond != 0, &s->x, &s->y);
      }
      done = bioRun(s, &s->tweenA, &s->alpha, 0.0f, 1.0f, kTweenEaseOut, frames);
      s->setUp = 1;
      if (done) bioSetState(s, kBiSlotIdle);
      return;
    case kBiSlotSlideIn:
      if (waits) return;
      // A slot outside the preview is treated as row 0 so that the position stays defined.
      biOrderRowPos(row < 0 ? 0 : row, s->beyond != 0, &rx, &ry);
      done = bioRun(s, &s->tweenA, &s->x, s->x, rx, kTweenEaseOut, frames);
      s->setUp = 1;
      if (done) bioSetState(s, kBiSlotIdle);
      return;
    case kBiSlotFadeFree:
      done = bioRun(s, &s->tweenA, &s->alpha, 1.0f, 0.0f, kTweenEaseOut, frames);
      s->setUp = 1;
      // The preview may still point at this slot until bioFollow rebuilds the rows; bioDraw skips
      // it by its key of -1.
      if (done) bioFreeSlot(s);
      return;
    case kBiSlotGrowRise:
    case kBiSlotMove: {
      if (waits) return;
      // The landing row is settled once, when the tween starts. bioFollow reports a real landing
      // only in the step that leaves state 0 or 2, so the move has to be set up in that same step.
      if (s->setUp == 0) s->beyond = row >= landing ? 1 : 0;
      biOrderRowPos(row < 0 ? 0 : row, s->beyond != 0, &rx, &ry);
      done = bioRun(s, &s->tweenA, &s->y, s->y, ry, kTweenInOut, frames);
      if (s->state == kBiSlotGrowRise) {
        float scale = s->scale;
        bioRun(s, &s->tweenB, &scale, 0.6f, 1.0f, kTweenInOut, frames);
        s->scale = scale;
      }
      // Set only after both tweens have run, because the position and the scale share this one
      // flag.
      s->setUp = 1;
      if (done) bioSetState(s, kBiSlotIdle);
      return;
    }
    default: return;
  }
}

void bioStepMarker(BattleOrderWork* w, BattleOrderSlot* m, float frames) {
  // Markers reuse the slot states with another meaning: here this one is a plain fade in, held
  // back while icons are leaving.
  if (m->state == kBiSlotFadeJump) {
    if (w->orderState == 1) return;
    const bool done = bioRun(m, &m->tweenA, &m->alpha, 0.0f, 1.0f, kTweenInOut, frames);
    m->setUp = 1;
    if (done) bioSetState(m, kBiSlotIdle);
  } else if (m->state == kBiSlotFadeFree) {
    // Fades from the present alpha, since a marker can be dismissed before it has fully appeared.
    const bool done = bioRun(m, &m->tweenA, &m->alpha, m->alpha, 0.0f, kTweenInOut, frames);
    m->setUp = 1;
    if (done) {
      bioFreeSlot(m);
    }
  }
}

void bioRecomputeBlink(BattleOrderWork* w) {
  bool any = false;
  for (uint32_t i = 0; i < w->count && i < kBiOrderUnits; ++i) any = any || w->units[i].highlight != 0;
  // The blink starts from dark only when the first highlight comes on; adding another leaves the
  // running pulse undisturbed.
  if (any && w->blinkOn == 0) {
    w->blinkValue = 0.0f;
    w->blinkSpeed = 0.025f;
  }
  w->blinkOn = any ? 1 : 0;
}

// The order's follow step: markers, a changed first actor, removals and placements.
void bioFollow(BattleOrderWork* w, const BiOrderInput* in, int32_t* landingOut) {
  // 999 stands for no landing row; it is greater than any row, so no icon counts as beyond it.
  int32_t landing = 999;
  const int32_t first = in->keys[0];
  const int32_t c = in->cost;
  const int32_t p = in->predicted;
  bool changed = false;
  if (w->orderState == 0) {
    // A cost below the last recorded one counts as a change too, even if the same actor is still
    // first.
    changed = first != w->firstIndex || c < w->lastCost;
    w->firstIndex = first;
  }
  if (w->orderState == 0 || w->orderState == 2) {
    if (p > 0) {
      for (int32_t i = 1; i <= in->rows && i <= kBiOrderRows; ++i) {
        // Takes the last row whose wait is below the predicted cost. With waits 0, 300, 700, 900
        // and a prediction of 800 the landing is 3: rows 0 to 2 stay above the marker and row 3
        // drops below it.
        if (in->waits[i - 1] < p) landing = i;
      }
    }
    BattleOrderSlot* cur = &w->markers[w->markerRing];
    // The old marker fades in its own ring entry while the next entry fades in at the new row, so
    // the two can overlap. An unchanged landing row leaves the marker alone.
    if (landing < 999 && landing != cur->key) {
      if (cur->key != -1) bioSetState(cur, kBiSlotFadeFree);
      w->markerRing = (w->markerRing + 1) % kBiOrderMarkers;
      w->landingIndex = landing;
      BattleOrderSlot* m = &w->markers[w->markerRing];
      bioFreeSlot(m);
      // The marker takes the row's undropped place. For landing 3 that is y 122, while the icon of
      // row 3 sits at 140.
      biOrderRowPos(landing, false, &m->x, &m->y);
      m->alpha = 0.0f;
      m->key = landing;
      bioSetState(m, kBiSlotFadeJump);
      w->lastCost = c;
      w->lastPredicted = p;
    } else if (p == 0 && w->lastPredicted != 0) {
      if (cur->key != -1) bioSetState(cur, kBiSlotFadeFree);
      w->lastCost = w->lastPredicted = 0;
    }
  }
  *landingOut = landing;
  if (w->orderState == 0) {
    if (changed) {
      // The old first icon fades even if its actor comes again further down; once its slot is
      // free, state 2 slides a new icon in for it. The loop below must come second, because an
      // actor that stays first gets both states and has to end up growing instead of fading.
      if (w->preview[0] != nullptr) bioSetState(w->preview[0], kBiSlotFadeFree);
      for (BattleOrderSlot* s : w->preview) {
        if (s != nullptr && s->key == first) bioSetState(s, kBiSlotGrowRise);
      }
    } else {
      bool same = true;
      for (int32_t h = 0; h < kBiOrderRows; ++h) {
        const int32_t shown = w->preview[h] != nullptr ? w->preview[h]->key : -1;
        // Rows past the end of the input count as -1, the same as an empty preview row, so a
        // shorter order is noticed.
        const int32_t wanted = h < in->rows ? in->keys[h] : -1;
        same = same && shown == wanted;
      }
      if (same) {
        bool beyondMoved = false;
        for (int32_t h = 0; h < kBiOrderRows; ++h) {
          const BattleOrderSlot* s = w->preview[h];
          if (s != nullptr && (s->beyond != 0) != (h >= landing)) beyondMoved = true;
        }
        // Same actors but a new landing row: only the icons that crossed it move. Nothing has to
        // fade out, so this goes straight to state 3, and it waits until earlier animations are
        // over.
        if (beyondMoved && !bioAnyAnimating(w)) {
          for (int32_t h = 0; h < kBiOrderRows; ++h) {
            BattleOrderSlot* s = w->preview[h];
            if (s == nullptr || (s->beyond != 0) == (h >= landing)) continue;
            s->beyond = h >= landing ? 1 : 0;
            bioSetState(s, kBiSlotMove);
          }
          w->orderState = 3;
        }
        return;
      }
    }
    bool removed = false;
    for (BattleOrderSlot& s : w->slots) {
      // Slots already fading are passed over, as setting the state again would restart their fade.
      if (s.key >= 0 && s.state != kBiSlotFadeFree && !bioInPreview(in, s.key)) {
        bioSetState(&s, kBiSlotFadeFree);
        removed = true;
      }
    }
    if (changed || removed) {
      w->redrawToggle ^= 1;
      bioEnableTexture(w);
    }
    // Entered even when nothing was removed; biOrderStep then goes on to state 2 in the same step.
    w->orderState = 1;
  } else if (w->orderState == 2) {
    for (int32_t h = 0; h < kBiOrderRows; ++h) {
      w->preview[h] = nullptr;
      if (h >= in->rows || in->keys[h] < 0) continue;
      const bool beyond = h >= landing;
      BattleOrderSlot* slot = nullptr;
      for (BattleOrderSlot& s : w->slots) {
        if (s.key == in->keys[h]) slot = &s;
      }
      if (slot != nullptr) {
        // A slot that is still to grow keeps its state, because that animation also carries it to
        // its row.
        if (slot->state == kBiSlotIdle) {
          slot->beyond = beyond ? 1 : 0;
          bioSetState(slot, kBiSlotMove);
        }
      } else {
        for (BattleOrderSlot& s : w->slots) {
          // Takes the first free slot. If there is none the row stays empty, which the drawing and
          // the comparison both accept.
          if (s.key != -1) continue;
          slot = &s;
          slot->key = in->keys[h];
          bioSetState(slot, kBiSlotSlideIn);
          slot->beyond = beyond ? 1 : 0;
          if (h == 0) slot->scale = 1.0f;
          biOrderRowPos(h, beyond, &slot->x, &slot->y);
          // Starts 37 to the left of its place at the final height, so the slide in has to change
          // only x.
          slot->x -= 37.0f;
          break;
        }
      }
      w->preview[h] = slot;
    }
    w->orderState = 3;
  }
}

// ---- Window and tasks ----

// A UI sprite with its pivot at (0, 63) of its own size, scaled by d.
bool bioPlateSprite(SpriteDrawParam* sp, int32_t n, float d, const BattleOrderUnit& u, float alpha) {
  if (!uiSpriteInit(sp, n)) return false;
  sp->pivotX = 0.0f;
  sp->pivotY = 63.0f;
  sp->scaleX = sp->scaleY = d;
  sp->r = u.red;
  sp->g = u.green;
  sp->b = u.blue;
  sp->a = alpha;
  return true;
}

void bioDrawIcon(const BattleOrderUnit& u, float x, float y, float d, SsaPlayer* fever) {
  const float alpha = u.windowAlpha * u.slotAlpha;
  // The sprites pivot on their 63rd row, so the base line moves with the scale to keep the top
  // edge at y. At 0.6 the base is y + 37.8.
  const float base = y + 63.0f * d;
  SpriteDrawParam sp{};
  if (bioPlateSprite(&sp, 22, d, u, alpha)) uiDrawPrimSprite(&sp, x, base, 0.0f);
  if (dbCharaIsPlayer(u.record)) {
    if (TextureRecord* surface = dbGetUiSurface()) {
      sprDrawParamInit(&sp, 96.0f, 66.0f);
      sp.pivotX = 0.0f;
      sp.pivotY = 63.0f;
      sp.scaleX = sp.scaleY = d;
      float cx = 0.0f;
      float cy = 0.0f;
      biOrderFaceCellOrigin(u.cell, &cx, &cy);
      // The cell is drawn at four times the layout size, so 384 by 264 texels fill a 96 by 66
      // sprite.
      sprDrawParamSetTexture(&sp, surface, static_cast<int32_t>(cx), static_cast<int32_t>(cy), 384, 264);
      sp.r = u.red;
      sp.g = u.green;
      sp.b = u.blue;
      sp.a = alpha;
      uiDrawPrimSprite(&sp, x, base, 0.0f);
    }
  } else if (uiSpriteFromIcon(&sp, 50 + dbCharaGetCategory(u.record), alpha, 0.0f, 0.0f)) {
    sp.pivotY = 63.0f;
    sp.scaleX = sp.scaleY = d;
    sp.r = u.red;
    sp.g = u.green;
    sp.b = u.blue;
    // The inset runs from 2 at scale 0.6 to 5 at full size, so the icon glides as the plate grows.
    uiDrawPrimSprite(&sp, x + 5.0f - 3.0f * (1.0f - d) / 0.4f, base + 18.0f * d, 0.0f);
  }
  if (u.letter >= 0 && uiSpriteInit(&sp, 33 + u.letter)) {
    sp.r = u.red;
    sp.g = u.green;
    sp.b = u.blue;
    sp.a = alpha;
    uiDrawPrimSprite(&sp, x + 37.0f * d / 0.6f + (d - 0.6f) * 15.0f, base - 13.5f * d / 0.6f, 0.0f);
  }
  if (u.flash > 0.0f && bioPlateSprite(&sp, 24, d, u, alpha * u.flash)) {
    sp.blend = 3;  // additive, then the usual blend again
    uiDrawPrimSprite(&sp, x, base, 0.0f);
    primSetBlendMode(kPrimBlendAlpha);
  }
  // The alpha factor is 1 at scale 0.6 and 0 at full size, so this icon vanishes as its actor
  // grows into the top row.
  if (biOrderMajestyDue(u.record) && uiSpriteFromIcon(&sp, 327, alpha * (1.0f - d) / 0.4f, 0.5f, 0.5f)) {
    const float t = d / 0.6f;
    uiDrawPrimSprite(&sp, x + 58.0f * t, base - 13.0f * t, 0.0f);
  }
  if (fever != nullptr) {
    fever->SetScale(d, d);
    biPlayerDraw(fever, x + 43.0f * d, base - 22.0f * d, alpha);
  }
}

void bioDraw(BattleOrderWork* w, WndObject* win) {
  const float x0 = wndGetClientX(win);
  const float y0 = wndGetClientY(win);
  const float a = wndGetAlpha(win);
  uiDrawSpriteA(21, x0, y0, 0.0f, a);
  uiDrawSpriteA(22, x0, y0, 0.0f, a);
  biPlayerDraw(w->frameSsa, x0, y0 - 8.0f, a);
  // Goes round the ring so that the current marker is drawn last, over the ones fading out.
  for (int32_t k = 3; k >= 0; --k) {
    const BattleOrderSlot& m = w->markers[(w->markerRing + k) % kBiOrderMarkers];
    const float ma = m.alpha * a;
    if (m.key != -1 && ma > 0.0f) uiDrawSpriteColor(25, m.x + x0, m.y + y0 + 20.0f, 0.0f, 1.0f, 1.0f, 1.0f, ma);
  }
  const bool fever = dbIsFeverActive();
  int32_t feverNext = 0;
  // Rows are drawn from the bottom up, which puts the top icon over its neighbours.
  for (int32_t row = kBiOrderRows - 1; row >= 0; --row) {
    const BattleOrderSlot* s = w->preview[row];
    // Covers rows that point at a freed slot, and keys left over from a longer unit list after a
    // refresh.
    if (s == nullptr || s->key < 0 || static_cast<uint32_t>(s->key) >= w->count) continue;
    BattleOrderUnit& u = w->units[s->key];
    u.windowAlpha = std::clamp(a, 0.0f, 1.0f);
    u.slotAlpha = s->alpha;
    SsaPlayer* aura = nullptr;
    // Each player row takes its own aura player, because the scale is set on the player itself and
    // differs for the top row.
    if (fever && dbCharaIsPlayer(u.record) && feverNext < kBiOrderMarkers) aura = w->feverSsa[feverNext++];
    bioDrawIcon(u, s->x + x0, s->y + y0, row == 0 ? s->scale : 0.6f, aura);
  }
}

int32_t bioProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* w = static_cast<BattleOrderWork*>(wndGetUserData(win));
  if (w != nullptr && msg == kWndMsgDrawAfterBack) bioDraw(w, win);
  return wndDefProc(win, msg, a, b);
}

void bioMakeWindow(BattleOrderWork* w) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "BattleActionOrderWindow";
  desc.frameType = 0;
  desc.x = 0.0f;
  desc.y = 3.0f;
  desc.proc = bioProc;
  desc.transProc = wndTransNone;
  w->window = wndCreate(&desc);
  if (w->window == nullptr) return;
  wndSetUserData(w->window, w);
  // Starts invisible; from then on bioTask copies the fade into the window's alpha every frame.
  wndSetAlpha(w->window, 0.0f);
  w->windowMade = 1;
}

// Lists the formation members first and then the battle units not yet listed, so each record
// appears once. An entry's index is both its key in the slots and its face cell, so the order of
// this list matters to both.
void bioBuildUnits(BattleOrderWork* w) {
  w->count = 0;
  for (int32_t slot = 0; slot < 4; ++slot) {
    const int32_t id = dbGetFormationMember(slot);
    stChara* record = id > 0 ? dbSearchPartyMember(id) : nullptr;
    if (record == nullptr) continue;
    BattleOrderUnit& u = w->units[w->count];
    u = BattleOrderUnit{};
    u.record = record;
    u.cell = static_cast<int32_t>(w->count);
    u.red = u.green = u.blue = 1.0f;
    u.letter = -1;
    ++w->count;
  }
  const int32_t n = rpgCoreGetBattleUnitCount();
  for (int32_t i = 0; i < n && i < kBiOrderUnits && w->count < kBiOrderUnits; ++i) {
    RpgUnit* unit = rpgCoreGetBattleUnit(i);
    stChara* record = unit != nullptr ? rpgUnitGetRecord(unit) : nullptr;
    if (record == nullptr) continue;
    bool listed = false;
    for (uint32_t k = 0; k < w->count; ++k) listed = listed || w->units[k].record == record;
    if (listed) continue;
    BattleOrderUnit& u = w->units[w->count];
    u = BattleOrderUnit{};
    u.record = record;
    u.cell = static_cast<int32_t>(w->count);
    u.red = u.green = u.blue = 1.0f;
    // A letter of -1 draws none; other units show their number as sprite 33 plus that value.
    u.letter = rpgUnitIsParty(unit) ? -1 : unit->kindNumber;
    u.transformed = dbCharaIsTransformed(record) ? 1 : 0;
    ++w->count;
  }
}

// Returns -1 for a record that is not listed, which the rows treat as empty.
int32_t bioIndexOfRecord(const BattleOrderWork* w, const stChara* record) {
  for (uint32_t i = 0; i < w->count && i < kBiOrderUnits; ++i) {
    if (w->units[i].record == record) return static_cast<int32_t>(i);
  }
  return -1;
}

// Draws every listed unit's face cell into the interface surface, then waits until a change asks again.
int bioTextureTask(PruvTaskManager* m, int mode, PruvTask* task) {
  if (mode != kPruvTaskRun) return 0;
  BattleOrderWork* w = bioWork(task);
  if (w != nullptr && w->count > 0 && dbBeginUiSurfaceDraw()) {
    // The surface keeps no depth of its own: every cell draws over what was there.
    primSetBlendMode(kPrimBlendAlpha);
    primSetCullMode(0);
    primSetDepthTest(8, false);
    for (uint32_t i = 0; i < w->count && i < kBiOrderUnits; ++i) {
      float cx = 0.0f;
      float cy = 0.0f;
      biOrderFaceCellOrigin(static_cast<int32_t>(i), &cx, &cy);
      biOrderDrawFaceCell(23, w->units[i].record, cx, cy, 0.55f, 24.0f, -24.0f);
    }
    dbEndUiSurfaceDraw();
  }
  if (m != nullptr) m->DisableTask(task);
  return 0;
}

// The parent can be disabled while this task still runs, so the pause has to be asked for here.
bool bioHudPaused(PruvTask* task) {
  PruvTaskManager* m = gtfGetManager();
  PruvTask* hud = m != nullptr && task != nullptr ? m->GetParent(task) : nullptr;
  return hud != nullptr && m->GetTaskState(hud) == 2;  // disabled with its callback kept
}

int bioTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattleOrderWork* w = bioWork(task);
  if (w == nullptr) return 0;
  if (mode == kPruvTaskCreate) {
    bioBuildUnits(w);
    w->windowMade = 0;
    if (w->mode != 1) bioMakeWindow(w);
    w->frameSsa = biPartPlayerCopy(2, true);
    for (SsaPlayer*& p : w->feverSsa) p = biPartPlayerCopy(38, true);
    bioEnableTexture(w);
    // With no window, as in mode 1, the work starts hidden, and biOrderOpen acts only on that
    // flag.
    w->flags |= w->window != nullptr ? kBiOpening : kBiHidden;
    BiOrderInput in{};
    biOrderPlaceInitial(w, biOrderReadPreview(w, &in) ? &in : nullptr);
  } else if (mode == kPruvTaskDestroy) {
    // The texture task was made apart from this one but uses the same work, so it has to be ended
    // here as well.
    biTaskKill(w->textureTask);
    w->textureTask = nullptr;
    if (w->window != nullptr) wndClose(w->window);
    w->window = nullptr;
    biPlayerRelease(&w->frameSsa);
    for (SsaPlayer*& p : w->feverSsa) biPlayerRelease(&p);
  } else if (mode == kPruvTaskRun) {
    // While the interface is paused the players hold their frame.
    const bool paused = bioHudPaused(task);
    biPlayerAdvance(w->frameSsa, paused);
    if (dbIsFeverActive()) {
      for (SsaPlayer* p : w->feverSsa) biPlayerAdvance(p, paused);
    }
    const float dt = biFrameScale();
    if ((w->flags & kBiOpening) != 0) {
      if (!biFadeHeadsFor(w->fade, 1.0f)) biFadeTo(&w->fade, 1.0f, kBioFrames, kTweenEaseOut);
      biFadeAdvance(&w->fade, dt);
      if (biFadeDone(w->fade)) w->flags &= ~kBiOpening;
    } else if ((w->flags & kBiClosing) != 0) {
      // A curve that was never started may already head for 0, so a duration of 0 also starts the
      // fade.
      if (!biFadeHeadsFor(w->fade, 0.0f) || w->fade.duration == 0.0f) biFadeTo(&w->fade, 0.0f, kBioFrames, kTweenEaseOut);
      biFadeAdvance(&w->fade, dt);
      if (biFadeDone(w->fade)) {
        w->flags &= ~kBiClosing;
        // The window goes only once the fade is over; biOrderIsClosed stays false until then.
        if (w->window != nullptr) wndClose(w->window);
        w->window = nullptr;
      }
    }
    if (w->frozen == 0) {
      for (uint32_t i = 0; i < w->count && i < kBiOrderUnits; ++i) {
        const uint8_t t = dbCharaIsTransformed(w->units[i].record) ? 1 : 0;
        // A changed form asks for the faces to be drawn again.
        if (t != w->units[i].transformed) {
          w->units[i].transformed = t;
          bioEnableTexture(w);
        }
      }
    }
    BiOrderInput in{};
    const bool have = w->frozen == 0 && biOrderReadPreview(w, &in);
    // Null input stops the following, while animations already under way still run to their end.
    biOrderStep(w, have ? &in : nullptr, dt);
    if (w->window != nullptr) {
      wndSetAlpha(w->window, tweenGetValue(w->fade));
      // Repeated every frame so that the column stays behind the other windows.
      wndSendToBack(w->window);
    }
  }
  return 0;
}

}  // namespace

// Row 0 sits at the origin and row n at 58 + 32 * (n - 1), so rows 1 and 2 are at 58 and 90; a row
// beyond the landing adds 18. Negative rows mirror this, 37 to the left. Either output may be
// null.
void biOrderRowPos(int32_t row, bool beyond, float* x, float* y) {
  float rx = 0.0f;
  float ry = 0.0f;
  if (row != 0) {
    rx = row < 0 ? -37.0f : 0.0f;
    ry = static_cast<float>((row < 0 ? -row : row) - 1) * 32.0f + 58.0f + (beyond ? kBioBeyondDrop : 0.0f);
  }
  if (x != nullptr) *x = rx;
  if (y != nullptr) *y = ry;
}

// Costs up to 750 pass unchanged and each point above counts double: 800 gives 850. Both branches
// give 750 at 750, so there is no jump.
int32_t biOrderCostCurve(int32_t v) { return v < 751 ? v : 2 * v - 750; }

int32_t biOrderEffectiveWait(RpgUnit* unit) {
  if (unit == nullptr) return 0;
  // During fever, units outside the party count as 2000 later, which moves the landing row ahead
  // of them.
  return unit->waitCounter + (dbIsFeverActive() && !rpgUnitIsParty(unit) ? 2000 : 0);
}

bool biOrderReadPreview(const BattleOrderWork* w, BiOrderInput* in) {
  if (w == nullptr || in == nullptr) return false;
  *in = BiOrderInput{};
  RpgUnit* order[kRpgActionOrderSlots] = {};
  if (!rpgCoreGetActionOrder(order)) return false;
  // Stops at the first empty entry, so rows is the length of the unbroken run. A unit missing from
  // the list keeps its row with a key of -1.
  for (int32_t h = 0; h < kBiOrderRows && h < kRpgActionOrderSlots && order[h] != nullptr; ++h) {
    in->keys[h] = bioIndexOfRecord(w, rpgUnitGetRecord(order[h]));
    in->waits[h] = biOrderEffectiveWait(order[h]);
    in->rows = h + 1;
  }
  if (in->rows == 0) return false;
  RpgUnit* u = order[0];
  const int32_t c = biOrderCostCurve(u->actionCost);
  // The curve is applied a second time, to the curved cost plus the carry. An action cost of 800
  // with a carry of 100 gives 850, then 950, which curves to 1150 before the scaling.
  const int32_t p = biOrderCostCurve(c + u->costCarry);
  in->cost = rpgUnitScaleByAbility61(u, c);
  in->predicted = rpgUnitScaleByAbility61(u, p);
  return true;
}

// Clears all slots and markers, then puts the rows directly in place without animation. Without
// input the column stays empty, and the first index of -1 makes the first order that arrives count
// as a change.
void biOrderPlaceInitial(BattleOrderWork* w, const BiOrderInput* in) {
  if (w == nullptr) return;
  for (BattleOrderSlot& s : w->slots) bioFreeSlot(&s);
  for (BattleOrderSlot& m : w->markers) bioFreeSlot(&m);
  for (BattleOrderSlot*& p : w->preview) p = nullptr;
  w->orderState = 0;
  w->firstIndex = -1;
  w->landingIndex = -1;
  w->blinkValue = 1.0f;
  w->blinkSpeed = 0.0f;
  if (in == nullptr || in->rows <= 0) return;
  for (int32_t i = 0; i < in->rows && i < kBiOrderRows; ++i) {
    if (in->keys[i] < 0) continue;
    BattleOrderSlot& s = w->slots[i];
    s.key = in->keys[i];
    biOrderRowPos(i, false, &s.x, &s.y);
    w->preview[i] = &s;
  }
  w->slots[0].scale = 1.0f;
  w->firstIndex = w->slots[0].key;
}

void biOrderStep(BattleOrderWork* w, const BiOrderInput* in, float frames) {
  if (w == nullptr) return;
  int32_t landing = 999;
  // Following comes before the stepping, so that new states start their tweens with this step's
  // landing row.
  if (w->frozen == 0 && in != nullptr && in->rows > 0) bioFollow(w, in, &landing);
  for (BattleOrderSlot& s : w->slots) bioStepSlot(w, &s, landing, frames);
  for (BattleOrderSlot& m : w->markers) bioStepMarker(w, &m, frames);
  bool removing = false;
  for (const BattleOrderSlot& s : w->slots) {
    removing = removing || s.state == kBiSlotFadeJump || s.state == kBiSlotFadeFree;
  }
  // State 1 ends only when no icon is fading out, since state 2 needs the freed slots. The other
  // branch waits for every slot to be idle before changes are looked for again.
  if (w->orderState == 1 && !removing) {
    w->orderState = 2;
  } else if ((w->orderState == 2 || w->orderState == 3) && !bioAnyAnimating(w)) {
    w->orderState = 0;
  }
  if (w->blinkOn != 0) {
    w->blinkValue += frames * w->blinkSpeed;
    // The pulse first climbs by 0.025 a frame, reaching 0.6 in about 24 frames. It is then set to
    // 0.5 and falls by 0.02 a frame to 0, and later climbs also use 0.02.
    if (w->blinkValue <= 0.0f) {
      w->blinkValue = 0.0f;
      w->blinkSpeed = 0.02f;
    } else if (w->blinkValue >= 0.6f) {
      w->blinkValue = 0.5f;
      w->blinkSpeed = -0.02f;
    }
  }
  for (uint32_t i = 0; i < w->count && i < kBiOrderUnits; ++i) {
    // Written for every unit in every step, so a cleared highlight goes dark at once.
    w->units[i].flash = w->units[i].highlight != 0 ? w->blinkValue : 0.0f;
  }
}

// The work belongs to the caller and is reset here; both tasks keep using it, so it must outlive
// them. The mode is set before the task is made because bioTask reads it on creation.
PruvTask* biOrderCreate(PruvTask* parent, int32_t mode, BattleOrderWork* work, int32_t priority,
                        int32_t texturePriority) {
  if (work == nullptr) return nullptr;
  *work = BattleOrderWork{};
  work->mode = mode;
  PruvTask* task = biTaskCreate(parent, "BattleActionOrderTask", priority, bioTask, work);
  if (task == nullptr) return nullptr;
  work->textureTask = gameCoreAddDrawScreenTask("BAOVirtualTextureTask", texturePriority, bioTextureTask, work);
  return task;
}

void biOrderKill(PruvTask* task) { biTaskKill(task); }

void biOrderOpen(PruvTask* task) {
  BattleOrderWork* w = bioWork(task);
  if (w == nullptr || (w->flags & kBiHidden) == 0) return;
  biWindowStartOpening(&w->flags, &w->fade, w->window != nullptr);
  if (w->window == nullptr) bioMakeWindow(w);
  // If the window could not be made, the opening flag is dropped so that no fade runs for it.
  if (w->window == nullptr) w->flags &= ~kBiOpening;
}

// Only starts the fade; bioTask closes the window when it ends. Does nothing while hidden or
// without a window.
void biOrderClose(PruvTask* task) {
  BattleOrderWork* w = bioWork(task);
  if (w == nullptr || (w->flags & kBiHidden) != 0 || w->window == nullptr) return;
  biWindowStartClosing(&w->flags, &w->fade);
}

bool biOrderIsClosed(PruvTask* task) {
  const BattleOrderWork* w = bioWork(task);
  return w != nullptr && w->window == nullptr;
}

void biOrderRefresh(PruvTask* task) {
  BattleOrderWork* w = bioWork(task);
  if (w == nullptr) return;
  bioBuildUnits(w);
  bioEnableTexture(w);
  // Rebuilding resets every entry, highlights included, so the blink has to be worked out again.
  bioRecomputeBlink(w);
}

void biOrderSetFrozen(PruvTask* task, bool on) {
  if (BattleOrderWork* w = bioWork(task)) w->frozen = on ? 1 : 0;
}

bool biOrderMajestyDue(const stChara* record) {
  // The turn manager's mark on the character's battle actor, which its next turn acts on.
  const RbCharaWork* a = record != nullptr ? rbCharaFindByRecord(record) : nullptr;
  return a != nullptr && rbCharaGetRecordBit21(a);
}

// The index fits biOrderSetHighlight and holds until the next refresh rebuilds the list. A result
// of -1 can be passed on, as it is ignored there.
int32_t biOrderFindUnit(PruvTask* task, const RpgUnit* unit) {
  const BattleOrderWork* w = bioWork(task);
  if (w == nullptr || unit == nullptr) return -1;
  return bioIndexOfRecord(w, unit->record);
}

void biOrderSetHighlight(PruvTask* task, int32_t index, bool on) {
  BattleOrderWork* w = bioWork(task);
  if (w == nullptr || index < 0 || static_cast<uint32_t>(index) >= w->count) return;
  w->units[index].highlight = on ? 1 : 0;
  bioRecomputeBlink(w);
}

// Bit 0x1 asks about the order and bit 0x2 about the markers; with both set, either one is enough.
// orderState is tested as well because all slots can be idle between two phases.
bool biOrderIsBusy(PruvTask* task, uint32_t what) {
  const BattleOrderWork* w = bioWork(task);
  if (w == nullptr) return false;
  if ((what & 0x1) != 0 && (w->orderState != 0 || bioAnyAnimating(w))) return true;
  if ((what & 0x2) != 0) {
    for (const BattleOrderSlot& m : w->markers) {
      if (m.state != kBiSlotIdle) return true;
    }
  }
  return false;
}

constexpr float kBioSurfaceRows = 2048.0f;

// Cells stack five to a column from x 1024, in steps of 512 across and 384 down. Cell 7 starts at
// 1536, 768. Cell 10 would start at 2048, where biOrderDrawFaceCell draws nothing.
void biOrderFaceCellOrigin(int32_t cell, float* x, float* y) {
  if (x != nullptr) *x = 1024.0f + 512.0f * static_cast<float>(cell / 5);
  if (y != nullptr) *y = 384.0f * static_cast<float>(cell % 5);
}

// Finds the part of a face picture that shows through a slot: a window of slot size over scale,
// centred on the picture plus the offset and clipped to its edges. Returns false when nothing is
// left.
bool biOrderFaceRect(float texW, float texH, float slotW, float slotH, float s, float ox, float oy, BiFaceRect* out) {
  if (out == nullptr || s <= 0.0f) return false;
  float rw = 138.0f;
  float rh = 208.0f;
  float sw = slotW;
  float sh = slotH;
  // The large face pictures come at twice the layout size.
  if (texW == 272.0f && texH == 416.0f) {
    rw = texW;
    rh = texH;
    // Four times the slot at twice the scale doubles the window, in line with the larger picture:
    // a width of 96 at 0.55 covers about 175 texels, and 384 at 1.1 covers about 349.
    sw *= 4.0f;
    sh *= 4.0f;
    s *= 2.0f;
    ox *= 2.0f;
    oy *= 2.0f;
  }
  const float cx = rw * 0.5f + ox;
  const float cy = rh * 0.5f + oy;
  float left = cx - sw / s * 0.5f;
  float top = cy - sh / s * 0.5f;
  float right = cx + sw / s * 0.5f;
  float bottom = cy + sh / s * 0.5f;
  // What is clipped off the left or top becomes a shift in the target, so the face stays where it
  // was. A left edge of -10 at scale 1.1 gives 11.
  out->dx = left < 0.0f ? -left * s : 0.0f;
  out->dy = top < 0.0f ? -top * s : 0.0f;
  left = std::max(left, 0.0f);
  top = std::max(top, 0.0f);
  right = std::min(right, rw);
  bottom = std::min(bottom, rh);
  if (right <= left || bottom <= top) return false;
  out->u = left;
  out->v = top;
  out->w = right - left;
  out->h = bottom - top;
  out->scale = s;
  return true;
}

void biOrderDrawFaceCell(int32_t sprite, const stChara* record, float x, float y, float s, float ox, float oy) {
  const UiSpriteSlot* slot = uiGetSprite(sprite);
  if (slot == nullptr || x + slot->width > 2048.0f || y + slot->height > 2048.0f) return;
  // The surface is drawn with a y-up projection but read top row first: every draw into it is
  // turned upside down (row y at 2048 - y, the vertical scale negated) so the cells read upright.
  primSetOutputMask(0);
  uiDrawSpritePartA(sprite, x, kBioSurfaceRows - y, 0.0f, 4.0f, -4.0f, 1.0f);
  // Everyone else gets the bare plate here; bioDrawIcon shows them by a category icon instead.
  if (record == nullptr || !dbCharaIsPlayer(record)) return;
  float fx = 0.0f, fy = 0.0f, fw = 0.0f, fh = 0.0f;
  TextureRecord* face = dbCharaGetFaceMenu(record, &fx, &fy, &fw, &fh);
  if (face == nullptr) return;
  BiFaceRect r;
  // The getter names the picture's nominal size; the large pictures are told apart by the file's own.
  if (!biOrderFaceRect(static_cast<float>(gptGetWidth(face)), static_cast<float>(gptGetHeight(face)), slot->width,
                       slot->height, s, ox, oy, &r))
    return;
  // The plate's alpha stays: the face only colours it.
  primFlush();
  primSetOutputMask(1);
  SpriteDrawParam sp{};
  sprDrawParamInit(&sp, r.w, r.h);
  sp.pivotX = sp.pivotY = 0.0f;
  sp.scaleX = r.scale;
  sp.scaleY = -r.scale;
  sprDrawParamSetTexture(&sp, face, static_cast<int32_t>(r.u), static_cast<int32_t>(r.v), static_cast<int32_t>(r.w),
                         static_cast<int32_t>(r.h));
  uiDrawPrimSprite(&sp, x + r.dx, kBioSurfaceRows - (y + r.dy), 0.0f);
  // The face has to be sent out before the mask is put back, or it would be drawn under the wrong
  // one.
  primFlush();
  primSetOutputMask(0);
}
