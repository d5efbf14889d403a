/*
 * Runs the items screen as a small state machine that moves on by one call per input message. The
 * window procedure calls the step held in the block. The list step hands a usable item to the
 * member step or the question step, and both hand control back with the list still open. All three
 * share one state number, so it is set again whenever the step changes. A step that returns
 * non-zero ends the screen. The picture window is separate, with its own block and procedure:
 * setting an item requests a texture, the tick fades it in and the draw message paints it.
 */
#include "game/menu/MenuItems.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/menu/MenuMain.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiItemList.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiMiniStatus.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kMiFilterBase = 1951;
constexpr int32_t kMiFilterEvent = 6047;
constexpr int32_t kMiSortKey = 12;
constexpr float kMiPictureX = 696.0f;
constexpr float kMiPictureY = 257.0f;
constexpr float kMiAuto = -9999.0f;
constexpr int32_t kMiQuestionSize = 512;

// The picture window's block. It starts zeroed, so a new window has no texture, is fully
// transparent and counts as not yet shown.
struct MenuItemCollectionData {
  const stItem* item;
  int32_t spare;
  TextureRecord* texture;
  float alpha;
  // Cleared by every item change and set by the tick, either when the fade is complete or at once
  // when there is no picture number.
  uint8_t shown;
  float frameStep;
  int32_t options;
  int32_t reload;
  // Picture number, 0 for none. It is compared on an item change so that two items with the same
  // picture do not cause a reload.
  int32_t picture;
  float centreX, centreY;
};

// Null for a null window, before the block is attached, and after miRelease has detached it.
// Callers use that null to tell that the block is gone.
MenuItemWindowData* miData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuItemWindowData*>(wndGetUserData(win)) : nullptr;
}
MenuItemCollectionData* mcData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuItemCollectionData*>(wndGetUserData(win)) : nullptr;
}

void miSound(int32_t id) { wndPlaySystemSound(id); }
bool miTrigger(uint32_t mask) { return padGetTrigger(padGet(0), mask) != 0; }

int32_t miStepList(MenuItemWindowData* d);
int32_t miStepTarget(MenuItemWindowData* d);
int32_t miStepAll(MenuItemWindowData* d);

// The bar is rebuilt from empty on each call, so entry 23 disappears again when the cursor moves
// to no item, to id 0 or to a slot kind of 11 or more.
void miGuide(MenuItemWindowData* d) {
  WndObject* bar = d->frames.keyGuide;
  ifKeyAssignClear(bar);
  ifKeyAssignSetHelp(bar, 0);
  if (!(d->item == nullptr || dbItemGetId(d->item) == 0) && d->itemCleared == 0 && dbItemGetSlotKind(d->item) < 11) ifKeyAssignSetHelp(bar, 23);
  ifKeyAssignSetHelp(bar, 16);
  ifKeyAssignSetHelp(bar, 5);
}

void miShortGuide(MenuItemWindowData* d) {
  ifKeyAssignClear(d->frames.keyGuide);
  ifKeyAssignSetHelp(d->frames.keyGuide, 0);
  ifKeyAssignSetHelp(d->frames.keyGuide, 5);
}

void miTakeItem(MenuItemWindowData* d) {
  d->item = uiItemListWindowGetItem(d->list, nullptr, nullptr);
  d->itemCleared = 0;
}

