// RB_Damage, RB_Hit, RB_TotalDamage and RB_DropItem: the battle's pop-ups, animated by tween tracks
// in the number pop-up managers' callbacks, drawn from their windows.

#include "game/battle/RbPopup.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "database/core/DbShared.h"
#include "database/paths/DbLookups.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbSkillEffect.h"
#include "game/battle/RbSubTask.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/prim/Prim.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/util/CrtRandom.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndTransition.h"

namespace {

RbDamagePool g_rbpDamage;
RbCountPool g_rbpHit;
RbCountPool g_rbpTotal;
RbDropItemPool g_rbpDrop;
// Handle of the dropped-items task. The battle's table has no slot for it, so rbpDamageCreate
// keeps it here and tests it to avoid making a second one.
PruvTask* g_rbpDropTask = nullptr;
// When set, rbpHudRuns lets pop-ups through without asking for the battle's interface.
bool g_rbpAssumeHud = false;

struct RbpColour {
  float top[3];
  float bottom[3];
};

// Length of this update in 60-fps frames, the unit of the tween times here: 2 at 30 fps, 0.5 at
// 120 fps. A rate of zero or less counts as one frame rather than dividing by it.
float rbpStep() {
  const float rate = sysGetFrameRate();
  return rate > 0.0f ? 60.0f / rate : 1.0f;
}

// Damage, hit and drop pop-ups need the battle's interface.
bool rbpHudRuns(int32_t element) {
  // Either the interface agrees to show the element or its task merely exists; the sub-task table
  // itself may be null.
  if (g_rbpAssumeHud || rbMainHudShow(element, true)) return true;
  PruvTask** tasks = rbMainGetSubTasks();
  return tasks != nullptr && tasks[kRbTaskHud] != nullptr;
}

void rbpAdvance(TweenCurve& c, float step) {
  // A clock outside -10000..10000 stands still, so a track that is advanced on and on keeps a
  // bounded time.
  if (c.time >= -10000.0f && c.time <= 10000.0f) c.time += step;
}

bool rbpIsNumber(int32_t style) { return (style >= 0 && style <= 5) || style == 18; }
// Two groups of five, 8..12 and 13..17, which rbDamageShowResult picks by element.
bool rbpIsMarker(int32_t style) { return style >= 8 && style <= 17; }

// Style 7 is the one with different top and bottom colours. Styles without a case, such as plain
// damage 0 and the markers, are white.
RbpColour rbpStyleColour(int32_t style) {
  switch (style) {
    case 18: return {{1.0f, 0.6f, 0.6f}, {1.0f, 0.6f, 0.6f}};
    case 1: return {{1.0f, 0.75f, 0.25f}, {1.0f, 0.75f, 0.25f}};
    case 2: return {{1.0f, 1.0f, 0.25f}, {1.0f, 1.0f, 0.25f}};
    case 3: return {{0.6f, 1.0f, 0.6f}, {0.6f, 1.0f, 0.6f}};
    case 4: return {{0.4f, 0.6f, 1.0f}, {0.4f, 0.6f, 1.0f}};
    case 5: return {{0.6f, 0.4f, 1.0f}, {0.6f, 0.4f, 1.0f}};
    case 7: return {{0.75f, 1.0f, 0.75f}, {0.0f, 1.0f, 0.0f}};
    default: return {{1, 1, 1}, {1, 1, 1}};
  }
}

// A negative time is a delay before the duration begins: time -75 with duration 30 takes 105
// frames to finish.
TweenCurve rbpCurve(uint32_t type, float start, float end, float time, float duration, float param) {
  TweenCurve c;
  c.type = type;
  c.start = start;
  c.end = end;
  c.time = time;
  c.duration = duration;
  c.amplitude = param;
  return c;
}

void rbpAnchor(const RbCharaWork* a, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  if (a == nullptr || a->actor.unit == nullptr) return;
  rpgActorGetPos(&a->actor, &out[0], &out[1], &out[2]);
  // The anchor sits at the actor's height but at most 1.5 above its position: a height of 1.2 adds
  // 1.2, a height of 4 adds 1.5. Without an actor or unit it is the origin.
  out[1] += std::fmin(rpgActorGetHeight(&a->actor), 1.5f);
}

// A point before the camera lands where it projects, on the screen or off it: a pop-up over an actor
// outside the view stays out of it rather than keeping the scene coordinates it was added with. A
// point behind the camera has no place on the screen and goes far off it.
bool rbpProject(float x, float y, float z, float* sx, float* sy) {
  float px = 0.0f, py = 0.0f, depth = 0.0f;
  if (!gameCoreProjectToScreen(x, y, z, &px, &py, &depth) && depth < gameCoreGetNearClip()) px = py = -100000.0f;
  rpgDesignToScreen(px, py, sx, sy);
  // True in both cases, so rbpDamageUpdate takes over the far-off position too and the pop-up
  // leaves the screen with its actor.
  return true;
}

// Compares addresses and does not read through the argument, so it can be asked about an actor
// that may have left the battle.
bool rbpActorPresent(const RbCharaWork* a) {
  for (int32_t n = 0; RbCharaWork* b = rbCharaGetByIndex(n); ++n) {
    if (b == a) return true;
  }
  return false;
}

// ---- Damage callbacks ----

RbDamageAnim* rbpAnim(PopupState* s) { return static_cast<RbDamageAnim*>(s->user); }

void rbpDamageInit(PopupManager*, PopupEntry*, PopupState* s) {
  RbDamageAnim* a = rbpAnim(s);
  if (a == nullptr) return;
  *a = RbDamageAnim{};
  // The manager's callback has no actor argument, so the actor travels through the pool:
  // rbDamageAdd sets currentActor before it adds the entry.
  a->actor = g_rbpDamage.currentActor;
  TweenCurve* t = a->tracks;
  if (rbpIsNumber(s->style)) {
    // Track 0 is the alpha and also the lifetime, here 75 frames of delay and 30 of fading. Track
    // 1 is the scale, tracks 2, 3 and 4 add up to the rise, and track 5 is the pulse of a critical
    // number.
    t[0] = rbpCurve(2, 1.0f, 0.0f, -75, 30, 0);
    t[1] = rbpCurve(2, 1.0f, 1.0f, 0, 30, 0);
    t[2] = rbpCurve(16, 8, 0, 0, 30, 40);
    t[3] = rbpCurve(16, 0, 0, -30, 15, 12);
    t[4] = rbpCurve(4, 0, 64, -75, 30, 0);
    t[5] = rbpCurve(16, 1.0f, 1.15f, -10, 20, 1.0f);
  } else if (s->style == 6 || s->style == 7) {
    // These styles live 75 frames, 45 of them before the fade starts. Track 2 alone lifts them,
    // from 16 to 64; track 1 stays unset because their scale is fixed at 1.
    t[0] = rbpCurve(2, 1.0f, 0.0f, -45, 30, 0);
    t[2] = rbpCurve(2, 16, 64, 0, 45, 0);
  } else {
    t[0] = rbpCurve(2, 1.0f, 0.0f, -75, 30, 0);
    // Markers shrink from double to normal size in 12 frames and do not rise.
    t[1] = rbpCurve(2, 2.0f, 1.0f, 0, 12, 0);
  }
}

bool rbpDamageUpdate(PopupManager* m, PopupEntry*, PopupState* s) {
  RbDamageAnim* a = rbpAnim(s);
  // Ends the pop-up when it has no actor or has faded below one percent, before any position is
  // worked out.
  if (a == nullptr || a->actor == nullptr || tweenGetValue(a->tracks[0]) < 0.01f) return false;
  // While the actor is in the battle the pop-up follows it as actor and camera move. Once the
  // actor is gone the last screen position stays, and the animation runs to its end there.
  if (rbpActorPresent(a->actor) && m->project != nullptr) {
    float p[3];
    rbpAnchor(a->actor, p);
    float sx = 0.0f, sy = 0.0f;
    if (m->project(p[0], p[1], p[2], &sx, &sy)) {
      s->screenX = sx;
      s->screenY = sy;
    }
  }
  const float step = rbpStep();
  for (TweenCurve& t : a->tracks) rbpAdvance(t, step);
  return a->tracks[0].time < a->tracks[0].duration;
}

void rbpDamageStyle(PopupManager*, PopupEntry*, PopupState* s, PopupDrawState* d) {
  RbDamageAnim* a = rbpAnim(s);
  if (a == nullptr) return;
  const float alpha = tweenGetValue(a->tracks[0]);
  float scale = 1.0f;
  if (rbpIsNumber(s->style)) {
    scale = tweenGetValue(a->tracks[1]);
    // Uses the end value of the pulse track as a constant, so a critical number is drawn 1.15
    // times larger before rbpDamageGlyph multiplies the moving pulse on top.
    if ((s->flags & kRbPopCritical) != 0) scale *= a->tracks[5].end;
  } else if (rbpIsMarker(s->style)) {
    scale = tweenGetValue(a->tracks[1]);
  }
  d->scaleX = d->scaleY = scale;
  const RbpColour c = rbpStyleColour(s->style);
  uiPopupColorTop(d, c.top[0], c.top[1], c.top[2], alpha);
  uiPopupColorBottom(d, c.bottom[0], c.bottom[1], c.bottom[2], alpha);
}

void rbpDamageGlyph(PopupManager* m, PopupEntry*, PopupState* s, PopupDrawState* d, int32_t i) {
  RbDamageAnim* a = rbpAnim(s);
  if (a == nullptr) return;
  if (rbpIsNumber(s->style)) {
    // Screen y grows downward, so the summed rise is negated. The last of the three tracks ends at
    // 64 and carries the number upward while it fades.
    d->offsetY = -(tweenGetValue(a->tracks[2]) + tweenGetValue(a->tracks[3]) + tweenGetValue(a->tracks[4]));
    if ((s->flags & kRbPopCritical) != 0) {
      // The digits pulse one after another, the rightmost first.
      TweenCurve f = a->tracks[5];
      // The curve is a copy, so shifting its time leaves the shared track alone. Digit i runs 2i
      // frames behind: digit 3 starts its pulse 6 frames after digit 0.
      f.time -= 2.0f * static_cast<float>(i);
      const float r = tweenGetRate(f);
      const float u = tweenGetValueAt(f, r);
      d->scaleX *= u;
      d->scaleY *= u;
      for (int k = 0; k < 4; ++k) {
        for (int ch = 0; ch < 3; ++ch) {
          const float target = ch == 0 ? 1.0f : 0.6f;
          // Draws the corner colours toward (1, 0.6, 0.6) as the pulse advances. Style 18 has that
          // colour already, so the change shows on critical numbers of other styles.
          d->corners[k][ch] = tweenInterpolate(16, d->corners[k][ch], target, r, 0.0f);
        }
      }
      const float grow = (u - 1.15f) * uiPopupDigitW(m, 0);
      // Growth beyond 1.15 pushes the digits apart to the left, more for those further left: with
      // 5 units of growth digit 2 moves by 2 * 5 * 0.6 = 6.
      if (grow > 0.0f) d->offsetX -= static_cast<float>(i) * grow * 0.6f;
    }
  } else if (s->style == 6 || s->style == 7) {
    d->offsetY = -tweenGetValue(a->tracks[2]);
    // Runs after rbpDamageStyle has set the green gradient, so glyph 0 alone gets a white top.
    if (s->style == 7 && i == 0) uiPopupColorTopRGB(d, 1.0f, 1.0f, 1.0f);
  } else {
    d->offsetY = 0.0f;
  }
}

// ---- Count callbacks ----

RbCountPool* rbpCountOf(PopupManager* m) { return m == &g_rbpTotal.manager ? &g_rbpTotal : &g_rbpHit; }
RbCountAnim* rbpCountAnim(PopupState* s) { return static_cast<RbCountAnim*>(s->user); }

void rbpCountInit(PopupManager* m, PopupEntry*, PopupState* s) {
  RbCountPool* p = rbpCountOf(m);
  RbCountAnim* a = rbpCountAnim(s);
  if (a == nullptr) return;
  *a = RbCountAnim{};
  // A count lives 90 frames, 75 at full strength and 15 fading, unless a newer one replaces it.
  a->tracks[0] = rbpCurve(2, 1.0f, 0.0f, -75, 15, 0);
  if (!p->total) {
    a->tracks[1] = rbpCurve(2, 1.0f, 1.0f, 0, 15, 0.35f);
    a->tracks[2] = rbpCurve(2, 1.0f, 1.0f, -10, 15, 0.2f);
    // A slide whose end is 0 marks a count that has not been pushed aside yet; rbpCountUpdate
    // tests for that. Hits keep the slide in track 3 because tracks 1 and 2 both pulse, while a
    // total has one pulse and keeps it in track 2.
    a->tracks[3] = rbpCurve(1, 0, 0, 0, 0, 0);
  } else {
    a->tracks[1] = rbpCurve(2, 1.0f, 1.0f, 0, 15, 0.2f);
    a->tracks[2] = rbpCurve(1, 0, 0, 0, 0, 0);
  }
  // From here on the previous count no longer matches current, and its next update sends it away.
  p->current = a;
  p->fade = rbpCurve(8, 1.0f, 0.0f, 0, 30, 0);
}

// The index must match the layout set in rbpCountInit.
TweenCurve& rbpSlide(RbCountPool* p, RbCountAnim* a) { return a->tracks[p->total ? 2 : 3]; }

bool rbpCountUpdate(PopupManager* m, PopupEntry*, PopupState* s) {
  RbCountPool* p = rbpCountOf(m);
  RbCountAnim* a = rbpCountAnim(s);
  if (a == nullptr) return false;
  const float step = rbpStep();
  TweenCurve& slide = rbpSlide(p, a);
  // Happens once per count, since the slide's end is nonzero afterwards. The fade restarts from
  // three quarters of the present alpha: a count at 1.0 drops to 0.75 and is gone 30 frames later.
  if (a != p->current && slide.end == 0.0f) {
    // An older count moves up out of the way while it fades.
    a->tracks[0] = rbpCurve(8, 0.75f * tweenGetValue(a->tracks[0]), 0.0f, 0, 30, 0);
    slide = rbpCurve(2, 0, p->total ? -24.0f : -50.0f, 0, 30, 0);
  }
  if (a != p->current) rbpAdvance(slide, step);
  rbpAdvance(a->tracks[0], step);
  rbpAdvance(a->tracks[1], step);
  // In a total, track 2 is the slide, which was advanced above; stepping it here as well would
  // move it at double speed.
  if (!p->total) rbpAdvance(a->tracks[2], step);
  if (a->tracks[0].time >= a->tracks[0].duration) {
    // rbpCountProc reads the alpha through current, so the pointer must not outlive its count.
    if (p->current == a) p->current = nullptr;
    return false;
  }
  return true;
}

// Left empty because rbpCountGlyph sets colour, alpha and scale digit by digit.
void rbpCountStyle(PopupManager*, PopupEntry*, PopupState*, PopupDrawState*) {}

// The pulse scale of digit k of a count, whose pulse lags the digit right of it, and the rate of its
// first pulse track.
float rbpCountDigitScale(const RbCountPool* p, const RbCountAnim* a, int32_t k, float* rate) {
  TweenCurve b = a->tracks[1];
  // Digit 2 lags by 10 frames in a hit count and by 6 in a total. The shift is made on a copy of
  // the track.
  b.time -= (p->total ? 3.0f : 5.0f) * static_cast<float>(k);
  const float r = tweenGetRate(b);
  float scale = tweenGetValueAt(b, r);
  if (!p->total) {
    TweenCurve c = a->tracks[2];
    c.time -= 5.0f * static_cast<float>(k);
    // A hit count has two pulses whose scales multiply; the second starts 10 frames after the
    // first and has the same lag per digit.
    scale *= tweenGetValue(c);
  }
  if (rate != nullptr) *rate = r;
  return scale;
}

void rbpCountGlyph(PopupManager* m, PopupEntry* e, PopupState* s, PopupDrawState* d, int32_t i) {
  RbCountPool* p = rbpCountOf(m);
  RbCountAnim* a = rbpCountAnim(s);
  if (a == nullptr) return;
  d->offsetY = tweenGetValue(rbpSlide(p, a));
  float r = 0.0f;
  const float scale = rbpCountDigitScale(p, a, i, &r);
  const float alpha = tweenGetValue(a->tracks[0]);
  if (!p->total) {
    // k follows the digit's pulse from 0 to 1 and turns it from white to red: at k = 1 the top is
    // (1, 0.45, 0.35) and the bottom (1, 0.3, 0.2).
    const float k = tweenInterpolate(8, 0.0f, 1.0f, r, 0.0f);
    uiPopupColorTop(d, 1.0f, 1.0f - 0.55f * k, 1.0f - 0.65f * k, alpha);
    uiPopupColorBottom(d, 1.0f, 1.0f - 0.7f * k, 1.0f - 0.8f * k, alpha);
  } else {
    uiPopupAlphaAll(d, alpha);
  }
  d->scaleX = d->scaleY = scale;
  // A glyph quad grows from its left edge; the counts end at the screen's right edge, so each digit
  // pulses leftward from its cell's right edge instead of past it, and moves aside by what the digits
  // right of it have grown, so a pulse never covers its left neighbour.
  uint32_t v = e->value < 0 ? 0u - static_cast<uint32_t>(e->value) : static_cast<uint32_t>(e->value);
  // Peels the decimal digits off from the right, so v % 10 is digit k. For value 120 and i = 1 it
  // adds the growth of the 0 and then of the 2. A digit 20 wide at scale 1.2 moves things 4 to the
  // left.
  for (int32_t k = 0; k <= i; ++k, v /= 10) {
    const float grown = k == i ? scale : rbpCountDigitScale(p, a, k, nullptr);
    d->offsetX -= m->glyphs[v % 10].width * (grown - 1.0f);
  }
}

// ---- Windows and tasks ----

int32_t rbpManagerProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  // The user data must be a PopupManager here but a whole RbCountPool in rbpCountProc; rbpCreate
  // pairs each proc with its pointer and the casts do not check it.
  auto* m = static_cast<PopupManager*>(wndGetUserData(win));
  if (msg == kWndMsgDrawAfterBack && m != nullptr) {
    primFlush();
    uiPopupDraw(m);
  }
  return wndDefProc(win, msg, a, b);
}

