// The per-frame input step of a window: the input word, the mouse, then page mode (text scrolling,
// showing the page at once, next page, finish) or list mode (wrap, page, line and wheel moves, at most
// one per call), reported to the procedure with message 8.

#include <algorithm>

#include "ui/core/Wnd.h"
#include "ui/core/WndSystemWork.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kSoundCursorMoved = 3;
// This step is applied once per call and is not scaled by frame time.
constexpr float kTextScrollStep = 4.0f;

// The procedure gets the leftover bits as a and the reader fn as b, and its answer becomes the
// result of the whole input step.
int32_t sendInput(WndObject* win, uint32_t bits, WndInputFn fn) {
  return wndSendMessage(win, kWndMsgInput, static_cast<int32_t>(bits), reinterpret_cast<intptr_t>(fn));
}

// Held up and down scroll a page whose text is taller than its area.
void scrollPageText(WndObject* win, uint32_t bits) {
  WndTextState& s = win->text;
  // The scroll position runs from 0 at the top down to a negative limit, so an offset of 0 or more
  // means there is nothing to scroll.
  if ((win->style & kWndStyleScrollBar) == 0 || s.scrollOffset >= 0.0f) return;
  if ((bits & kWndInScrollDownHeld) != 0) {
    // Without the stop style the text may go one line past its offset. With an offset of -100 and
    // a 20 unit line the limit is -120, otherwise -100.
    const float line = (win->style & kWndStyleScrollStop) != 0 ? 0.0f : s.scale * s.cellHeight + s.lineGap;
    s.scrollPos = std::max(s.scrollPos - kTextScrollStep, s.scrollOffset - line);
  } else if ((bits & kWndInScrollUpHeld) != 0) {
    s.scrollPos = std::min(s.scrollPos + kTextScrollStep, 0.0f);
  }
}

int32_t pageInput(WndObject* win, uint32_t bits, WndInputFn fn) {
  scrollPageText(win, bits);
  const bool skipPages = (win->style & kWndStyleSkipAdvances) != 0;
  // While letters are pending, a press only completes the page and returns, so the same call can't
  // also turn it.
  if (wndLettersPending(win) != 0) {
    if ((bits & kWndInDecide) != 0) {
      wndPageHold(win);
      // Remembers the press, so that a later call with no letters pending turns the page without
      // another one.
      if (skipPages) win->state |= kWndStatePageRequest;
    } else if (skipPages && (bits & kWndInSkipHeld) != 0) {
      wndPageHold(win);
    }
    return sendInput(win, bits, fn);
  }
  if ((win->state & kWndStatePageRequest) != 0) {
    wndPageNext(win);
    win->state &= ~kWndStatePageRequest;
  } else if ((bits & kWndInFinish) != 0 || (skipPages && (bits & kWndInSkipHeld) != 0)) {
    wndPageNext(win);
  }
  return sendInput(win, bits, fn);
}

