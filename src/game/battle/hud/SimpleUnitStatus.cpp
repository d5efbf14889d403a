// The party's mini status: up to four small windows at the bottom of the screen, one per formation
// member, sliding up when shown and down when hidden, with a compact variant at the right.

#include <cstdio>

#include "base/Log.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "database/core/DbShared.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbParty.h"
#include "database/tables/DbTables.h"
#include "game/battle/hud/BattleHud.h"
#include "game/battle/hud/BiInternal.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RpgActionOrder.h"
#include "game/rpg/RpgField.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/system/System.h"
#include "runtime/task/PruvTask.h"
#include "runtime/util/Random.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"

namespace {

// HP and SP numbers: mint when full, red at 0 HP, white otherwise.
void miniValueColour(int32_t value, int32_t max, bool hp, float c[3]) {
  // White is the base, and the cases below change only what differs; mint keeps green at 1.
  c[0] = c[1] = c[2] = 1.0f;
  // The check on max keeps an empty record from looking full: HP 0 of 0 falls through to red, and
  // SP 0 of 0 stays white.
  if (value >= max && max > 0) {
    c[0] = 0.756863f;
    c[2] = 0.964706f;
  } else if (hp && value <= 0) {
    c[0] = 1.0f;
    c[1] = 0.152941f;
    c[2] = 0.066667f;
  }
}

// Resting heights of the window tops. The slides run between one of these and miniBelowY, which
// lies ten units past the bottom of the screen.
constexpr float kMiniShownY = 441.0f;
constexpr float kMiniCompactY = 470.0f;
constexpr float kMiniSlideFrames = 20.0f;
// The parts sheet's small digits, cut four rows below the top of their sprite cells (the sprites 8
// to 17), whose glyphs stand in the cells' lower rows.
constexpr float kMiniDigitRowY = 88.0f;

// The parts sheet, reached as the sprite table reaches the global textures.
TextureRecord* miniDigitSheet() {
  // The host's lookup comes first when one is installed; otherwise the database supplies the same
  // texture number.
  const UiSpriteHost& host = uiSpriteGetHost();
  return host.globalTexture != nullptr ? host.globalTexture(235) : dbGetGlobalTexture(235);
}

SimpleUnitStatusWork* miniWork(PruvTask* task) { return static_cast<SimpleUnitStatusWork*>(biTaskWork(task)); }

float miniShownY(const SimpleUnitStatusWork* w) { return w->compact != 0 ? kMiniCompactY : kMiniShownY; }
float miniBelowY() { return wndScaleScreenH(1.0f) + 10.0f; }

// The slot's member is among the current turn's targets.
bool miniTargeted(const MiniStatusSlot& s) {
  const BattleParts& parts = rbMainGetParts();
  if (parts.turnTargets == nullptr || s.record == nullptr) return false;
  // Zeroed and bounded twice: entries that are not filled in are skipped as null, and a returned
  // count above kRbActorMax cannot run past the array.
  RbCharaWork* targets[kRbActorMax] = {};
  const int32_t n = parts.turnTargets(targets, kRbActorMax);
  for (int32_t i = 0; i < n && i < kRbActorMax; ++i) {
    const stChara* r = targets[i] != nullptr && targets[i]->actor.unit != nullptr ? rpgUnitGetRecord(targets[i]->actor.unit) : nullptr;
    // Compared by character id, so a target whose unit holds another record of the same character
    // still matches.
    if (r != nullptr && dbCharaGetId(r) == dbCharaGetId(s.record)) return true;
  }
  return false;
}

void miniTick(MiniStatusSlot& s, WndObject* win) {
  const float frames = biFrameScale();
  // The flash value swings between 0 and 1 at 0.025 a frame, 40 frames each way. The clamps also
  // set the direction, so a slot starting at 0 gets its speed from the lower one.
  s.flashValue += frames * s.flashSpeed;
  if (s.flashValue <= 0.0f) {
    s.flashValue = 0.0f;
    s.flashSpeed = 0.025f;
  } else if (s.flashValue >= 1.0f) {
    s.flashValue = 1.0f;
    s.flashSpeed = -0.025f;
  }
  RpgUnit* next = rpgCoreNextActor();
  const stChara* nextRecord = next != nullptr ? rpgUnitGetRecord(next) : nullptr;
  const bool mine = nextRecord != nullptr && nextRecord == s.record;
  // With nobody next, both fades snap to rest. Otherwise the glow starts moving only when its
  // current target disagrees with whose turn it is; without that test each tick would restart the
  // 20-frame fade and it would never finish.
  if (next == nullptr) {
    biFadeSet(&s.glowFade, 0.0f);
    biFadeSet(&s.popFade, 1.0f);
  } else if (biFadeHeadsFor(s.glowFade, 1.0f) && !mine) {
    biFadeTo(&s.glowFade, 0.0f, 20.0f, kTweenEaseOut);
  } else if (biFadeHeadsFor(s.glowFade, 0.0f) && mine && !dbCharaIsDead(s.record)) {
    s.reserved = 0;
    biFadeTo(&s.glowFade, 1.0f, 20.0f, kTweenEaseOut);
    biFadeSet(&s.popFade, 2.5f);
    biFadeTo(&s.popFade, 1.0f, 20.0f, kTweenEaseOut);
  }
  biFadeAdvance(&s.glowFade, frames);
  biFadeAdvance(&s.popFade, frames);
  wndInvalidate(win);
  // All slots share one glow player, so only the slot whose turn it is advances it. If each slot
  // did, the glow would run up to four times too fast. The aura players are one per slot and
  // advance separately.
  if (mine) biPlayerAdvance(s.glow, false);
  biPlayerAdvance(s.auraPlayer, false);
}

void miniDraw(MiniStatusSlot& s, WndObject* win) {
  if (s.record == nullptr) return;
  float e = 0.0f;
  float r = 1.0f, g = 1.0f, b = 1.0f;
  // A targeted member is lifted by 16, and the portrait pulses between orange and white: at flash
  // 0 the tint is 0.953, 0.596, 0.114, and at flash 1 all three reach 1. The lift is added to
  // every y below so the parts stay together.
  if (miniTargeted(s)) {
    const float m = s.flashValue;
    e = -16.0f;
    r = 0.952941f + 0.047059f * m;
    g = 0.596078f + 0.403922f * m;
    b = 0.113725f + 0.886275f * m;
  }
  const float x = wndGetClientX(win);
  const float y = wndGetClientY(win);
  // Taken from the slot, not from the work's compact setting, because a switch made during a slide
  // reaches the slots only when the slide ends.
  const bool compact = (s.flags & kMiniSlotCompact) != 0;
  const float sc = compact ? 0.7f : 1.0f;
  // Aura and glow are drawn before the frame so that they lie behind it.
  biPlayerDraw(s.auraPlayer, x + 100.0f, y + e + 63.0f, 1.0f);
  if (!compact) {
    const float glow = tweenGetValue(s.glowFade);
    if (glow >= 0.01f) biPlayerDraw(s.glow, x + 124.0f, y + 24.0f + e, glow);
  }
  // The shake value is the reach of the jolt: at 8 each axis moves by 6 to 8 either way, picked
  // anew on each draw. Only the frame and portrait use it, so the gauges and numbers stay
  // readable.
  const float t = tweenGetValue(s.shakeFade);
  float dx = 0.0f, dy = 0.0f;
  if (t > 0.0f) {
    dx = randLookRangeF(0.75f * t, t) * (randLookRange(0, 1) == 0 ? -1.0f : 1.0f);
    dy = randLookRangeF(0.75f * t, t) * (randLookRange(0, 1) == 0 ? -1.0f : 1.0f);
  }
  uiDrawSpritePartA(1, x + sc * dx, y + sc * dy + e, 0.0f, sc, sc, 1.0f);
  float fx = 0.0f, fy = 0.0f, fw = 0.0f, fh = 0.0f;
  if (TextureRecord* face = dbCharaGetFaceBattle(s.record, &fx, &fy, &fw, &fh)) {
    const bool dead = dbCharaIsDead(s.record);
    SpriteDrawParam sprite{};
    // The portrait is drawn at half its size in the texture. The pivot is then set to 0 so that it
    // is placed by its top left corner, like the frame.
    sprDrawParamInit(&sprite, fw * 0.5f, fh * 0.5f);
    sprite.pivotX = sprite.pivotY = 0.0f;
    sprite.scaleX = sprite.scaleY = sc;
    sprDrawParamSetTexture(&sprite, face, static_cast<int32_t>(fx), static_cast<int32_t>(fy), static_cast<int32_t>(fw),
                           static_cast<int32_t>(fh));
    // A dead member's portrait is darkened, with green kept a little stronger than red and blue.
    // This multiplies the target tint, so both can show together.
    sprite.r = dead ? r * 0.4f : r;
    sprite.g = dead ? g * 0.5f : g;
    sprite.b = dead ? b * 0.4f : b;
    uiDrawPrimSprite(&sprite, x + sc * dx, y + e + sc * dy, 0.0f);
  }
  const int32_t hp = dbCharaGetHp(s.record), maxHp = dbCharaGetMaxHp(s.record);
  const int32_t sp = dbCharaGetSp(s.record), maxSp = dbCharaGetMaxSp(s.record);
  const float hx = compact ? x + 55.0f : x + 74.0f, hy = y + e + (compact ? 30.0f : 48.0f);
  const float sx = hx, sy = y + e + (compact ? 44.0f : 76.0f);
  // The ratio is worked out in floats, 50 of 200 giving 0.25, and a maximum of 0 shows an empty
  // gauge instead of dividing by zero.
  uiDrawGauge(0, hx, hy, 0.0f, 1.0f, maxHp > 0 ? static_cast<float>(hp) / static_cast<float>(maxHp) : 0.0f, sc, 1.0f, false);
  uiDrawGauge(1, sx, sy, 0.0f, 1.0f, maxSp > 0 ? static_cast<float>(sp) / static_cast<float>(maxSp) : 0.0f, sc, 1.0f, false);
  if (!compact) {
    float c[3] = {1.0f, 1.0f, 1.0f};
    miniValueColour(hp, maxHp, true, c);
    SpriteDrawParam digits[5];
    // Right-aligned at the gauge's end, as the status cards draw their numbers: read left to right
    // from there, five places run out of the window.
    if (uiDigitsSetup(digits, miniDigitSheet(), 5, hp, 333, kMiniDigitRowY, 14, 14, 1, false, c[0], c[1], c[2], 1.0f))
      uiDigitsDraw(digits, 5, hx + 117.0f, hy - 4.0f, 0.0f, 1.0f, 1);
    // The colour and digit arrays are reused from the HP number. Passing false keeps an SP of 0
    // white.
    miniValueColour(sp, maxSp, false, c);
    if (uiDigitsSetup(digits, miniDigitSheet(), 5, sp, 333, kMiniDigitRowY, 14, 14, 1, false, c[0], c[1], c[2], 1.0f))
      uiDigitsDraw(digits, 5, sx + 117.0f, sy - 4.0f, 0.0f, 1.0f, 1);
  }
  biStatusIconRow(s.statusCursor, s.record, x + 12.0f, y + 11.0f + e, 1.0f, true);
}

int32_t miniProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  // The user data is attached only after wndCreate returns, so messages sent during creation
  // arrive with a null slot and go straight to the default proc.
  auto* s = static_cast<MiniStatusSlot*>(wndGetUserData(win));
  if (s != nullptr && msg == kWndMsgTick) miniTick(*s, win);
  if (s != nullptr && msg == kWndMsgDrawAfterBack) miniDraw(*s, win);
  return wndDefProc(win, msg, a, b);
}

