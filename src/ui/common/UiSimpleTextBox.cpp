/*
 * Makes a window with one text, kept in the window's block, and optionally a three-part bar drawn
 * behind it. Both public create functions end in create and differ only in the transition they
 * pass. Later changes are written to the block, and the redraw requested on each tick brings them
 * to the screen. uiListRowTextBoxTick builds on this to keep a box beside a list row for as long
 * as the row is in view.
 */
#include "ui/common/UiSimpleTextBox.h"

#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr int32_t kSimpleTextBoxTextColour = 7;
constexpr int32_t kBarSpritesLit = 225;
constexpr int32_t kBarSprites = 228;

UiSimpleTextBoxData* boxData(const WndObject* box) { return static_cast<UiSimpleTextBoxData*>(uiCommonData(box)); }

void drawBar(WndObject* win, const UiSimpleTextBoxData& d) {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  wndGetPos(win, &x, &y);
  wndGetSize(win, &w, &h);
  // Each look takes three sprites in a row: 225 to 227 when lit, 228 to 230 otherwise.
  const int32_t first = (d.flags & kUiTextBoxBarLit) != 0 ? kBarSpritesLit : kBarSprites;
  const float width = static_cast<float>(d.barWidth);
  Bar3Record bar;
  // Centres the bar on the box: with x = 100, w = 300 and a bar width of 200 it starts at 100 +
  // 150 - 100 = 150.
  if (uiBar3Setup(&bar, first, first + 1, first + 2, x + w / 2.0f - width / 2.0f, y, width, 1.0f, 1.0f, 1.0f,
                  wndGetAlpha(win), kBar3WithLeft | kBar3WithRight)) {
    uiBar3Draw(&bar);
  }
}

WndObject* create(const char* text, int32_t frameType, float x, float y, float w, float h, float textX,
                  float textY, uint32_t style, uint32_t flags, WndTransProc trans) {
  auto* d = static_cast<UiSimpleTextBoxData*>(uiAllocData(sizeof(UiSimpleTextBoxData), "UI_SimpleTextBoxWindowData"));
  if (d == nullptr) return nullptr;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "SimpleTextBoxWindow";
  desc.style = style;
  desc.frameType = frameType;
  // The centre of whatever logical screen the window system was set up with.
  desc.x = uiIsAutoPosition(x) ? wndScaleScreenW(0.5f) : x;
  desc.y = uiIsAutoPosition(y) ? wndScaleScreenH(0.5f) : y;
  desc.w = w;
  desc.h = h;
  desc.proc = uiSimpleTextBoxProc;
  desc.transProc = trans;
  uiResolveAutoPlacement(&desc);
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    // The window takes over the block only at wndSetUserData below, so a failed creation has to
    // free it here.
    uiFreeData(d);
    return nullptr;
  }
  uiCopyText(d->text, sizeof(d->text), text);
  d->flags = flags;
  wndSetUserData(win, d);
  wndSetTextColour(win, kSimpleTextBoxTextColour);
  wndSetText(win, d->text, textX, textY, nullptr);
  wndSetEdging(win, true);
  wndSetFont(win, 0, 18, 22);
  return win;
}

}  // namespace

WndObject* uiSimpleTextBoxCreate(const char* text, int32_t frameType, float x, float y, float w, float h,
                                 float textX, float textY, uint32_t style, uint32_t flags) {
  // The flag picks wndTransNone here and null is passed without it. In uiSimpleTextBoxCreateEx it
  // works differently: the flag drops the caller's transition and passes null.
  return create(text, frameType, x, y, w, h, textX, textY, style, flags,
                (flags & kUiTextBoxNoTransition) != 0 ? wndTransNone : nullptr);
}

WndObject* uiSimpleTextBoxCreateEx(const char* text, int32_t frameType, float x, float y, float w, float h,
                                   float textX, float textY, uint32_t style, uint32_t flags, WndTransProc trans) {
  return create(text, frameType, x, y, w, h, textX, textY, style, flags,
                (flags & kUiTextBoxNoTransition) != 0 ? nullptr : trans);
}

void uiSimpleTextBoxSetText(WndObject* box, const char* text) {
  UiSimpleTextBoxData* d = boxData(box);
  if (d == nullptr) return;
  // A null text keeps the current one and still asks for a redraw.
  if (text != nullptr) uiCopyText(d->text, sizeof(d->text), text);
  wndInvalidate(box);
}

// Changes only the given bits. A bar needs kUiTextBoxBar set here or at creation, and its width
// from uiSimpleTextBoxSetBarWidth.
void uiSimpleTextBoxSetFlag(WndObject* box, uint32_t bits, bool on) {
  UiSimpleTextBoxData* d = boxData(box);
  if (d == nullptr) return;
  d->flags = on ? (d->flags | bits) : (d->flags & ~bits);
}

void uiSimpleTextBoxSetBarWidth(WndObject* box, int32_t width) {
  if (UiSimpleTextBoxData* d = boxData(box)) d->barWidth = width;
}

const char* uiSimpleTextBoxGetText(const WndObject* box) {
  const UiSimpleTextBoxData* d = boxData(box);
  return d != nullptr ? d->text : nullptr;
}

WndObject* uiSimpleTextBoxClose(WndObject* box) { return uiCommonClose(box); }

// Meant to be called again and again for a row, with the returned handle passed in as box the next
// time, since the box may have been made or closed during the call.
WndObject* uiListRowTextBoxTick(WndObject* list, WndObject* box, const char* text, bool inView, float x, float y,
                                float w, float h, float textY, bool* made) {
  if (made != nullptr) *made = false;
  if (!inView) return uiSimpleTextBoxClose(box);
  if (box == nullptr) {
    box = uiSimpleTextBoxCreate(text, 4, x, y, w, h, 0.0f, textY, 0, kUiTextBoxNoTransition);
    if (box == nullptr) return nullptr;
    // The list is the window being moved: it is linked right after the box, not the box after the
    // list.
    wndPlaceAfter(list, box);
    if (made != nullptr) *made = true;
  }
  // Repeated on each call so that the box follows the row's position and the list's fading.
  wndSetPos(box, x, y, false);
  wndSetAlpha(box, wndGetAlpha(list));
  uiSimpleTextBoxSetText(box, text);
  return box;
}

int32_t uiSimpleTextBoxProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgDrawAfterBack:
      if (const UiSimpleTextBoxData* d = boxData(win); d != nullptr && (d->flags & kUiTextBoxBar) != 0) drawBar(win, *d);
      break;
    case kWndMsgCreated:
    case kWndMsgTick:
      wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}
