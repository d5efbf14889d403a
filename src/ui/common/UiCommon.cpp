/*
 * Supplies the shared parts of the common windows: the life of their data block, automatic
 * placement, frame timing and transitions. A caller allocates a block, hands it to the create call
 * and from then on reaches it through the window's user data, until the procedure releases it on
 * teardown. The transition functions differ only in the stretch mode they pass to one routine that
 * draws a scaled copy of the frame.
 */
#include "ui/common/UiCommon.h"

#include <algorithm>
#include <cstring>

#include "runtime/memory/MlMemory.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

// Caps the frame step at 60 / 3 = 20, so a stall cannot make a fade jump further than that, and a
// rate of 0 does not divide.
constexpr float kMinFrameRate = 3.0f;
constexpr int32_t kCommonTextColour = 7;
constexpr int32_t kStdFontSlot = 0;
constexpr int32_t kStdFontWidth = 18;
constexpr int32_t kStdFontHeight = 22;

enum class Stretch { None, CentreX, LeftX, RightX, CentreY, TopY, BottomY };

// With x = 100, w = 200 and a rate of 0.5, CentreX draws at x = 150, LeftX at x = 100 and RightX
// at x = 200, all 100 wide. The Y modes do the same with y and h.
int32_t stretchTransition(WndObject* win, int32_t phase, Stretch how) {
  if (phase == 0 || phase == 1) return wndIsTransitionDone(win, phase) ? 1 : 0;
  if ((phase != 2 && phase != 3) || win == nullptr) return 0;
  const float r = wndGetTransitionRate(win, phase);
  // Works on a copy: shrinking the window's own parameters would compound from frame to frame and
  // lose the full size.
  WndFrameParams f = *wndGetFrameParams(win);
  f.alpha = r;
  const float w = f.w * r, h = f.h * r;
  switch (how) {
    case Stretch::None:
      break;
    case Stretch::CentreX:
      f.x += (f.w - w) / 2.0f;
      f.w = w;
      break;
    case Stretch::LeftX:
      f.w = w;
      break;
    case Stretch::RightX:
      f.x += f.w - w;
      f.w = w;
      break;
    case Stretch::CentreY:
      f.y += (f.h - h) / 2.0f;
      f.h = h;
      break;
    case Stretch::TopY:
      f.h = h;
      break;
    case Stretch::BottomY:
      f.y += f.h - h;
      f.h = h;
      break;
  }
  const int32_t type = static_cast<int32_t>(f.frameType);
  // Custom frames draw their background and border; the built-in styles draw as the window would,
  // so plain frames fade and stretch too instead of popping in when the transition ends.
  if (wndDrawFrameBack(win, type, f)) {
    wndDrawFrameBorder(win, type, f);
  } else {
    wndDrawFrameStyleBack(win, f);
    wndDrawFrameStyleEdges(win, f);
  }
  return 0;
}

}  // namespace

// Positions must match exactly, so other negative coordinates stay usable. Sizes have no such use,
// hence the wider test for them.
bool uiIsAutoPosition(float v) { return v == kUiAuto; }
bool uiIsAutoSize(float v) { return v <= kUiAuto; }

void uiResolveAutoPlacement(WndCreateDesc* desc) {
  if (desc == nullptr) return;
  if (uiIsAutoPosition(desc->x)) desc->x = kUiScreenCentreX;
  if (uiIsAutoPosition(desc->y)) desc->y = kUiScreenCentreY;
  if (uiIsAutoSize(desc->w)) {
    desc->style |= kWndStyleAutoWidth;
    desc->w = 0.0f;
  }
  if (uiIsAutoSize(desc->h)) {
    desc->style |= kWndStyleAutoHeight;
    desc->h = 0.0f;
  }
}

float uiFrameStep() { return 60.0f / std::max(frameRateGet(), kMinFrameRate); }

void* uiAllocData(size_t size, const char* tag) {
  void* block = mlMemory::AllocInterface(size, tag);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

void uiFreeData(void* block) {
  if (block != nullptr) mlMemory::FreeInterface(block);
}

// Takes over the block: after success it belongs to the window and is freed by uiCommonRelease.
WndObject* uiCommonCreate(WndCreateDesc* desc, void* block, uint32_t flags) {
  if (desc == nullptr || block == nullptr) return nullptr;
  uiResolveAutoPlacement(desc);
  WndObject* win = wndCreate(desc);
  if (win == nullptr) {
    // Freed here on the caller's behalf, so a caller that gets null must neither use nor free its
    // block again.
    uiFreeData(block);
    return nullptr;
  }
  wndSetUserData(win, block);
  wndSetTextColour(win, kCommonTextColour);
  wndSetText(win, "", 0.0f, 0.0f, nullptr);
  if ((flags & kUiCreateStdFont) != 0) {
    wndSetFont(win, kStdFontSlot, kStdFontWidth, kStdFontHeight);
    wndSetEdging(win, true);
  }
  return win;
}

WndObject* uiCommonClose(WndObject* win) {
  wndClose(win);
  return nullptr;
}

void* uiCommonData(const WndObject* win) { return win != nullptr ? wndGetUserData(win) : nullptr; }

void uiCommonRelease(WndObject* win) {
  void* block = uiCommonData(win);
  if (block == nullptr) return;
  // Detached before it is freed, so a later message finds null user data and not a dead pointer.
  wndSetUserData(win, nullptr);
  uiFreeData(block);
}

int32_t wndTransFade(WndObject* win, int32_t phase) { return stretchTransition(win, phase, Stretch::None); }
int32_t wndTransStretchX(WndObject* win, int32_t phase) { return stretchTransition(win, phase, Stretch::CentreX); }
int32_t wndTransStretchXLeft(WndObject* win, int32_t phase) { return stretchTransition(win, phase, Stretch::LeftX); }
int32_t wndTransStretchXRight(WndObject* win, int32_t phase) {
  return stretchTransition(win, phase, Stretch::RightX);
}
int32_t wndTransStretchY(WndObject* win, int32_t phase) { return stretchTransition(win, phase, Stretch::CentreY); }
int32_t wndTransStretchYTop(WndObject* win, int32_t phase) { return stretchTransition(win, phase, Stretch::TopY); }
int32_t wndTransStretchYBottom(WndObject* win, int32_t phase) {
  return stretchTransition(win, phase, Stretch::BottomY);
}

// A change is found by comparing the list index before and after the input step, so a move that
// ends on the same index counts as none and leaves out untouched.
bool uiCommonInput(WndObject* win, WndObject* list, uint32_t (*fn)(WndObject*), int32_t* out) {
  WndObject* target = list != nullptr ? list : win;
  if (target == nullptr) return false;
  const int32_t before = wndListGetIndex(target);
  wndInput(target, fn);
  const int32_t after = wndListGetIndex(target);
  if (after == before) return false;
  if (out != nullptr) *out = after;
  return true;
}