// Packs the filled slots side by side. With members in slots 0 and 2, they take the first and
// second x position. Windows of empty slots keep their old place, which does not show because
// miniDraw returns without a record. The y is read back and kept, so this may run in the middle of
// a slide.
void miniLayout(SimpleUnitStatusWork* w) {
  int32_t present = 0;
  for (const MiniStatusSlot& s : w->slots) present += s.record != nullptr ? 1 : 0;
  float xs[kMiniSlots] = {};
  simpleUnitStatusLayoutX(present, w->compact != 0, xs);
  int32_t k = 0;
  for (int32_t i = 0; i < kMiniSlots; ++i) {
    if (w->slots[i].record == nullptr) continue;
    if (WndObject* win = w->windows[i]; win != nullptr) {
      float x = 0.0f, y = 0.0f;
      wndGetPos(win, &x, &y);
      wndSetPos(win, xs[k], y, false);
    }
    ++k;
  }
}

// Makes only the windows that are missing and then lays out the whole row, which needs the members
// read beforehand. The result reports window 0 alone: that window stands for the row wherever the
// code asks whether it exists.
bool miniMakeWindows(SimpleUnitStatusWork* w, float y) {
  for (int32_t i = 0; i < kMiniSlots; ++i) {
    if (w->windows[i] != nullptr) continue;
    char name[32];
    std::snprintf(name, sizeof(name), "RPGMiniStatusWindow_%d", i + 1);
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = name;
    desc.frameType = 0;
    desc.y = y;
    desc.w = 225.0f;
    desc.h = 88.0f;
    desc.proc = miniProc;
    desc.transProc = wndTransNone;
    w->windows[i] = wndCreate(&desc);
    if (w->windows[i] == nullptr) continue;
    wndSetUserData(w->windows[i], &w->slots[i]);
    wndSetEdging(w->windows[i], true);
    wndSetFont(w->windows[i], 0, 18, 22);
    // Handed over again on creation, so that a window made after an aura was set up draws with the
    // current players.
    w->slots[i].auraPlayer = w->auraPlayers[i];
    w->slots[i].glow = w->glowPlayer;
  }
  miniLayout(w);
  return w->windows[0] != nullptr;
}

