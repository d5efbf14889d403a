#pragma once
// The dungeon list: the open dungeons of an area, one dungeon name plate per visible row, over a
// framed background, with the camp menus' animated list cursor. Built like the item list: the create
// call returns an invisible anchor that owns the block and builds its background and list on its
// first tick. Owners call uiDungeonListWindowInput once per frame and read the dungeon under the
// cursor.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kDungeonListMaxRows = 60;

// Options.
constexpr uint32_t kDungeonListNeedsArea = 0x2;     // without an area the list is empty
constexpr uint32_t kDungeonListPlateIcons = 0x4;    // plates show the effect and flag-6 icons
constexpr uint32_t kDungeonListKeepCursorPos = 0x8;
constexpr uint32_t kDungeonListHideCursor = 0x10;
constexpr uint32_t kDungeonListLeftColumn = 0x20;   // a 36-pixel column left free at the list's left

constexpr uint32_t kDungeonListBuilt = 0x1;

struct DungeonListRow {
  uint32_t flags;
  WndObject* plate;  // while the row is on screen
  const stDungeon* dungeon;
  WndTextLine line;  // user pointer = this row
};

struct DungeonListResource {
  float width, height;  // of the background
  uint32_t state;
  uint32_t options;
  const stArea* area;
  const stDungeon* dungeons[kDungeonListMaxRows];
  int32_t dungeonCount;
  int32_t rowCount;  // rows holding a list line
  WndObject* list;
  WndObject* background;
  WndListState* listState;  // the owner's saved list position, or null
  void* cursor;             // the list cursor animation (see UiListCursorHooks)
  bool cursorActive;
  DungeonListRow rows[kDungeonListMaxRows];
};

// The animated list cursor lives with the camp menus above this library; the program registers it.
// Without it the list still works and shows no animated cursor.
struct UiListCursorHooks {
  void* (*create)() = nullptr;  // a running copy of the shared cursor animation, or null
  void (*update)(void* cursor, float fps) = nullptr;
  void (*draw)(void* cursor, float x, float y, float alpha) = nullptr;
  void (*release)(void* cursor) = nullptr;
};
void uiListCursorSetHooks(const UiListCursorHooks& hooks);

// Null (nothing left allocated) when the block or the anchor cannot be had.
WndObject* uiDungeonListWindowCreate(const stArea* area, float x, float y, float width, float height,
                                     uint32_t options, WndListState* listState);
// Always null; the anchor closes its children and frees the block.
WndObject* uiDungeonListWindowClose(WndObject* win);
// The dungeon of the selected row, or before a row is selected the n-th open dungeon of the area in
// id order (n from the owner's list state). Null when there is none. stateOut gets the list position.
const stDungeon* uiDungeonListWindowGetDungeon(WndObject* win, WndListState* stateOut);
// A new area; the rows follow at once when the list exists.
void uiDungeonListWindowSetArea(WndObject* win, const stArea* area);
void uiDungeonListWindowSetListState(WndObject* win, WndListState* listState);
// Once per frame; true when the cursor moved.
bool uiDungeonListWindowInput(WndObject* win);
// Rows of the list; 0 before the list exists.
int32_t uiDungeonListWindowGetCount(const WndObject* win);
WndObject* uiDungeonListWindowGetList(const WndObject* win);
WndObject* uiDungeonListWindowGetBackground(const WndObject* win);
// The open dungeons the list shows for an area and options, sorted by id; at most `capacity`.
int32_t uiDungeonListCollect(const stArea* area, uint32_t options, const stDungeon** out, int32_t capacity);

int32_t uiDungeonListWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