// States 0 (first entry) and 3 (return from another step) both lead to 1, which builds what is
// missing. State 2 browses, 4 closes the list and 5 ends the screen with result 1, which leaves
// the main menu open.
int32_t miStepList(MenuItemWindowData* d) {
  switch (d->state) {
    case 0:
    case 3:
      d->state = 1;
      break;
    case 1:
      // The list survives a trip to the other steps, so only the first pass creates it and reads
      // the item.
      if (d->list == nullptr) {
        d->list = uiItemListWindowCreate(32, 82, 339, 360, 0, kItemListItemsMenu,
                                         d->mode == 0 ? kMiFilterBase : kMiFilterEvent, 0, 0, nullptr, nullptr, 0, 0,
                                         kMiSortKey);
        miTakeItem(d);
        QV_LOG_INFO("items: list open (mode %d)", d->mode);
      }
      miGuide(d);
      // Null after the member step, which closes the picture; still open after the question step
      // was declined.
      if (d->picture == nullptr) d->picture = menuItemCollectionCreate(d->item, kMiPictureX, kMiPictureY, 0);
      d->state = 2;
      break;
    case 2:
      if (miTrigger(padCancelMask)) {
        miSound(2);
        d->state = 4;
        break;
      }
      // Item, picture and guide are refreshed together, so the picture and entry 23 match the item
      // under the cursor.
      if (uiItemListWindowInput(d->list, nullptr, 1)) {
        miTakeItem(d);
        menuItemCollectionSetItem(d->picture, d->item);
        miGuide(d);
      }
      if (miTrigger(padDecideMask)) {
        const stItem* item = uiItemListWindowGetItem(d->list, nullptr, nullptr);
        const int32_t kind = menuItemGetUseKind(item);
        if (kind < 0) {
          QV_LOG_INFO("items: item %d cannot be used here", dbItemGetId(item));
          miSound(6);
          break;
        }
        d->item = item;
        miSound(0);
        // The next step starts from its own state 0 on the following input message. Kind 0 goes to
        // the member step and kind 1 to the question step.
        d->state = 0;
        d->step = kind == 0 ? miStepTarget : miStepAll;
      }
      break;
    case 4:
      d->list = uiItemListWindowClose(d->list);
      d->state = 5;
      break;
    default:
      return 1;
  }
  return 0;
}

// State 0 opens the member column and closes the picture, 1 sets the guide, 2 takes input, and the
// default branch closes the column and returns to the list.
int32_t miStepTarget(MenuItemWindowData* d) {
  switch (d->state) {
    case 0:
      d->members = uiMenuMiniStatusCreate(kMiniStatusParty, 0, -1);
      if (d->members != nullptr && d->list != nullptr) wndPlaceAfter(d->members, d->list);
      d->picture = menuItemCollectionClose(d->picture);
      d->state = 1;
      break;
    case 1:
      miShortGuide(d);
      d->state = 2;
      break;
    case 2: {
      if (miTrigger(padCancelMask)) {
        miSound(2);
        d->state = 3;
        break;
      }
      if (!uiMenuMiniStatusInput(d->members, true)) break;
      // The chosen character is looked up in the party by id, because the recovery is applied to
      // that record. A failed lookup is refused in the same way as an item that
      // dbItemCanApplyRecovery turns down.
      stChara* member = dbSearchPartyMember(dbCharaRecordGetId(uiMenuMiniStatusGetChara(d->members)));
      if ((d->item == nullptr || dbItemGetId(d->item) == 0) || member == nullptr || !dbItemCanApplyRecovery(d->item, member)) {
        miSound(6);
        break;
      }
      const int32_t hpBefore = dbCharaGetHp(member);
      dbItemApplyRecovery(d->item, member, &d->result);
      gameCorePlaySystemSe(15);
      // The id is copied before the stock changes, so the log and the count test below do not need
      // the item record again.
      const int32_t id = dbItemGetId(d->item);
      dbAddItem(id, -1, true);
      QV_LOG_INFO("items: item %d used on character %d (%d left; hp %d -> %d of %d)", id, dbCharaRecordGetId(member),
                  dbGetItemCount(id), hpBefore, dbCharaGetHp(member), dbCharaGetMaxHp(member));
      // The step stays in state 2 while any are left. With a stack of 3, three uses can follow
      // each other, and the one that brings the count to 0 leaves on the next call.
      if (dbGetItemCount(id) == 0) d->state = 3;
      uiItemListWindowSetSortKey(d->list, kMiSortKey);
      break;
    }
    default:
      d->members = uiMenuMiniStatusClose(d->members);
      if (d->picture == nullptr) d->picture = menuItemCollectionCreate(d->item, kMiPictureX, kMiPictureY, 0);
      d->state = 3;
      d->step = miStepList;
      break;
  }
  return 0;
}

