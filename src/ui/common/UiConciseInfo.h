#pragma once
// The concise character information: a small panel that pages through the party. A row of member
// faces (the current one lit, marks for an item the members could wear) above the current member's
// name and parameters in a compact grid, with the value each parameter would take with the item and
// a change mark beside every row that would move. One panel at a time: its block is process-wide.
//
// "ConcCharaInfo_Main" is an invisible anchor that gives position and size; on its first tick it
// builds "ConcCharaInfo_Face" and "ConcCharaInfo_Ability" and, while closing, waits for the face row
// to fold away before it goes itself.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "graphics/sprite/SpriteParam.h"
#include "ui/core/WndTypes.h"

struct TextureRecord;

constexpr int32_t kConciseMaxMembers = 32;
constexpr int32_t kConciseValueCount = 11;   // parameters 0, 2, 3 .. 11 (parameter 2 is not shown)
constexpr int32_t kConciseResistCount = 4;   // parameters 13 .. 16
constexpr int32_t kConciseSpriteCount = 36;  // faces 0..31, marks 32 and 33, arrows 34 and 35
constexpr int32_t kConciseChangeCount = kConciseValueCount + kConciseResistCount;
constexpr int32_t kConciseCanWearSprite = 32;
constexpr int32_t kConciseWornSprite = 33;
constexpr int32_t kConciseLeftArrow = 34;
constexpr int32_t kConciseRightArrow = 35;

// Layouts of conciseUnitInfoOpen.
constexpr int32_t kConciseLayoutWide = 0;
constexpr int32_t kConciseLayoutTransform = 1;  // wide, only members that can transform
constexpr int32_t kConciseLayoutNarrow = 2;
constexpr int32_t kConciseLayoutBroad = 3;      // 560 wide, no layout bit (behaves as wide)

// Flag bits.
constexpr uint32_t kConciseKeep = 0x1;      // the block outlives a close
constexpr uint32_t kConciseOpen = 0x2;
constexpr uint32_t kConciseBuild = 0x4;     // children still to be built
constexpr uint32_t kConciseClosing = 0x20;
constexpr uint32_t kConciseNarrow = 0x40;   // 5 faces
constexpr uint32_t kConciseWide = 0x80;     // 6 faces

// States.
constexpr int32_t kConciseOpening = 0;
constexpr int32_t kConciseShown = 1;
constexpr int32_t kConciseFolding = 2;
constexpr int32_t kConciseClosed = 3;

struct ConciseUnitInfoData {
  WndObject* main;
  WndObject* face;
  WndObject* ability;
  const stItem* item;
  int32_t top;
  int32_t cursor;
  uint32_t flags;
  int32_t state;
  int32_t values[kConciseValueCount];
  int32_t valuesAfter[kConciseValueCount];  // with the item worn; equal to values without one
  int32_t resists[kConciseResistCount];
  int32_t resistsAfter[kConciseResistCount];
  uint32_t count;
  stChara* members[kConciseMaxMembers];
  TextureRecord* markTexture;  // kept until the close has ended
  SpriteDrawParam sprites[kConciseSpriteCount];
  SpriteDrawParam changeSprites[kConciseChangeCount];
};

// The sheet the arrows and the wear and change marks are cut from (null: they are not drawn). A panel
// takes it when it opens and holds it until its close ends.
void conciseUnitInfoSetMarkTexture(TextureRecord* sheet);

// 0 when the block was made (kept after closes), -1 when there is one already.
int32_t conciseUnitInfoInit();
// -1 while open or when the windows cannot be made; else 0 for a block made by conciseUnitInfoInit
// and 1 for one made here.
int32_t conciseUnitInfoOpen(float x, float y, int32_t layout);
// -1 without block or anchor, or while closing; else 0.
int32_t conciseUnitInfoClose();
// An open panel closes and its block goes with it; without a panel the block goes at once.
void conciseUnitInfoTerm();
// The item whose marks the faces show and whose effect the values after show (null for none).
void conciseUnitInfoSetItem(const stItem* item);
// Once per frame: the shoulder buttons page through the members. True when the current one changed.
bool conciseUnitInfoInput();
// 0 the current member, 1 the previous, 2 the next (wrapping); null without members.
stChara* conciseUnitInfoGetMember(int32_t which);
void conciseUnitInfoSetCurrent(const stChara* member);
// One paging step over `count` members of which `visible` faces show: direction > 0 next, else
// previous; without wrap it stops at the ends. False when nothing moved.
bool conciseUnitInfoStep(int32_t* top, int32_t* cursor, int32_t count, int32_t visible, int32_t direction,
                         bool wrap);
// The state; kConciseClosed without block.
int32_t conciseUnitInfoGetState();
// The block, for tests and owners that read the values; null without one.
const ConciseUnitInfoData* conciseUnitInfoGetData();
// The ability window's lines as message 9 composes them; false without block or buffer.
bool conciseUnitInfoCompose(char* out, uint32_t size);

int32_t conciseUnitInfoMainProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t conciseUnitInfoFaceProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t conciseUnitInfoAbilityProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
