// The tick and update passes: every window gets message 25, then its transition is stepped and its
// layout and text brought up to date. The walks tolerate windows leaving or moving in the list while
// a procedure runs.

#include <algorithm>

#include "ui/core/Wnd.h"
#include "ui/core/WndSystemWork.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kBlinkStep = 0.0872664675f;  // 5 degrees per 60 Hz frame
constexpr float kCycleSeconds = 20.0f;
constexpr int32_t kMaxPriority = 10;

// The window that follows `prev` now (the first window when prev is null).
WndObject* nextAfter(WndSystemWork& w, WndObject* prev) {
  if (prev == nullptr || (prev->state & kWndStateLinked) == 0) return w.head;
  return prev->next;
}

void orderByPriority(WndSystemWork& w) {
  for (int32_t p = kMaxPriority; p >= 0; --p) {
    if (w.head == nullptr) return;
    // Moved windows go to the tail and carry the ordered bit, so the walk meets them once and stops
    // when it reaches the first of them again.
    WndObject* win = w.head;
    WndObject* stop = nullptr;
    while (win != nullptr && win != stop) {
      WndObject* next = win->next;
      const int32_t prio = std::clamp(win->priority, 0, kMaxPriority);
      if ((win->style & kWndStylePriority) != 0 && prio == p && (win->state & kWndStateOrdered) == 0) {
        win->state |= kWndStateOrdered;
        if (next != nullptr) {
          wndBringToFront(win);
          if (stop == nullptr) stop = win;
        }
      }
      win = next;
    }
  }
}

// Steps the open or close transition; false when the window left the list.
bool stepTransition(WndObject* win) {
  if (win->transProc == nullptr) {
    win->style &= ~kWndStyleInTransition;
    return true;
  }
  if ((win->state & kWndStateClosing) != 0) {
    if (win->transProc(win, 1) != 0) {
      wndUnlink(win);
      return false;
    }
    win->style |= kWndStyleInTransition;
    return true;
  }
  if (win->transProc(win, 0) != 0) {
    win->style &= ~kWndStyleInTransition;
  } else {
    win->style |= kWndStyleInTransition;
  }
  return (win->state & kWndStateLinked) != 0;
}

void updateWindow(WndObject* win, float fps) {
  if ((win->state & kWndStateLayoutDirty) != 0) {
    wndSendMessage(win, kWndMsgLayoutBegin, 0, 0);
    if ((win->state & kWndStateLinked) == 0) return;
    wndListLayout(win);
    wndCountPages(win);
  }
  // The text step may itself make layout pending (a composed text), and then its end is announced too.
  wndTextCompose(win, fps);
  if ((win->state & kWndStateLinked) == 0) return;
  if ((win->state & kWndStateLayoutDirty) != 0) wndSendMessage(win, kWndMsgLayoutEnd, 0, 0);
  if (fps > 0.0f && (win->state & kWndStateLinked) != 0) wndUpdateLetters(win, fps);
}

}  // namespace

bool wndTickAll() {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr) return true;
  WndObject* win = w->head;
  while (win != nullptr) {
    WndObject* next = win->next;
    if ((win->state & kWndStateTicked) == 0) {
      win->state |= kWndStateTicked;
      wndSendMessage(win, kWndMsgTick, 0, 0);
    }
    // A procedure that destroyed the next window leaves it unlinked: carry on from the head.
    if (next != nullptr && (next->state & kWndStateLinked) == 0) next = w->head;
    win = next;
  }
  return true;
}

bool wndUpdateAll(float fps) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr) return true;
  const float step = fps > 0.0f ? 60.0f / fps : 0.0f;
  w->blinkPhase += step * kBlinkStep;
  if (w->blinkPhase >= kTwoPi) w->blinkPhase -= kTwoPi;
  w->cursorLevel = 1.0f;
  if (fps > 0.0f) w->cycleTimer += 1.0f / fps;
  if (w->cycleTimer > kCycleSeconds) w->cycleTimer -= kCycleSeconds;

  orderByPriority(*w);

  WndObject* prev = nullptr;
  WndObject* win = w->head;
  while (win != nullptr) {
    if ((win->state & kWndStateUpdated) == 0) {
      win->state |= win->pending | kWndStateUpdated;
      win->pending = 0;
      if (stepTransition(win)) updateWindow(win, fps);
    }
    if ((win->state & kWndStateLinked) != 0 && (prev == nullptr ? w->head == win : prev->next == win)) {
      prev = win;
      win = win->next;
    } else {
      // The window moved or left: go on from what now follows the previous one.
      win = nextAfter(*w, prev);
    }
  }
  return true;
}

void wndDrawOne(WndObject* win) {
  if (win == nullptr) return;
  updateWindow(win, 0.0f);
}

float wndGetBlinkPhase() { return wndGetWork() != nullptr ? wndGetWork()->blinkPhase : 0.0f; }
float wndGetBlinkRatio() { return wndGetBlinkPhase() / kTwoPi; }
float wndGetBlinkLevel() { return wndGetWork() != nullptr ? wndGetWork()->cursorLevel : 0.0f; }
float wndGetCycleTimer() { return wndGetWork() != nullptr ? wndGetWork()->cycleTimer : 0.0f; }

void wndSetSoundHook(WndSystemSoundHook hook) {
  if (WndSystemWork* w = wndGetWork()) w->soundHook = hook;
}

int32_t wndPlaySystemSound(int32_t id) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr || w->soundHook == nullptr) return 0;
  return w->soundHook(id, 0);
}
