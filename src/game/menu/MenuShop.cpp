/*
 * Runs the shop as a small state machine on one full-screen window. Each input message makes
 * shopMainProc call the function held in step. shStepMain handles the command wheel and passes
 * control to shStepTrade or shStepEquip, which put shStepMain back when they are done. The step
 * functions share the ShopData block, with mainStep counting inside the wheel and subStep inside a
 * command. The quantity window keeps its own block and recomputes its limit from the inventory and
 * the money. shRelease closes whatever is still held, so the window can be closed in the middle of
 * a command.
 */
#include "game/menu/MenuShop.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "anim2d/menu/UiMenuDetail.h"
#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbPlayStats.h"
#include "database/tables/DbTables.h"
#include "game/menu/MenuEquip.h"
#include "game/menu/MenuItems.h"
#include "game/world/SlgBase.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiBgWindow.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiItemList.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuCommand.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiScreenFade.h"
#include "ui/common/UiText.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kShopTitle = 24;
constexpr int32_t kShopBackground = 1;
// The wheel is filled in this order, and shBuildTop leaves out a command that is not unlocked.
constexpr int32_t kShopCommands[4] = {kShopCmdBuy, kShopCmdSell, kShopCmdBuyEquip, kShopCmdEquip};

// Block of the quantity window. The item is a borrowed pointer that is read at each repaint and
// each input, so it must stay valid while the window is open.
struct ShopQuantityData {
  int32_t buying;
  const stItem* item;
  int32_t quantity;
};

// Gives null for a null window and also once shRelease has cleared the user data, so callers test
// the result.
ShopData* shData(const WndObject* win) { return win != nullptr ? static_cast<ShopData*>(wndGetUserData(win)) : nullptr; }
ShopQuantityData* sqData(const WndObject* win) {
  return win != nullptr ? static_cast<ShopQuantityData*>(wndGetUserData(win)) : nullptr;
}

void shSound(int32_t id) { wndPlaySystemSound(id); }
bool shTrigger(uint32_t mask) { return padGetTrigger(padGet(0), mask) != 0; }

// Clears the guide first, so the ids given replace the earlier ones instead of adding to them.
void shGuide(ShopData* d, std::initializer_list<int32_t> ids) {
  ifKeyAssignClear(d->keyGuide);
  for (int32_t id : ids) ifKeyAssignSetHelp(d->keyGuide, id);
}

// Declared ahead because shStepMain and the two command steps assign each other to step.
int32_t shStepMain(ShopData* d);
int32_t shStepTrade(ShopData* d);
int32_t shStepEquip(ShopData* d);

// Serves both the first opening and the return from a command. It creates only what is missing:
// the frame, the key guide and the help bar survive a command, while the detail and the wheel were
// closed by shCloseWheel and are made again here.
void shBuildTop(ShopData* d) {
  if (d->menuFrame == nullptr) {
    d->menuFrame = uiMenuFrameCreate(kShopTitle, 3);
  } else {
    uiMenuFrameSetTitle(d->menuFrame, kShopTitle, false);
    uiMenuFrameSetMode(d->menuFrame, 3, false);
  }
  if (d->keyGuide == nullptr) d->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
  shGuide(d, {0, 5});
  if (d->helpBar == nullptr) d->helpBar = uiUnderExpCreate("", nullptr, 10, 480.0f, 488.0f);
  if (d->detail == nullptr) d->detail = uiMenuDetailCreate();
  if (d->wheel == nullptr) {
    d->wheel = uiMenuCommandCreate();
    for (int32_t id : kShopCommands)
      if (uiMenuCommandIsUnlocked(id)) uiMenuCommandAdd(d->wheel, id);
    // The command is 0 until one has been decided, so the cursor first stands on buying; after a
    // sale (command 20) the wheel comes back on selling. The last argument is true only on the
    // first opening.
    uiMenuCommandOpen(d->wheel, d->command != 0 ? d->command : kShopCmdBuy, d->mainStep == 0);
  }
}