// The question names the item through strMenu 157, which is game data: it is taken as a format only
// when it holds exactly one "%s" and no other conversion.
void miQuestionText(const stItem* item, char (&out)[kMiQuestionSize]) {
  const char* format = dbGetStrMenu(157);
  const char* name = dbItemGetName(item);
  int32_t conversions = 0;
  bool oneString = false;
  // A "%%" pair is skipped as plain text, so "100%% %s" counts as one conversion and is accepted.
  // "%d %s" counts two, and "%5s" or a lone "%" at the end is not a bare "%s"; in these cases the
  // question shows only the item's name.
  for (const char* p = format; p != nullptr && *p != '\0'; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    ++conversions;
    oneString = p[1] == 's';
  }
  if (format != nullptr && conversions == 1 && oneString) {
    wndSprintf(out, format, name != nullptr ? name : "");
  } else {
    uiCopyText(out, sizeof(out), name);
  }
}

// State 0 asks, 1 sets the guide, 2 waits for the answer, and the default branch closes the
// question and returns to the list. Result 2 is returned only after the item has been used.
int32_t miStepAll(MenuItemWindowData* d) {
  switch (d->state) {
    case 0: {
      char text[kMiQuestionSize];
      miQuestionText(d->item, text);
      d->question = uiAnswerCheckWindowCreate(text, kMiAuto, kMiAuto, kMiAuto, kMiAuto, 0.0f, 0.0f);
      uiAnswerCheckWindowAddChoice(d->question, dbGetStrSystem(1), 1);
      uiAnswerCheckWindowAddChoice(d->question, dbGetStrSystem(2), 0);
      uiAnswerCheckWindowSetCursor(d->question, 1);
      d->state = 1;
      break;
    }
    case 1:
      miShortGuide(d);
      d->state = 2;
      break;
    case 2: {
      // Input is ignored until the question is ready. Cancel is tested before the result, so it
      // wins when both arrive in the same frame.
      if (d->question != nullptr) {
        if (!uiAnswerCheckWindowIsReady(d->question)) break;
        int32_t value = 0;
        if (miTrigger(padCancelMask)) {
          miSound(2);
          d->state = 3;
          break;
        }
        if (!uiAnswerCheckWindowGetResult(d->question, &value)) break;
        if (value != 1) {
          miSound(2);
          d->state = 3;
          break;
        }
        dbItemApplyRecovery(d->item, nullptr, &d->result);
        miSound(1);
      } else {
        dbItemApplyRecovery(d->item, nullptr, &d->result);
        gameCorePlaySystemSe(15);
      }
      // Everything the use touches happens while the block is alive; the window procedure closes the
      // main menu and this screen after the step has returned.
      const int32_t id = dbItemGetId(d->item);
      dbAddItem(id, -1, true);
      QV_LOG_INFO("items: item %d used without a target (%d left)", id, dbGetItemCount(id));
      // Storing what each close call returns replaces the old pointer. miRelease passes the same
      // fields to the same calls when the window goes.
      ifKeyAssignClear(d->frames.keyGuide);
      d->question = uiAnswerCheckWindowClose(d->question);
      d->list = uiItemListWindowClose(d->list);
      d->picture = menuItemCollectionClose(d->picture);
      d->members = uiMenuMiniStatusClose(d->members);
      // The window procedure reads this after the non-zero return and then closes the main menu
      // too.
      d->closeMain = 1;
      return 2;
    }
    default:
      d->question = uiAnswerCheckWindowClose(d->question);
      d->state = 3;
      d->step = miStepList;
      break;
  }
  return 0;
}

// Reached from both the unlinked and the closing message. The first call detaches the block before
// freeing it, so the second finds null and returns.
void miRelease(WndObject* win) {
  MenuItemWindowData* d = miData(win);
  if (d == nullptr) return;
  uiItemListWindowClose(d->list);
  menuItemCollectionClose(d->picture);
  uiMenuMiniStatusClose(d->members);
  uiAnswerCheckWindowClose(d->question);
  wndSetUserData(win, nullptr);
  mlMemory::FreeInterface(d);
}

