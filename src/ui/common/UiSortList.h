#pragma once
// "SortListBaseWindow", the pop-up in which the player picks the order of a list: a titled frame with
// a list of up to ten sort orders inside. Beside it, the sort orders themselves: in-place sorts of
// record-pointer arrays selected by sort type, and the matching ordering predicates.

#include <cstddef>
#include <cstdint>

#include "ui/core/WndTypes.h"

struct stArea;
struct stDungeon;
struct stItem;
struct stSkill;

constexpr uint32_t kSortListMaxOptions = 10;

// Sort types.
constexpr int32_t kSortArea = 8;
constexpr int32_t kSortDungeon = 9;
constexpr int32_t kSortSkill = 10;
constexpr int32_t kSortSkillPair = 11;
constexpr int32_t kSortItemId = 12;
constexpr int32_t kSortItemId13 = 13;
constexpr int32_t kSortItemId14 = 14;
constexpr int32_t kSortItemNewFirst = 26;      // the inventory's new mark first
constexpr int32_t kSortItemShopNewFirst = 27;  // the shop's new stock first

// Block state bits.
constexpr uint32_t kSortListIndexPending = 0x1;
// Option flags.
constexpr uint32_t kSortOptionUnlisted = 0x1;

enum SortListOpenState : uint32_t {
  kSortListOpening = 0,
  kSortListOpened = 1,   // the frame has opened
  kSortListFadingIn = 2,
  kSortListShown = 3,
};

struct SortListOption {
  uint32_t flags;
  int32_t sortType;
  int32_t value;  // the owner's, not used by the window
  WndTextLine row;
};

struct SortListData {
  uint32_t state;
  uint32_t openState;
  float alpha;
  float fadeRate;
  int32_t pendingIndex;
  uint32_t optionCount;
  WndObject* listWindow;
  SortListOption options[kSortListMaxOptions];
};

// The text of a sort order's row (empty for an unknown type).
const char* uiSortTypeText(int32_t sortType);

// Both windows at (x, y); null when either cannot be made. state: the block's first state word.
WndObject* uiSortListCreate(float x, float y, uint32_t state);
void uiSortListAdd(WndObject* list, int32_t sortType, int32_t value);
// Selects the first option of the type, or the first option when none has it (on the next tick).
void uiSortListFind(WndObject* list, int32_t sortType);
void uiSortListSelect(WndObject* list, int32_t index);
// The frame has opened and the rows are fading in or shown: owners take decide and cancel now.
bool uiSortListIsReady(const WndObject* list);
// Runs the list's input; true when the cursor moved this frame.
bool uiSortListInput(WndObject* list);
// The sort type under the cursor (0 without a selectable row), with its 0-based row in index.
int32_t uiSortListGetCurrent(WndObject* list, int32_t* index);
bool uiSortListIsClicked(const WndObject* list);
// Always null.
WndObject* uiSortListClose(WndObject* list);

// Appends the row text of an option (its sort type's text, copied as it stands, at most 255 bytes).
void uiSortListComposeRow(char* buf, size_t size, const SortListOption* option);

int32_t uiSortListBaseProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiSortListSelectProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiSortListTrans(WndObject* win, int32_t phase);

// Sorts ---------------------------------------------------------------------------------------------------
// Each sorts elements 0..last in place when the array is given and the type is its own, and leaves
// the array alone otherwise. Not stable. Null elements stay where the scans meet them.
struct UiSkillPair {
  int32_t value;
  const stSkill* skill;
};
void uiSortOrderArea(int32_t sortType, const stArea** array, int32_t last);
void uiSortOrderDungeon(int32_t sortType, const stDungeon** array, int32_t last);
void uiSortOrderSkill(int32_t sortType, const stSkill** array, int32_t last);
void uiSortOrderSkillPair(int32_t sortType, UiSkillPair* array, int32_t last);
void uiSortOrderItem(int32_t sortType, const stItem** array, int32_t last);

// Whether a orders before b; false when either is null.
bool uiSortLessArea(const stArea* a, const stArea* b);
bool uiSortLessDungeon(const stDungeon* a, const stDungeon* b);
bool uiSortLessSkill(const stSkill* a, const stSkill* b);
bool uiSortLessSkillPair(const UiSkillPair* a, const UiSkillPair* b);
bool uiSortLessItemId(const stItem* a, const stItem* b);
bool uiSortLessItemNew(const stItem* a, const stItem* b);
bool uiSortLessItemShopNew(const stItem* a, const stItem* b);
