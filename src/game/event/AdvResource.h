#pragma once
// The resource root "AdvResource": the task under which an event scene's ten managers live (sound
// effects, the mode icon, backgrounds, characters, stills, the fade, effects, the message window, info
// windows and the frame), holding their handles for the commands, and the loads every scene shares:
// the event font in font slot 2, the frame texture "/EVENT/frame.tid", the mode icon and the message
// cursor. It also carries the windows that belong to no manager (the yes/no question, the game-data
// info line, the choice list, the help browser) and the dungeon event-scene block.
//
// The part creates it as a scene's script loads and waits for it to be ready (state 3); every wait on
// a shared load ends when that load fails too (a missing event font is replaced by the system font),
// so broken data never holds an event on a black screen.

#include <cstdint>

#include "game/event/AdvDungeon.h"
#include "game/event/AdvEventCursor.h"
#include "game/event/AdvInfoManage.h"
#include "game/event/AdvSelect.h"

struct AdvCharaManageWork;
struct AdvManageWork;
struct PruvTask;
struct TextureRecord;
struct WndObject;

// States.
constexpr uint8_t kAdvResourceFresh = 0;
constexpr uint8_t kAdvResourceLoading = 1;
constexpr uint8_t kAdvResourceWaiting = 2;
constexpr uint8_t kAdvResourceReady = 3;
constexpr uint8_t kAdvResourceRelease = 4;

constexpr int32_t kAdvFontSlot = 2;
constexpr int32_t kAdvFontAtlasSide = 1024;
constexpr int32_t kAdvFontPages = 1;
constexpr int32_t kAdvManagerCount = 10;

struct AdvResourceWork {
  PruvTask* task;
  PruvTask* se;
  PruvTask* bg;
  PruvTask* charas;
  PruvTask* stills;
  PruvTask* effects;
  PruvTask* frame;
  PruvTask* fade;
  PruvTask* talk;
  PruvTask* infos;
  PruvTask* icon;
  TextureRecord* frameTexture;
  AdvAsk ask;
  AdvInfo info;
  AdvSelect select;
  WndObject* help;
  AdvDungeonScene dungeon;
  AdvEventCursor cursor;
  uint8_t state;
  uint8_t fontFallback;  // the system font stands in for the event font
  uint8_t fontMissing;   // neither font could be had; windows of slot 2 show no text
};

// True when the root exists or could be created (under `parent`, or the work root for null).
bool advResourceCreate(PruvTask* parent);
AdvResourceWork* advGetResourceWork();
bool advHasResource();
// Kills every manager, then the root (its destruction runs at once).
void advResourceKill();
// Kills every child of the task (a child that survives its kill is stepped over) and clears the ten
// manager handles.
void advKillChildTasks(AdvResourceWork* work, PruvTask* task);
// One step of the load state machine; 1 when the root is to end (state 4).
int32_t advResourceStep(AdvResourceWork* work);

// The managers' works; null when the root or the manager is missing.
AdvCharaManageWork* advResourceGetCharaWork();
AdvManageWork* advResourceGetEffectWork(AdvResourceWork* work);
AdvManageWork* advResourceGetSeWork();
AdvManageWork* advResourceGetManager(PruvTask* task);

// Before the in-event camp menu opens: the message cursor starts over (null-safe).
void advResetManagerCursor(AdvResourceWork* work);
void advResourceCloseHelp(AdvResourceWork* work);
// The alpha of the message window, the info windows and the choice windows.
void advResourceSetAlpha(AdvResourceWork* work, float alpha);
// Hides the scene under the pause overlay (backgrounds and stills disabled, effects, sound effects and
// info windows suspended, windows transparent) and shows it again.
void advResourceHideScene(AdvResourceWork* work);
void advResourceShowScene(AdvResourceWork* work);
void advResourceResumeSe(AdvResourceWork* work, bool pause);
