/*
 * Times the opening and closing of windows and keeps the current draw depth. Each window carries
 * its own timer, which is only read here and compared with open and close lengths shared by all
 * windows in the system block. The transition procedures answer phases 0 and 1 from that
 * comparison. Depth runs from a near value in small steps, and wndDepthRange restarts it. Without
 * the block, setters change nothing and getters fall back to fixed results.
 */
#include "ui/core/WndTransition.h"

#include <algorithm>

#include "ui/core/WndSystemWork.h"
#include "ui/pass/WndPass.h"

namespace {

// The fallbacks of 9 and 12 frames match the lengths wndInit sets.
float openFrames() { return wndGetWork() != nullptr ? wndGetWork()->openFrames : 9.0f; }
float closeFrames() { return wndGetWork() != nullptr ? wndGetWork()->closeFrames : 12.0f; }

}  // namespace

int32_t wndDefTransition(WndObject* win, int32_t phase) {
  if (phase == 0 || phase == 1) return wndIsTransitionDone(win, phase) ? 1 : 0;
  wndDrawTransitionFrame(win, phase);
  return 0;
}

int32_t wndTransCheck(WndObject* win, int32_t phase) {
  if (phase == 0 || phase == 1) return wndIsTransitionDone(win, phase) ? 1 : 0;
  return 0;
}

int32_t wndTransNone(WndObject*, int32_t) { return 1; }

float wndGetTransitionTimer(const WndObject* win) { return win != nullptr ? win->transTimer : 0.0f; }

// With 9 open frames a timer of 4.5 gives 0.5; with 12 close frames a timer of 3 gives 0.75. A
// length of zero or less skips the division and returns the end value.
float wndGetTransitionRate(const WndObject* win, int32_t phase) {
  if (win == nullptr) return 0.0f;
  if (phase == 0 || phase == 2) return openFrames() > 0.0f ? std::min(win->transTimer / openFrames(), 1.0f) : 1.0f;
  if (phase == 1 || phase == 3)
    return closeFrames() > 0.0f ? std::max(1.0f - win->transTimer / closeFrames(), 0.0f) : 0.0f;
  return 0.0f;
}

bool wndIsTransitionDone(const WndObject* win, int32_t phase) {
  if (win == nullptr) return false;
  if (phase == 0 || phase == 2) return win->transTimer >= openFrames();
  if (phase == 1 || phase == 3) return win->transTimer >= closeFrames();
  return false;
}

bool wndSetOpenTime(float seconds) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr) return false;
  w->openTime = seconds;
  // Lengths are read afresh at each test, so a change also affects windows already in transition.
  w->openFrames = seconds * 60.0f;
  return true;
}

bool wndSetCloseTime(float seconds) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr) return false;
  w->closeTime = seconds;
  w->closeFrames = seconds * 60.0f;
  return true;
}

bool wndGetOpenTime(float* seconds) {
  if (wndGetWork() == nullptr || seconds == nullptr) return false;
  *seconds = wndGetWork()->openTime;
  return true;
}

bool wndGetCloseTime(float* seconds) {
  if (wndGetWork() == nullptr || seconds == nullptr) return false;
  *seconds = wndGetWork()->closeTime;
  return true;
}

void wndDepthRange(float nearDepth, float farDepth) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr) return;
  w->depthNear = nearDepth;
  w->depthFar = farDepth;
  w->depthMid = nearDepth + (farDepth - nearDepth) / 2.0f;
  // Half the range is split into 10000 steps, so that many advances go from near to mid. For 0.5
  // to 0.2, mid is 0.35 and the step is -0.000015, negative because far is the smaller value.
  w->depthStep = ((farDepth - nearDepth) / 2.0f) / 10000.0f;
  w->depthCurrent = nearDepth;
}

void wndAdvanceDepth() {
  if (WndSystemWork* w = wndGetWork()) w->depthCurrent += w->depthStep;
}

float wndGetDepthNear() { return wndGetWork() != nullptr ? wndGetWork()->depthNear : 0.0f; }
float wndGetDepthMid() { return wndGetWork() != nullptr ? wndGetWork()->depthMid : 0.0f; }
float wndGetDepthFar() { return wndGetWork() != nullptr ? wndGetWork()->depthFar : 0.0f; }
float wndGetDepthStep() { return wndGetWork() != nullptr ? wndGetWork()->depthStep : 0.0f; }
float wndGetDepthCurrent() { return wndGetWork() != nullptr ? wndGetWork()->depthCurrent : 0.0f; }
