// AP gauge and skill-name board. The gauge shows the acting member's AP on a 0..1000 ring with the
// pending and charge parts and the fever ring around it; the board is the skill-name bar at the top.

#include <algorithm>
#include <cstring>

#include "database/state/DbInventory.h"
#include "game/battle/hud/BattleHud.h"
#include "game/battle/hud/BiInternal.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "runtime/system/System.h"
#include "runtime/task/PruvTask.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"

namespace {

// This point serves twice: as the window position and as the centre handed to both dials, so
// moving it shifts them together.
constexpr float kBiapX = 832.0f;
constexpr float kBiapY = 145.0f;
// At 8 a step, an empty gauge needs 125 steps to reach 1000.
constexpr int32_t kBiapFill = 8;  // AP a logic frame

BattleApGaugeWork* biapWork(PruvTask* task) { return static_cast<BattleApGaugeWork*>(biTaskWork(task)); }
BattleSkillBoardWork* bisbWork(PruvTask* task) { return static_cast<BattleSkillBoardWork*>(biTaskWork(task)); }

// Each layer is skipped while its fade is at zero. The fever ring has its own fade, so it can show
// while the base is hidden, as long as the window exists to receive draw messages.
void biapDraw(const BattleApGaugeWork* w) {
  const float b = tweenGetValue(w->baseFade);
  const float f = tweenGetValue(w->feverFade);
  const float m = tweenGetValue(w->barFade);
  if (b > 0.0f) biPlayerDraw(w->baseSsa, 0.0f, 0.0f, b);
  if (f > 0.0f) {
    biPlayerDraw(w->feverSsa, 0.0f, 0.0f, f);
    uiDrawFeverDial(kBiapX, kBiapY, 0.0f, f, w->shownFever, dbIsFeverActive() ? 1 : 0);
  }
  // The two fades multiply, so the dial goes out with the base even while barFade stays at 1. With
  // both at 0.5 the dial is drawn at 0.25.
  const float l = m * b;
  if (l <= 0.0f) return;
  float t = 0.0f;
  float r = 0.0f;
  float u = 0.0f;
  biApGaugeFractions(w, &t, &r, &u);
  uiDrawApDial(kBiapX, kBiapY, 0.0f, l, t, r, u);
}

int32_t biapProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* w = static_cast<BattleApGaugeWork*>(wndGetUserData(win));
  if (w != nullptr && msg == kWndMsgDrawAfterBack) biapDraw(w);
  // The players advance on the window's tick, not in the task's run step, so they stand still
  // until biapMakeWindow has made the window.
  if (w != nullptr && msg == kWndMsgTick) {
    biPlayerAdvance(w->baseSsa, false);
    biPlayerAdvance(w->feverSsa, false);
  }
  return wndDefProc(win, msg, a, b);
}

void biapMakeWindow(BattleApGaugeWork* w) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "BattleApGaugeWindow";
  desc.style = 0;
  desc.frameType = 0;
  desc.x = kBiapX;
  desc.y = kBiapY;
  desc.proc = biapProc;
  desc.transProc = wndTransNone;
  w->window = wndCreate(&desc);
  if (w->window == nullptr) return;
  wndSetUserData(w->window, w);
  // Starts invisible; biApGaugeUpdate then copies baseFade into the alpha on every run.
  wndSetAlpha(w->window, 0.0f);
  w->windowMade = 1;
}

// Leaves w->window alone and relies on biApGaugeCreate having cleared the work first.
void biapInit(BattleApGaugeWork* w) {
  biFadeSet(&w->baseFade, 0.0f);
  biFadeSet(&w->feverFade, 0.0f);
  biFadeSet(&w->barFade, 0.0f);
  w->windowMade = 0;
  w->shownAp = 0;
  // A target of -1 means no value is set, which is different from a target of 0.
  // biApGaugeFractions and biApGaugeIsBusy both test for it.
  w->targetAp = -1;
  w->shownAdd = 0;
  w->targetAdd = -1;
  // Shown and target start equal, so the ring does not sweep up from zero when the gauge is
  // created.
  w->shownFever = w->targetFever = dbGetFeverGauge();
  w->busyHold = 0;
  w->baseSsa = biPartPlayerCopy(19, true);
  w->feverSsa = biPartPlayerCopy(20, true);
}

int biapTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattleApGaugeWork* w = biapWork(task);
  if (w == nullptr) return 0;
  if (mode == kPruvTaskCreate) {
    biapInit(w);
  } else if (mode == kPruvTaskDestroy) {
    // The window goes before the players, because its proc draws and advances them through the
    // work pointer.
    if (w->window != nullptr) wndClose(w->window);
    biPlayerRelease(&w->baseSsa);
    biPlayerRelease(&w->feverSsa);
    *w = {};
  } else if (mode == kPruvTaskRun) {
    // The counters move by whole logic steps, while the fades move by the fractional frame scale.
    biApGaugeUpdate(w, sysGetFrameSteps(), biFrameScale(), dbGetFeverGauge());
    if (w->window != nullptr) wndSendToBack(w->window);
  }
  return 0;
}

// ---- Skill board ----

int32_t bisbProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (msg == kWndMsgDrawAfterBack) {
    float x = 0.0f;
    float y = 0.0f;
    wndGetPos(win, &x, &y);
    Bar3Record bar;
    // Position, width and alpha are read from the window on each draw, so the bar follows
    // biSkillBoardSetRaised and the fade without any state of its own.
    if (uiBar3Setup(&bar, 18, 19, 20, x, y + 4.0f, wndGetClientW(win), 1.0f, 1.0f, 1.0f, wndGetAlpha(win),
                    kBar3CentreX | kBar3CentreY))
      uiBar3Draw(&bar);
  }
  return wndDefProc(win, msg, a, b);
}

void bisbMakeWindow(BattleSkillBoardWork* w) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "BattleSkillNameBoardWindow";
  desc.style = 0x1e0;
  desc.frameType = 0;
  desc.x = 480.0f;
  // Picks up a raise that was asked for while no window existed.
  desc.y = w->raised != 0 ? 21.0f : 0.0f;
  desc.h = 64.0f;
  desc.proc = bisbProc;
  desc.transProc = wndTransNone;
  w->window = wndCreate(&desc);
  if (w->window == nullptr) return;
  // The user data here is the text buffer, not the work struct as in the gauge, so bisbProc must
  // not cast it to the work.
  wndSetUserData(w->window, w->text);
  wndSetAlpha(w->window, 0.0f);
  wndSetEdging(w->window, true);
  wndSetTextColour(w->window, 7);
  if (w->text[0] != '\0') wndSetFont(w->window, 0, 19, 23);
  if (w->text[0] != '\0') wndSetText(w->window, w->text, 0.0f, 8.0f, nullptr);
  w->windowMade = 1;
}

int bisbTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattleSkillBoardWork* w = bisbWork(task);
  if (w == nullptr) return 0;
  if (mode == kPruvTaskCreate) {
    w->text[0] = '\0';
    biFadeSet(&w->fade, 0.0f);
    w->raised = 0;
    w->windowMade = 0;
    // Mode 1 starts without a window and waits for biSkillBoardOpen; other modes open straight
    // away. If the window could not be made, the board also counts as hidden, so a later open can
    // try again.
    if (w->mode != 1) bisbMakeWindow(w);
    w->flags |= w->window != nullptr ? kBiOpening : kBiHidden;
  } else if (mode == kPruvTaskDestroy) {
    if (w->window != nullptr) wndClose(w->window);
    *w = {};
  } else if (mode == kPruvTaskRun) {
    const float dt = biFrameScale();
    if ((w->flags & kBiOpening) != 0) {
      // The test keeps the fade from being restarted on each run while it is already on its way.
      if (!biFadeHeadsFor(w->fade, 1.0f)) biFadeTo(&w->fade, 1.0f, 1.0f, kTweenEaseOut);
      biFadeAdvance(&w->fade, dt);
      if (biFadeDone(w->fade)) w->flags &= ~kBiOpening;
    } else if ((w->flags & kBiClosing) != 0) {
      // A fade that already heads for 0 but has no duration is not running, so the 12-frame fade
      // is started then too. On the next run the duration is set and the fade is left to go on.
      if (!biFadeHeadsFor(w->fade, 0.0f) || w->fade.duration == 0.0f) biFadeTo(&w->fade, 0.0f, 12.0f, kTweenEaseOut);
      biFadeAdvance(&w->fade, dt);
      if (biFadeDone(w->fade)) {
        w->flags &= ~kBiClosing;
        if (w->window != nullptr) wndClose(w->window);
        // Clearing the pointer is what makes biSkillBoardIsClosed answer true, and it keeps the
        // alpha code below off the closed window.
        w->window = nullptr;
      }
    }
    if (w->window != nullptr) {
      wndSetAlpha(w->window, tweenGetValue(w->fade));
      wndSendToBack(w->window);
    }
  }
  return 0;
}

}  // namespace

// The caller owns the work and must keep it alive as long as the task; destroying the task resets
// it but does not free it.
PruvTask* biApGaugeCreate(PruvTask* parent, BattleApGaugeWork* work, int32_t priority) {
  if (work == nullptr) return nullptr;
  *work = {};
  return biTaskCreate(parent, "BattleApGauge", priority, biapTask, work);
}

void biApGaugeShowBase(PruvTask* task) {
  BattleApGaugeWork* w = biapWork(task);
  if (w == nullptr || biFadeHeadsFor(w->baseFade, 1.0f)) return;
  biFadeTo(&w->baseFade, 1.0f, 15.0f, kTweenEaseOut);
  if (w->window == nullptr) biapMakeWindow(w);
  // With barFade at 1 at once, the dial follows the base fade alone. This also undoes an earlier
  // biApGaugeShowBar(false) or reset.
  biFadeTo(&w->barFade, 1.0f, 0.0f, kTweenEaseOut);
}

// Only fades; the window stays until the task is destroyed, so biApGaugeIsAbsent remains false
// after a hide.
void biApGaugeHideBase(PruvTask* task) {
  BattleApGaugeWork* w = biapWork(task);
  if (w != nullptr && biFadeHeadsFor(w->baseFade, 1.0f)) biFadeTo(&w->baseFade, 0.0f, 15.0f, kTweenEaseOut);
}

void biApGaugeShowFever(PruvTask* task) {
  BattleApGaugeWork* w = biapWork(task);
  if (w != nullptr && !biFadeHeadsFor(w->feverFade, 1.0f)) biFadeTo(&w->feverFade, 1.0f, 15.0f, kTweenEaseOut);
}

void biApGaugeHideFever(PruvTask* task) {
  BattleApGaugeWork* w = biapWork(task);
  if (w != nullptr && !biFadeHeadsFor(w->feverFade, 0.0f)) biFadeTo(&w->feverFade, 0.0f, 15.0f, kTweenEaseOut);
}

void biApGaugeShowBar(PruvTask* task, bool on) {
  BattleApGaugeWork* w = biapWork(task);
  const float end = on ? 1.0f : 0.0f;
  if (w == nullptr || biFadeHeadsFor(w->barFade, end)) return;
  // Without a window there is nothing to see fading, so the value is set with no duration.
  biFadeTo(&w->barFade, end, w->window != nullptr ? 15.0f : 0.0f, kTweenEaseOut);
}