// Returns 1 only from the leaving state, and shopMainProc then marks the window finished. Cases 0
// and 1 differ in the log text and in how shBuildTop opens the wheel.
int32_t shStepMain(ShopData* d) {
  switch (d->mainStep) {
    case 0:
    case 1:
      // Nothing is built and no button is read until the background reports ready; the state stays
      // as it is and the test is repeated on the next input.
      if (!uiBgWindowIsReady(d->background)) return 0;
      shBuildTop(d);
      QV_LOG_INFO("shop: %s", d->mainStep == 0 ? "open" : "back at the wheel");
      d->mainStep = 2;
      return 0;
    case 2:
      if (shTrigger(padCancelMask)) {
        shSound(2);
        d->mainStep = 3;
        return 0;
      }
      if (uiMenuCommandInput(d->wheel)) {
        d->command = uiMenuCommandGetCurrent(d->wheel);
        QV_LOG_INFO("shop: command %d", d->command);
        shSound(1);
        // Prepared for the way back: when the command step restores shStepMain, state 1 rebuilds
        // the wheel. subStep is shared by both command steps, so it has to start at 0 here.
        d->mainStep = 1;
        d->subStep = 0;
        d->step = d->command == kShopCmdBuy || d->command == kShopCmdSell ? shStepTrade : shStepEquip;
        return 0;
      }
      uiMenuCommandShowDetail(d->wheel, d->helpBar);
      return 0;
    default:
      // Each field takes the result of its close call, because shRelease goes over the same fields
      // again when the window itself closes.
      d->menuFrame = uiMenuFrameClose(d->menuFrame);
      if (d->keyGuide != nullptr) d->keyGuide = wndClose(d->keyGuide);
      d->helpBar = uiUnderExpClose(d->helpBar);
      d->detail = uiMenuDetailClose(d->detail);
      d->wheel = uiMenuCommandCloseAnim(d->wheel, true);
      QV_LOG_INFO("shop: closed");
      return 1;
  }
}

// Leaves the frame, the key guide and the help bar open, since the command's own screen goes on
// using them.
void shCloseWheel(ShopData* d) {
  d->detail = uiMenuDetailClose(d->detail);
  d->wheel = uiMenuCommandCloseAnim(d->wheel, false);
}

// Opens the equipment screen on the first call and polls it on the following ones. When it is
// finished the step returns to the wheel, where mainStep is already 1.
int32_t shStepEquip(ShopData* d) {
  if (d->subStep == 0) {
    shCloseWheel(d);
    const stChara* first = dbGetPartyMember(0);
    MenuFrameSet frames;
    // The equipment screen works with the shop's own frame, help bar and key guide. The shop keeps
    // its pointers, and shBuildTop sets the title and the guide again afterwards.
    frames.frame = d->menuFrame;
    frames.underExp = d->helpBar;
    frames.keyGuide = d->keyGuide;
    d->equip = menuEquipOpen(d->command == kShopCmdBuyEquip ? kMenuEquipShopBuy : kMenuEquipShop,
                             dbCharaRecordGetId(first), d->frame, &frames);
    d->subStep = 1;
    return 0;
  }
  // A screen that could not open counts as finished.
  if (menuEquipIsOpen(d->equip)) return 0;
  d->equip = menuEquipClose(d->equip);
  d->step = shStepMain;
  return 0;
}

// Help 23 appears only for an item whose slot kind is below 11. The empty test comes first so that
// the slot kind is not asked of an empty item. Call this again whenever d->item changes.
void shTradeGuide(ShopData* d) {
  if (!dbItemIsEmpty(d->item) && dbItemGetSlotKind(d->item) < 11) {
    shGuide(d, {0, 23, 16, 5});
  } else {
    shGuide(d, {0, 16, 5});
  }
}