// The counter's animation is drawn under the newest count, faded with it.
int32_t rbpCountProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* p = static_cast<RbCountPool*>(wndGetUserData(win));
  if (msg == kWndMsgDrawAfterBack && p != nullptr) {
    primFlush();
    if (p->current != nullptr && p->anim != nullptr) {
      // Without a current count the animation is not drawn, though older counts may still be
      // fading in the manager.
      p->anim->SetAlpha(tweenGetValue(p->current->tracks[0]));
      p->anim->Draw(924.0f, p->total ? 78.0f : 30.0f, 0.0f);
      primFlush();
    }
    uiPopupDraw(&p->manager);
  }
  return wndDefProc(win, msg, a, b);
}

SsaPlayer* rbpCounterAnim(int32_t word) {
  DbBattleParts* parts = dbGetBattlePartsBlock();
  const SsaPlayer* source = parts != nullptr ? parts->words[word].player : nullptr;
  if (source == nullptr) return nullptr;
  SsaPlayer* p = rbMainNewSsaPlayer();
  if (p == nullptr) return nullptr;
  // The pool gets a player of its own, copied from the shared one, so its frame and alpha can
  // change without touching the source. rbpFreeCounterAnim gives it back.
  p->CopyFrom(source);
  p->ClearLoop();
  p->SetFrame(0.0f);
  return p;
}

