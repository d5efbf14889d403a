#include "ui/common/UiHeaderedList.h"

#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"

namespace {

constexpr const char* kName = "---";
constexpr uint32_t kListStyle = kWndStyleList | kWndStyleScrollBar | kWndStyleCursorSprite;
constexpr int32_t kListFrame = 6;
constexpr int32_t kHeaderFrame = 4;

}  // namespace

WndObject* uiHeaderedListCreate(const UiHeaderedListDesc& d, void* block, WndObject** header) {
  if (header != nullptr) *header = nullptr;
  const float top = d.centreY - d.height / 2.0f;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kName;
  desc.style = kListStyle;
  desc.frameType = kListFrame;
  desc.x = d.x;
  desc.y = top;
  desc.w = d.width;
  desc.h = d.height;
  desc.proc = d.listProc;
  desc.transProc = wndTransStretchYTop;
  WndObject* list = uiCommonCreate(&desc, block, 0);  // frees the block when it fails
  if (list == nullptr) return nullptr;
  wndSetNoCursorPos(list);
  wndShowCursor(list);
  wndSetTextColour(list, d.textColour);
  wndSetFont(list, 0, 18, 22);
  wndSetTextSpacing(list, 0.0f, 7.0f);
  wndSetEdging(list, true);
  list->cursorSpriteOffset[1] = -3.0f;

  wndDescInit(&desc);
  desc.name = kName;
  desc.style = 0;
  desc.frameType = kHeaderFrame;
  desc.x = d.x;
  desc.y = top;
  desc.proc = d.headerProc;
  desc.transProc = wndTransStretchYTop;
  WndObject* head = wndCreate(&desc);
  if (head == nullptr) {
    // The list lets go of the block first, so no window refers to it once it is freed.
    wndSetUserData(list, nullptr);
    wndDestroy(list);
    uiFreeData(block);
    return nullptr;
  }
  wndSetUserData(head, block);
  wndSetNoCursorPos(head);
  wndHideCursor(head);
  wndSetTextColour(head, d.headerColour);
  wndSetText(head, "", 0.0f, 0.0f, nullptr);
  wndSetFont(head, 0, 18, 22);
  if (header != nullptr) *header = head;
  return list;
}

void uiHeaderedListSetRows(WndObject* list, float* rowTops, int32_t n) {
  for (int32_t i = 0; i < n; ++i) rowTops[i] = kUiHeaderedRowTop + kUiHeaderedRowPitch * static_cast<float>(i);
  wndListSetRowTable(list, rowTops, n);
}
