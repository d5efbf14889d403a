#pragma once
// The battle skill list: the acting character's skills in a scrolling list of nine rows under a
// caption plate, each row with the skill's icon, its name (grey while it cannot be used now) and its
// cost for this character. Transformation skills lead, then the fever skills, the special skills and
// the skill types in a fixed order, each group by ascending id.

#include <cstdint>

#include "ui/core/WndTypes.h"

struct stChara;
struct stSkill;
struct SkillListResource;

constexpr int32_t kSkillListMaxEntries = 1024;
constexpr int32_t kSkillListVisibleRows = 9;
// The list's top, shared with the detail panel beside it: 328 high, it ends at 375, clear of the
// explanation bar whose 64-high strip starts at 377 (the bar ends where the battle's party panels
// begin, and the list and the panel stand the same 2 pixels above it as they always did).
constexpr float kSkillListTop = 47.0f;
constexpr int32_t kSkillListAbilitySize = 130;

struct SkillListEntry {
  SkillListResource* owner;
  const stChara* chara;
  const int32_t* abilities;  // the owner's ability table
  uint32_t skillId;          // the record's first word
  const stSkill* skill;
  WndTextLine row;  // user pointer: the entry
};

struct SkillListResource {
  const stChara* chara;
  int32_t abilities[kSkillListAbilitySize];  // the character's summed ability effects
  float rowOffsets[kSkillListVisibleRows + 1];  // row tops from the list's top: 16 + 32 i
  int32_t visibleRows;
  SkillListEntry entries[kSkillListMaxEntries];
  int32_t entryCount;
  int32_t visibleRowCount;
  WndObject* list;
  WndObject* header;
};

// The display group of a skill (0 transformation kinds .. 6 other types); -1 for none.
int32_t uiSkillListGroupOf(const stSkill* skill);
// Whether the character can use the entry's skill now.
bool uiSkillEntryIsUsable(const SkillListEntry* entry);

// The list window, or null when the block or a window cannot be had. A list state restores the
// cursor and scroll position kept from an earlier list; without one the cursor starts on row 0.
WndObject* uiSkillListCreate(const stChara* chara, const WndListState* state);
// Always null; the caption goes with the list.
WndObject* uiSkillListClose(WndObject* list);
// True when the cursor moved this frame.
bool uiSkillListInput(WndObject* list);
// The skill under the cursor (null for an empty list), whether it can be used now, and the list's
// position for the next list. Either out may be null.
const stSkill* uiSkillListGetCurrent(const WndObject* list, WndListState* state, bool* usable);
// The explanation bar shows the description of the skill under the cursor (" " without one).
void uiSkillListShowText(const WndObject* list, WndObject* bar);
// Rebuilds the entries and the rows from the character's skills now.
void uiSkillListRefill(WndObject* list);

int32_t uiSkillListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiSkillListHeaderProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

// What the battle offers the list. A missing entry is logged once and answers 0 (no turn).
struct UiSkillListHooks {
  uint32_t (*turnFlags)() = nullptr;  // the flags of the battle turn being played; 0 outside a turn
};
void uiSkillListSetHooks(const UiSkillListHooks& hooks);