// Leaves the texture null when there is no picture number or no path can be built. The number is
// tested first, so a null item, which always comes with number 0, is not used for the path.
void mcRequest(MenuItemCollectionData* d) {
  if (d->picture == 0) return;
  int32_t archive = 0;
  char path[64];
  if (!pathPictureItemTid(d->item, &archive, path, static_cast<int32_t>(sizeof(path)))) return;
  d->texture = gptLoadTid(archive, path, nullptr, 2, false, false, false);
  if (d->texture == nullptr) QV_LOG_WARN("item picture \"%s\" is missing; the window stays empty", path);
}

bool mcReady(const MenuItemCollectionData* d) { return d->texture != nullptr && texPoolGetState(d->texture) == 2; }

void mcTick(WndObject* win, MenuItemCollectionData* d) {
  const float fps = frameRateGet();
  // Length of this tick in sixtieths of a second: 1 at 60 fps, 2 at 30 fps. A rate of 0 or less
  // gives 60, which completes the fade in one tick.
  d->frameStep = fps > 0.0f ? 60.0f / fps : 60.0f;
  const bool ready = mcReady(d);
  const float w = ready ? static_cast<float>(gptGetWidth(d->texture)) : 256.0f;
  const float h = ready ? static_cast<float>(gptGetHeight(d->texture)) : 256.0f;
  wndSetSize(win, w, h);
  if (d->shown != 0) return;
  if (d->picture == 0) {
    d->shown = 1;
    return;
  }
  // The fade waits for the texture, so a slow load does not use up the fade unseen.
  if (!ready) return;
  // At 60 fps each tick adds 0.08, so the 13th reaches 1.04 and is capped at 1. At 30 fps each
  // adds 0.16 and the 7th tick finishes.
  d->alpha = std::min(d->alpha + d->frameStep * 0.08f, 1.0f);
  if (d->alpha >= 1.0f) d->shown = 1;
}

// The sprite is 240 x 240 whatever the texture's size, with its pivot in the middle. At the items
// screen's centre of (696, 257) it covers x 576 to 816 and y 137 to 377.
void mcDraw(const MenuItemCollectionData* d) {
  if (!mcReady(d)) return;
  PrimSprite sprite{};
  sprDrawParamInit(&sprite, 240.0f, 240.0f);
  sprite.pivotX = sprite.pivotY = 120.0f;
  sprDrawParamSetTexture(&sprite, d->texture, 0, 0, 0, 0);
  sprite.r = sprite.g = sprite.b = 1.0f;
  sprite.a = d->alpha;
  uiDrawPrimSprite(&sprite, d->centreX, d->centreY, 0.0f);
}

}  // namespace

int32_t menuItemGetUseKind(const stItem* item) {
  if (item == nullptr || dbItemGetId(item) == 0 || !dbItemIsUsable(item)) return -1;
  return dbItemTargetsAll(item) ? 1 : 0;
}

WndObject* MenuItemWindow(WndObject* mainWindow, const MenuFrameSet& frames, int32_t mode) {
  auto* d = static_cast<MenuItemWindowData*>(mlMemory::AllocInterfaceHigh(sizeof(MenuItemWindowData), "Resource"));
  if (d == nullptr) {
    QV_LOG_WARN("items: no room for the screen's block");
    return nullptr;
  }
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  // A copy of the main menu's window pointers. The main menu still owns those windows, so
  // miRelease does not close them.
  d->frames = frames;
  d->mode = static_cast<uint8_t>(mode);
  d->mainWindow = mainWindow;
  d->step = miStepList;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "MenuItemWindow";
  desc.frameType = 0;
  desc.w = 960.0f;
  desc.h = 544.0f;
  desc.proc = menuItemWindowProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    QV_LOG_WARN("items: the screen's window cannot be made");
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  d->screen = win;
  // Messages sent while the window was being created found no block and were ignored.
  wndSetUserData(win, d);
  wndSetPlainText(win);
  uiMenuFrameSetTitle(frames.frame, 1, false);
  uiMenuFrameSetMode(frames.frame, 1, false);
  return win;
}