void rbpFreeCounterAnim(RbCountPool& p) {
  if (p.anim != nullptr) rbMainFreeSsaPlayer(p.anim);
  // Cleared so that a second release or a later draw finds no player.
  p.anim = nullptr;
}

void rbpDrawDrops() {
  for (const RbDropItem& d : g_rbpDrop.items) {
    if ((d.flags & 0x1u) == 0) continue;
    // Icon used when the item number is 0 or the item is not in the database; otherwise the item's
    // category picks the icon.
    int32_t icon = 313;
    if (d.item != 0) {
      if (const stItem* item = dbSearchItem(d.item)) icon = dbGetItemCategoryIcon(dbItemGetCategory(item));
    }
    WndResSprite sprite;
    if (!wndResGetIcon(icon, &sprite)) continue;
    float px = 0.0f, py = 0.0f, depth = 0.0f;
    // An anchor that cannot be projected hides its item for this frame, but rbDropItemStep keeps
    // moving it.
    if (!gameCoreProjectToScreen(d.anchor[0], d.anchor[1], d.anchor[2], &px, &py, &depth)) continue;
    // Scales 1280 by 720 projection coordinates to the 960 by 544 screen and moves them 48 down:
    // (640, 360) becomes (480, 320).
    const float sx = px * 0.75f, sy = py * 544.0f / 720.0f + 48.0f;
    PrimSprite s{};
    s.width = sprite.width * 1.35f;
    s.height = sprite.height * 1.35f;
    s.scaleX = s.scaleY = 1.0f;
    s.r = s.g = s.b = 1.0f;
    s.a = d.alpha;
    s.texture = sprite.texture;
    s.texcoordMode = 1;
    s.texcoord[0] = sprite.uL;
    s.texcoord[1] = sprite.vT;
    s.texcoord[2] = sprite.uR;
    s.texcoord[3] = sprite.vB;
    // Position and bounce are offsets from the projected anchor, so the icon stays with its place
    // in the scene when the camera moves. Half the enlarged size is taken off to centre it.
    primDrawSprite(&s, sx + d.x - s.width * 0.5f, sy + d.y - s.height * 0.5f, 0.0f);
  }
}

