#pragma once
// The plan screen: every opened, listed plan in a list, with a mark that says whether it is carried
// out; switchable plans are turned on and off with decide. Turning one on withdraws the plans its
// record excludes. Opened from the library submenu of the main menu.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "game/menu/MenuScreens.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kMenuPlanEntries = 1024;
constexpr int32_t kMenuPlanVisibleRows = 10;

struct MenuPlanEntry {
  int32_t id;
  const stPlan* plan;
  const stItem* item;  // the linked item, or null
  uint8_t* state;      // the plan's state byte in the save image
};

// The plans the list shows: open, with a record and not hidden, ordered by sort key (the id when the
// key is 0). At most `capacity` (and 1,024); the count.
int32_t menuPlanListCollect(MenuPlanEntry* out, int32_t capacity);
uint16_t menuPlanSortKey(const stPlan* plan);
bool menuPlanIsSwitchable(const stPlan* plan);

// Null (nothing kept) when the block or the window cannot be made.
WndObject* menuPlanOpen(WndObject* mainWindow, const MenuFrameSet& frames);
bool menuPlanIsOpen(WndObject* screen);
WndObject* menuPlanClose(WndObject* screen);  // always null
// The list window of an open plan screen (null before its first frame), and the plan id under the
// list's cursor (0 without entries).
WndObject* menuPlanGetList(const WndObject* screen);
int32_t menuPlanListGetCurrent(const WndObject* list);
int32_t menuPlanListCount(const WndObject* list);

int32_t menuPlanWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t menuPlanListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
