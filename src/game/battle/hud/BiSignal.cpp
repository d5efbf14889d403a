// Signal windows (one 2D animation each, only slots 0 and 5 have one) and the push pop-ups that play
// next to a command window when its button is pressed or released.

#include <cstdio>

#include "anim2d/ssa/SsaPlayer.h"
#include "game/battle/BattleMain.h"
#include "game/battle/hud/BattleHud.h"
#include "game/battle/hud/BiInternal.h"
#include "runtime/task/PruvTask.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"

namespace {

BattleSignalWork* bisgWork(PruvTask* task) { return static_cast<BattleSignalWork*>(biTaskWork(task)); }
BattlePushSsaWork* bipsWork(PruvTask* task) { return static_cast<BattlePushSsaWork*>(biTaskWork(task)); }

// The window's user data is its slot, so one proc serves every signal. The animation takes the
// window's alpha, which is how the fade that biSignalUpdate copies into the window reaches the
// drawing.
int32_t bisgProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (auto* s = static_cast<BattleSignalSlot*>(wndGetUserData(win))) {
    if (msg == kWndMsgDrawAfterBack) biPlayerDraw(s->player, wndGetClientX(win), wndGetClientY(win), wndGetAlpha(win));
    if (msg == kWndMsgTick) biPlayerAdvance(s->player, false);
  }
  return wndDefProc(win, msg, a, b);
}

// Unlike a signal, a pop-up ignores its window's position and alpha: the window sits at 0,0 and
// the animation is drawn at the point given to biPushSsaPush, at full strength until it closes.
int32_t bipsProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (auto* p = static_cast<BattlePushPop*>(wndGetUserData(win))) {
    if (msg == kWndMsgDrawAfterBack) biPlayerDraw(p->player, p->x, p->y, 1.0f);
    if (msg == kWndMsgTick) biPlayerAdvance(p->player, false);
  }
  return wndDefProc(win, msg, a, b);
}

// Shared by both window kinds. The format must take one integer, printed one higher than the
// index, so slot 5 becomes "BattleSignalWindow_6". The user pointer leads into the caller's work,
// which therefore has to outlive the window.
WndObject* bisgMakeWindow(const char* format, int32_t index, float x, float y, void* user, WndProc proc) {
  char name[40];
  std::snprintf(name, sizeof(name), format, index + 1);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = 96.0f;
  desc.h = 64.0f;
  desc.proc = proc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win != nullptr) wndSetUserData(win, user);
  return win;
}

// Closes the windows on destroy but leaves the players alone, because the slots only hold pointers
// handed in through biSignalSetAnimation.
int bisgTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattleSignalWork* w = bisgWork(task);
  if (w == nullptr) return 0;
  if (mode == kPruvTaskCreate) {
    for (BattleSignalSlot& s : w->slots) biFadeSet(&s.fade, 0.0f);
  } else if (mode == kPruvTaskDestroy) {
    for (WndObject*& win : w->windows) {
      if (win != nullptr) wndClose(win);
      win = nullptr;
    }
  } else if (mode == kPruvTaskRun) {
    biSignalUpdate(w, biFrameScale());
  }
  return 0;
}

int bipsTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattlePushSsaWork* w = bipsWork(task);
  if (w == nullptr) return 0;
  if (mode == kPruvTaskDestroy) {
    for (WndObject*& win : w->windows) {
      if (win != nullptr) wndClose(win);
      win = nullptr;
    }
    // Pop 0 plays the battle's own player; the others are this task's copies.
    for (int32_t i = 1; i < kBiPushes; ++i) {
      if (w->pops[i].player != w->pops[0].player) biPlayerRelease(&w->pops[i].player);
    }
  } else if (mode == kPruvTaskRun) {
    // One frame count, read from pop 0's player, is the end mark for every pop.
    float count = 0.0f;
    if (w->pops[0].player != nullptr) w->pops[0].player->GetFrameCount(0, &count);
    for (int32_t i = 0; i < kBiPushes; ++i) {
      BattlePushPop& p = w->pops[i];
      float frame = 0.0f;
      // Looping pops are skipped here, so they stay up until biPushSsaCloseBank, the end of the
      // task or a later non-looping push that reuses their slot.
      if (w->windows[i] == nullptr || p.loop != 0 || p.player == nullptr || p.player->GetFrame(&frame) != 1) continue;
      // With a count of 30, a pop at frame 30.0 gives 29.99 and stays, while one at 30.5 is
      // closed. Its player is kept for the next push.
      if (frame - 0.01f >= count) {
        wndClose(w->windows[i]);
        w->windows[i] = nullptr;
      }
    }
    // Repeated on each run, so that windows opened or raised since the last one do not end up
    // behind the pop-ups.
    for (WndObject* win : w->windows) {
      if (win != nullptr) wndSendToBack(win);
    }
  }
  return 0;
}

}  // namespace

