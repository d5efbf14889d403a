/*
 * Shows a single icon by writing its markup into a buffer in the window's block and giving that
 * buffer to the window as its text. Creating the window and changing the icon share writeIcon, so
 * kUiNoIcon leaves the text empty in both cases. The window's text refers to the block, so it is
 * replaced before the block is released on unlink.
 */
#include "ui/common/UiSimpleIcon.h"

#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/text/WndText.h"

namespace {

UiSimpleIconData* iconData(const WndObject* win) { return static_cast<UiSimpleIconData*>(uiCommonData(win)); }

void writeIcon(UiSimpleIconData* d, int32_t icon) {
  if (icon == kUiNoIcon) {
    d->text[0] = '\0';
  } else {
    // Icon 12 becomes "#Icon[12]". Even a ten-digit number makes only 17 characters, well inside
    // the 32-byte buffer.
    wndSprintf(d->text, "#Icon[%u]", static_cast<unsigned>(icon));
  }
}

}  // namespace

WndObject* uiSimpleIconCreate(int32_t icon, float x, float y) {
  auto* d = static_cast<UiSimpleIconData*>(uiAllocData(sizeof(UiSimpleIconData), "UI_SimpleIconWindowData"));
  if (d == nullptr) return nullptr;
  writeIcon(d, icon);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "SimpleIconWindow";
  desc.style = 0;
  desc.frameType = 0;
  // Each axis is decided separately, so a window can be centred across the screen and still have a
  // fixed height position.
  desc.x = uiIsAutoPosition(x) ? wndScaleScreenW(0.5f) : x;
  desc.y = uiIsAutoPosition(y) ? wndScaleScreenH(0.5f) : y;
  desc.proc = uiSimpleIconProc;
  desc.transProc = wndTransNone;
  WndObject* win = uiCommonCreate(&desc, d, 0);
  if (win != nullptr) wndSetText(win, d->text, 0.0f, 0.0f, nullptr);
  return win;
}

void uiSimpleIconSetIcon(WndObject* win, int32_t icon) {
  UiSimpleIconData* d = iconData(win);
  if (d == nullptr) return;
  writeIcon(d, icon);
  wndSetText(win, d->text, 0.0f, 0.0f, nullptr);
  wndInvalidate(win);
}

const char* uiSimpleIconGetText(const WndObject* win) {
  const UiSimpleIconData* d = iconData(win);
  return d != nullptr ? d->text : nullptr;
}

WndObject* uiSimpleIconClose(WndObject* win) { return uiCommonClose(win); }

int32_t uiSimpleIconProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgUnlinked:
      // The head line points into the block.
      wndSetTextString(win, "");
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
