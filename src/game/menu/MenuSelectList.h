#pragma once
// A vertical list of up to 12 text items, each drawn as its own sliding item window, with the camp
// menus' animated cursor beside the item under the list cursor. Available to the menus; no screen
// of the game opens it.

#include <cstdint>

#include "game/menu/MenuSelectCursor.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kMenuSelectItems = 12;
// List flags.
constexpr uint32_t kMenuSelectNoShift = 0x1;         // the item under the cursor is not shifted right
constexpr uint32_t kMenuSelectInitialPending = 0x2;  // an initial cursor index waits for the lines

// Item state bits.
constexpr uint32_t kMenuSelectItemToAdd = 0x1;
constexpr uint32_t kMenuSelectItemLaidOut = 0x2;
constexpr uint32_t kMenuSelectItemAtCursor = 0x4;

struct MenuSelectListItem {
  WndObject* window;
  uint32_t state;
  const char* text;  // not copied
  int32_t value;
  WndTextLine line;
};

struct MenuSelectListData {
  uint32_t flags;
  int32_t count;
  int32_t initial;
  float itemOffsetX;
  MenuSelectCursor cursor;
  MenuSelectListItem items[kMenuSelectItems];
  WndObject* list;
  WndObject* cursorWindow;
};

// Null (nothing kept) when the block or the list window cannot be made.
WndObject* menuSelectListCreate(float x, float y, float w, float h, float itemOffsetX, uint32_t flags);
// A thirteenth item is ignored (false). The text is not copied.
bool menuSelectListAddItem(WndObject* list, const char* text, int32_t value);
void menuSelectListSetInitial(WndObject* list, int32_t index);
void menuSelectListSetFlags(WndObject* list, uint32_t bits);
void menuSelectListClearFlags(WndObject* list, uint32_t bits);
// Runs the input of the list and its cursor window: true on a decide in a frame the cursor did not
// move, with the value of the item decided (-1 for an empty list).
bool menuSelectListGetResult(WndObject* list, int32_t* value);
int32_t menuSelectListGetIndex(const WndObject* list);  // -1 without a block
int32_t menuSelectListClose(WndObject* list);           // 0
const MenuSelectListData* menuSelectListGetData(const WndObject* list);

// The sliding item windows.
WndObject* menuSelectItemCreate(const char* text, float x, float y, int32_t value, int32_t tag);
void menuSelectItemSetText(WndObject* item, const char* text, int32_t tag);
void menuSelectItemSetPos(WndObject* item, float x, float y);
WndObject* menuSelectItemClose(WndObject* item);  // null

int32_t menuSelectListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t menuSelectListCursorProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t menuSelectItemProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t menuSelectItemTransition(WndObject* win, int32_t phase);
