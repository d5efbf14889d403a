#pragma once
// "CharaSelectRollWindow": the party as a horizontal roll of face icons, the current member in the
// middle and up to two neighbours on each side, with bouncing arrows at both ends. The shoulder
// buttons or a click on an arrow roll it to the previous or next member, wrapping round. Given an
// item, the faces carry a mark for members who may wear it and for those who already wear it.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kUiRollMaxMembers = 32;
// Mark options.
constexpr uint32_t kUiRollMarkCanWear = 0x1;
constexpr uint32_t kUiRollMarkWorn = 0x2;

constexpr float kUiRollWidth = 280.0f;
constexpr float kUiRollHeight = 142.0f;
constexpr float kUiRollSlotStep = 37.0f;
constexpr int32_t kUiRollLeftArrowSprite = 271;
constexpr int32_t kUiRollRightArrowSprite = 272;

struct UiCharaSelectRollData {
  int32_t count;
  int32_t index;
  const stChara* current;
  stChara* members[kUiRollMaxMembers];
  const stItem* item;
  uint32_t options;
  float leftAngle, rightAngle;  // degrees, 0..180; an arrow bounces while below 180
  float alpha;
  float frameStep;
};

// Lists the party and starts on the member with this character id (the first one for an id of 0 or
// less, or one that is not in the party). Null on failure.
WndObject* uiCharaSelectRollCreate(float x, float y, uint32_t options, int32_t characterId, const stItem* item);
// The item whose marks are shown, null for none.
void uiCharaSelectRollSetItem(WndObject* win, const stItem* item);
// The current member; the first player character record for a null or torn-down roll or an empty
// current member.
const stChara* uiCharaSelectRollGetChara(const WndObject* win);
// This frame's input: true when the roll moved, with the new current member in out.
bool uiCharaSelectRollInput(WndObject* win, const stChara** out);
WndObject* uiCharaSelectRollClose(WndObject* win);

// Visible slots on each side of the centre for a list of count members: 1, 2 or 3.
int32_t uiCharaSelectRollSlots(int32_t count);
// x offset of slot e from the roll's centre.
float uiCharaSelectRollSlotOffset(int32_t e);
// The face options (marks) a member gets for the roll's item: 1 may wear, 2 wears (wins over 1).
uint32_t uiCharaSelectRollMarks(const UiCharaSelectRollData& d, const stChara* member);

// Block accessors; -1, 0 or null for a null or torn-down roll.
const UiCharaSelectRollData* uiCharaSelectRollGetData(const WndObject* win);
int32_t uiCharaSelectRollGetCount(const WndObject* win);
int32_t uiCharaSelectRollGetIndex(const WndObject* win);
// The member at list position n (wrapping both ways), or at an offset from the current position.
stChara* uiCharaSelectRollMemberAt(const WndObject* win, int32_t n);
stChara* uiCharaSelectRollMemberAtOffset(const WndObject* win, int32_t offset);
// Move or set the list position without changing the current member.
void uiCharaSelectRollMoveIndex(WndObject* win, int32_t delta);
void uiCharaSelectRollSetIndex(WndObject* win, int32_t index);
// Lists the party again (the position is kept within the new count).
void uiCharaSelectRollRelist(WndObject* win);

int32_t uiCharaSelectRollProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