void miniCloseWindows(SimpleUnitStatusWork* w) {
  for (WndObject*& win : w->windows) {
    if (win != nullptr) wndClose(win);
    win = nullptr;
  }
}

void miniSetY(SimpleUnitStatusWork* w, float y) {
  for (WndObject* win : w->windows) {
    if (win == nullptr) continue;
    float x = 0.0f, oy = 0.0f;
    wndGetPos(win, &x, &oy);
    wndSetPos(win, x, y, false);
    wndInvalidate(win);
  }
}

// Changes the look and the x positions but not the height, which is left to the show and slide
// code.
void miniApplyCompact(SimpleUnitStatusWork* w) {
  for (MiniStatusSlot& s : w->slots) {
    if (w->compact != 0) {
      s.flags |= kMiniSlotCompact;
    } else {
      s.flags &= ~kMiniSlotCompact;
    }
  }
  miniLayout(w);
}

// One slide step towards `target`; true once there.
bool miniSlide(SimpleUnitStatusWork* w, float target, float frames) {
  // A finished tween means that no slide is under way yet, so this first call only sets one up. It
  // starts from window 0's real height, which lets a slide be reversed halfway without a jump.
  // Callers start a slide by giving the tween a fixed value with biFadeSet.
  if (biFadeDone(w->slide)) {
    float x = 0.0f, y = target;
    if (w->windows[0] != nullptr) wndGetPos(w->windows[0], &x, &y);
    biFadeSet(&w->slide, y);
    biFadeTo(&w->slide, target, kMiniSlideFrames, kTweenEaseOut);
    return false;
  }
  biFadeAdvance(&w->slide, frames);
  miniSetY(w, tweenGetValue(w->slide));
  if (!biFadeDone(w->slide)) return false;
  // True is returned in the same call that ends the tween. The caller has to clear its sliding
  // flag then, or the next step would begin a new slide.
  biFadeSet(&w->slide, target);
  // A compact switch asked for during the slide is carried out only now, so the row does not
  // change size and spacing while moving.
  if ((w->flags & kMiniCompactPending) != 0) {
    w->flags &= ~kMiniCompactPending;
    miniApplyCompact(w);
  }
  return true;
}

