#pragma once
// The character status change panel: fourteen parameters in two columns and, where a change is
// pending, the value after it with an up or down arrow in a rise or fall colour. "Chara
// LevelChangeStatusWindow" compares two parameter blocks the owner hands in (a level-up);
// "CharaEquipChangeStatusWindow" works out a unit's parameters before and after wearing an item.
// Everything is in-line markup composed each time the window's text is rebuilt.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kUiStatusParamCount = 22;  // a parameter block

// Flags.
constexpr uint32_t kUiStatusNamePlate = 0x1;    // equipment mode: the character's name plate above the list
constexpr uint32_t kUiStatusResistRows = 0x2;   // the four resistance rows
constexpr uint32_t kUiStatusNoTransition = 0x4;
constexpr uint32_t kUiStatusNeverAfter = 0x8;   // equipment mode: the values before only

constexpr uint32_t kUiStatusEquipMode = 0;
constexpr uint32_t kUiStatusLevelMode = 1;

constexpr float kUiStatusWidth = 415.0f;
constexpr float kUiStatusHeight = 193.0f;
constexpr float kUiStatusPlateExtra = 33.0f;
constexpr float kUiStatusResistExtra = 62.0f;
constexpr int32_t kUiStatusFrameType = 5;
constexpr int32_t kUiStatusValueColour = 9;
constexpr int32_t kUiStatusRiseColour = 10;
constexpr int32_t kUiStatusFallColour = 11;
constexpr uint32_t kUiStatusUpIcon = 241;
constexpr uint32_t kUiStatusDownIcon = 242;

struct UiCharaChangeStatusData {
  stChara* unit;          // equipment mode
  const stItem* item;     // equipment mode
  const int32_t* before;  // level mode, kept (not copied): the owner keeps the blocks alive
  const int32_t* after;   // level mode, null for none
  uint32_t mode;
  uint32_t flags;
  WndObject* namePlate;
};

// Level mode; null on failure.
WndObject* uiCharaLevelChangeStatusCreate(const int32_t* before, const int32_t* after, float x, float y,
                                          uint32_t flags);
// Equipment mode (null unit: the first player character; null item: the first item record).
WndObject* uiCharaEquipChangeStatusCreate(stChara* unit, const stItem* item, float x, float y, uint32_t flags);
void uiCharaChangeStatusSetChara(WndObject* win, stChara* unit);
void uiCharaChangeStatusSetItem(WndObject* win, const stItem* item);
void uiCharaChangeStatusSetAfter(WndObject* win, const int32_t* after);
WndObject* uiCharaChangeStatusClose(WndObject* win);

// Block accessors (null or 0 for a null or torn-down panel).
const UiCharaChangeStatusData* uiCharaChangeStatusGetData(const WndObject* win);
WndObject* uiCharaChangeStatusGetNamePlate(const WndObject* win);
// Values 0..11 and 12..21 of a parameter block by index from each part's start; 0 outside.
int32_t uiCharaStatusParamHead(const int32_t* block, int32_t n);
int32_t uiCharaStatusParamTail(const int32_t* block, int32_t n);
// 241 for a rise, 242 for a fall, 0 for none.
uint32_t uiCharaStatusArrowIcon(int32_t difference);
// Appends the panel's markup to the text in out[size], whole tags only (what does not fit is left
// off); what message 9 adds to the window's text.
void uiCharaChangeStatusCompose(const WndObject* win, char* out, size_t size);

int32_t uiCharaChangeStatusProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
