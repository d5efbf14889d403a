/*
 * Draws window frames and letters part way through opening and closing. Phases 0 and 1 ask whether
 * the transition is done, while phases 2 and 3 draw at the current transition rate. The unfolding
 * pair shares one scaling routine; the text variant lets the default transition draw first and
 * then adds the letters.
 */
#include "ui/common/UiTransitions.h"

#include "ui/core/WndRes.h"
#include "ui/core/WndTransition.h"
#include "ui/core/WndTypes.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

void unfoldDrawFrame(WndObject* win, const WndFrameParams& f) {
  if (f.frameType >= 1 && f.frameType <= 3) {
    wndDrawFrameStyleBack(win, f);
    wndDrawFrameStyleEdges(win, f);
  } else if (f.frameType >= static_cast<uint32_t>(kWndFirstCustomFrame)) {
    const auto type = static_cast<int32_t>(f.frameType);
    if (wndDrawFrameBack(win, type, f)) wndDrawFrameBorder(win, type, f);
  }
}

int32_t unfoldScaledTransition(WndObject* win, int32_t phase, bool scaleWidth) {
  // A missing window counts as done, so a caller waiting for the end is not held up.
  if (win == nullptr) return 1;
  if (phase == 0 || phase == 1) return wndIsTransitionDone(win, phase) ? 1 : 0;
  if (phase != 2 && phase != 3) return 0;
  const float rate = wndGetTransitionRate(win, phase);
  // Scaling works on a copy, so the window's own frame keeps its full size.
  WndFrameParams f = win->frame;
  const float h = f.h * rate;
  // Keeps the middle in place: height 64 at rate 0.25 becomes 16, and y moves down by 24.
  f.y += (f.h - h) * 0.5f;
  f.h = h;
  if (scaleWidth) {
    const float w = f.w * rate;
    f.x += (f.w - w) * 0.5f;
    f.w = w;
  }
  if (f.h >= 1.0f && f.w >= 1.0f) unfoldDrawFrame(win, f);
  return 0;
}

}  // namespace

int32_t uiTransUnfold(WndObject* win, int32_t phase) { return unfoldScaledTransition(win, phase, false); }

int32_t uiFramedTransition(WndObject* win, int32_t phase) { return unfoldScaledTransition(win, phase, true); }

int32_t uiTransWithText(WndObject* win, int32_t phase) {
  const int32_t done = wndDefTransition(win, phase);
  if (win == nullptr || (phase != 2 && phase != 3)) return done;
  const float rate = wndGetTransitionRate(win, phase);
  const float d = 1.0f - rate;
  // The letters take their place and alpha from the window's frame, so it is changed for the tick
  // and then put back; otherwise the offset would add up frame after frame.
  const WndFrameParams keep = win->frame;
  // Where the default transition slides a custom frame; a built-in one only widens about its middle.
  if (keep.frameType >= static_cast<uint32_t>(kWndFirstCustomFrame)) {
    const float slide = phase == 2 ? -10.0f * d : 10.0f * d;
    win->frame.x += slide;
    win->frame.y += slide;
  }
  win->frame.alpha *= rate;
  wndLetterTick(win);
  win->frame = keep;
  return done;
}