// Compares the slots with the live party: who stands in each formation place, whether they are
// transformed and whether they are alive. Life is 1 for alive and 2 for dead.
bool miniPartyChanged(const SimpleUnitStatusWork* w) {
  for (int32_t i = 0; i < kMiniSlots; ++i) {
    const MiniStatusSlot& s = w->slots[i];
    const int32_t id = dbGetFormationMember(i);
    const stChara* ref = s.record != nullptr ? s.record : dbSearchCharaPlayer(0);
    if (ref == nullptr || id != dbCharaGetId(ref)) {
      // An empty slot whose formation place names nobody, or someone not in the party, counts as
      // unchanged. Otherwise each step would read the members again and log the same warning.
      if (!(s.record == nullptr && (id <= 0 || dbSearchPartyMember(id) == nullptr))) return true;
    }
    if (s.record == nullptr) continue;
    if (s.transformed != (dbCharaIsTransformed(s.record) ? 1 : 0)) return true;
    const bool dead = dbCharaIsDead(s.record);
    if ((s.life == 1 && dead) || (s.life == 2 && !dead)) return true;
  }
  return false;
}

int miniTask(PruvTaskManager*, int mode, PruvTask* task) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr) return 0;
  if (mode == kPruvTaskCreate) {
    w->glowPlayer = biPartPlayerCopy(3, true);
    for (int32_t i = 0; i < kMiniSlots; ++i) {
      MiniStatusSlot& s = w->slots[i];
      s = MiniStatusSlot{};
      s.index = i;
      s.life = 2;
      s.flags = w->compact != 0 ? kMiniSlotCompact : 0;
      s.statusCursor[1] = 5;
      biFadeSet(&s.idleFade, 1.0f);
      s.glow = w->glowPlayer;
    }
    // Members come before windows, because the layout made with the windows depends on how many
    // slots are filled.
    simpleUnitStatusReadMembers(w);
    biFadeSet(&w->slide, 0.0f);
    bool made = false;
    // Mode 0 starts below the screen and slides in, mode 2 starts hidden with no windows, and
    // other modes stand in place at once.
    if (w->mode != 2) made = miniMakeWindows(w, w->mode == 0 ? miniBelowY() : kMiniShownY);
    if (w->mode == 0) w->flags |= kMiniSlidingIn;
    if (!made || w->mode == 2) w->flags |= kBiHidden;
  } else if (mode == kPruvTaskDestroy) {
    // The windows go first, since they draw with the players released after them. The aura copies
    // are freed by setting the fever source to null.
    miniCloseWindows(w);
    simpleUnitStatusSetFever(task, nullptr);
    biPlayerRelease(&w->glowPlayer);
  } else if (mode == kPruvTaskRun) {
    simpleUnitStatusStep(w, biFrameScale());
  }
  return 0;
}

