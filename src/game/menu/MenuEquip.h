#pragma once
// The equipment screen: a party member's equipment changed slot by slot with a parameter comparison
// pane and the 3D preview of the unit. The main menu opens it in mode 0 (top level with tabs), the
// shop in modes 1 (equip) and 2 (buy and equip at once), the class change facility in mode 3. The
// caller opens it, polls menuEquipIsOpen once per frame until it answers false, then closes it.
//
// The status pane compares the shown unit with a copy that wears the highlighted item: a higher value
// of the copy is drawn in colour 10, a lower one in colour 11.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"
#include "game/core/GameCore.h"
#include "game/menu/MenuScreens.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kMenuEquipMain = 0;
constexpr int32_t kMenuEquipShop = 1;
constexpr int32_t kMenuEquipShopBuy = 2;
constexpr int32_t kMenuEquipClass = 3;

constexpr int32_t kMenuEquipColourHigher = 10;
constexpr int32_t kMenuEquipColourLower = 11;
constexpr size_t kMenuStatusPaneSkillSetSize = 340;  // a skill set's bytes

struct MenuEquipData;
using MenuEquipProc = int32_t (*)(MenuEquipData* d);

struct MenuEquipData {
  int32_t state;  // top level: 0 build, 1 top level, 2 close
  int32_t step;
  int32_t returnStep;
  int32_t mode;
  int32_t charaId;
  WndObject* frame;
  WndObject* callerWindow;
  MenuFrameSet frameSet;
  WndObject* ownFrame;
  WndObject* ownExplanation;
  WndObject* ownKeyGuide;
  WndObject* bigChara;
  WndObject* photo;
  WndObject* roll;
  WndObject* pane;
  WndObject* equipList;
  WndObject* fade;
  WndObject* itemList;
  WndObject* affinity;  // the Bond view
  int32_t slot;
  WndListState listState;
  const stItem* item;  // a pending purchase
  stChara* buyer;
  float bigFade;
  int32_t bigFadeIn;
  WndObject* dialog;
  int32_t confirmDone;
  int32_t guideState;  // the key-guide set shown, -1 none
  MenuEquipProc procedure;
  GameCamera savedCamera;
  GameLightBlock savedLights;
  uint8_t previewMade;
  // The unit with the highlighted item put on, for the comparison.
  stChara compare;
  uint8_t comparing;
  // Tabs, skills and classes.
  WndObject* tabs;
  WndObject* skillList;
  WndObject* classList;
  WndObject* classSkills;  // the skill slots of a previewed class
  WndObject* candidates;
  WndObject* detail;
  stChara* classUnit;  // unit and class of a pending class change or class preview
  int32_t classId;
  int32_t skillSlot;  // the skill slot being edited, and the row remembered between visits
  int32_t skillRow;
  uint8_t compareSet[kMenuStatusPaneSkillSetSize];  // the compare copy's skill set
};

// Mode 0..3, the character shown first, the caller's window (kept) and frame set (null members are
// replaced by windows of the screen's own). Null, with nothing kept, when the window cannot be made.
WndObject* menuEquipOpen(int32_t mode, int32_t charaId, WndObject* caller, const MenuFrameSet* frames);
WndObject* menuEquipClose(WndObject* screen);  // null-safe; always null
// Runs this frame's input; true while the screen has not finished. A null screen is finished.
bool menuEquipIsOpen(WndObject* screen);
const MenuEquipData* menuEquipGetData(const WndObject* screen);

// Puts `item` into the unit's slot: the old item goes back to the inventory without its new mark (an
// empty slot gives nothing back) and the new one leaves it; HP and SP are clamped by the equipment
// change. False, with nothing changed, for a missing unit or item or a slot outside 0..10.
bool menuEquipPutItem(stChara* unit, int32_t slot, const stItem* item);
// Buys one `item` and puts it on `unit` into the slot of its slot kind. False, nothing changed, when
// it cannot be bought or equipped.
bool menuEquipBuyAndEquip(stChara* unit, const stItem* item);
// Changes the unit's class (its own skill set rebuilt), unlocks achievement 27 and logs the change;
// false, nothing changed, for a class that is not the unit's.
bool menuEquipChangeClass(stChara* unit, int32_t classId);
// The class change question: strMenu 248 with the class name when it holds exactly one %s (and no
// other conversion), else the class name alone.
void menuEquipClassQuestion(const char* format, const char* className, char* out, size_t size);
// Colour of a compared value: higher 10, lower 11, equal the neutral colour.
int32_t menuEquipCompareColour(int32_t shown, int32_t target, int32_t neutral);
// Every transformable party member back to its normal form and every skill set rebuilt.
void menuEquipResetForms();

// The comparison pane: status, class, parameter and resistance parts for a unit and, when set, its
// compare unit. It holds copies of both with their skill sets (340 bytes each), the values following
// the skill set given. Layout 0 is the full one; any other is the compact one of the party screen
// (lower, without the class part). A null unit or skill set clears the unit (or the comparison).
enum MenuStatusPanePart : int32_t {
  kMenuStatusPaneStatus = 0,
  kMenuStatusPaneParams = 1,
  kMenuStatusPaneResist = 2,
  kMenuStatusPaneClass = 3,
};
WndObject* menuStatusPaneCreate(const stChara* unit, const uint8_t* skillSet, float x, float y, int32_t layout);
void menuStatusPaneSetChara(WndObject* pane, const stChara* unit, const uint8_t* skillSet);
void menuStatusPaneSetCompare(WndObject* pane, const stChara* compare, const uint8_t* skillSet);
const stChara* menuStatusPaneGetChara(const WndObject* pane);    // the pane's copy, null when none
const stChara* menuStatusPaneGetCompare(const WndObject* pane);  // the pane's copy, null when none
WndObject* menuStatusPanePart(const WndObject* pane, int32_t part);  // null when the layout has none
WndObject* menuStatusPaneClose(WndObject* pane);
// The parameter part's markup: attack, magic attack, speed, parameter 10 in the left column, defence,
// magic defence, parameter 8, move in the right, each of the target (the compare unit, else the unit).
void menuStatusPaneComposeParams(const stChara* unit, const stChara* compare, char* out, size_t size);
// The class part: the target's class name and the class experience still needed (strMenu 43 at its
// last level); empty without a class header.
void menuStatusPaneComposeClass(const stChara* unit, const stChara* compare, char* out, size_t size);
void menuStatusPaneComposeStatus(const stChara* unit, const stChara* compare, char* out, size_t size);

int32_t menuEquipFrameProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t menuEquipPhotoProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

// Puts the screen behind the main menu's equipment command and the skill detail window behind the
// battle status screen's detail hooks.
void menuEquipRegister();

// The skill detail window: labels (placed by text language: 0 Japanese, 1 English, 2 Chinese) and the
// skill's type, element, target, range, area, hits, power and first ten status icons.
WndObject* menuEquipDetailCreate(const stChara* unit, const stSkill* skill, const void* ability, float x, float y);
WndObject* menuEquipDetailClose(WndObject* panel);
bool menuEquipDetailSet(WndObject* panel, const stChara* unit, const stSkill* skill, const void* ability);
void menuEquipDetailCompose(const stChara* unit, const stSkill* skill, int32_t language, char* out, size_t size);
int32_t menuEquipDetailProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