int32_t listInput(WndObject* win, uint32_t bits, WndInputFn fn) {
  WndListState& L = win->list;
  // R and T are references into the window, while S keeps the selection from before this call. The
  // test at the end compares them to detect a move.
  int32_t& R = L.cursorRow;
  int32_t& T = L.topItem;
  const int32_t V = L.visibleRows;
  const int32_t N = L.itemCount;
  const int32_t S = L.selected;
  const bool wrap = (win->style & kWndStyleNoWrap) == 0;
  const bool pageKeys = (win->style & kWndStyleNoPageKeys) == 0;
  const auto scrolled = [&] { win->state |= kWndStateTextDirty | kWndStateScrolled; };
  // Clearing the navigation bits stops the later branches from moving again. The mask also covers
  // cancel and the decide mark, but not decide or finish.
  const auto consume = [&] { bits &= ~kWndInNavigation; };

  // Runs before the plain up move. With 10 items and 4 visible rows, R becomes 3 and T 6, which
  // selects item 9.
  if ((bits & kWndInUpFirst) != 0 && wrap && S == 0 && V != 0) {
    R = V - 1;
    T = N - V;
    scrolled();
    consume();
  }
  if ((bits & kWndInPageUp) != 0 && pageKeys) {
    if (T != 0) {
      // A page moves the top item and leaves the cursor row alone. Only a list already at its top
      // sends the cursor to row 0.
      T = std::max(T - V, 0);
      scrolled();
    } else {
      R = 0;
    }
    consume();
  }
  // At the very first item nothing moves and the bit stays set, so the procedure still sees it.
  if ((bits & kWndInUp) != 0) {
    if (R > 0) {
      --R;
      consume();
    } else if (T != 0) {
      --T;
      scrolled();
      consume();
    }
  }
  if ((bits & kWndInDownFirst) != 0 && wrap && S == N - 1) {
    R = 0;
    T = 0;
    scrolled();
    consume();
  }
  if ((bits & kWndInPageDown) != 0 && pageKeys) {
    if (T < N - V) {
      // Stops at the last full page: with 10 items, 4 rows and T at 4, the new top is 6, not 8.
      T = std::min(T + V, N - V);
      scrolled();
    } else {
      R = std::max(V - 1, 0);
    }
    consume();
  }
  if ((bits & kWndInDown) != 0) {
    if (R < V - 1) {
      ++R;
      consume();
    } else if (T < N - V) {
      ++T;
      scrolled();
      consume();
    }
  }
  if ((bits & kWndInLineUp) != 0) {
    // The wheel first snaps the cursor to the edge row, then scrolls by one item: T 3 and R 2
    // become T 2 and R 0.
    R = 0;
    if (T != 0) {
      --T;
      scrolled();
      consume();
    }
  }
  if ((bits & kWndInLineDown) != 0) {
    R = std::max(V - 1, 0);
    if (T < N - V) {
      ++T;
      scrolled();
      consume();
    }
  }
  // This also catches a row changed by the mouse, because wndInput writes cursorRow without
  // touching selected. A move returns here, so finish is not acted on in the same call.
  if (R + T != S) {
    wndPlaySystemSound(kSoundCursorMoved);
    win->state |= kWndStateCursorMoved | kWndStateTextDirty;
    L.selected = R + T;
    return sendInput(win, bits, fn);
  }
  if ((bits & kWndInFinish) != 0) {
    win->state |= kWndStateFinished;
    wndSendMessage(win, kWndMsgFinished, 0, 0);
  }
  return sendInput(win, bits, fn);
}

}  // namespace

void wndSetDefaultInput(WndInputFn fn) {
  if (WndSystemWork* w = wndGetWork()) w->defaultInput = fn;
}

WndInputFn wndGetDefaultInput() { return wndGetWork() != nullptr ? wndGetWork()->defaultInput : nullptr; }

int32_t wndInput(WndObject* win, WndInputFn fn) {
  if (win == nullptr || win->state == 0) return 0;
  if ((win->state & (kWndStateInputTaken | kWndStateInputBlocked)) != 0) return 0;
  if ((win->style & (kWndStyleInputLocked | kWndStyleInTransition)) != 0) return 0;
  if (fn == nullptr) fn = wndGetDefaultInput();
  if (fn == nullptr) return 0;
  // Set before any message or callback runs, so a nested call for this window returns 0 at the
  // checks above.
  win->state |= kWndStateInputTaken;
  if ((win->state & kWndStateLayoutDirty) != 0) {
    // Work on this frame's geometry, not last frame's.
    wndSendMessage(win, kWndMsgLayoutBegin, 0, 0);
    // The procedure may have unlinked the window while handling the message, so the layout must
    // not go on without this check.
    if ((win->state & kWndStateLinked) == 0) return 0;
    wndListLayout(win);
    wndCountPages(win);
    wndReflowText(win);
  }
  uint32_t bits = fn(win);
  if ((win->style & kWndStyleList) != 0) {
    int32_t cursor = win->list.cursorRow;
    bits = uiMouseListInput(win, &cursor, bits);
    win->list.cursorRow = cursor;
  }
  // Page mode is tested first and wins when a window has both styles.
  if ((win->style & kWndStylePage) != 0) return pageInput(win, bits, fn);
  if ((win->style & kWndStyleList) != 0) return listInput(win, bits, fn);
  return sendInput(win, bits, fn);
}