// The input call comes first because it runs the step. The block is then looked up again, and a
// screen whose block has already gone gives false.
bool MenuItemWindowIsFinished(WndObject* screen) {
  if (screen == nullptr) return true;
  wndInput(screen, wndGetDefaultInput());
  return miData(screen) != nullptr && wndIsFinished(screen);
}

WndObject* MenuItemWindowClose(WndObject* screen) {
  if (screen != nullptr) wndClose(screen);
  return nullptr;
}

const MenuItemWindowData* menuItemGetData(const WndObject* screen) { return miData(screen); }

int32_t menuItemWindowProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuItemWindowData* d = miData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput: {
      if (d->step == nullptr) break;
      const int32_t result = d->step(d);
      if (result == 0) break;
      // Copied out first, because closing the windows can reach miRelease and free the block.
      const bool closeMain = d->closeMain != 0;
      WndObject* mainWindow = d->mainWindow;
      wndSetFinished(win);
      if (closeMain) {
        // The block goes with the window: nothing of it is read after these two calls.
        MenuMainWindowClose(mainWindow);
        wndClose(win);
      }
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      miRelease(win);
      break;
    default:
      break;
  }
  return 0;
}

WndObject* menuItemCollectionCreate(const stItem* item, float x, float y, int32_t options) {
  auto* d = static_cast<MenuItemCollectionData*>(
      uiAllocData(sizeof(MenuItemCollectionData), "UI_MenuItemCollectionWindowData"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->options = options;
  d->centreX = x;
  d->centreY = y;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "MenuItemCollectionWindow";
  desc.style = 0x180;
  desc.frameType = (options & 1) != 0 ? 4 : 0;
  desc.x = x;
  desc.y = y;
  desc.w = 256.0f;
  desc.h = 256.0f;
  desc.proc = menuItemCollectionProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  wndSetUserData(win, d);
  wndSetTextColour(win, 7);
  wndSetTextString(win, "");
  // With a null item the picture number stays 0, and the first tick marks the window as shown.
  if (item != nullptr) {
    d->item = item;
    d->picture = static_cast<int32_t>(dbItemGetPictureId(item));
    mcRequest(d);
  }
  return win;
}

WndObject* menuItemCollectionSetItem(WndObject* window, const stItem* item) {
  MenuItemCollectionData* d = mcData(window);
  if (d == nullptr) return window;
  const int32_t picture = item != nullptr ? static_cast<int32_t>(dbItemGetPictureId(item)) : 0;
  d->item = item;
  // An item with the same picture keeps the loaded texture and its current alpha. A null item
  // always comes in here, which drops the texture and leaves the window empty.
  if (item == nullptr || picture != d->picture) {
    if (d->texture != nullptr) gptRelease(d->texture);
    d->texture = nullptr;
    d->alpha = 0.0f;
    d->picture = picture;
    mcRequest(d);
  }
  // Cleared even when the picture is unchanged. With alpha already at 1, the next tick sets it
  // again.
  d->shown = 0;
  wndInvalidate(window);
  return window;
}

WndObject* menuItemCollectionClose(WndObject* window) {
  if (window != nullptr) wndClose(window);
  return nullptr;
}

int32_t menuItemCollectionGetPicture(const WndObject* window) {
  const MenuItemCollectionData* d = mcData(window);
  return d != nullptr ? d->picture : 0;
}

bool menuItemCollectionIsShown(const WndObject* window) {
  const MenuItemCollectionData* d = mcData(window);
  return d != nullptr && d->shown != 0;
}

int32_t menuItemCollectionProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuItemCollectionData* d = mcData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      mcTick(win, d);
      break;
    case kWndMsgDrawAfterBack:
      mcDraw(d);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d->texture != nullptr) gptRelease(d->texture);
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