// The caller owns the work. It is wiped here, so a work whose task still runs must not be passed
// in: its window pointers would be lost without being closed. The mode is stored before the task
// is created so that the task finds it in place.
PruvTask* biSignalCreate(PruvTask* parent, int32_t mode, BattleSignalWork* work, int32_t priority) {
  if (work == nullptr) return nullptr;
  *work = BattleSignalWork{};
  work->mode = mode;
  if (mode == 1) work->flags |= kBiClosing;
  return biTaskCreate(parent, "BattleCommandSignalTask", priority, bisgTask, work);
}

// Stores the pointer without taking ownership or rewinding. It has to come before biSignalShow,
// which does nothing for a slot without a player.
void biSignalSetAnimation(PruvTask* task, int32_t slot, SsaPlayer* player) {
  BattleSignalWork* w = bisgWork(task);
  if (w != nullptr && slot >= 0 && slot < kBiSignals) w->slots[slot].player = player;
}

// Safe to call repeatedly: a signal that is already up, or on its way up, is left untouched, so
// its animation does not restart.
void biSignalShow(PruvTask* task, int32_t slot) {
  BattleSignalWork* w = bisgWork(task);
  if (w == nullptr || slot < 0 || slot >= kBiSignals || w->slots[slot].player == nullptr) return;
  BattleSignalSlot& s = w->slots[slot];
  if (w->windows[slot] == nullptr) {
    const float y = slot == 0 ? 250.0f : slot == 5 ? 258.0f : 0.0f;
    w->windows[slot] = bisgMakeWindow("BattleSignalWindow_%d", slot, 960.0f, y, &s, bisgProc);
    if (w->windows[slot] == nullptr) return;
    // Only a newly made window rewinds the animation. The fade is first put at 0 and then sent to
    // 1 within a single frame, so the signal appears practically at once.
    s.player->SetFrame(0.0f);
    biFadeSet(&s.fade, 0.0f);
    biFadeTo(&s.fade, 1.0f, 1.0f, kTweenLinear);
    w->windowMade = 1;
  } else if (biFadeHeadsFor(s.fade, 0.0f)) {
    biFadeTo(&s.fade, 1.0f, 15.0f, kTweenEaseOut);
  }
}

// Switching off only starts the fade; biSignalUpdate closes the window once it ends. The test on
// the fade's target keeps repeated calls from starting the 15 frames again.
void biSignalSet(PruvTask* task, int32_t slot, bool on) {
  BattleSignalWork* w = bisgWork(task);
  if (w == nullptr || slot < 0 || slot >= kBiSignals) return;
  if (on) {
    biSignalShow(task, slot);
  } else if (biFadeHeadsFor(w->slots[slot].fade, 1.0f)) {
    biFadeTo(&w->slots[slot].fade, 0.0f, 15.0f, kTweenEaseOut);
  }
}

void biSignalShowAll(PruvTask* task) {
  for (int32_t i = 0; i < kBiSignals; ++i) biSignalShow(task, i);
}

void biSignalHideAll(PruvTask* task) {
  BattleSignalWork* w = bisgWork(task);
  if (w == nullptr) return;
  for (BattleSignalSlot& s : w->slots) {
    if (biFadeHeadsFor(s.fade, 1.0f)) biFadeTo(&s.fade, 0.0f, 15.0f, kTweenEaseOut);
  }
}

// Goes by the windows, not by what was asked for, so a signal that is fading out still counts as
// present. Slot -1 asks about all slots together, and a slot out of range is absent.
bool biSignalIsAbsent(PruvTask* task, int32_t slot) {
  const BattleSignalWork* w = bisgWork(task);
  if (w == nullptr) return true;
  if (slot == -1) {
    for (const WndObject* win : w->windows) {
      if (win != nullptr) return false;
    }
    return true;
  }
  return slot < 0 || slot >= kBiSignals || w->windows[slot] == nullptr;
}

