#pragma once
// The items screen of the camp menu: the inventory in the common item list with category tabs, a
// large picture of the item under the cursor, recovery items used on a chosen party member, and items
// that act without a target used after a question (such a use closes the whole main menu). The item
// picture window is a small window of its own that the shop shows too.

#include <cstdint>

#include "database/state/DbActionResult.h"
#include "database/tables/DbRecords.h"
#include "game/menu/MenuScreens.h"
#include "ui/core/WndTypes.h"

struct MenuItemWindowData;
using MenuItemStepFn = int32_t (*)(MenuItemWindowData* d);

struct MenuItemWindowData {
  int32_t state;
  const stItem* item;  // under the cursor, or being used
  int32_t itemCleared;
  MenuFrameSet frames;
  uint8_t mode;
  WndObject* mainWindow;
  WndObject* screen;
  WndObject* list;
  WndObject* members;
  WndObject* question;
  WndObject* picture;
  RbCalcResult result;
  MenuItemStepFn step;
  uint8_t closeMain;  // a use without a target ends the main menu once the step has returned
};

// Null, with nothing kept, when the block or the window cannot be made.
WndObject* MenuItemWindow(WndObject* mainWindow, const MenuFrameSet& frames, int32_t mode);
// Runs the screen's input for this frame; true once the screen is done. A null window counts as done.
bool MenuItemWindowIsFinished(WndObject* screen);
WndObject* MenuItemWindowClose(WndObject* screen);  // null-safe; always null
const MenuItemWindowData* menuItemGetData(const WndObject* screen);
// -1 not usable now (no item, id 0, or not usable in this scene), 1 acts without a target, 0 on a member.
int32_t menuItemGetUseKind(const stItem* item);

// The picture window: centred on (x, y), frame type 4 with option bit 0, else frameless.
WndObject* menuItemCollectionCreate(const stItem* item, float x, float y, int32_t options);
WndObject* menuItemCollectionSetItem(WndObject* window, const stItem* item);
WndObject* menuItemCollectionClose(WndObject* window);
// The picture number shown (0 none) and whether the picture is loaded and faded in.
int32_t menuItemCollectionGetPicture(const WndObject* window);
bool menuItemCollectionIsShown(const WndObject* window);

int32_t menuItemWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t menuItemCollectionProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