// The field's mini-status glue reaches the task through these.
void miniHookShow(PruvTask* task, bool show, bool atOnce) {
  if (show) {
    simpleUnitStatusShow(task, atOnce);
  } else {
    simpleUnitStatusHide(task, atOnce);
  }
}
void miniHookCompact(PruvTask* task, bool on) { simpleUnitStatusSetCompact(task, on); }
bool miniHookAbsent(PruvTask* task) { return simpleUnitStatusIsAbsent(task); }

}  // namespace

PruvTask* SimpleUnitStatusTask(PruvTask* parent, int32_t mode, SimpleUnitStatusWork* work, bool compact,
                               int32_t priority) {
  if (work == nullptr) return nullptr;
  *work = SimpleUnitStatusWork{};
  // The work is the caller's and is wiped first. Mode and compact are filled in before the task
  // exists because its create step reads them.
  work->mode = mode;
  work->compact = compact ? 1 : 0;
  return biTaskCreate(parent, "SimpleUnitStatusTask", priority, miniTask, work);
}

void simpleUnitStatusKill(PruvTask* task) { biTaskKill(task); }

void simpleUnitStatusShow(PruvTask* task, bool atOnce) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr) return;
  if (atOnce) {
    // Windows at rest are already in place; only an interrupted slide needs moving to its end.
    if ((w->flags & (kMiniSlidingIn | kMiniSlidingOut)) != 0) miniSetY(w, miniShownY(w));
    w->flags &= ~(kBiHidden | kMiniSlidingIn | kMiniSlidingOut);
    biFadeSet(&w->slide, miniShownY(w));
    if (w->windows[0] == nullptr && !miniMakeWindows(w, miniShownY(w))) w->flags |= kBiHidden;
    return;
  }
  // The hidden flag is set as soon as a hide begins, so a call during the slide out gets past this
  // test and turns the windows back. A call while they are shown or sliding in does nothing.
  if ((w->flags & kBiHidden) == 0) return;
  w->flags &= ~(kBiHidden | kMiniSlidingOut);
  w->flags |= kMiniSlidingIn;
  biFadeSet(&w->slide, 0.0f);
  // If the row cannot be made, the flags return to hidden, so a later call can try again.
  if (w->windows[0] == nullptr && !miniMakeWindows(w, miniBelowY())) {
    w->flags &= ~kMiniSlidingIn;
    w->flags |= kBiHidden;
  }
}

