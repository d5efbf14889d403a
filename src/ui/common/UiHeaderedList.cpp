/*
 * Creates a list window and a header window around one block of the caller's, lays out the row
 * table, draws the cursor bar and takes the pair apart. The list is made first and undone if the
 * header fails. The list's unlink ends everything: it closes the header, drops the row table and
 * releases the block, while a header that goes on its own only clears its slot.
 */
#include "ui/common/UiHeaderedList.h"

#include <algorithm>

#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr const char* kName = "---";
constexpr uint32_t kHeaderedListListStyle = kWndStyleList | kWndStyleScrollBar | kWndStyleCursorSprite;
constexpr int32_t kHeaderedListListFrame = 6;
constexpr int32_t kHeaderFrame = 4;
constexpr float kBarTop = 16.0f;
constexpr float kHeaderedListScrollBarRoom = 10.0f;

}  // namespace

WndObject* uiHeaderedListCreate(const UiHeaderedListDesc& d, void* block, WndObject** header) {
  // Cleared first, so a failed creation leaves no old pointer with the caller.
  if (header != nullptr) *header = nullptr;
  // A centre of 360 and a height of 200 give a top of 260. The header uses the same top.
  const float top = d.centreY - d.height / 2.0f;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kName;
  desc.style = kHeaderedListListStyle;
  desc.frameType = kHeaderedListListFrame;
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

  // Reset so that the list's size and style do not carry over to the header, whose width and
  // height keep their defaults.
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

void uiHeaderedListDrawCursorBar(WndObject* list, const float* rowTops, int32_t rows, int32_t items, bool scrollBar) {
  if (items == 0 || rows <= 0 || !wndListIsActive(list)) return;
  WndListState state;
  wndListGetState(list, &state);
  // The table covers visible rows, not items: item 7 with item 5 on top is row 2. The clamp keeps
  // a selection outside the view within the table.
  const int32_t row = std::clamp(state.selected - state.topItem, 0, rows - 1);
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  wndGetPos(list, &x, &y);
  wndGetSize(list, &w, &h);
  if (scrollBar) w -= kHeaderedListScrollBarRoom;
  uiDrawBar3Std(x, y + kBarTop + rowTops[row], wndGetDrawDepth(list), wndGetAlpha(list), w);
}

void uiHeaderedListCloseHeader(WndObject** header) {
  if (WndObject* h = *header) {
    *header = nullptr;
    // Detached before the close, so the header's procedure cannot reach a block that is about to
    // be released.
    wndSetUserData(h, nullptr);
    wndClose(h);
  }
}

void uiHeaderedListUnlinked(WndObject* list, WndObject** listSlot, WndObject** header) {
  uiHeaderedListCloseHeader(header);
  wndListSetRowTable(list, nullptr, 0);
  *listSlot = nullptr;
  // Last, since the slots and the row table may lie in the block itself.
  uiCommonRelease(list);
}

void uiHeaderedListHeaderUnlinked(WndObject* header, WndObject** headerSlot) {
  // A late message from an old header must not clear a slot that already names a newer one.
  if (*headerSlot == header) *headerSlot = nullptr;
  wndSetUserData(header, nullptr);
}
