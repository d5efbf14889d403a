#pragma once
// The equipment screen's slot list: one row per equipment slot of a character (category icon and item
// name) under a title, with a list cursor. A character that can transform has a second page of slots,
// shown by itself while the character is transformed; the first page may end with a row that offers
// the transformation. The owner reads the selected row's slot kind and item-list tab to open the item
// list. Also the wide explanation panel that slides up from below the screen.

#include <cstddef>
#include <cstdint>

#include "runtime/util/Tween.h"
#include "ui/core/WndTypes.h"

struct stChara;
struct stItem;
struct stSkill;

constexpr uint32_t kEquipListTransformRow = 0x1;  // options: the transformation row may be shown
constexpr int32_t kEquipListMaxRows = 10;
constexpr int32_t kEquipRowSlot = 1;
constexpr int32_t kEquipRowTransform = 2;

struct EquipListRow {
  uint32_t flags;
  const stItem* item;  // the equipped item, the empty item record for an empty slot
  int32_t kind;
  WndTextLine line;
};

struct EquipListResource {
  uint32_t options;
  int32_t page;  // 0 normal slots, 1 the transformed form's
  const stChara* character;
  const void* owner;
  float rowOffsets[16];
  int32_t rowOffsetCount;
  EquipListRow rows[kEquipListMaxRows];
  int32_t rowCount;
  WndObject* list;
  WndObject* title;
  WndListState* listState;
};

// The list window (its title is closed with it). The requested height is not used: the list is 200
// high with five rows and 232 with six. Null when the block or a window cannot be had.
WndObject* uiEquipListWindowCreate(const stChara* character, const void* owner, float x, float y, float width,
                                   float height, uint32_t options, WndListState* listState);
WndObject* uiEquipListWindowClose(WndObject* list);
void uiEquipListWindowSetChara(WndObject* list, const stChara* character, const void* owner);
// True when the cursor moved this frame.
bool uiEquipListWindowInput(WndObject* list);
// The equipped item of the selected row (null for the transformation row or without a character), with
// the row's kind, slot kind, item-list tab and row value; the list position into state when given.
const stItem* uiEquipListWindowGetItem(WndObject* list, int32_t* rowKind, int32_t* slotKind, int32_t* tab,
                                       int32_t* rowValue, WndListState* state);
void uiEquipListWindowSetIndex(WndObject* list, int32_t n);
WndObject* uiEquipListWindowGetList(const WndObject* win);
void uiEquipListWindowUpdateExp(WndObject* list, WndObject* explanationBar);
const EquipListResource* uiEquipListWindowGetResource(const WndObject* list);

// Appends the markup of 1-based row n (slot rows: the item's name; the transformation row: its text).
void uiEquipListComposeRow(const EquipListResource* r, int32_t n, char* buf, size_t size);
// The page a character's list shows, and whether the transformation row is shown on it.
int32_t uiEquipListPageOf(const stChara* character);
bool uiEquipListShowsTransformRow(const stChara* character, int32_t page, uint32_t options);

int32_t uiEquipListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiEquipListTitleProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

// The explanation panel: a record the caller owns.
constexpr uint32_t kExplanationShowing = 0x1;
constexpr uint32_t kExplanationHiding = 0x2;
constexpr uint32_t kExplanationSliding = 0x4;  // a slide has started

struct ExplanationPanel {
  WndObject* window = nullptr;
  uint32_t flags = 0;
  TweenCurve tween;
};

// False when the window cannot be made.
bool uiExplanationShow(ExplanationPanel* panel);
void uiExplanationHide(ExplanationPanel* panel);
void uiExplanationDestroy(ExplanationPanel* panel);
// Null gives an empty text. The text is kept, not copied.
void uiExplanationSetText(ExplanationPanel* panel, const char* text);
void uiExplanationSetItem(ExplanationPanel* panel, const stItem* item);
void uiExplanationSetSkill(ExplanationPanel* panel, const stSkill* skill);

int32_t uiExplanationProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