// The numbers drop at once while the dial takes 15 frames to fade. The fever values are left as
// they are.
void biApGaugeReset(PruvTask* task) {
  BattleApGaugeWork* w = biapWork(task);
  if (w == nullptr) return;
  w->shownAp = 0;
  w->targetAp = -1;
  w->shownAdd = 0;
  w->targetAdd = -1;
  w->busyHold = 0;
  if (biFadeHeadsFor(w->barFade, 1.0f)) biFadeTo(&w->barFade, 0.0f, 15.0f, kTweenEaseOut);
}

// biApGaugeUpdate only ever raises shownAp, so lowering the displayed value needs atOnce.
void biApGaugeSetAp(PruvTask* task, int32_t value, bool atOnce) {
  BattleApGaugeWork* w = biapWork(task);
  if (w == nullptr) return;
  w->targetAp = value;
  if (atOnce) w->shownAp = value;
}

void biApGaugeSetAdd(PruvTask* task, int32_t value, bool atOnce) {
  BattleApGaugeWork* w = biapWork(task);
  if (w == nullptr) return;
  // A negative value ends the charge, and the filled part goes back to following shownAp.
  if (value < 0) {
    w->shownAdd = 0;
    w->targetAdd = -1;
    return;
  }
  w->targetAdd = value;
  if (atOnce) {
    w->shownAdd = value;
    // Shown and target are already equal here, so without the hold the gauge would answer idle at
    // once. It stays busy until four updates have run.
    if (value == 1) w->busyHold = 4;
  }
}

// Makes the ring jump to the stored value instead of sweeping there.
void biApGaugeSyncFever(PruvTask* task) {
  BattleApGaugeWork* w = biapWork(task);
  if (w != nullptr) w->shownFever = w->targetFever = dbGetFeverGauge();
}

// Fever movement and fades do not count as busy; only the AP fill, the charge fill and the hold
// do.
bool biApGaugeIsBusy(PruvTask* task) {
  const BattleApGaugeWork* w = biapWork(task);
  if (w == nullptr) return false;
  return (w->targetAp >= 0 && w->shownAp < w->targetAp) || (w->targetAdd >= 0 && w->shownAdd < w->targetAdd) ||
         w->busyHold > 0;
}

bool biApGaugeIsAbsent(PruvTask* task) {
  const BattleApGaugeWork* w = biapWork(task);
  return w == nullptr || w->window == nullptr;
}

void biApGaugeUpdate(BattleApGaugeWork* w, int32_t steps, float frames, int32_t feverGauge) {
  if (w == nullptr) return;
  if (steps < 0) steps = 0;
  // The cap stops an overshoot: 990 shown, target 1000 and 2 steps would give 1006, and lands on
  // 1000.
  if (w->shownAp < w->targetAp) w->shownAp = std::min(w->targetAp, w->shownAp + kBiapFill * steps);
  if (w->shownAdd < w->targetAdd) w->shownAdd = std::min(w->targetAdd, w->shownAdd + kBiapFill * steps);
  // The hold only delays the idle answer; counted down so the turn waiting on it goes on.
  if (w->busyHold > 0) --w->busyHold;
  w->targetFever = feverGauge;
  const int32_t gap = w->targetFever - w->shownFever;
  // Far gaps close at 50 a step and the last 100 at 10. A gap of 300 takes 4 fast steps down to
  // 100, then 10 slow ones. Unlike AP, fever moves both ways.
  const int32_t rate = (gap < 101 && gap > -101 ? 10 : 50) * steps;
  if (gap > 0) w->shownFever += std::min(gap, rate);
  if (gap < 0) w->shownFever -= std::min(-gap, rate);
  biFadeAdvance(&w->baseFade, frames);
  biFadeAdvance(&w->feverFade, frames);
  biFadeAdvance(&w->barFade, frames);
  if (w->window != nullptr) wndSetAlpha(w->window, tweenGetValue(w->baseFade));
}

// ---- Skill board ----

