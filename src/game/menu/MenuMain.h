#pragma once
// The camp main menu: a rotating command wheel over the wave backdrop, the party column and the shared
// menu parts (banner, explanation bar, key guide). It hands control to the items screen, the party,
// library and system submenus, save and load, and the later screens of MenuScreens.h. It keeps the
// caller's camera and lights and gives them back when it closes. The caller opens it, polls
// MenuMainWindowIsOpen once per frame until it answers false, then calls MenuMainWindowClose.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "game/core/GameCore.h"
#include "game/menu/MenuScreens.h"
#include "ui/core/WndTypes.h"

struct SaveJob;
struct MenuMainWindowData;
using MenuMainStepFn = int32_t (*)(MenuMainWindowData* d);

constexpr int32_t kMenuMainLevelTop = 0;
constexpr int32_t kMenuMainLevelParty = 3;
constexpr int32_t kMenuMainLevelLibrary = 4;
constexpr int32_t kMenuMainLevelSystem = 5;

struct MenuMainWindowData {
  GameCamera savedCamera;
  GameLightBlock savedLights;
  int32_t topState;
  int32_t subState;
  int32_t topCommand;
  int32_t subCommand;
  uint8_t mode;  // 0 base or dungeon, 1 in-event menu
  uint8_t saveDisabled;
  WndObject* main;
  WndObject* background;
  MenuFrameSet parts;  // banner, explanation bar, key guide: lent to every sub-screen
  WndObject* topWheel;
  WndObject* subWheel;
  WndObject* detail;
  WndObject* miniStatus;
  WndObject* partyGrid;
  WndObject* question;
  WndObject* subScreen;
  MenuScreenOps subOps;  // how the running sub-screen is polled and closed
  SaveJob* saveJob;
  float frameStep;
  MenuMainStepFn step;
  int32_t level;  // the submenu that runs (3, 4 or 5)
  int32_t cursorShown;  // the command under the wheel's cursor last logged, 0 none
};

// Mode 0 from the base or the dungeon, 1 from the in-event menu. Null when the window cannot be made.
WndObject* MenuMainWindow(int32_t mode);
bool MenuMainWindowIsOpen(WndObject* menu);
WndObject* MenuMainWindowClose(WndObject* menu);  // always null
bool MenuMainWindowDisableSave(WndObject* menu);
const MenuMainWindowData* menuMainGetData(const WndObject* menu);

// The commands of a wheel (level 0 top, 3, 4, 5 the submenus) that are available now, in id order;
// at most 16 written. The count.
int32_t menuMainListCommands(int32_t level, int32_t mode, bool saveDisabled, int32_t* out);
// Characters 1 and 6 both stand in the formation: the button 0x1 swaps which one leads.
bool menuMainCanSwapLeader();
void menuMainSwapLeader();
// The party member who greets the player when the menu opens: living formation members weighted by
// how hurt they are, drawn from the 15-bit C-library generator; the leader when none lives.
const stChara* menuMainChooseSpeaker();
// The greeting's voice kind by the speaker's HP: 2 full, 3 above 70 %, 4 above 40 %, else 5.
int32_t menuMainVoiceKind(const stChara* speaker);

// Puts the main menu behind the world base's menu button and in-event menu, and the dungeon's menu.
void menuMainRegister();

int32_t menuMainWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