// Sub-steps: 0 opens the list, 1 sets its guide, 2 runs it, 3 sets the quantity guide, 4 runs the
// quantity window, 5 closes that window and goes back to 1. Sub-step 9 falls into the default
// case, which closes the list and returns to the wheel.
int32_t shStepTrade(ShopData* d) {
  const bool buying = d->command == kShopCmdBuy;
  switch (d->subStep) {
    case 0:
      shCloseWheel(d);
      uiUnderExpSetSubject(d->helpBar, "", nullptr);
      uiMenuFrameSetTitle(d->menuFrame, buying ? 26 : 27, false);
      // Reset for each opening, so the ready line is logged once per list and not once per frame.
      d->listReadyLogged = false;
      d->itemList = buying ? uiItemListWindowCreateShopBuy(32.0f, 82.0f) : uiItemListWindowCreateShopSell(32.0f, 82.0f);
      d->item = uiItemListWindowGetItem(d->itemList, nullptr, nullptr);
      d->picture = menuItemCollectionCreate(d->item, 736.0f, 280.0f, 0);
      d->subStep = 1;
      return 0;
    case 1:
      shTradeGuide(d);
      d->subStep = 2;
      return 0;
    case 2: {
      // A list that could not be created would never become ready, so the command ends instead of
      // waiting for it.
      if (d->itemList == nullptr) {
        d->subStep = 9;
        return 0;
      }
      if (!uiItemListWindowIsReady(d->itemList)) return 0;
      if (!d->listReadyLogged) {
        d->listReadyLogged = true;
        QV_LOG_INFO("shop: %s list ready", buying ? "buy" : "sell");
      }
      if (shTrigger(padCancelMask)) {
        shSound(2);
        d->subStep = 9;
        return 0;
      }
      int32_t tab = 0;
      // True means that the list's state changed, so the picture and the guide have to follow the
      // item now under the cursor.
      if (uiItemListWindowInput(d->itemList, &tab, 1)) {
        d->item = uiItemListWindowGetItem(d->itemList, nullptr, nullptr);
        menuItemCollectionSetItem(d->picture, d->item);
        shTradeGuide(d);
      }
      if (shTrigger(padDecideMask)) {
        // An entry that is not valid gives null: sound 6 plays and the list goes on running, with
        // no quantity window opened.
        const stItem* item = uiItemListWindowGetValidItem(d->itemList, nullptr);
        if (item == nullptr) {
          shSound(6);
          return 0;
        }
        shSound(0);
        d->item = item;
        QV_LOG_INFO("shop: item %d chosen", dbItemGetId(item));
        d->fade = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
        d->quantity = shopQuantityCreate(item, buying);
        d->subStep = 3;
      }
      return 0;
    }
    case 3:
      shGuide(d, {0, 62, 64, 65, 6});
      d->subStep = 4;
      return 0;
    case 4: {
      if (shTrigger(padCancelMask)) {
        shSound(2);
        d->subStep = 5;
        return 0;
      }
      if (shTrigger(padDecideMask)) {
        // Without a quantity window shopQuantityGet answers 1, so a decide still trades a single
        // copy.
        const int32_t n = shopQuantityGet(d->quantity);
        const int32_t id = dbItemGetId(d->item);
        // Taken before the trade, because the log line below reports both the old and the new
        // figures.
        const int32_t moneyBefore = dbGetMoney(), heldBefore = dbGetItemCount(id);
        bool done = false;
        if (buying) {
          // The check runs first and the purchase is attempted only when it passes. This matters
          // because shopBuyMax offers 1 even when the money or the room is lacking.
          done = dbCanBuyItem(d->item, n) && dbBuyItem(d->item, n);
        } else {
          done = shopSell(d->item, n);
        }
        // A refusal keeps sub-step 4, so the player can change the quantity or cancel.
        if (!done) {
          QV_LOG_INFO("shop: %s of %d x item %d refused", buying ? "purchase" : "sale", n, id);
          shSound(6);
          return 0;
        }
        QV_LOG_INFO("shop: %s %d x item %d (money %d -> %d, held %d -> %d)", buying ? "bought" : "sold", n, id,
                    moneyBefore, dbGetMoney(), heldBefore, dbGetItemCount(id));
        mmSePlaySimple(1, 14, 0, 0, 0);
        uiItemListWindowSetSortKey(d->itemList, 12);
        // Read again after the trade, since the counts have changed and the entry under the cursor
        // need not be the item that was traded.
        d->item = uiItemListWindowGetItem(d->itemList, nullptr, nullptr);
        menuItemCollectionSetItem(d->picture, d->item);
        d->subStep = 5;
        return 0;
      }
      const PadState* pad = padGet(0);
      // Up and down use the repeating state, so holding them keeps counting. Left and right use
      // the trigger and jump once for each press.
      if (shopQuantityInput(d->quantity, padGetRepeat(pad, kPadUp | kPadDown), padGetTrigger(pad, kPadLeft | kPadRight)))
        shSound(3);
      return 0;
    }
    case 5:
      // Reached after a cancel and after a completed trade. Going to 1 and not to 0 keeps the list
      // open and only restores its guide.
      d->quantity = shopQuantityClose(d->quantity);
      d->fade = uiScreenFadeWindowClose(d->fade);
      d->subStep = 1;
      return 0;
    default:
      d->itemList = uiItemListWindowClose(d->itemList);
      d->picture = menuItemCollectionClose(d->picture);
      d->step = shStepMain;
      return 0;
  }
}

