/*
 * Carries one background picture through request, arrival, fade-in and fade-out, with its state in
 * the window's data block. Creation requests the texture, and ticks raise the alpha only once the
 * pool reports it usable; drawing applies the same test, so a half-loaded picture is not shown. In
 * the closing phase the transition sets the alpha and draws the picture itself. A failed load
 * leaves the window alive but empty and still counts as ready, so the owner can go on.
 */
#include "ui/common/UiBgWindow.h"

#include <algorithm>

#include "base/Log.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr int32_t kBgArchive = 1;
constexpr float kScreenW = 960.0f;
constexpr float kScreenH = 544.0f;

// Indexed by background number, so the order must match the numbers callers pass. Null marks a
// number without a picture; 5 and 8 share one path.
const char* const kPaths[kUiBgCount] = {
    nullptr, "/SHOP/bg.tid", "/MISSION/bg.tid", nullptr, nullptr, "/ARCHIVE/bg.tid", "/MUSIC/bg.tid",
    "/EVENT/VIEW/bg.tid", "/ARCHIVE/bg.tid", "/CLASSCHANGE/bg.tid", "/MENU/LIB/bg.tid",
};

UiBgWindowData* bgData(const WndObject* win) { return static_cast<UiBgWindowData*>(uiCommonData(win)); }

bool usable(const UiBgWindowData* d) { return d->texture != nullptr && texPoolGetState(d->texture) == 2; }

void load(UiBgWindowData* d) {
  const char* path = uiBgWindowGetPath(d->background);
  if (path == nullptr) return;
  d->texture = gptLoadTid(kBgArchive, path, nullptr, 2, false, true, false);
  if (d->texture != nullptr) {
    // Set only when there is a texture to wait for. Otherwise it stays 0, and uiBgWindowIsReady
    // answers true at once without asking about a null texture.
    d->requested = 1;
  } else {
    QV_LOG_WARN("backdrop: \"%s\" could not be requested; the backdrop stays empty", path);
  }
}

void draw(WndObject* win) {
  const UiBgWindowData* d = bgData(win);
  if (d == nullptr || !usable(d)) return;
  const auto height = static_cast<float>(gptGetHeight(d->texture));
  // A picture exactly the screen's width is a strip at the bottom; anything else fills the screen.
  const bool strip = gptGetWidth(d->texture) == static_cast<int32_t>(kScreenW);
  SpriteDrawParam sprite;
  sprDrawParamInit(&sprite, kScreenW, strip ? height : kScreenH);
  sprDrawParamSetTexture(&sprite, d->texture, 0, 0, 0, 0);
  sprite.pivotX = 0.0f;
  sprite.pivotY = 0.0f;
  sprite.a = d->alpha;
  // A strip 200 pixels high is drawn at y 344, so that it ends at the bottom of the 544-pixel
  // screen.
  uiDrawPrimSprite(&sprite, 0.0f, strip ? kScreenH - height : 0.0f, 0.0f);
}

void tick(WndObject* win) {
  UiBgWindowData* d = bgData(win);
  if (d == nullptr) return;
  wndSetAlpha(win, 1.0f);
  const float rate = frameRateGet();
  // Frame length in units of 1/60 s: 1 at 60 frames a second, 2 at 30. The alpha gains 0.1 per
  // unit, so the fade takes about ten units at either rate. With no known rate the factor of 60
  // completes it in one tick.
  d->fadeRate = rate > 0.0f ? 60.0f / rate : 60.0f;
  // Once faded in, ticks leave the alpha alone, so a value from uiBgWindowSetAlpha or the closing
  // transition is not overwritten.
  if (d->fadedIn != 0 || !usable(d)) return;
  d->alpha = std::min(d->alpha + d->fadeRate * 0.1f, 1.0f);
  if (d->alpha >= 1.0f) d->fadedIn = 1;
}

}  // namespace

const char* uiBgWindowGetPath(int32_t background) {
  return background >= 0 && background < kUiBgCount ? kPaths[background] : nullptr;
}

WndObject* uiBgWindowCreate(int32_t background, float x, float y) {
  auto* d = static_cast<UiBgWindowData*>(uiAllocData(sizeof(UiBgWindowData), "UI_UiBgWindowData"));
  if (d == nullptr) return nullptr;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "UiBgWindow";
  desc.style = 0;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = kScreenW;
  desc.h = kScreenH;
  desc.proc = uiBgWindowProc;
  desc.transProc = uiBgWindowTrans;
  // Negative numbers would index before the table.
  d->background = background >= 0 && background < kUiBgCount ? background : 0;
  WndObject* win = uiCommonCreate(&desc, d, 0);
  // The texture is requested only after the window exists, since the window's unlink handler is
  // what releases it.
  if (win != nullptr) load(d);
  return win;
}

int32_t uiBgWindowClose(WndObject* win) {
  uiCommonClose(win);
  return 0;
}

bool uiBgWindowIsReady(const WndObject* win) {
  UiBgWindowData* d = bgData(win);
  // Without a request there is nothing to wait for. Past this line a picture was requested and is
  // either still on its way, which gives false, or has failed.
  if (d == nullptr || d->requested == 0 || usable(d)) return true;
  if (!gptIsLoadFailed(d->texture)) return false;
  // A picture that will never come must not hold the screen up.
  if (d->failureLogged == 0) {
    QV_LOG_WARN("backdrop: \"%s\" did not load; the screen opens without it", uiBgWindowGetPath(d->background));
    d->failureLogged = 1;
  }
  return true;
}

void uiBgWindowSetAlpha(WndObject* win, float alpha) {
  if (UiBgWindowData* d = bgData(win)) d->alpha = alpha;
}

bool uiBgWindowIsShown(const WndObject* win) {
  const UiBgWindowData* d = bgData(win);
  return d != nullptr && d->fadedIn != 0 && usable(d);
}

TextureRecord* uiBgWindowGetTexture(const WndObject* win) {
  const UiBgWindowData* d = bgData(win);
  return d != nullptr ? d->texture : nullptr;
}

void uiBgWindowPrefetch(int32_t background) {
  if (const char* path = uiBgWindowGetPath(background)) fsoPrefetch(kBgArchive, path, 0, nullptr, nullptr, 0);
}

int32_t uiBgWindowProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgTick:
      tick(win);
      break;
    case kWndMsgDrawAfterBack:
      draw(win);
      break;
    case kWndMsgUnlinked:
      if (UiBgWindowData* d = bgData(win)) {
        // The texture must go before uiCommonRelease, because the block holds the only pointer to
        // it here.
        if (d->texture != nullptr) gptRelease(d->texture);
        d->texture = nullptr;
      }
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

int32_t uiBgWindowTrans(WndObject* win, int32_t phase) {
  switch (phase) {
    case 0:
    case 1:
      return wndIsTransitionDone(win, phase) ? 1 : 0;
    case 3:
      // The transition rate replaces the faded-in alpha. Opening has no case of its own, since its
      // fade comes from the ticks.
      if (UiBgWindowData* d = bgData(win)) d->alpha = wndGetTransitionRate(win, phase);
      draw(win);
      return 0;
    default:
      return 0;
  }
}
