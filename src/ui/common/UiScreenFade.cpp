/*
 * Draws one flat rectangle over a window as large as the logical screen. Colour and alpha live in
 * a block that is allocated before the window and attached by uiCommonCreate. The window procedure
 * draws the veil at its set alpha, while the transition callback draws it scaled by the transition
 * rate, both through drawVeil.
 */
#include "ui/common/UiScreenFade.h"

#include <algorithm>

#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"

namespace {

float unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

UiScreenFadeData* fadeData(const WndObject* win) { return static_cast<UiScreenFadeData*>(uiCommonData(win)); }

void drawVeil(WndObject* win, float factor) {
  const UiScreenFadeData* d = fadeData(win);
  WndRect r{};
  if (d == nullptr || !wndGetRect(win, &r)) return;
  // The factor scales the set alpha: 0.6 at a rate of 0.5 is drawn at 0.3.
  uiDrawRectBlended(r.x0, r.y0, 0.0f, r.x1 - r.x0, r.y1 - r.y0, d->red, d->green, d->blue, d->alpha * factor);
}

}  // namespace

WndObject* uiScreenFadeWindowCreate(float alpha, float red, float green, float blue) {
  auto* d = static_cast<UiScreenFadeData*>(uiAllocData(sizeof(UiScreenFadeData), "UI_ScreenFadeWindowData"));
  if (d == nullptr) return nullptr;
  d->alpha = unit(alpha);
  uiScreenFadeSetColour(d, red, green, blue);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "ScreenFadeWindow";
  desc.style = 0;
  desc.frameType = 0;
  desc.x = 0.0f;
  desc.y = 0.0f;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = uiScreenFadeProc;
  desc.transProc = uiScreenFadeTrans;
  return uiCommonCreate(&desc, d, 0);
}

WndObject* uiScreenFadeWindowClose(WndObject* win) { return uiCommonClose(win); }

// Takes the block and not the window, so it cannot ask for a redraw itself.
void uiScreenFadeSetAlpha(UiScreenFadeData* d, float alpha) {
  if (d != nullptr) d->alpha = unit(alpha);
}

void uiScreenFadeSetColour(UiScreenFadeData* d, float red, float green, float blue) {
  if (d == nullptr) return;
  d->red = unit(red);
  d->green = unit(green);
  d->blue = unit(blue);
}

float uiScreenFadeGetAlpha(const UiScreenFadeData* d) { return d != nullptr ? d->alpha : 0.0f; }
float uiScreenFadeGetRed(const UiScreenFadeData* d) { return d != nullptr ? d->red : 0.0f; }
float uiScreenFadeGetGreen(const UiScreenFadeData* d) { return d != nullptr ? d->green : 0.0f; }
float uiScreenFadeGetBlue(const UiScreenFadeData* d) { return d != nullptr ? d->blue : 0.0f; }

int32_t uiScreenFadeProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgDrawAfterBack:
      drawVeil(win, 1.0f);
      break;
    case kWndMsgUnlinked:
      // The block goes only at unlink, because the fading veil still reads its colour from it
      // after close was called.
      uiCommonRelease(win);
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}

int32_t uiScreenFadeTrans(WndObject* win, int32_t phase) {
  switch (phase) {
    case 0:
    case 1:
      // Phases 0 and 1 ask whether the transition is over; phases 2 and 3 draw, and return 0.
      return wndIsTransitionDone(win, phase) ? 1 : 0;
    case 2:
    case 3:
      drawVeil(win, wndGetTransitionRate(win, phase));
      return 0;
    default:
      return 0;
  }
}