// Closes everything the shop may hold in whatever step it was, then puts back the camera and
// lights saved by ShopMainWindow. It is called for both the unlinked and the closing message; the
// cleared user data makes a second call return at once.
void shRelease(WndObject* win) {
  ShopData* d = shData(win);
  if (d == nullptr) return;
  if (d->background != nullptr) uiBgWindowClose(d->background);
  d->background = nullptr;
  d->itemList = uiItemListWindowClose(d->itemList);
  d->picture = menuItemCollectionClose(d->picture);
  d->quantity = shopQuantityClose(d->quantity);
  d->fade = uiScreenFadeWindowClose(d->fade);
  d->equip = menuEquipClose(d->equip);
  d->menuFrame = uiMenuFrameClose(d->menuFrame);
  if (d->keyGuide != nullptr) d->keyGuide = wndClose(d->keyGuide);
  d->helpBar = uiUnderExpClose(d->helpBar);
  d->detail = uiMenuDetailClose(d->detail);
  d->wheel = uiMenuCommandCloseAnim(d->wheel, true);
  gameCoreRestoreCamera(&d->savedCamera);
  gameCoreRestoreLights(&d->savedLights);
  // Cleared before the block is freed, so a later message finds null and not a dangling pointer.
  wndSetUserData(win, nullptr);
  mlMemory::FreeInterface(d);
}