int32_t rbpDropProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (msg == kWndMsgDrawAfterBack) rbpDrawDrops();
  return wndDefProc(win, msg, a, b);
}

// Makes a window over the full 960 by 544 screen, without frame or transition. The user data is
// attached only after wndCreate returns; the procs that use it test it for null.
WndObject* rbpWindow(const char* name, int32_t (*proc)(WndObject*, uint32_t, int32_t, intptr_t), void* user) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.frameType = 0;
  desc.x = 0.0f;
  desc.y = 0.0f;
  desc.w = 960.0f;
  desc.h = 544.0f;
  desc.proc = proc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win != nullptr) wndSetUserData(win, user);
  return win;
}

void rbpCloseWindow(WndObject*& win) {
  if (win != nullptr) wndClose(win);
  win = nullptr;
}

// One task function serves the four pop-up tasks; kind tells it which pool to step and which to
// release.
struct RbpTaskWork {
  PruvTask** slot;
  int32_t kind;  // 0 damage, 1 hit, 2 total, 3 drop
};

// Counts the frames since an actor last got a pop-up. After 82.5 frames for numbers or 52.5 for
// the other texts, the next one starts again in lane 0; rbDamageAdd restarts the timer.
void rbpStackTimers() {
  const float step = rbpStep();
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (a->damageStackTimer < 82.5f) a->damageStackTimer += step;
    else a->damageStack = 0;
    if (a->hitStackTimer < 52.5f) a->hitStackTimer += step;
    else a->hitStack = 0;
  }
}

int rbpTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbpTaskWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  if (mode == kPruvTaskDestroy) {
    switch (w->kind) {
      case 0: rbDamageRelease(); break;
      case 1: rbHitRelease(); break;
      case 2: rbTotalDamageRelease(); break;
      default: rbDropItemRelease(); break;
    }
    // Comes after the release, since the switch above still reads the task's work.
    rbSubTaskEnd(task, w);
  } else if (mode >= kPruvTaskRun) {
    switch (w->kind) {
      case 0:
        uiPopupUpdate(&g_rbpDamage.manager);
        // Repeated at each run, so the stacking among the pop-up windows follows the order in
        // which their tasks run.
        if (g_rbpDamage.window != nullptr) wndSendToBack(g_rbpDamage.window);
        // Done in the damage task alone. It covers both timers of each actor, and a second caller
        // would make them run too fast.
        rbpStackTimers();
        break;
      case 1:
      case 2: {
        RbCountPool& p = w->kind == 1 ? g_rbpHit : g_rbpTotal;
        rbCountStep(&p, sysGetFrameRate());
        if (p.window != nullptr) wndSendToBack(p.window);
        break;
      }
      default:
        rbDropItemStep(&g_rbpDrop, sysGetFrameRate());
        if (g_rbpDrop.window != nullptr) wndSendToBack(g_rbpDrop.window);
        break;
    }
  }
  return kPruvRunChildren;
}

PruvTask* rbpCreate(BattleWork* battle, PruvTask** slot, int32_t kind) {
  static const char* const kNames[] = {"RB_Damage", "RB_Hit", "RB_TotalDamage", "RB_DropItem"};
  static const int32_t kPriorities[] = {-2000, -3500, -3000, -2100};
  // Under the HUD task their windows go to the back before the action order's and the plates' do, so
  // the numbers draw over the plates; and they stop with the HUD when the battle pauses.
  PruvTask* hud = battle != nullptr ? battle->subTasks[kRbTaskHud] : nullptr;
  // A missing HUD task is passed on as a null parent.
  PruvTask* t = rbSubTaskCreateUnder(hud, battle, slot, kNames[kind], kPriorities[kind], kPriorities[kind], rbpTask,
                                     sizeof(RbpTaskWork));
  if (t == nullptr) return nullptr;
  auto* w = static_cast<RbpTaskWork*>(rbSubTaskWorkOf(gtfGetManager(), t));
  if (w != nullptr) w->kind = kind;
  switch (kind) {
    case 0:
      rbDamageInit(&g_rbpDamage);
      g_rbpDamage.window = rbpWindow("RB_Damage", rbpManagerProc, &g_rbpDamage.manager);
      break;
    case 1:
      rbCountInit(&g_rbpHit, false);
      // Initialising the pool resets its contents, so the counter animation and the window are
      // attached after it.
      g_rbpHit.anim = rbpCounterAnim(kRbHitAnimPart);
      g_rbpHit.window = rbpWindow("RB_Hit", rbpCountProc, &g_rbpHit);
      break;
    case 2:
      rbCountInit(&g_rbpTotal, true);
      g_rbpTotal.anim = rbpCounterAnim(kRbTotalAnimPart);
      g_rbpTotal.window = rbpWindow("RB_TotalDamage", rbpCountProc, &g_rbpTotal);
      break;
    default:
      // Overwrites the whole pool, window pointer included, so the window has to be stored
      // afterwards.
      g_rbpDrop = RbDropItemPool{};
      g_rbpDrop.window = rbpWindow("RB_DropItem", rbpDropProc, &g_rbpDrop);
      break;
  }
  return t;
}

PruvTask* rbpDamageCreate(BattleWork* battle, PruvTask** slot) {
  PruvTask* t = rbpCreate(battle, slot, 0);
  // The dropped items have no slot of their own in the table; they live with the damage numbers.
  if (t != nullptr && g_rbpDropTask == nullptr) g_rbpDropTask = rbpCreate(battle, &g_rbpDropTask, 3);
  return t;
}
PruvTask* rbpHitCreate(BattleWork* battle, PruvTask** slot) { return rbpCreate(battle, slot, 1); }
PruvTask* rbpTotalCreate(BattleWork* battle, PruvTask** slot) { return rbpCreate(battle, slot, 2); }

// Adapts the skill effect's untyped result pointer to rbDamageShowResult; the pointer must be to
// an RbCalcResult.
void rbpShowForEffect(const void* result, RbCharaWork* actor, int32_t style) {
  rbDamageShowResult(static_cast<const RbCalcResult*>(result), actor, style);
}

}  // namespace

