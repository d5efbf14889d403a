// Fever: BattleFeverTime plays the start and end sequences (white flash, animation, music, voice) and
// switches the fever state; BattleFeverFrame draws the looping frame around the screen while it lasts.
// Both live under BattleMain, not the HUD, so they keep running while the battle stands still.

#include <algorithm>
#include <cmath>

#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "database/state/DbInventory.h"
#include "database/state/DbPlayStats.h"
#include "database/core/DbShared.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbField.h"
#include "game/battle/RbTurnActor.h"
#include "game/battle/hud/BattleHud.h"
#include "game/battle/hud/BiInternal.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgDungeon.h"
#include "graphics/prim/Prim.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr int32_t kBifTimePart = 37;
constexpr int32_t kBifAuraPart = 39;
constexpr int32_t kBifFramePart0 = 40;
constexpr int32_t kBifFramePart1 = 41;
constexpr int32_t kBifFeverBgm = 10;
constexpr int32_t kBifFeverVoice = 70;
constexpr int32_t kBifFeverCue = 58;
constexpr uint32_t kBifCurve = 2;
// A start animation that never reports its end holds the battle this long at most.
constexpr float kBifStartWaitMax = 300.0f;

BattleFeverFrameWork* biffWork(PruvTask* task) { return static_cast<BattleFeverFrameWork*>(biTaskWork(task)); }
BattleFeverTimeWork* biftWork(PruvTask* task) { return static_cast<BattleFeverTimeWork*>(biTaskWork(task)); }

// State 2 is the one treated as paused. A null task or a missing manager counts as running, so
// biffProc then skips the extra evaluation.
bool biftTaskPaused(PruvTask* task) {
  PruvTaskManager* m = gtfGetManager();
  return task != nullptr && m != nullptr && m->GetTaskState(task) == 2;
}

// Hands out the parts block's own player, not a copy as biPartPlayerCopy makes. Nothing here
// releases it. Null when the block is missing.
const SsaPlayer* biftAuraSource() {
  DbBattleParts* parts = dbGetBattlePartsBlock();
  return parts != nullptr ? parts->words[kBifAuraPart].player : nullptr;
}

void biftMiniStatusAura(bool on) {
  simpleUnitStatusSetFever(rdMainGetUnitStatusTask(), on ? biftAuraSource() : nullptr);
}

// ---- Frame ----

int32_t biffProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* w = static_cast<BattleFeverFrameWork*>(wndGetUserData(win));
  // The shown flag gates everything: biFeverFrameHide takes the frame off the screen at once,
  // without a fade. The work is null once the destroy step has cleared the window's user data.
  if (w == nullptr || (w->flags & kFeverFrameShown) == 0) return 0;
  const float a = wndGetAlpha(win);
  if (a <= 0.0f) return 0;
  if (msg == kWndMsgDrawAfterBack) {
    biPlayerDraw(w->players[0], 34.0f, 34.0f, a);
    // This player is passed a constant alpha of 1, so it does not follow the fade as the first one
    // does. The test for an alpha of 0 above is what makes it vanish.
    biPlayerDraw(w->players[1], 0.0f, 0.0f, 1.0f);
  } else if (msg == kWndMsgTick && biftTaskPaused(rbMainGetHudFeverFrame())) {
    // While the task is paused its players keep their frame but are evaluated again.
    biPlayerAdvance(w->players[0], true);
    biPlayerAdvance(w->players[1], true);
  }
  return 0;
}

void biffMakeWindow(BattleFeverFrameWork* w) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "BattleFeverFrameWindow";
  desc.frameType = 0;
  desc.proc = biffProc;
  desc.transProc = wndTransNone;
  w->window = wndCreate(&desc);
  // Without a window the task still runs: biFeverFrameStep moves the alpha on and returns before
  // it touches a window.
  if (w->window == nullptr) return;
  wndSetUserData(w->window, w);
  wndSetAlpha(w->window, w->alpha);
  w->windowMade = 1;
}

int biffTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattleFeverFrameWork* w = biffWork(task);
  if (w == nullptr) return 0;
  if (mode == kPruvTaskCreate) {
    w->players[0] = biPartPlayerCopy(kBifFramePart0, true);
    w->players[1] = biPartPlayerCopy(kBifFramePart1, true);
    biffMakeWindow(w);
  } else if (mode == kPruvTaskDestroy) {
    if (w->window != nullptr) {
      // The window is cut off from the work before it closes, and the players are released last. A
      // message that still reaches biffProc then finds null instead of a released player.
      wndSetUserData(w->window, nullptr);
      w->window = wndClose(w->window);
    }
    biPlayerRelease(&w->players[0]);
    biPlayerRelease(&w->players[1]);
  } else if (mode == kPruvTaskRun) {
    biFeverFrameStep(w, biFrameScale());
  }
  return 0;
}

// ---- Time ----

void biftDraw(const BattleFeverTimeWork* w) {
  const float a = tweenGetValue(w->animFade);
  const float f = tweenGetValue(w->flashFade);
  // animFade scales both the animation and the flash, so near 0 there is nothing worth drawing.
  // With animFade at 0.5 and a full flash, the white is drawn at 0.5.
  if (a < 0.01f) return;
  if ((w->flags & kFeverAnimPlaying) != 0) biPlayerDraw(w->player, 0.0f, 0.0f, a);
  if (f > 0.0f) {
    primSetBlendMode(kPrimBlendAdd);
    uiDrawRect(0.0f, 0.0f, 0.0f, 960.0f, 544.0f, 1.0f, 1.0f, 1.0f, f * a);
    // The blend mode outlives this call, so it goes back to alpha or whatever is drawn next would
    // be added too.
    primSetBlendMode(kPrimBlendAlpha);
  }
}

int32_t biftProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* w = static_cast<BattleFeverTimeWork*>(wndGetUserData(win));
  if (w != nullptr && msg == kWndMsgDrawAfterBack) biftDraw(w);
  return 0;
}

void biftMakeWindow(BattleFeverTimeWork* w) {
  // This fade only starts to move with the first fever, because biFeverTimeStep returns early
  // while kFeverActive is clear. Later fevers find it already at 1.
  if (!biFadeHeadsFor(w->animFade, 1.0f)) biFadeTo(&w->animFade, 1.0f, 20.0f, kBifCurve);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "BattleFeverTimeWindow";
  desc.frameType = 0;
  desc.proc = biftProc;
  desc.transProc = wndTransNone;
  w->window = wndCreate(&desc);
  if (w->window == nullptr) return;
  wndSetUserData(w->window, w);
  wndSetAlpha(w->window, 0.0f);
  w->windowMade = 1;
}

void biftFade(TweenCurve* fade, float from, float to, float frames) {
  // biFadeTo starts from the current value, so `from` has to be set first.
  biFadeSet(fade, from);
  biFadeTo(fade, to, frames, kBifCurve);
}

// Runs one step per call, after biFeverTimeStep has advanced the fades. Steps 0 and 1 raise the
// white and switch the state behind it, step 2 waits for the animation, and the last one starts
// the music.
void biftStartSequence(BattleFeverTimeWork* w) {
  switch (w->step) {
    case 0:
      biftFade(&w->flashFade, 0.0f, 1.0f, 10.0f);
      // Counted on from here through the whole fever, not just this sequence: biftEndSequence
      // compares it with kFeverMinFrames.
      w->elapsed = 0.0f;
      // Kept for biftEndSequence, which plays this music again when the fever is over.
      w->savedBgm = gameCoreGetBgmId();
      mmBgmStop(1, 0);
      if (RbCharaWork* actor = rbTurnGetActor()) biVoiceRestart(actor, kBifFeverVoice, -1);
      w->step = 1;
      break;
    case 1:
      // The flash is full after 10 sixtieths but the step waits for 12, so the screen is wholly
      // white for a moment before the switch.
      if (!biFadeDone(w->flashFade) || w->elapsed < 12.0f) break;
      biftFade(&w->flashFade, 1.0f, 0.0f, 60.0f);
      w->flags |= kFeverAnimPlaying;
      if (w->player != nullptr) {
        // The same copy serves each fever, so it still stands where the last one left it and has
        // to be rewound.
        w->player->SetFrame(0.0f);
        w->player->ClearLoop();
        biPlayerAdvance(w->player, false);
      }
      mmSePlayUnique(1, kBifFeverCue);
      // From here the state, the frame and the aura change together while the white covers the
      // screen, so none of them is seen to pop in.
      dbSetFeverActive(1);
      dbAddStat(DbStat::FeverCount, 1);
      biFeverFrameShow(rbMainGetHudFeverFrame());
      biftMiniStatusAura(true);
      rbDrawSetVisible(true);
      // The sub-tasks stand still until step 2 thaws them. That step must therefore be reached
      // even when the animation never ends, which is what startWait ensures.
      rbMainFreezeSubTasks();
      w->startWait = 0.0f;
      w->step = 2;
      QV_LOG_INFO("battle: fever starts");
      break;
    case 2: {
      // Starts as ended, so without a player only the flash has to fade before the battle goes on.
      uint8_t ended = 1;
      if (w->player != nullptr) w->player->IsEnd(&ended);
      w->startWait += biFrameScale();
      const bool timedOut = w->startWait >= kBifStartWaitMax;
      if (!((ended != 0 && biFadeDone(w->flashFade)) || timedOut)) break;
      if (timedOut) QV_LOG_WARN("battle: the fever animation did not end; the battle goes on");
      rbDrawEndScene(1);
      rbMainThawSubTasks();
      QV_LOG_INFO("battle: the fever start is over");
      w->step = 3;
      break;
    }
    default:
      // Only the sequence is over. kFeverActive stays set with mode 0, so biFeverIsBusy turns
      // false while biFeverTimeStep keeps counting elapsed until biFeverEnd.
      gameCorePlayBgm(kBifFeverBgm);
      w->mode = 0;
      w->flags &= ~kFeverAnimPlaying;
      w->step = 0;
      break;
  }
}