void biSignalUpdate(BattleSignalWork* w, float frames) {
  if (w == nullptr) return;
  for (int32_t i = 0; i < kBiSignals; ++i) {
    WndObject* win = w->windows[i];
    if (win == nullptr) continue;
    BattleSignalSlot& s = w->slots[i];
    biFadeAdvance(&s.fade, frames);
    // Both tests are needed: a finished fade towards 1 is a signal standing at full strength, and
    // an unfinished one towards 0 is still visible. The fade is advanced first, so the window
    // closes in the same update that ends it.
    if (biFadeHeadsFor(s.fade, 0.0f) && biFadeDone(s.fade)) {
      wndClose(win);
      w->windows[i] = nullptr;
      continue;
    }
    wndSetAlpha(win, tweenGetValue(s.fade));
    wndSendToBack(win);
  }
}

// Pop 0 borrows the source player and the others get copies, so that several pushes can play at
// different frames at once. Without a source all players stay null.
PruvTask* biPushSsaCreate(PruvTask* parent, BattlePushSsaWork* work, SsaPlayer* source, int32_t priority) {
  if (work == nullptr) return nullptr;
  *work = BattlePushSsaWork{};
  work->pops[0].player = source;
  for (int32_t i = 1; i < kBiPushes && source != nullptr; ++i) {
    work->pops[i].player = rbMainNewSsaPlayer();
    if (work->pops[i].player != nullptr) work->pops[i].player->CopyFrom(source);
  }
  for (BattlePushPop& p : work->pops) {
    // The copies carry over the source's state, so each player is brought to the same plain look.
    // For pop 0 this changes the caller's own player.
    if (p.player == nullptr) continue;
    p.player->SetAlpha(1.0f);
    p.player->ClearLoop();
    p.player->ClearDrawFlag();
    p.player->SetRotation(0.0f, 0.0f, 0.0f);
    p.player->SetScale(1.0f, 1.0f);
  }
  return biTaskCreate(parent, "BattlePushSsaTask", priority, bipsTask, work);
}

bool biPushSsaPush(PruvTask* task, float x, float y, int32_t bank, bool loop) {
  BattlePushSsaWork* w = bipsWork(task);
  if (w == nullptr) return false;
  // The pops are used as a ring. When the next one is still playing, it is taken over: its window
  // stays, and its position, bank and frame are overwritten, so the oldest push gives way.
  const int32_t n = w->next;
  BattlePushPop& p = w->pops[n];
  p.x = x;
  p.y = y;
  p.bank = bank;
  p.loop = loop ? 1 : 0;
  if (p.player != nullptr) {
    if (loop) {
      p.player->SetLoop();
    } else {
      p.player->ClearLoop();
    }
    // The bank is chosen before the rewind so that the new animation starts at its first frame.
    p.player->SetAnimation(static_cast<uint32_t>(bank), false);
    p.player->SetFrame(0.0f);
  }
  if (w->windows[n] == nullptr) {
    // Their own name: a lookup of a signal window by name must not find a push pop-up.
    w->windows[n] = bisgMakeWindow("BattlePushSsaWindow_%d", n, 0.0f, 0.0f, &p, bipsProc);
    if (w->windows[n] != nullptr) w->windowMade = 1;
  }
  w->next = (n + 1) % kBiPushes;
  return true;
}

// The way to end a looping push, for instance on release of the button. It closes every open pop
// of that bank and leaves the ring position as it is.
void biPushSsaCloseBank(PruvTask* task, int32_t bank) {
  BattlePushSsaWork* w = bipsWork(task);
  if (w == nullptr) return;
  for (int32_t i = 0; i < kBiPushes; ++i) {
    if (w->pops[i].bank == bank && w->windows[i] != nullptr) {
      wndClose(w->windows[i]);
      w->windows[i] = nullptr;
    }
  }
}

bool biPushSsaIsAbsent(PruvTask* task, int32_t index) {
  const BattlePushSsaWork* w = bipsWork(task);
  if (w == nullptr) return true;
  if (index == -1) {
    for (const WndObject* win : w->windows) {
      if (win != nullptr) return false;
    }
    return true;
  }
  return index < 0 || index >= kBiPushes || w->windows[index] == nullptr;
}
