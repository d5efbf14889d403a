#pragma once
// The command wheel of the library, archive, mission-base and shop menus and the main menu's
// sub-menus: command plates on an arc at the left edge of the screen, the one under the cursor drawn
// larger, rotated in from above or below when opened and out when closed. The owner clears it, adds
// the available commands, opens it, polls its input each frame, reads the current command on a
// decision and reads cancel itself. Also which commands are available and their help texts.
// The animated backdrop that goes behind it is anim2d/menu/UiMenuDetail.h.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kMenuCommandMax = 16;

constexpr int32_t kMenuCommandIdle = 0;
constexpr int32_t kMenuCommandOpen = 1;
constexpr int32_t kMenuCommandClosing = 2;

struct MenuCommandResource {
  WndObject* window;
  int32_t commands[kMenuCommandMax];
  int32_t count;
  int32_t cursor;  // -1 until opened
  int32_t state;
  float progress;
  uint8_t fromTop;  // 1: rotate in from and out to the top, 0: the bottom
  float angles[kMenuCommandMax];
};

WndObject* uiMenuCommandCreate();
bool uiMenuCommandClear(WndObject* wheel);
// False (logged) when the wheel is full.
bool uiMenuCommandAdd(WndObject* wheel, int32_t id);
// Id 0, or an id not in the list, puts the cursor on the first command.
bool uiMenuCommandOpen(WndObject* wheel, int32_t id, bool fromTop);
// Rotates out; the window closes itself when that ends. Always null.
WndObject* uiMenuCommandCloseAnim(WndObject* wheel, bool fromTop);
// True on a decision this frame (decide button, or a click on a plate, which first moves the cursor
// there). The wheel never reports cancel.
bool uiMenuCommandInput(WndObject* wheel);
int32_t uiMenuCommandGetCurrent(const WndObject* wheel);
int32_t uiMenuCommandGetIndex(const WndObject* wheel);
int32_t uiMenuCommandFindIndex(const WndObject* wheel, int32_t id);
bool uiMenuCommandIsUnlocked(int32_t id);
// The help text of the current command on an explanation bar.
void uiMenuCommandShowDetail(const WndObject* wheel, WndObject* helpBar);
const MenuCommandResource* uiMenuCommandGetResource(const WndObject* wheel);

// Where a command sits on the arc: its target angle (radians) among count commands (60 pixels apart
// up to six commands, closer with more, so the column keeps above the explanation strip), and the
// centre of a plate at an angle.
float uiMenuCommandTargetAngle(int32_t index, int32_t count);
void uiMenuCommandCentre(float angle, float* x, float* y);
// The sprite run index of a command (labels 330 / 359 + u, icons 388 / 417 + u) and its help text id.
int32_t uiMenuCommandSpriteIndex(int32_t id);
int32_t uiMenuCommandHelpId(int32_t id);

// Mission-board questions of the badges beside commands 26 and 27. Null entries ask the game data
// (a new available mission; an available mission of kind 1).
struct UiMenuCommandHooks {
  bool (*missionBoardHasMarked)() = nullptr;
  bool (*missionBoardHasKindOne)() = nullptr;
};
void uiMenuCommandSetHooks(const UiMenuCommandHooks& hooks);

int32_t uiMenuCommandProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