// The gradual way marks the row hidden at once but keeps its windows until simpleUnitStatusStep
// has slid them out. Without window 0 there is nothing to slide, and only the flag changes.
void simpleUnitStatusHide(PruvTask* task, bool atOnce) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr) return;
  if (atOnce) {
    miniCloseWindows(w);
    w->flags &= ~(kMiniSlidingIn | kMiniSlidingOut);
    w->flags |= kBiHidden;
    biFadeSet(&w->slide, 0.0f);
    return;
  }
  if ((w->flags & kBiHidden) != 0) return;
  if (w->windows[0] != nullptr) w->flags |= kMiniSlidingOut;
  w->flags &= ~kMiniSlidingIn;
  w->flags |= kBiHidden;
  biFadeSet(&w->slide, 0.0f);
}

// Looks at the window and not at the hidden flag, so it turns true only after the slide out has
// ended. A task without work answers false.
bool simpleUnitStatusIsAbsent(PruvTask* task) {
  const SimpleUnitStatusWork* w = miniWork(task);
  return w != nullptr && w->windows[0] == nullptr;
}

void simpleUnitStatusSetCompact(PruvTask* task, bool on) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr || (w->compact != 0) == on) return;
  w->compact = on ? 1 : 0;
  // Several switches during one slide are harmless: the work holds the latest choice, and that is
  // what gets applied at the end.
  if ((w->flags & (kMiniSlidingIn | kMiniSlidingOut)) != 0) {
    w->flags |= kMiniCompactPending;
  } else {
    miniApplyCompact(w);
  }
}

void simpleUnitStatusSetMarkA(PruvTask* task, int32_t slot, bool on) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr || slot < 0 || slot >= kMiniSlots) return;
  if (on) {
    w->slots[slot].flags |= kMiniSlotInRange;
  } else {
    w->slots[slot].flags &= ~kMiniSlotInRange;
  }
}

void simpleUnitStatusSetMarkB(PruvTask* task, int32_t slot, bool on) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr || slot < 0 || slot >= kMiniSlots) return;
  if (on) {
    w->slots[slot].flags |= kMiniSlotGathered;
  } else {
    w->slots[slot].flags &= ~kMiniSlotGathered;
  }
}

// Gives 0,0 when the slot is out of range or has no window, and either output may be null.
void simpleUnitStatusGetPos(PruvTask* task, int32_t slot, float* x, float* y) {
  float px = 0.0f, py = 0.0f;
  SimpleUnitStatusWork* w = miniWork(task);
  if (w != nullptr && slot >= 0 && slot < kMiniSlots && w->windows[slot] != nullptr) wndGetPos(w->windows[slot], &px, &py);
  if (x != nullptr) *x = px;
  if (y != nullptr) *y = py;
}

// Only leaves a flag for the next step, so several requests before it count as one.
void simpleUnitStatusRequestRefresh(PruvTask* task) {
  if (SimpleUnitStatusWork* w = miniWork(task)) w->flags |= kMiniRefresh;
}

void simpleUnitStatusShake(PruvTask* task, int32_t slot) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr || slot < 0 || slot >= kMiniSlots) return;
  // Starts at a reach of 8 and dies away over 30 frames. A new hit during a shake starts again
  // from 8.
  biFadeSet(&w->slots[slot].shakeFade, 8.0f);
  biFadeTo(&w->slots[slot].shakeFade, 0.0f, 30.0f, kTweenEaseOut);
}

void simpleUnitStatusToFront(PruvTask* task) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr) return;
  for (WndObject* win : w->windows) {
    if (win != nullptr) wndBringToFront(win);
  }
}

// A source gives each slot its own looping copy, and null releases them. The flag makes repeats
// harmless: a second source while the aura is on is ignored and does not leak the first copies.
void simpleUnitStatusSetFever(PruvTask* task, const SsaPlayer* source) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr) return;
  if (source != nullptr && (w->flags & kMiniFeverAura) == 0) {
    for (SsaPlayer*& p : w->auraPlayers) {
      p = rbMainNewSsaPlayer();
      if (p == nullptr) continue;
      p->CopyFrom(source);
      p->SetLoop();
    }
    w->flags |= kMiniFeverAura;
  } else if (source == nullptr && (w->flags & kMiniFeverAura) != 0) {
    for (SsaPlayer*& p : w->auraPlayers) biPlayerRelease(&p);
    w->flags &= ~kMiniFeverAura;
  }
  // Done on every path, because the slots hold plain copies of these pointers and would otherwise
  // keep drawing with released players.
  for (int32_t i = 0; i < kMiniSlots; ++i) w->slots[i].auraPlayer = w->auraPlayers[i];
}