RbDamagePool* rbDamageGetPool() { return &g_rbpDamage; }
RbCountPool* rbHitGetPool() { return &g_rbpHit; }
RbCountPool* rbTotalDamageGetPool() { return &g_rbpTotal; }
RbDropItemPool* rbDropItemGetPool() { return &g_rbpDrop; }

void rbDamageInit(RbDamagePool* p) {
  if (p == nullptr) return;
  // The window pointer is carried across the wipe, or an open window would be lost and could not
  // be closed later.
  WndObject* win = p->window;
  *p = RbDamagePool{};
  p->window = win;
  uiPopupReset(&p->manager);
  uiPopupInit(&p->manager, p->entries, kRbDamageEntries);
  // Digits 0..9 take sprites 39..48. Glyph 10 is the text of style 6.
  for (int32_t d = 0; d < 10; ++d) uiPopupSetDigitSprite(&p->manager, d, 39 + d);
  uiPopupSetDigitSprite(&p->manager, 10, 142);
  uiPopupSetDigitSprite(&p->manager, 11, 143);
  for (int32_t i = 0; i < 5; ++i) {
    // Glyphs 12..16 take sprites 149..153 and glyphs 17..21 take 144..148. rbDamageAdd reaches
    // them as style + 4: style 8 uses glyph 12 and style 17 uses glyph 21.
    uiPopupSetDigitSprite(&p->manager, 12 + i, 149 + i);
    uiPopupSetDigitSprite(&p->manager, 17 + i, 144 + i);
  }
  p->manager.project = rbpProject;
  // The manager hands out one element of anims per entry as its user pointer, hence the element
  // size; the array must have as many elements as there are entries.
  uiPopupSetCallbacks(&p->manager, p->anims, kRbDamageEntries, sizeof(RbDamageAnim), rbpDamageInit, rbpDamageUpdate,
                      rbpDamageStyle, rbpDamageGlyph);
}

void rbCountInit(RbCountPool* p, bool total) {
  if (p == nullptr) return;
  WndObject* win = p->window;
  SsaPlayer* anim = p->anim;
  *p = RbCountPool{};
  p->window = win;
  p->anim = anim;
  // Set again after the wipe because the callbacks choose their tracks, lags and distances by it.
  p->total = total;
  uiPopupReset(&p->manager);
  uiPopupInit(&p->manager, p->entries, kRbCountEntries);
  // Totals share the damage digits from sprite 39, while hit counts have their own from 69.
  for (int32_t d = 0; d < 10; ++d) uiPopupSetDigitSprite(&p->manager, d, (total ? 39 : 69) + d);
  uiPopupSetParamA(&p->manager, 1.0f);
  uiPopupSetParamC(&p->manager, -2.0f);
  uiPopupSetCallbacks(&p->manager, p->anims, kRbCountEntries, sizeof(RbCountAnim), rbpCountInit, rbpCountUpdate,
                      rbpCountStyle, rbpCountGlyph);
}

void rbDamageRelease() {
  // The window goes first because its proc draws from the manager that is reset next.
  rbpCloseWindow(g_rbpDamage.window);
  uiPopupReset(&g_rbpDamage.manager);
}
void rbHitRelease() {
  rbpCloseWindow(g_rbpHit.window);
  uiPopupReset(&g_rbpHit.manager);
  // Freed after the window is closed, since rbpCountProc draws this player.
  rbpFreeCounterAnim(g_rbpHit);
}
void rbTotalDamageRelease() {
  rbpCloseWindow(g_rbpTotal.window);
  uiPopupReset(&g_rbpTotal.manager);
  rbpFreeCounterAnim(g_rbpTotal);
}

void rbCountStep(RbCountPool* p, float frameRate) {
  if (p == nullptr) return;
  uiPopupUpdate(&p->manager);
  if (p->anim == nullptr || p->manager.pauseCount > 0) return;
  p->anim->Update(frameRate);
  // A second update in the same step plays the total's animation at twice the speed of the hit
  // count's.
  if (p->total) p->anim->Update(frameRate);
}
void rbDropItemRelease() { rbpCloseWindow(g_rbpDrop.window); }

void rbDamageShowResult(const RbCalcResult* r, RbCharaWork* actor, int32_t style) {
  if (r == nullptr) return;
  // The request as it stands shows a miss: value 0 in style 6. A miss returns with nothing else
  // shown.
  RbDamageRequest q{0x104, 0, 6};
  if ((r->flags & kRbMiss) != 0) {
    rbDamageAdd(q, actor);
    return;
  }
  if (style == 3) {
    // Style 3 shows only how the element worked. A factor above 1 gives element + 13 and one below
    // 1 gives element + 8, so element 2 at 1.5 is style 15. A factor of exactly 1 shows nothing.
    if (r->elementFactor > 1.0f) q.style = r->element + 13;
    else if (r->elementFactor < 1.0f) q.style = r->element + 8;
    else return;
    // An element that leads outside the marker styles is dropped here, because rbDamageAdd would
    // treat it as another kind of pop-up.
    if (q.style < 8 || q.style > 17) return;
    rbDamageAdd(q, actor);
    return;
  }
  const uint32_t crit = (r->flags & kRbCritical) != 0 ? kRbPopCritical : 0u;
  static const struct {
    uint32_t flag;
    int32_t icon;
  } kIcons[] = {{0x800, 103}, {0x1000, 104}, {0x2000, 105}, {0x4000, 107}, {0x8000, 117}, {0x10000, 131}};
  for (const auto& k : kIcons) {
    // A result can carry several of these flags. Each one set adds its own pop-up, and the lanes
    // in rbDamageAdd keep them apart.
    if ((r->flags & k.flag) != 0) rbDamageAdd({0x104 | 0x2 | crit, k.icon, 7}, actor);
  }
  // The first amount feeds styles 1 and 4, the second styles 2 and 5; the flag chooses between the
  // two colours.
  const int32_t sp = r->amounts[2], sp2 = r->amounts[3];
  if ((r->flags & 0x20) != 0) rbDamageAdd({0x104 | crit, sp, 1}, actor);
  if ((r->flags & 0x200) != 0) rbDamageAdd({0x104 | crit, sp, 4}, actor);
  if ((r->flags & 0x40) != 0) rbDamageAdd({0x104 | crit, sp2, 2}, actor);
  if ((r->flags & 0x400) != 0) rbDamageAdd({0x104 | crit, sp2, 5}, actor);
  // Critical damage changes to style 18 as well as carrying the critical flag, while other
  // critical amounts keep their style.
  if ((r->flags & kRbDamage) != 0) rbDamageAdd({0x104 | crit, r->amounts[0], crit != 0 ? 18 : 0}, actor);
  if ((r->flags & kRbHealed) != 0) rbDamageAdd({0x104 | crit, r->amounts[0], 3}, actor);
  if ((r->flags & kRbRevived) != 0 && actor != nullptr) rbCharaForceDown(actor);
}

