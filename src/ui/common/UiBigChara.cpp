/*
 * Shows one character's picture, which arrives some time after it is requested. Creation and a
 * change of character both go through requestPicture, which drops the old picture and restarts the
 * fade; ticks then wait for the texture and raise the fade to 1. Drawing multiplies that fade by
 * the owner's alpha, so either one at 0 hides the picture and the guest mark. The unit pointer is
 * kept and read again by ticks and draws, so the character record must outlive its use here.
 */
#include "ui/common/UiBigChara.h"

#include <algorithm>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbChara.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr float kFadePerStep = 0.05f;
constexpr float kFadeSnap = 1e-4f;
constexpr int32_t kPathSize = 256;
constexpr int32_t kLoadPriority = 2;

UiBigCharaWindowData* bigData(const WndObject* win) { return static_cast<UiBigCharaWindowData*>(uiCommonData(win)); }

void releasePicture(UiBigCharaWindowData& d) {
  if (d.picture != nullptr) gptRelease(d.picture);
  // Clearing the pointer lets this run again without a second release, as happens when a failed
  // load is followed by a new request or the unlink.
  d.picture = nullptr;
}

void requestPicture(UiBigCharaWindowData& d) {
  releasePicture(d);
  d.fade = 0.0f;
  d.shown = 0;
  char path[kPathSize] = {};
  int32_t archive = 0;
  // Without a unit or a path the picture stays null, and both tick and draw then leave the window
  // empty.
  if (d.unit == nullptr || !pathPictureCharaTid(d.unit, &archive, path, kPathSize)) return;
  fsoPrefetch(archive, path, 0, nullptr, nullptr, 0);
  d.picture = gptLoadTid(archive, path, nullptr, kLoadPriority, false, false, false);
  if (d.picture == nullptr) QV_LOG_WARN("large character picture \"%s\" is missing; the window stays empty", path);
}

void tick(UiBigCharaWindowData& d) {
  d.frameStep = uiFrameStep();
  if (d.picture == nullptr || d.shown != 0) return;
  // A picture that can never arrive is let go, so nothing waits on it.
  if (gptIsLoadFailed(d.picture)) {
    QV_LOG_WARN("large character picture of character %d could not be loaded; the window stays empty",
                static_cast<int>(dbCharaGetId(d.unit)));
    // With the picture gone, later ticks return early, so the warning appears once per request.
    releasePicture(d);
    return;
  }
  if (texPoolGetState(d.picture) != 2) return;
  // At a frame step of 1 the fade takes twenty ticks, at 2 it takes ten. It starts only after the
  // texture is usable, so loading time does not eat into it.
  d.fade = std::min(1.0f, d.fade + kFadePerStep * d.frameStep);
  // Twenty steps of 0.05 may sum to a hair under 1.
  if (d.fade >= 1.0f - kFadeSnap) {
    d.fade = 1.0f;
    d.shown = 1;
  }
}

void draw(WndObject* win, const UiBigCharaWindowData& d) {
  if (d.picture == nullptr) return;
  float x = 0, y = 0;
  if (!wndGetPos(win, &x, &y)) return;
  const float a = d.alphaFactor * d.fade;
  PrimSprite sprite{};
  sprDrawParamInit(&sprite, kUiBigCharaPictureW, kUiBigCharaPictureH);
  sprite.pivotX = sprite.pivotY = 0.0f;
  sprDrawParamSetTexture(&sprite, d.picture, 0, 0, 0, 0);
  sprite.a = a;
  // With the window at x 0, the picture spans 392 to 960, ending at the screen's right edge.
  uiDrawPrimSprite(&sprite, x + kUiBigCharaPictureX, y, 0.0f);
  // A picture is requested only for a non-null unit, so the unit is not null once drawing gets
  // this far.
  if (dbCharaIsGuest(d.unit)) {
    uiDrawSpriteA(kUiBigCharaGuestSprite, x + kUiBigCharaGuestX, y + kUiBigCharaGuestY, 0.0f, a);
  }
}

}  // namespace

WndObject* uiBigCharaWindowCreate(const stChara* unit, float x, float y, void* ownerValue) {
  auto* d = static_cast<UiBigCharaWindowData*>(uiAllocData(sizeof(UiBigCharaWindowData), "UI_BigCharaWindowData"));
  if (d == nullptr) return nullptr;
  d->unit = unit;
  d->ownerValue = ownerValue;
  d->frameStep = 1.0f;

  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "BigCharaWindow";
  desc.style = 0;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = 960.0f;
  desc.h = 544.0f;
  desc.proc = uiBigCharaWindowProc;
  desc.transProc = wndTransStretchXLeft;
  WndObject* win = uiCommonCreate(&desc, d, 0);
  if (win == nullptr) return nullptr;
  // Waits until the window exists, because the window's unlink handler releases the picture; a
  // failed creation then leaves no texture behind.
  requestPicture(*d);
  return win;
}

void uiBigCharaWindowSetChara(WndObject* win, const stChara* unit) {
  UiBigCharaWindowData* d = bigData(win);
  if (d == nullptr) return;
  // The new unit must be stored first, since requestPicture takes the path from it. A null unit
  // empties the window.
  d->unit = unit;
  requestPicture(*d);
  wndInvalidate(win);
}

void uiBigCharaWindowSetAlpha(WndObject* win, float alpha) {
  UiBigCharaWindowData* d = bigData(win);
  if (d != nullptr) d->alphaFactor = alpha;
}

WndObject* uiBigCharaWindowClose(WndObject* win) { return uiCommonClose(win); }

const UiBigCharaWindowData* uiBigCharaWindowGetData(const WndObject* win) { return bigData(win); }

int32_t uiBigCharaWindowProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  UiBigCharaWindowData* d = bigData(win);
  switch (msg) {
    case kWndMsgDrawAfterBack:
      if (d != nullptr) draw(win, *d);
      break;
    case kWndMsgTick:
      if (d != nullptr) tick(*d);
      break;
    case kWndMsgUnlinked:
      // The picture stays through the close transition and goes with the window.
      if (d != nullptr) releasePicture(*d);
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