int32_t simpleUnitStatusPartyCount() {
  int32_t n = 0;
  for (int32_t i = 0; i < kMiniSlots; ++i) {
    const int32_t id = dbGetFormationMember(i);
    n += id > 0 && dbSearchPartyMember(id) != nullptr ? 1 : 0;
  }
  return n;
}

void simpleUnitStatusReadMembers(SimpleUnitStatusWork* w) {
  if (w == nullptr) return;
  // All slots are cleared first, so a place that lost its member ends up empty. Slots keep their
  // formation index with gaps left in; miniLayout closes the gaps on screen.
  for (MiniStatusSlot& s : w->slots) {
    s.record = nullptr;
    s.transformed = 0;
    s.life = 2;
  }
  for (int32_t i = 0; i < kMiniSlots; ++i) {
    const int32_t id = dbGetFormationMember(i);
    if (id <= 0) continue;
    stChara* record = dbSearchPartyMember(id);
    if (record == nullptr) {
      QV_LOG_WARN("The vanguard character is not in the party. [id = %d] \"SimpleUnitStatusData::SetUnitNum()\"", id);
      continue;
    }
    MiniStatusSlot& s = w->slots[i];
    s.record = record;
    s.transformed = dbCharaIsTransformed(record) ? 1 : 0;
    s.life = dbCharaIsDead(record) ? 2 : 1;
  }
}

// Writes one x per member and returns how many, leaving the rest of the array alone; it must have
// room for that many, at most kMiniSlots.
int32_t simpleUnitStatusLayoutX(int32_t present, bool compact, float* out) {
  if (present <= 0 || out == nullptr) return 0;
  if (present > kMiniSlots) present = kMiniSlots;
  const float n = static_cast<float>(present);
  // The normal row is centred on 500: four members span 918, so they start at 41, 272, 503 and
  // 734. The compact row is counted back from 974 at 0.7 scale and starts at 331.4, with steps of
  // 159.7.
  float x = (compact ? 974.0f : 500.0f) - ((n - 1.0f) * 6.0f + n * 225.0f) * (compact ? 0.7f : 0.5f);
  for (int32_t i = 0; i < present; ++i, x += compact ? 159.7f : 231.0f) out[i] = x;
  return present;
}

void simpleUnitStatusStep(SimpleUnitStatusWork* w, float frames) {
  if (w == nullptr) return;
  // While held, a slide stands still but keeps its flag, so it goes on once released.
  if ((w->flags & kMiniSlidingIn) != 0 && (w->flags & kMiniHeld) == 0) {
    if (miniSlide(w, miniShownY(w), frames)) w->flags &= ~kMiniSlidingIn;
  } else if ((w->flags & kMiniSlidingOut) != 0 && (w->flags & kMiniHeld) == 0) {
    if (miniSlide(w, miniBelowY(), frames)) {
      w->flags &= ~kMiniSlidingOut;
      // The windows are closed only after they have left the screen; until then they still draw
      // and count as present.
      miniCloseWindows(w);
    }
  }
  // The records must be read again before the layout, which counts them.
  if (miniPartyChanged(w)) {
    simpleUnitStatusReadMembers(w);
    miniLayout(w);
  }
  if ((w->flags & kMiniRefresh) != 0) {
    for (MiniStatusSlot& s : w->slots) biEnemyAdvanceCursors(s.statusCursor);
    w->flags &= ~kMiniRefresh;
  }
  // Marks the first filled slot and clears the mark on all others, so it moves along when the
  // party changes.
  bool first = true;
  for (MiniStatusSlot& s : w->slots) {
    if (s.record != nullptr && first) {
      s.flags |= kMiniSlotFirst;
      first = false;
    } else {
      s.flags &= ~kMiniSlotFirst;
    }
  }
  for (MiniStatusSlot& s : w->slots) biFadeAdvance(&s.shakeFade, frames);
}

void simpleUnitStatusRegisterHooks() {
  // Starts from the hooks already installed and replaces three of them, so those set by others
  // survive.
  RpgFieldHooks h = rpgFieldGetHooks();
  h.miniStatusShow = miniHookShow;
  h.miniStatusSetCompact = miniHookCompact;
  h.miniStatusIsAbsent = miniHookAbsent;
  rpgFieldSetHooks(h);
}