bool rbDamageAdd(const RbDamageRequest& q, RbCharaWork* actor) {
  if (!rbpHudRuns(8)) return false;
  RbDamagePool* p = &g_rbpDamage;
  // Must be set before the add calls below, because rbpDamageInit copies it into the new entry.
  p->currentActor = actor;
  float at[3];
  rbpAnchor(actor, at);
  const bool hitLane = q.style == 6 || q.style == 7;
  const bool marker = rbpIsMarker(q.style);
  int32_t lane = 0;
  // Numbers and the texts of styles 6 and 7 count their lanes separately. Markers take no lane and
  // sit one digit height below the anchor.
  if (actor != nullptr && !marker) lane = hitLane ? actor->hitStack : actor->damageStack;
  const float h0 = uiPopupDigitH(&p->manager, 0);
  const int32_t value = std::abs(q.value);
  bool ok = false;
  if (marker) {
    ok = uiPopupAddAnchored1(&p->manager, q.style + 4, q.style, at[0], at[1], at[2], value, q.flags, 0.0f, h0);
  } else if (q.style == 6) {
    ok = uiPopupAddAnchored1(&p->manager, 10, q.style, at[0], at[1], at[2], value, q.flags, 0.0f,
                             -h0 * static_cast<float>(lane));
  } else if (q.style == 7) {
    // Style 7 passes its value unchanged; the other styles pass the magnitude, so a negative
    // amount is shown without its sign.
    ok = uiPopupAddAnchored2(&p->manager, q.style, at[0], at[1], at[2], q.value, q.flags, 0.0f,
                             -h0 * static_cast<float>(lane));
  } else {
    // A lane is one digit height: in lane 2 with digits 20 high, the number starts 40 above the
    // anchor.
    ok = uiPopupAddAnchored0(&p->manager, q.style, at[0], at[1], at[2], value, q.flags, 0.0f,
                             -h0 * static_cast<float>(lane));
  }
  if (ok && actor != nullptr && !marker) {
    int32_t& counter = hitLane ? actor->hitStack : actor->damageStack;
    // The lane moves on only when the pop-up was really added. It runs 0, 1, 2, 3 and back to 0,
    // so a fifth number in quick succession shares the first one's place.
    counter = (counter + 1) % 4;
    (hitLane ? actor->hitStackTimer : actor->damageStackTimer) = 0.0f;
  }
  if (ok) QV_LOG_INFO("battle: pop-up style %d value %d", q.style, value);
  return ok;
}

void rbDamageUpdate(RbDamagePool* pool) {
  if (pool != nullptr) uiPopupUpdate(&pool->manager);
}
void rbDamagePause() { uiPopupPause(&g_rbpDamage.manager); }
void rbDamageResume() { uiPopupResume(&g_rbpDamage.manager); }

void rbHitShow(int32_t n) {
  // A single hit is no combo, so counts of 1 or less show nothing.
  if (n <= 1 || !rbpHudRuns(5)) return;
  if (uiPopupAdd(&g_rbpHit.manager, 0, 952.0f, 24.0f, n, 0, 0.0f, 0.0f)) {
    g_rbpHit.lastCount = n;
    // The animation is shared by successive counts and starts over with each new one.
    if (g_rbpHit.anim != nullptr) g_rbpHit.anim->SetFrame(0.0f);
    QV_LOG_INFO("battle: hit count %d", n);
  }
}

void rbTotalDamageShow(int32_t n) {
  if (!rbpHudRuns(5)) return;
  // Unlike the hit count there is no lower limit, so a total of 0 is shown too. It stands 48 below
  // the hit count at the same right edge.
  if (uiPopupAdd(&g_rbpTotal.manager, 0, 952.0f, 72.0f, n, 0, 0.0f, 0.0f)) {
    // Each new total plays the counter from its start as the hit count does.
    if (g_rbpTotal.anim != nullptr) g_rbpTotal.anim->SetFrame(0.0f);
    QV_LOG_INFO("battle: chain damage %d", n);
  }
}

void rbHitClear() { uiPopupClearAll(&g_rbpHit.manager); }
void rbTotalDamageClear() { uiPopupClearAll(&g_rbpTotal.manager); }
void rbHitPause() { uiPopupPause(&g_rbpHit.manager); }
void rbHitResume() { uiPopupResume(&g_rbpHit.manager); }
void rbTotalDamagePause() { uiPopupPause(&g_rbpTotal.manager); }
void rbTotalDamageResume() { uiPopupResume(&g_rbpTotal.manager); }