int32_t sqProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  ShopQuantityData* q = sqData(win);
  if (q == nullptr) return 0;
  switch (msg) {
    case kWndMsgDrawAfterBack: {
      float x = 0.0f, y = 0.0f;
      wndGetPos(win, &x, &y);
      // The two sprites are drawn with the window's own alpha so that they fade together with it.
      const float a = wndGetAlpha(win);
      uiDrawSpritePartA(527, x + 92.0f, y + 40.0f, 0.0f, 1.0f, 1.0f, a);
      uiDrawSpritePartA(528, x + 92.0f, y + 86.0f, 0.0f, 1.0f, 1.0f, a);
      break;
    }
    case kWndMsgComposeText: {
      // For this message b carries the address of the markup buffer, which holds kWndMarkupSize
      // characters.
      if (b == 0) break;
      char* out = reinterpret_cast<char*>(b);
      char line[160];
      const char* label = dbGetStrShop(q->buying != 0 ? 17 : 18);
      wndSprintf(line, "#FontPos[%d,%d]%s", 57, 0, label != nullptr ? label : "");
      uiAppendRaw(out, kWndMarkupSize, line);
      wndSprintf(line, "#FontPos[%d,%d]%2d", 75, 48, q->quantity);
      uiAppendRaw(out, kWndMarkupSize, line);
      const int64_t unit = q->buying != 0 ? dbItemGetPrice(q->item) : dbItemGetSellPrice(q->item);
      // The product is taken in 64 bits and capped at the largest 32-bit unsigned value, because
      // it is printed with %u. For 99 copies at 50,000,000 the total of 4,950,000,000 shows as
      // 4294967295; the bare cast would have shown 655032704.
      const int64_t total = std::min<int64_t>(unit * q->quantity, 4294967295LL);
      const char* head = dbGetStrShop(19);
      const char* tail = dbGetStrSystem(12);
      wndSprintf(line, "#FontPos[%d,%d]%s", 16, 96, head != nullptr ? head : "");
      uiAppendRaw(out, kWndMarkupSize, line);
      // The figure stands right-aligned as a ten-place field would in even-width digits, but measured
      // in the window's font so it keeps the same margin from the right edge as the label from the left.
      char figure[48];
      wndSprintf(figure, "%u%s", static_cast<unsigned>(total), tail != nullptr ? tail : "");
      const float labelEnd = 16.0f + wndTextWidth(win, head != nullptr ? head : "");
      // The figure keeps 16 pixels from the right edge but starts at least 9 pixels after the
      // label. With a client width of 188, a label 80 wide and a figure 80 wide, 92 would touch
      // the label, which ends at 96, so 105 is used.
      const float x = std::max(wndGetClientW(win) - 16.0f - wndTextWidth(win, figure), labelEnd + 9.0f);
      wndSprintf(line, "#FontPos[%d,%d]%s", static_cast<int32_t>(x), 96, figure);
      uiAppendRaw(out, kWndMarkupSize, line);
      break;
    }
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
    case kWndMsgTick:
      wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// Example: with a limit of 99, 90 carried and 2 equipped, there is room for 7. Money of 1000 at a
// price of 300 pays for 3, so the result is 3.
int32_t shopBuyMax(const stItem* item) {
  if (item == nullptr) return 1;
  const int32_t id = dbItemGetId(item);
  const int64_t owned = static_cast<int64_t>(dbGetItemCount(id)) + dbCountEquipped(id);
  const int64_t limit = dbItemGetStackMax(item);
  if (owned >= limit) return 1;
  const int64_t price = dbItemGetPrice(item);
  // A price of 0 counts as one affordable copy, which also avoids the division by zero.
  const int64_t affordable = price == 0 ? 1 : std::max<int64_t>(1, dbGetMoney() / price);
  return static_cast<int32_t>(std::min(limit - owned, affordable));
}

// Stays at 1 even when none are held, to keep the range valid for shopQuantityInput; shopSell
// itself refuses such a sale.
int32_t shopSellMax(const stItem* item) {
  if (item == nullptr) return 1;
  return std::max(1, dbGetItemCount(dbItemGetId(item)));
}

// The copies are removed first and the money is paid only if that worked, so a failed removal
// changes neither the money nor the statistics.
bool shopSell(const stItem* item, int32_t n) {
  if (dbItemIsEmpty(item) || n < 1) return false;
  const int32_t id = dbItemGetId(item);
  if (dbGetItemCount(id) < n) return false;
  // Quantity times price is taken in 64 bits and capped, so that it cannot wrap negative.
  const int64_t amount = std::min<int64_t>(static_cast<int64_t>(n) * dbItemGetSellPrice(item), kDbMoneyMax);
  if (!dbAddItem(id, -n, true)) return false;
  dbAddMoney(static_cast<int32_t>(amount));
  // Counts one sale however many copies went, while ShopEarned grows by the capped amount.
  dbAddStat(DbStat::ShopSales, 1);
  dbAddStat(DbStat::ShopEarned, amount);
  return true;
}

// The block is made before the window and freed here if the window fails. Once attached, it is
// released by sqProc when the window goes. The item is kept by pointer, not copied.
WndObject* shopQuantityCreate(const stItem* item, bool buying) {
  auto* q = static_cast<ShopQuantityData*>(
      uiAllocData(sizeof(ShopQuantityData), buying ? "UI_ShopUiBuyWindowData" : "UI_ShopUiSoldWindowData"));
  if (q == nullptr) return nullptr;
  *q = ShopQuantityData{buying ? 1 : 0, item, 1};
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = buying ? "ShopUiBuyWindow" : "ShopUiSoldWindow";
  desc.frameType = 5;
  desc.x = 386.0f;
  desc.y = 192.0f;
  desc.w = 188.0f;
  desc.h = 140.0f;
  desc.proc = sqProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    uiFreeData(q);
    return nullptr;
  }
  // Until this call sqProc finds no block and ignores the messages it gets.
  wndSetUserData(win, q);
  wndSetTextColour(win, 7);
  wndSetEdging(win, true);
  wndSetFont(win, 0, 18, 22);
  wndSetText(win, "", 0.0f, 0.0f, nullptr);
  return win;
}

