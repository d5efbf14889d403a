#pragma once
// Name plates: one-line windows that show the name of one game record (item, character, skill, area,
// dungeon) with its marks and numbers. Lists put one over the selected row, status screens over a
// portrait. One window procedure serves all five kinds; the line is recomposed every frame so a
// change of count, price or new mark shows at once. Plates take no input.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

// Plate kinds.
constexpr int32_t kUiNameKindItem = 1;
constexpr int32_t kUiNameKindChara = 3;
constexpr int32_t kUiNameKindSkill = 4;
constexpr int32_t kUiNameKindArea = 6;
constexpr int32_t kUiNameKindDungeon = 7;

// Display flags; each kind reads its own bits.
constexpr uint32_t kUiNameIcon = 0x1;              // item, skill, character: leading icon
constexpr uint32_t kUiNameNewMark = 0x2;           // item: new mark (needs kUiNameIcon)
constexpr uint32_t kUiNameCount = 0x4;             // item: count held
constexpr uint32_t kUiNameColour12 = 0x10;         // item, skill: text colour 12
constexpr uint32_t kUiNameEmptyText = 0x20;        // skill: menu text 41 when there is no skill
constexpr uint32_t kUiNameRule = 0x40;             // creation: a rule under the line
constexpr uint32_t kUiNameTransition = 0x80;       // creation: the default open and close transition
constexpr uint32_t kUiNameHeadColour25 = 0x100;    // character, creation: head-line colour 25
constexpr uint32_t kUiNameBuyPrice = 0x400;        // item: buy price; new mark from the shop stock
constexpr uint32_t kUiNameSellPrice = 0x800;       // item: sell price
constexpr uint32_t kUiNameDungeonEffect = 0x1000;  // dungeon: effect icon
constexpr uint32_t kUiNameSkillValue = 0x2000;     // skill: the first byte value
constexpr uint32_t kUiNameSpecialUse = 0x4000;     // skill: special-use marks
constexpr uint32_t kUiNameCost = 0x8000;           // skill: cost
constexpr uint32_t kUiNamePadded = 0x10000;        // character, area: spaces around the name
constexpr uint32_t kUiNameFirstPlayer = 0x20000;   // character: the first player character when none
constexpr uint32_t kUiNameDisplayName = 0x80000;   // skill: the display name
constexpr uint32_t kUiNameGrade = 0x100000;        // skill: grade icon; dungeon: flag 6 icon

// Icons the plates draw.
constexpr uint32_t kUiIconNewMark = 296;
constexpr uint32_t kUiIconSpecialUse = 313;
constexpr uint32_t kUiIconDungeonFlag = 318;

// The plate's block. The subject is read only when its kind matches the plate's kind.
struct UiSimpleNameData {
  const void* subject;
  int32_t subjectKind;
  const stChara* chara;  // skill plates: whose cost is shown (null = the skill's own cost)
  uint32_t flags;
  int32_t kind;
};

// Creators: (x, y) top-left, w of -1 or less fits the line, h the height. Null when the block or
// the window cannot be had (nothing stays allocated).
WndObject* uiSimpleItemNameCreate(float x, float y, float w, float h, const stItem* item, uint32_t flags,
                                  int32_t frameType);
WndObject* uiSimpleCharaNameCreate(float x, float y, float w, float h, const stChara* chara, uint32_t flags,
                                   int32_t frameType);
WndObject* uiSimpleSkillNameCreate(float x, float y, float w, float h, const stSkill* skill, uint32_t flags,
                                   int32_t frameType, const stChara* chara);
WndObject* uiSimpleAreaNameCreate(float x, float y, float w, float h, const stArea* area, uint32_t flags,
                                  int32_t frameType);
WndObject* uiSimpleDungeonNameCreate(float x, float y, float w, float h, const stDungeon* dungeon, uint32_t flags,
                                     int32_t frameType);

// Setters store the subject, set the kind and invalidate; a null plate (or block) is ignored.
void uiSimpleNameSetItem(WndObject* plate, const stItem* item);
void uiSimpleNameSetChara(WndObject* plate, const stChara* chara);
void uiSimpleNameSetSkill(WndObject* plate, const stSkill* skill, const stChara* chara);
void uiSimpleNameSetArea(WndObject* plate, const stArea* area);
void uiSimpleNameSetDungeon(WndObject* plate, const stDungeon* dungeon, uint32_t flags);  // replaces the flags
void uiSimpleNameSetFlags(WndObject* plate, uint32_t flags);
// Always null; a null plate is ignored.
WndObject* uiSimpleNameClose(WndObject* plate);

// The line the plate shows now, as markup; false for a null buffer or a plate without block.
bool uiSimpleNameCompose(const WndObject* plate, char* out, size_t size);

// One marked-up line into out[size] (cut at a character boundary); false only for a null buffer.
// x is where the line starts, in pixels from the text origin.
bool uiComposeItemName(char* out, size_t size, const stItem* item, uint32_t flags, int32_t x);
bool uiComposeSkillName(char* out, size_t size, const stSkill* skill, uint32_t flags, int32_t x,
                        const stChara* chara);

int32_t uiSimpleNameProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