PruvTask* biSkillBoardCreate(PruvTask* parent, int32_t mode, BattleSkillBoardWork* work, int32_t priority) {
  if (work == nullptr) return nullptr;
  *work = {};
  // Set after the clear and before the task is created, because the create branch of bisbTask
  // reads it.
  work->mode = mode;
  return biTaskCreate(parent, "BattleSkillNameBoard", priority, bisbTask, work);
}

void biSkillBoardOpen(PruvTask* task) {
  BattleSkillBoardWork* w = bisbWork(task);
  if (w == nullptr || (w->flags & kBiHidden) == 0) return;
  biWindowStartOpening(&w->flags, &w->fade, w->window != nullptr);
  if (w->window == nullptr) bisbMakeWindow(w);
  // With no window to show, the opening is dropped so the run step does not fade nothing.
  if (w->window == nullptr) w->flags &= ~kBiOpening;
}

void biSkillBoardClose(PruvTask* task) {
  BattleSkillBoardWork* w = bisbWork(task);
  if (w == nullptr || (w->flags & kBiHidden) != 0 || w->window == nullptr) return;
  biWindowStartClosing(&w->flags, &w->fade);
}

// Stays false during the fade-out, since the window is closed only when that fade ends.
bool biSkillBoardIsClosed(PruvTask* task) {
  const BattleSkillBoardWork* w = bisbWork(task);
  return w == nullptr || w->window == nullptr;
}

void biSkillBoardSetText(PruvTask* task, const char* text) {
  BattleSkillBoardWork* w = bisbWork(task);
  if (w == nullptr) return;
  // The text is kept in the work even with no window, and bisbMakeWindow applies it when one is
  // made.
  biCopyTextCut(w->text, kBiSkillBoardTextSize, text);
  if (w->window != nullptr) wndSetText(w->window, w->text, 0.0f, 8.0f, nullptr);
}

void biSkillBoardSetRaised(PruvTask* task, bool on) {
  BattleSkillBoardWork* w = bisbWork(task);
  if (w == nullptr) return;
  w->raised = on ? 1 : 0;
  if (w->window == nullptr) return;
  float x = 0.0f;
  float y = 0.0f;
  wndGetPos(w->window, &x, &y);
  wndSetPos(w->window, x, on ? 21.0f : 0.0f, false);
}

// The size includes the terminator, a null text gives an empty string, and the buffers must not
// overlap. With size 5 and "abc" followed by a three-byte character, the cut at 4 falls inside
// that character and backs off to 3, leaving "abc".
void biCopyTextCut(char* out, int32_t size, const char* text) {
  if (out == nullptr || size <= 0) return;
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  const size_t max = static_cast<size_t>(size - 1);
  if (n > max) {
    n = max;
    // Back off over continuation bytes so a cut never splits a character.
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Turns the counters into ring fractions capped at 1; any output may be null. With 200 shown of a
// target of 600, filled is 0.2 and pending 0.6. A charge showing 100 then makes added 0.7 and
// filled 0.6.
void biApGaugeFractions(const BattleApGaugeWork* w, float* filled, float* pending, float* added) {
  float t = 0.0f;
  float r = 0.0f;
  float u = 0.0f;
  if (w != nullptr && w->targetAp >= 0) {
    r = std::min(static_cast<float>(w->targetAp) / 1000.0f, 1.0f);
    t = std::min(static_cast<float>(w->shownAp) / 1000.0f, 1.0f);
  }
  // The charge adds on top of the target, so the shown part jumps to the target while it runs.
  if (w != nullptr && w->targetAdd >= 0) {
    // With no AP target r is still 0, so the charge is measured from the empty ring.
    u = std::min(static_cast<float>(w->shownAdd) / 1000.0f + r, 1.0f);
    t = r;
  }
  if (filled != nullptr) *filled = t;
  if (pending != nullptr) *pending = r;
  if (added != nullptr) *added = u;
}