void biftEndSequence(BattleFeverTimeWork* w) {
  switch (w->step) {
    case 0:
      biftFade(&w->flashFade, 0.0f, 1.0f, 60.0f);
      w->step = 1;
      break;
    case 1:
      // A fever ended early holds the full white here until kFeverMinFrames have passed since its
      // start.
      if (!biFadeDone(w->flashFade) || w->elapsed < kFeverMinFrames) break;
      biftFade(&w->flashFade, 1.0f, 0.0f, 60.0f);
      dbSetFeverActive(0);
      biFeverFrameHide(rbMainGetHudFeverFrame());
      biftMiniStatusAura(false);
      gameCorePlayBgm(w->savedBgm);
      w->step = 2;
      QV_LOG_INFO("battle: fever ends");
      break;
    default:
      // kFeverActive may go only once the flash is gone. Without it biFeverTimeStep stops
      // advancing the fades, and the white would stay where it was.
      if (!biFadeDone(w->flashFade)) break;
      w->flags &= ~kFeverActive;
      w->mode = 0;
      w->step = 0;
      break;
  }
}

int biftTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattleFeverTimeWork* w = biftWork(task);
  if (w == nullptr) return 0;
  if (mode == kPruvTaskCreate) {
    w->windowMade = 0;
    w->player = biPartPlayerCopy(kBifTimePart, false);
    biftMakeWindow(w);
  } else if (mode == kPruvTaskDestroy) {
    if (w->window != nullptr) {
      wndSetUserData(w->window, nullptr);
      w->window = wndClose(w->window);
    }
    biPlayerRelease(&w->player);
  } else if (mode == kPruvTaskRun) {
    biFeverTimeStep(w, biFrameScale());
  }
  return 0;
}

}  // namespace

// ---- Fever frame ----

PruvTask* biFeverFrameCreate(PruvTask* parent, BattleFeverFrameWork* work, int32_t priority) {
  // The caller owns the work and must keep it alive as long as the task. It is wiped here, so it
  // must not belong to a running task.
  if (work == nullptr) return nullptr;
  *work = {};
  work->alpha = work->targetAlpha = 1.0f;
  return biTaskCreate(parent, "BattleFeverFrame", priority, biffTask, work);
}

void biFeverFrameShow(PruvTask* task) {
  if (BattleFeverFrameWork* w = biffWork(task)) w->flags |= kFeverFrameShown;
}
void biFeverFrameHide(PruvTask* task) {
  if (BattleFeverFrameWork* w = biffWork(task)) w->flags &= ~kFeverFrameShown;
}
void biFeverFrameSetShown(PruvTask* task, bool on) {
  if (on) biFeverFrameShow(task);
  else biFeverFrameHide(task);
}

