#pragma once
// "MenuStatusMainWindow": the screen a party member picks a battle skill on. A transparent
// full-screen window that owns the skill list of the acting character, the explanation bar with the
// description of the skill under the cursor, and the camp menus' skill detail panel for the same
// skill. The battle runs its input every frame until decide, a click on the cursor row or cancel,
// reads the chosen skill with the list position it keeps for next time, and closes it.

#include <cstdint>

#include "ui/common/UiSkillList.h"
#include "ui/core/WndTypes.h"

struct stChara;
struct stSkill;

struct MenuStatusMainResource {
  uint32_t reserved[2];
  const stChara* chara;
  WndObject* screen;
  WndObject* list;
  WndObject* detail;  // the camp menus' skill detail panel
  WndObject* bar;     // the explanation bar
};

constexpr float kMenuStatusDetailX = 525.0f;
constexpr float kMenuStatusDetailY = kSkillListTop;  // level with the list

// The screen window, or null when its block or window cannot be had. `state` (or null) is the list
// position kept from the last time.
WndObject* uiMenuStatusMainCreate(const stChara* chara, const WndListState* state);
// True when the list's cursor moved this frame.
bool uiMenuStatusMainInput(WndObject* screen);
// The skill under the cursor when it can be used now, otherwise the empty skill record (null when the
// table's first record is not empty), so that a decision on a grey row picks nothing usable; null
// without a list. The list position goes to
// `state` (may be null).
const stSkill* uiMenuStatusMainGetEntry(const WndObject* screen, WndListState* state);
// The list window (for the click test on its cursor row); null without one.
WndObject* uiMenuStatusMainGetList(const WndObject* screen);
bool uiMenuStatusMainHasList(const WndObject* screen);
// Closes the list, the panel, the bar and the screen; always null.
WndObject* uiMenuStatusMainClose(WndObject* screen);

int32_t uiMenuStatusMainProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

// The camp menus' skill detail panel. Missing entries are logged once; the screen goes on without
// the panel.
struct UiMenuStatusMainHooks {
  // (character, skill, second record, x, y) -> the panel, or null.
  WndObject* (*detailCreate)(const stChara* chara, const stSkill* skill, const void* second, float x,
                             float y) = nullptr;
  bool (*detailSet)(WndObject* panel, const stChara* chara, const stSkill* skill, const void* second) = nullptr;
  // Asks the panel to fade out and close itself; returns null.
  WndObject* (*detailClose)(WndObject* panel) = nullptr;
};
void uiMenuStatusMainSetHooks(const UiMenuStatusMainHooks& hooks);