// The limit is worked out afresh on each call. Right is applied last and so wins over left and the
// steps. At a limit of 5, pressing up gives 6, is clamped back to 5 and returns false, so the
// caller plays no sound.
bool shopQuantityInput(WndObject* window, uint32_t repeat, uint32_t trigger) {
  ShopQuantityData* q = sqData(window);
  if (q == nullptr) return false;
  const int32_t max = q->buying != 0 ? shopBuyMax(q->item) : shopSellMax(q->item);
  int32_t n = q->quantity;
  if ((repeat & kPadUp) != 0) ++n;
  if ((repeat & kPadDown) != 0) --n;
  if ((trigger & kPadLeft) != 0) n = 1;
  if ((trigger & kPadRight) != 0) n = max;
  n = std::clamp(n, 1, std::max(1, max));
  if (n == q->quantity) return false;
  q->quantity = n;
  wndInvalidate(window);
  return true;
}

int32_t shopQuantityGet(const WndObject* window) {
  const ShopQuantityData* q = sqData(window);
  return q != nullptr ? q->quantity : 1;
}

// Returns null so that the caller can clear its pointer in the same statement.
WndObject* shopQuantityClose(WndObject* window) {
  if (window != nullptr) wndClose(window);
  return nullptr;
}

// Builds only the window and its background. The rest waits for shStepMain, which runs once
// ShopMainWindowIsOpen is polled.
WndObject* ShopMainWindow() {
  auto* d = static_cast<ShopData*>(mlMemory::AllocInterfaceHigh(sizeof(ShopData), "Resource"));
  if (d == nullptr) {
    QV_LOG_WARN("shop: no room for its block");
    return nullptr;
  }
  // Zero is a meaningful start: mainStep 0 is the first opening, command 0 means none decided yet,
  // and null pointers tell shBuildTop what to create.
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "ShopMainWindow";
  desc.frameType = 0;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = shopMainProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    QV_LOG_WARN("shop: the window cannot be made");
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  d->frame = win;
  wndSetUserData(win, d);
  wndSetPlainText(win);
  // Saved before the background is created; shRelease restores both when the shop closes.
  gameCoreSaveCamera(&d->savedCamera);
  gameCoreSaveLights(&d->savedLights);
  d->background = uiBgWindowCreate(kShopBackground, 0.0f, 0.0f);
  d->step = shStepMain;
  dbAddStat(DbStat::ShopVisits, 1);
  return win;
}

// This is more than a query: it feeds the frame its input, which runs one step of the shop.
// Calling it twice in a frame would advance the shop twice.
bool ShopMainWindowIsOpen(WndObject* frame) {
  if (frame == nullptr || shData(frame) == nullptr) return false;
  wndInput(frame, wndGetDefaultInput());
  // The block is looked up again because handling the input may have released it.
  return shData(frame) != nullptr && !wndIsFinished(frame);
}

int32_t ShopMainWindowClose(WndObject* frame) {
  if (frame != nullptr) wndClose(frame);
  return 0;
}

int32_t shopMainProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  ShopData* d = shData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput:
      // A finished window runs no further step, so the leaving state is not executed again while
      // the owner gets round to closing it.
      if (!wndIsFinished(win) && d->step != nullptr && d->step(d) != 0) wndSetFinished(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      shRelease(win);
      break;
    default:
      break;
  }
  return 0;
}

void shopRegister() {
  // The hooks are read, changed and written back as a whole, so those of the other facilities are
  // kept.
  SlgBaseHooks slg = slgBaseGetHooks();
  slg.shop.open = ShopMainWindow;
  slg.shop.isOpen = ShopMainWindowIsOpen;
  slg.shop.close = [](WndObject* w) { ShopMainWindowClose(w); };
  slgBaseSetHooks(slg);
}