void biFeverFrameSetAlpha(PruvTask* task, float value, bool atOnce) {
  BattleFeverFrameWork* w = biffWork(task);
  // A value set while the frame is hidden is dropped, not kept for the next show.
  if (w == nullptr || (w->flags & kFeverFrameShown) == 0) return;
  w->targetAlpha = std::clamp(value, 0.0f, 1.0f);
  if (atOnce) w->alpha = w->targetAlpha;
}

bool biFeverFrameIsFading(PruvTask* task) {
  const BattleFeverFrameWork* w = biffWork(task);
  // The exact comparison works because biFeverFrameStep sets the alpha to the target itself at the
  // end.
  return w != nullptr && (w->flags & kFeverFrameShown) != 0 && w->alpha != w->targetAlpha;
}

void biFeverFrameStep(BattleFeverFrameWork* w, float frameScale) {
  if (w == nullptr || (w->flags & kFeverFrameShown) == 0) return;
  // Twelve steps of a twelfth must land on the target despite rounding.
  const float step = frameScale / 12.0f;
  // From 0 to 1 at a frame scale of 2 a step is 1/6, so the fade takes six calls. The small margin
  // catches a remainder that rounding left just above one step.
  if (std::fabs(w->targetAlpha - w->alpha) <= step * 1.0001f) w->alpha = w->targetAlpha;
  else w->alpha += w->alpha < w->targetAlpha ? step : -step;
  if (w->window == nullptr) return;
  wndSetAlpha(w->window, w->alpha);
  // At alpha 0 the animations stand still and go on from the same frame when the alpha rises
  // again.
  if (w->alpha != 0.0f) {
    biPlayerAdvance(w->players[0], false);
    biPlayerAdvance(w->players[1], false);
    wndSendToBack(w->window);
  }
}

// ---- Fever time ----

PruvTask* biFeverTimeCreate(PruvTask* parent, BattleFeverTimeWork* work, int32_t priority) {
  if (work == nullptr) return nullptr;
  *work = {};
  // Both fades need a value before the task exists, since its create step tests animFade and
  // starts it from there.
  biFadeSet(&work->animFade, 0.0f);
  biFadeSet(&work->flashFade, 0.0f);
  return biTaskCreate(parent, "BattleFeverTime", priority, biftTask, work);
}

// Only sets the mode; biftStartSequence does the work from the next task step on. An end sequence
// under way gives way to the new start.
void biFeverStart(PruvTask* task) {
  BattleFeverTimeWork* w = biftWork(task);
  if (w == nullptr) return;
  w->flags = kFeverActive;
  if (w->mode == 1) return;
  w->mode = 1;
  w->step = 0;
  if (w->window != nullptr) wndBringToFront(w->window);
}

// The animated end needs an active fever. In any other case the state, frame and aura are cleared
// at once, even if no fever was on, so the call also serves as a reset.
void biFeverEnd(PruvTask* task, bool animated) {
  BattleFeverTimeWork* w = biftWork(task);
  if (w == nullptr) return;
  const bool active = (w->flags & kFeverActive) != 0;
  if (active && animated && w->mode == 2) return;  // already ending
  if (active && animated) {
    w->mode = 2;
  } else {
    dbSetFeverActive(0);
    biFeverFrameHide(rbMainGetHudFeverFrame());
    biftMiniStatusAura(false);
    w->mode = 0;
    w->flags &= ~kFeverActive;
  }
  w->step = 0;
}

bool biFeverIsBusy(PruvTask* task) {
  const BattleFeverTimeWork* w = biftWork(task);
  return w != nullptr && (w->flags & kFeverActive) != 0 && w->mode != 0;
}

void biFeverTimeStep(BattleFeverTimeWork* w, float frameScale) {
  if (w == nullptr || (w->flags & kFeverActive) == 0) return;
  // The fades move before the sequence runs, so its biFadeDone tests see this frame's values.
  biFadeAdvance(&w->animFade, frameScale);
  biFadeAdvance(&w->flashFade, frameScale);
  if ((w->flags & kFeverAnimPlaying) != 0) biPlayerAdvance(w->player, false);
  if (w->window != nullptr) wndSetAlpha(w->window, tweenGetValue(w->animFade));
  if (w->mode == 1) biftStartSequence(w);
  else if (w->mode == 2) biftEndSequence(w);
  // Added after the sequence, so the frame in which step 0 clears it already counts.
  w->elapsed += frameScale;
}
