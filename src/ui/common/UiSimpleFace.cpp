/*
 * Draws a character's face strip in the middle of its window and keeps a name plate, which is a
 * window of its own, in step with it. The block holds the character pointer, the flags, the plate
 * handle and the plate's offset from the face's centre. Tick and draw both go through placePlate,
 * so the plate follows moves and character changes; its alpha is copied only when drawing. The
 * plate is closed when the face window is unlinked.
 */
#include "ui/common/UiSimpleFace.h"

#include "database/state/DbChara.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiNamePlate.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr float kSimpleFaceWidth = 297.0f;
constexpr float kHeight = 128.0f;
constexpr float kSimpleFacePlateHeight = 39.0f;
constexpr float kPlateAutoWidth = -1.0f;
constexpr float kShiftPerChar = 9.0f;
constexpr float kStripScale = 88.0f / 113.0f;  // the 113-pixel strip fitted to 88

UiSimpleFaceData* faceData(const WndObject* win) { return static_cast<UiSimpleFaceData*>(uiCommonData(win)); }

bool simpleFaceCentreOf(const WndObject* win, float* x, float* y) {
  WndRect r{};
  if (!wndGetRect(win, &r)) return false;
  *x = (r.x0 + r.x1) / 2.0f;
  *y = (r.y0 + r.y1) / 2.0f;
  return true;
}

float nameShift(const UiSimpleFaceData& d) {
  if (d.nameShift == 0) return 0.0f;
  const char* name = dbCharaGetName(d.chara);
  // Counts characters, not bytes, when the text is UTF-8. A name of 6 characters gives 54 pixels;
  // a missing name gives 0.
  return kShiftPerChar * static_cast<float>(name != nullptr ? wndCountChars(name, wndTextIsUtf8()) : 0);
}

void placePlate(WndObject* win, UiSimpleFaceData& d) {
  // A plate closed by someone else (a close of all windows) is let go, not moved.
  if (d.plate != nullptr && !wndIsAlive(d.plate)) d.plate = nullptr;
  if (d.plate == nullptr) return;
  float x = 0.0f, y = 0.0f;
  if (!simpleFaceCentreOf(win, &x, &y)) return;
  // Worked out afresh each time, since the window may have moved or the name changed. With the
  // centre at 400, an offset of 100 and a shift of 54 the plate goes to x = 446.
  wndSetPos(d.plate, d.plateX + x - nameShift(d), d.plateY + y, false);
  uiSimpleNameSetChara(d.plate, d.chara);
}

void drawFace(WndObject* win, UiSimpleFaceData& d) {
  float x = 0.0f, y = 0.0f;
  if (!simpleFaceCentreOf(win, &x, &y)) return;
  const float alpha = wndGetAlpha(win);
  // The null test must stand before dbCharaIsDead, as a face may have no character.
  const bool down = (d.flags & kUiFaceGreyWhenDown) != 0 && d.chara != nullptr && dbCharaIsDead(d.chara);
  const float light = down ? kUiFaceDownBrightness : 1.0f;
  const float scale = wndGetFrameType(win) == kUiFaceFullSizeFrame ? 1.0f : kStripScale;
  uiDrawCharaFaceStrip(x, y, 0.0f, alpha, d.chara, light, light, light, scale);
  // Must run before the alpha is set: it clears the handle of a plate that is no longer alive, and
  // the next line relies on that.
  placePlate(win, d);
  if (d.plate != nullptr) wndSetAlpha(d.plate, alpha);
}

}  // namespace

WndObject* uiSimpleFaceCreate(const stChara* chara, float x, float y, int32_t frameType, uint8_t flags,
                              WndObject* placeAfter) {
  auto* d = static_cast<UiSimpleFaceData*>(uiAllocData(sizeof(UiSimpleFaceData), "UI_SimpleFaceWindowData"));
  if (d == nullptr) return nullptr;
  // Only the pointer is kept and it is read at each draw, so the character must stay valid until
  // the window is gone or another one is set.
  d->chara = chara;
  d->flags = flags;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "SimpleFaceWindow";
  desc.style = kWndStyleCentreX | kWndStyleCentreY;
  desc.frameType = frameType;
  desc.x = x;
  desc.y = y;
  desc.w = kSimpleFaceWidth;
  desc.h = kHeight;
  desc.proc = uiSimpleFaceProc;
  desc.transProc = wndTransNone;
  WndObject* win = uiCommonCreate(&desc, d, 0);
  if (win == nullptr) return nullptr;
  if (placeAfter != nullptr) wndPlaceAfter(win, placeAfter);
  wndSetEdging(win, true);
  return win;
}

void uiSimpleFaceSetChara(WndObject* win, const stChara* chara) {
  UiSimpleFaceData* d = faceData(win);
  if (d == nullptr) return;
  // The plate is not told here; placePlate passes the new character on at the next tick or draw.
  d->chara = chara;
  wndInvalidate(win);
}

void uiSimpleFaceAttachName(WndObject* win, float dx, float dy, int32_t plateFrameType, bool shift) {
  UiSimpleFaceData* d = faceData(win);
  if (d == nullptr) return;
  // Set before the plate is made, because nameShift reads it for the starting position below.
  d->nameShift = shift ? 1 : 0;
  if (d->plate != nullptr) d->plate = wndClose(d->plate);
  float x = 0.0f, y = 0.0f;
  // If the window has no rectangle yet, x and y stay 0 and placePlate corrects the position later
  // from the stored offset.
  simpleFaceCentreOf(win, &x, &y);
  uint32_t plateFlags = 0;
  if ((d->flags & kUiFacePlateColour25) != 0) {
    plateFlags = shift ? kUiNameHeadColour25 : (kUiNameHeadColour25 | kUiNamePadded);
  } else {
    plateFlags = shift ? 0 : kUiNamePadded;
  }
  d->plateX = dx;
  d->plateY = dy;
  d->plate = uiSimpleCharaNameCreate(dx + x - nameShift(*d), dy + y, kPlateAutoWidth, kSimpleFacePlateHeight, d->chara,
                                     plateFlags, plateFrameType);
  if (d->plate != nullptr) wndPlaceAfter(d->plate, win);
  wndInvalidate(win);
}

WndObject* uiSimpleFacePlate(const WndObject* win) {
  const UiSimpleFaceData* d = faceData(win);
  return d != nullptr ? d->plate : nullptr;
}

WndObject* uiSimpleFaceWindowClose(WndObject* win) { return uiCommonClose(win); }

int32_t uiSimpleFaceProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  UiSimpleFaceData* d = faceData(win);
  switch (msg) {
    case kWndMsgDrawAfterBack:
      if (d != nullptr) drawFace(win, *d);
      break;
    case kWndMsgTick:
      if (d != nullptr) placePlate(win, *d);
      break;
    case kWndMsgUnlinked:
      // The handle lives in the block, so the plate has to be closed before the block is released.
      if (d != nullptr && d->plate != nullptr) d->plate = wndClose(d->plate);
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
