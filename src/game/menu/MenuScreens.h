#pragma once
// What the camp menu hands its sub-screens, and the seam through which screens built elsewhere (the
// settings, the help browser, the library screens ...) plug into the main menu's commands.

#include <cstdint>

#include "ui/core/WndTypes.h"

// The three shared windows a sub-screen borrows from the screen that opens it: it sets their title,
// explanation and key guide while it runs and leaves them open for its caller.
struct MenuFrameSet {
  WndObject* frame = nullptr;     // the menu banner with its title
  WndObject* underExp = nullptr;  // the "UnderExpWindow" explanation bar
  WndObject* keyGuide = nullptr;  // the key-guide bar
};

// What a later screen is opened with. A screen that replaces the frame or the key guide (as the help
// browser does) writes the new handle back into `frames`.
struct MenuScreenContext {
  WndObject* mainWindow = nullptr;  // the main menu window
  MenuFrameSet* frames = nullptr;   // the menu's own frame set
  int32_t mode = 0;                 // 0 base or dungeon, 1 in-event menu
  int32_t chara = 0;                // the character chosen in the party column (equipment), else 0
  WndObject* partyGrid = nullptr;   // the party board (party arrangement and formation)
};

// One later screen of a main-menu command: `open` returns the screen's window, or null when it cannot
// open; `isOpen` is polled once per frame until it answers false; then `close` is called once and the
// menu forgets the window.
struct MenuScreenOps {
  WndObject* (*open)(const MenuScreenContext& context) = nullptr;
  bool (*isOpen)(WndObject* screen) = nullptr;
  void (*close)(WndObject* screen) = nullptr;
};

// Main-menu command ids (also the command wheel's ids).
constexpr int32_t kMenuCmdItems = 1;
constexpr int32_t kMenuCmdEquip = 2;
constexpr int32_t kMenuCmdParty = 3;
constexpr int32_t kMenuCmdLibrary = 4;
constexpr int32_t kMenuCmdSystem = 5;
constexpr int32_t kMenuCmdArrange = 6;
constexpr int32_t kMenuCmdFormation = 7;
constexpr int32_t kMenuCmdPlan = 8;
constexpr int32_t kMenuCmdMissions = 9;
constexpr int32_t kMenuCmdCharaInfo = 10;
constexpr int32_t kMenuCmdDungeonInfo = 11;
constexpr int32_t kMenuCmdMonsterInfo = 12;
constexpr int32_t kMenuCmdPlayData = 13;
constexpr int32_t kMenuCmdHelp = 14;
constexpr int32_t kMenuCmdSave = 15;
constexpr int32_t kMenuCmdLoad = 16;
constexpr int32_t kMenuCmdSettings = 17;
constexpr int32_t kMenuCmdTitle = 18;
constexpr int32_t kMenuCmdCount = 19;

// Fills (or, with empty ops, empties) the entry of a command; ids outside 1..18 are ignored. A command
// whose entry is empty refuses with the refusal sound and is logged once.
void menuMainSetScreen(int32_t command, const MenuScreenOps& ops);
const MenuScreenOps& menuMainGetScreen(int32_t command);

// The equipment screen in its class-change mode, for the base's class change facility: open with the
// party member shown first and the caller's frame set, poll until false, then close.
const MenuScreenOps& menuClassChangeScreen();