void rbDropItemShow(RbCharaWork* actor) {
  if (actor == nullptr || actor->actor.unit == nullptr || !rbpHudRuns(8)) return;
  const RbUnitDrops* drops = rbCalcGetUnitDrops(actor->actor.unit);
  if (drops == nullptr || drops->count <= 0) return;
  float at[3];
  rpgActorGetPos(&actor->actor, &at[0], &at[1], &at[2]);
  // Items start at half the actor's height, at most 0.5 up: a height of 0.8 gives 0.4, a height of
  // 1.6 gives 0.5.
  at[1] += std::fmin(rpgActorGetHeight(&actor->actor) * 0.5f, 0.5f);
  int32_t ids[kRbUnitDropIds];
  // Keeps the copy within the local array whatever count the drops carry.
  const int32_t n = drops->count < kRbUnitDropIds ? drops->count : kRbUnitDropIds;
  for (int32_t i = 0; i < n; ++i) ids[i] = static_cast<int32_t>(drops->ids[i]);
  rbDropItemThrow(&g_rbpDrop, ids, n, at);
}

int32_t rbDropItemThrow(RbDropItemPool* pool, const int32_t* ids, int32_t count, const float anchor[3]) {
  if (pool == nullptr || ids == nullptr || count <= 0) return 0;
  // Centres the spread of sideways speeds: three items get -36, 0 and 36 before the random part.
  const float start = -static_cast<float>(count - 1) * 36.0f * 0.5f;
  int32_t thrown = 0;
  for (int32_t i = 0; i < count; ++i) {
    RbDropItem* d = nullptr;
    for (RbDropItem& it : pool->items) {
      if ((it.flags & 0x1u) == 0) {
        d = &it;
        break;
      }
    }
    // An id of 0 or a full pool skips this item without stopping the loop. A skipped item still
    // uses up its index, so the others keep their speed and delay.
    if (d == nullptr || ids[i] == 0) continue;
    *d = RbDropItem{};
    d->life = 90.0f;
    d->item = ids[i];
    // The items leave one after another, at 20, 23 and 26 frames for the first three.
    d->delay = 20.0f + 3.0f * static_cast<float>(i);
    std::memcpy(d->anchor, anchor, sizeof d->anchor);
    // Scatters the start by -1.99 to 2 sideways, and on the next line by -3.99 to 4 vertically.
    d->x = 2.0f - static_cast<float>(crtRand() % 400) / 100.0f;
    d->y = 4.0f - static_cast<float>(crtRand() % 800) / 100.0f;
    d->vx = 36.0f * static_cast<float>(i) + start + 2.0f - static_cast<float>(crtRand() % 400) / 100.0f;
    // Negative is upward: the throw starts at 7.25 to 8.74 per frame and gravity turns it round.
    d->vy = -7.25f - static_cast<float>(crtRand() % 150) / 100.0f;
    d->gravity = 0.8f;
    d->floor = 32.0f;
    d->serial = pool->serial++;
    d->flags = 0x1u;
    ++thrown;
  }
  return thrown;
}

void rbDropItemStep(RbDropItemPool* pool, float frameRate) {
  if (pool == nullptr) return;
  const float s = frameRate > 0.0f ? 60.0f / frameRate : 1.0f;
  for (RbDropItem& d : pool->items) {
    if ((d.flags & 0x1u) == 0) continue;
    d.delay -= s;
    // A waiting item neither moves nor ages, so its 90 frames of life begin after the delay.
    if (d.delay > 0.0f) continue;
    d.delay = 0.0f;
    // 5 % slower per 60-fps frame whatever the frame rate.
    d.vx *= std::pow(0.95f, s);
    // The speed changes before the position does, so the new speed already applies to this step.
    d.vy += d.gravity * s;
    d.x += d.vx * s;
    d.y += d.vy * s;
    if (d.y > d.floor) {
      // Put back on the floor before the bounce, so it cannot sink through. The speed reverses and
      // loses a quarter: 8 downward becomes 6 upward.
      d.y = d.floor;
      d.vy *= -0.75f;
    }
    // Fades in by half per frame and, in the last 10 frames of life, out by a tenth per frame; the
    // clamp below keeps the result in 0..1.
    d.alpha += (d.life < 10.0f ? -0.1f : 0.5f) * s;
    d.alpha = std::fmin(std::fmax(d.alpha, 0.0f), 1.0f);
    d.life -= s;
    // Resetting the slot clears its in-use bit, so rbDropItemThrow can take it again.
    if (d.life <= 0.0f) d = RbDropItem{};
  }
}

void rbPopupAssumeHud(bool on) { g_rbpAssumeHud = on; }

// Covers the three pools that have a pop-up manager. Dropped items have none and are not held by
// this call.
void rbPopupsPause(bool pause) {
  if (pause) {
    rbDamagePause();
    rbHitPause();
    rbTotalDamagePause();
  } else {
    rbDamageResume();
    rbHitResume();
    rbTotalDamageResume();
  }
}

void rbPopupRegister(BattleParts* parts) {
  if (parts != nullptr) {
    // No creator is entered for the dropped items, because rbpDamageCreate makes their task along
    // with its own.
    parts->create[kRbTaskDamage] = rbpDamageCreate;
    parts->create[kRbTaskHit] = rbpHitCreate;
    parts->create[kRbTaskTotalDamage] = rbpTotalCreate;
    parts->dropItemShow = rbDropItemShow;
  }
  // The skill effects get their hooks even when parts is null, so this half does not depend on the
  // battle's table.
  RbSkillEffectShow show;
  show.result = rbpShowForEffect;
  show.hits = rbHitShow;
  show.chainDamage = rbTotalDamageShow;
  rbSkillEffectSetShow(show);
}
