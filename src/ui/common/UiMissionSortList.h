#pragma once
// The mission board's order pop-up: a list of the sort orders the board offers, with a caption above
// it at the right of the board, the order in force marked and under the cursor. Beside it, the mission
// order itself: the key each sort order gives a mission record and the sort that arranges them.

#include <cstdint>

#include "ui/core/WndTypes.h"

struct stMission;
struct MissionSortResource;

constexpr int32_t kMissionSortMaxTypes = 32;
constexpr int32_t kMissionSortVisibleRows = 10;
constexpr int32_t kMissionSortMaxMissions = 1024;

// Mission sort types.
constexpr int32_t kMissionSortById = 1;
constexpr int32_t kMissionSortByTimeLeft = 2;
constexpr int32_t kMissionSortByOrder = 3;
constexpr int32_t kMissionSortNewFirst = 4;
constexpr int32_t kMissionSortUnclearedFirst = 5;
constexpr int32_t kMissionSortCategory1First = 6;  // 7, 8, 9: categories 2, 3, 4 first

struct MissionSortRequest {
  int32_t current = 0;  // the sort type in force
  int32_t types[kMissionSortMaxTypes] = {};
  int32_t count = 0;
};

struct MissionSortEntry {
  MissionSortResource* owner;
  const char* text;
  int32_t sortType;
  int32_t spare;  // always -1
  WndTextLine row;  // user pointer: the entry
};

struct MissionSortResource {
  int32_t current;
  float rowOffsets[kMissionSortVisibleRows];  // row tops from the list's top: 16 + 32 i
  int32_t visibleRows;
  MissionSortEntry entries[kMissionSortMaxTypes];
  int32_t entryCount;
  int32_t visibleRowCount;
  WndObject* list;
  WndObject* header;
};

// The row text of a sort type (a menu text; "" when the string table lacks it).
const char* uiMissionSortTypeText(int32_t sortType);

// The list window, or null when the request is null or a window cannot be made. Types past the 32nd
// are ignored.
WndObject* uiMissionSortListCreate(const MissionSortRequest* request);
// Always null; the caption closes when the list starts closing.
WndObject* uiMissionSortListClose(WndObject* list);
// True when the cursor moved this frame.
bool uiMissionSortListInput(WndObject* list);
// The sort type under the cursor; 0 for a null or empty list.
int32_t uiMissionSortListGetCurrent(const WndObject* list);
// The cursor's entry, 0-based and clamped to the last entry; 0 when there is none.
int32_t uiMissionSortListGetIndex(const WndObject* list);
// The first entry of that type; 0 when none has it.
int32_t uiMissionSortListFind(const WndObject* list, int32_t sortType);

int32_t uiMissionSortListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiMissionSortListHeaderProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

// The key a sort type gives a mission (higher keys come first). The active mission always leads; a
// null record sorts last.
int64_t uiMissionSortKey(int32_t sortType, const stMission* mission);
// Reorders the records by descending key, in place. Counts above 1,024 (and null arrays) leave the
// array as it is.
void uiMissionListSort(int32_t sortType, const stMission** missions, int32_t count);

// What the mission order needs of the records that the database does not offer yet; a missing one
// is logged once and answers 0.
struct UiMissionOrderHooks {
  int32_t (*orderValue)(const stMission* mission) = nullptr;  // the record's order value (sort type 3)
};
void uiMissionOrderSetHooks(const UiMissionOrderHooks& hooks);
