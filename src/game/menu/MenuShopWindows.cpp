/*
 * Implements two windows of the shop: a one-line display of the money and a list of five commands
 * over a background. Both follow the same pattern, in which a create function allocates a block,
 * attaches it to the window, and the window's procedure frees it when the window goes. The money
 * window repaints when the amount differs from the one last composed. The command window is an
 * empty carrier that builds its background and its selection list on the first tick.
 */
#include <cstdio>
#include <cstring>

#include "database/state/DbInventory.h"
#include "database/tables/DbTables.h"
#include "game/menu/MenuSelectList.h"
#include "game/menu/MenuShop.h"
#include "runtime/memory/MlMemory.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/common/UiTransitions.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/text/WndText.h"

namespace {

// Rows take strShop texts 1 to 5 and carry the values 0 to 4.
constexpr int32_t kSmRows = 5;

struct ShopMoneyData {
  int32_t shown;  // the money last composed, to repaint on a change
};

// The position is stored because the background and the list are created later than the window.
// Both are separate windows that shopMenuProc has to close.
struct ShopMenuData {
  float x;
  float y;
  WndObject* background;
  WndObject* list;
  uint8_t built;
};

ShopMenuData* smData(const WndObject* win) {
  return win != nullptr ? static_cast<ShopMenuData*>(wndGetUserData(win)) : nullptr;
}

void smBuild(WndObject* win, ShopMenuData* d) {
  // Set before anything is created, so a failure is not tried again on each following tick.
  d->built = 1;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "ShopMenuWindowBG";
  desc.frameType = 5;
  desc.x = d->x;
  desc.y = d->y;
  desc.w = 300.0f;
  desc.h = 250.0f;
  desc.transProc = wndDefTransition;
  d->background = wndCreate(&desc);
  if (d->background != nullptr) {
    wndSetPlainText(d->background);
    // Placed in the order carrier, background, list, so that the list stands after its background.
    // Without a background the list follows the carrier directly.
    wndPlaceAfter(d->background, win);
  }
  d->list = menuSelectListCreate(d->x, d->y + 8.0f, 290.0f, 240.0f, 0.0f, 0);
  if (d->list == nullptr) return;
  wndPlaceAfter(d->list, d->background != nullptr ? d->background : win);
  for (int32_t i = 0; i < kSmRows; ++i) {
    const char* text = dbGetStrShop(i + 1);
    // A missing text becomes a blank so that the row still exists. Rows are added in the order of
    // their values, which lets ShopMenuWindowGetValue return the list index as the value.
    menuSelectListAddItem(d->list, text != nullptr ? text : " ", i);
  }
}

}  // namespace

// Writes nothing for a null or empty buffer and cuts the line to size. A negative amount shows as
// 0; 1500 is padded with six spaces to fill ten places.
void shopMoneyCompose(char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  const char* head = dbGetStrSystem(46);
  const char* unit = dbGetStrSystem(10);
  std::snprintf(out, size, "#FontPos[%d,%d]%s%10u %s", 28, -2, head != nullptr ? head : "",
                static_cast<unsigned>(dbGetMoney() > 0 ? dbGetMoney() : 0), unit != nullptr ? unit : "");
}

WndObject* shopMoneyWindowCreate(float x, float y) {
  auto* d = static_cast<ShopMoneyData*>(uiAllocData(sizeof(ShopMoneyData), "UI_ShopUiMoneyWindowData"));
  if (d == nullptr) return nullptr;
  // Differs from any amount of zero or more, so the first tick asks for a repaint even if no text
  // has been composed yet.
  d->shown = -1;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "ShopUiMoneyWindow";
  desc.frameType = 5;
  desc.x = x;
  desc.y = y;
  desc.w = 280.0f;
  desc.h = 38.0f;
  desc.proc = shopMoneyProc;
  desc.transProc = uiTransUnfold;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  wndSetUserData(win, d);
  wndSetTextColour(win, 7);
  wndSetEdging(win, true);
  wndSetFont(win, 0, 18, 22);
  wndSetText(win, "", 0.0f, 0.0f, nullptr);
  return win;
}

WndObject* shopMoneyWindowClose(WndObject* window) {
  if (window != nullptr) wndClose(window);
  return nullptr;
}

// Composing records the amount it wrote, and the tick compares that with the current money, so the
// window is repainted only after a change.
int32_t shopMoneyProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* d = static_cast<ShopMoneyData*>(wndGetUserData(win));
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgComposeText:
      if (b != 0) {
        char line[160];
        shopMoneyCompose(line, sizeof line);
        uiAppendRaw(reinterpret_cast<char*>(b), kWndMarkupSize, line);
        d->shown = dbGetMoney();
      }
      break;
    case kWndMsgTick:
      if (d->shown != dbGetMoney()) wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Detached before it is freed, so that whichever of the two messages comes second finds no
      // block and returns.
      wndSetUserData(win, nullptr);
      uiFreeData(d);
      break;
    default:
      break;
  }
  return 0;
}

WndObject* ShopMenuWindow(float x, float y) {
  auto* d = static_cast<ShopMenuData*>(uiAllocData(sizeof(ShopMenuData), "UI_ShopMenuWindowData"));
  if (d == nullptr) return nullptr;
  // Leaves built at 0 and both window pointers null, which is what the first tick and an early
  // close rely on.
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->x = x;
  d->y = y;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "ShopMenuWindow";
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.proc = shopMenuProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  wndSetUserData(win, d);
  wndSetPlainText(win);
  return win;
}

WndObject* ShopMenuWindowClose(WndObject* window) {
  if (window != nullptr) wndClose(window);
  return nullptr;
}

// Gives -1 before the first tick has built the list, when the list could not be made, and for an
// index outside the five rows.
int32_t ShopMenuWindowGetValue(const WndObject* window) {
  const ShopMenuData* d = smData(window);
  if (d == nullptr || d->list == nullptr) return -1;
  const int32_t index = menuSelectListGetIndex(d->list);
  return index >= 0 && index < kSmRows ? index : -1;
}

int32_t shopMenuProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  ShopMenuData* d = smData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      if (d->built == 0) smBuild(win, d);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Either window may be null here, if the menu is closed before its first tick or a creation
      // failed.
      if (d->list != nullptr) menuSelectListClose(d->list);
      if (d->background != nullptr) wndClose(d->background);
      wndSetUserData(win, nullptr);
      uiFreeData(d);
      break;
    default:
      break;
  }
  return 0;
}
