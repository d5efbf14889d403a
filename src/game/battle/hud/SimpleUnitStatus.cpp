// The party's mini status: up to four small windows at the bottom of the screen, one per formation
// member, sliding up when shown and down when hidden, with a compact variant at the right.

#include <cstdio>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "database/tables/DbTables.h"
#include "game/battle/hud/BattleHud.h"
#include "game/battle/hud/BiInternal.h"
#include "game/rpg/RpgField.h"
#include "runtime/task/PruvTask.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"

namespace {

constexpr float kMiniShownY = 441.0f;
constexpr float kMiniCompactY = 470.0f;
constexpr float kMiniSlideFrames = 20.0f;

SimpleUnitStatusWork* miniWork(PruvTask* task) { return static_cast<SimpleUnitStatusWork*>(biTaskWork(task)); }

float miniShownY(const SimpleUnitStatusWork* w) { return w->compact != 0 ? kMiniCompactY : kMiniShownY; }
float miniBelowY() { return wndScaleScreenH(1.0f) + 10.0f; }

int32_t miniProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) { return wndDefProc(win, msg, a, b); }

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
    if (w->windows[i] != nullptr) wndSetUserData(w->windows[i], &w->slots[i]);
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
  biFadeSet(&w->slide, target);
  if ((w->flags & kMiniCompactPending) != 0) {
    w->flags &= ~kMiniCompactPending;
    miniApplyCompact(w);
  }
  return true;
}

bool miniPartyChanged(const SimpleUnitStatusWork* w) {
  for (int32_t i = 0; i < kMiniSlots; ++i) {
    const MiniStatusSlot& s = w->slots[i];
    const int32_t id = dbGetFormationMember(i);
    const stChara* ref = s.record != nullptr ? s.record : dbSearchCharaPlayer(0);
    if (ref == nullptr || id != dbCharaGetId(ref)) {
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
    for (int32_t i = 0; i < kMiniSlots; ++i) {
      MiniStatusSlot& s = w->slots[i];
      s = MiniStatusSlot{};
      s.index = i;
      s.life = 2;
      s.flags = w->compact != 0 ? kMiniSlotCompact : 0;
      s.statusCursor[1] = 5;
      biFadeSet(&s.idleFade, 1.0f);
    }
    simpleUnitStatusReadMembers(w);
    biFadeSet(&w->slide, 0.0f);
    bool made = false;
    if (w->mode != 2) made = miniMakeWindows(w, w->mode == 0 ? miniBelowY() : kMiniShownY);
    if (w->mode == 0) w->flags |= kMiniSlidingIn;
    if (!made || w->mode == 2) w->flags |= kBiHidden;
  } else if (mode == kPruvTaskDestroy) {
    miniCloseWindows(w);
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
  work->mode = mode;
  work->compact = compact ? 1 : 0;
  return biTaskCreate(parent, "SimpleUnitStatusTask", priority, miniTask, work);
}

void simpleUnitStatusKill(PruvTask* task) { biTaskKill(task); }

void simpleUnitStatusShow(PruvTask* task, bool atOnce) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr) return;
  if (atOnce) {
    if ((w->flags & (kMiniSlidingIn | kMiniSlidingOut)) != 0) miniSetY(w, miniShownY(w));
    w->flags &= ~(kBiHidden | kMiniSlidingIn | kMiniSlidingOut);
    biFadeSet(&w->slide, miniShownY(w));
    if (w->windows[0] == nullptr && !miniMakeWindows(w, miniShownY(w))) w->flags |= kBiHidden;
    return;
  }
  if ((w->flags & kBiHidden) == 0) return;
  w->flags &= ~(kBiHidden | kMiniSlidingOut);
  w->flags |= kMiniSlidingIn;
  biFadeSet(&w->slide, 0.0f);
  if (w->windows[0] == nullptr && !miniMakeWindows(w, miniBelowY())) {
    w->flags &= ~kMiniSlidingIn;
    w->flags |= kBiHidden;
  }
}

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

bool simpleUnitStatusIsAbsent(PruvTask* task) {
  const SimpleUnitStatusWork* w = miniWork(task);
  return w != nullptr && w->windows[0] == nullptr;
}

void simpleUnitStatusSetCompact(PruvTask* task, bool on) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr || (w->compact != 0) == on) return;
  w->compact = on ? 1 : 0;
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

void simpleUnitStatusGetPos(PruvTask* task, int32_t slot, float* x, float* y) {
  float px = 0.0f, py = 0.0f;
  SimpleUnitStatusWork* w = miniWork(task);
  if (w != nullptr && slot >= 0 && slot < kMiniSlots && w->windows[slot] != nullptr) wndGetPos(w->windows[slot], &px, &py);
  if (x != nullptr) *x = px;
  if (y != nullptr) *y = py;
}

void simpleUnitStatusRequestRefresh(PruvTask* task) {
  if (SimpleUnitStatusWork* w = miniWork(task)) w->flags |= kMiniRefresh;
}

void simpleUnitStatusShake(PruvTask* task, int32_t slot) {
  SimpleUnitStatusWork* w = miniWork(task);
  if (w == nullptr || slot < 0 || slot >= kMiniSlots) return;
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

int32_t simpleUnitStatusLayoutX(int32_t present, bool compact, float* out) {
  if (present <= 0 || out == nullptr) return 0;
  if (present > kMiniSlots) present = kMiniSlots;
  const float n = static_cast<float>(present);
  float x = (compact ? 974.0f : 500.0f) - ((n - 1.0f) * 6.0f + n * 225.0f) * (compact ? 0.7f : 0.5f);
  for (int32_t i = 0; i < present; ++i, x += compact ? 159.7f : 231.0f) out[i] = x;
  return present;
}

void simpleUnitStatusStep(SimpleUnitStatusWork* w, float frames) {
  if (w == nullptr) return;
  if ((w->flags & kMiniSlidingIn) != 0 && (w->flags & kMiniHeld) == 0) {
    if (miniSlide(w, miniShownY(w), frames)) w->flags &= ~kMiniSlidingIn;
  } else if ((w->flags & kMiniSlidingOut) != 0 && (w->flags & kMiniHeld) == 0) {
    if (miniSlide(w, miniBelowY(), frames)) {
      w->flags &= ~kMiniSlidingOut;
      miniCloseWindows(w);
    }
  }
  if (miniPartyChanged(w)) {
    simpleUnitStatusReadMembers(w);
    miniLayout(w);
  }
  if ((w->flags & kMiniRefresh) != 0) {
    for (MiniStatusSlot& s : w->slots) biEnemyAdvanceCursors(s.statusCursor);
    w->flags &= ~kMiniRefresh;
  }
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
  RpgFieldHooks h = rpgFieldGetHooks();
  h.miniStatusShow = miniHookShow;
  h.miniStatusSetCompact = miniHookCompact;
  h.miniStatusIsAbsent = miniHookAbsent;
  rpgFieldSetHooks(h);
}
