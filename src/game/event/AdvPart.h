#pragma once
// "AdvPart", the task that plays one event scene: it loads the event's compiled script
// ("/EVENT/SCRIPT/%04u/main.CL3"), brings up the table holder and the resource root, runs the script
// from "main" until every thread has ended, then tears the scene down, unlocks the event's
// achievement, applies the event's end rules and ends. At most one part exists; a next event named
// by the end rules plays in the same part. A replay (from the event viewer) leaves the backlog, event
// flags, rules and formation as they were.
//
// The bookkeeping of an event (its flag, its achievement, its end rules) belongs to events that
// played: a script that cannot be loaded, or that has no "main", ends the part without any of it.

#include <cstdint>

#include "game/core/GameCore.h"
#include "game/event/AdvLog.h"
#include "game/event/AdvPartySnapshot.h"
#include "game/event/AdvTween.h"

struct PruvTask;
struct Stcm2LoaderSlot;
struct TextureRecord;
struct WndObject;

// States of the part.
constexpr uint8_t kAdvPartFresh = 0;
constexpr uint8_t kAdvPartStart = 1;     // a script was requested: create the table holder and the root
constexpr uint8_t kAdvPartSettle = 2;    // wait for the script, table holder and root
constexpr uint8_t kAdvPartFiles = 3;     // wait for file loads of priority 3 and up
constexpr uint8_t kAdvPartMain = 4;      // start "main"
constexpr uint8_t kAdvPartWaiting = 5;   // the script runs; input not yet active
constexpr uint8_t kAdvPartRunning = 6;   // the script runs with input
constexpr uint8_t kAdvPartEnd = 7;       // scene torn down; end handling

// Part modes.
constexpr uint32_t kAdvPartModeScene = 0;
constexpr uint32_t kAdvPartModeDungeon = 1;
// Modes 2 and 3 keep the view the part had; the scene (0) and any mode from 4 up start from the
// event's own camera, post effects and lights.
constexpr bool advPartModeResetsView(uint32_t mode) { return mode == kAdvPartModeScene || mode > 3; }

// Play-mode and state bits.
constexpr uint32_t kAdvPlayBacklog = 0x1;
constexpr uint32_t kAdvPlaySuspended = 0x2;
constexpr uint32_t kAdvPlayHidden = 0x4;
constexpr uint32_t kAdvPlaySkip = 0x8;
constexpr uint32_t kAdvPlayAuto = 0x10;
constexpr uint32_t kAdvPlayDungeon = 0x20;
constexpr uint32_t kAdvPlaySkipConfirm = 0x40;
constexpr uint32_t kAdvPlayHelpConfirm = 0x80;
constexpr uint32_t kAdvPlaySkipConfirmed = 0x100;
constexpr uint32_t kAdvPlayQuitConfirm = 0x200;
constexpr uint32_t kAdvPlayQuit = 0x400;
constexpr uint32_t kAdvPlayReplay = 0x800;

// Input locks set by script commands.
constexpr uint32_t kAdvLockBacklog = 0x1;  // backlog and settings screen
constexpr uint32_t kAdvLockHide = 0x2;
constexpr uint32_t kAdvLockAuto = 0x4;
constexpr uint32_t kAdvLockSkip = 0x8;

// End-rule results.
constexpr int32_t kAdvEndWorld = 1;
constexpr int32_t kAdvEndArea = 2;
constexpr int32_t kAdvEndTown = 3;
constexpr int32_t kAdvEndRoom = 4;
constexpr int32_t kAdvEndNextEvent = 5;
constexpr int32_t kAdvEndDungeon = 6;
constexpr int32_t kAdvEndNothing = 20;

constexpr int32_t kAdvRuleTriggerEvent = 7;  // decision rules keyed by the event id
constexpr int32_t kAdvDungeonEntryFlag = 0x200000;

// The pending yes/no dialog.
struct AdvConfirm {
  WndObject* dialog;
  float x;
  float y;
};


struct AdvPartWork {
  PruvTask* task;
  PruvTask* bin;           // the table holder of this event
  PruvTask* spareTask;     // killed at the end when set
  PruvTask* backdropTask;  // the replay backdrop "AdvBg-Work", killed at the end
  uint32_t partMode;
  Stcm2LoaderSlot* script;
  AdvTween waitTimer;
  AdvConfirm confirm;
  WndObject* keyGuide;
  WndObject* settings;
  WndObject* dimmer;
  uint32_t inputLocks;
  uint32_t savedInputLocks;
  uint32_t playMode;
  int32_t tableEventId;
  int32_t eventId;
  int32_t savedSceneMode;
  GameCamera savedCamera;
  GameLightBlock savedLights;
  AdvLogEntry backlog[kAdvLogEntries];  // the system's backlog as the part found it
  AdvPartySnapshot snapshot;
  uint8_t state;
  uint8_t inputOff;
  TextureRecord* portraitSurface;  // "AdvMpSurface", the portrait characters' render target
  uint8_t scriptFailed;            // the script never played: no bookkeeping at the end
};

// The part's work, creating the event system and the part when needed; null when it cannot be made.
AdvPartWork* advPartCreate();
// Requests the event's script (priority 2, set up on a loader thread) and stores the id as the table
// and rule event id. False, with nothing requested, when the script is not there or no loader slot
// is free; the slot the part held before is given up either way.
bool advPartLoadScript(AdvPartWork* work, int32_t eventId);
bool advPartCreateBin(AdvPartWork* work, int32_t eventId);
// The thread at "main" with priority 0; its id or -1.
int32_t advPartCallMain(AdvPartWork* work);
// The rules of trigger 7 keyed by the id, as the game data applies them, then the mission goals.
void advPartRunEventRules(int32_t eventId);
// Acts on the first rule of trigger 7 keyed by the id that hands back a place or a next event.
int32_t advEventEndRules(int32_t eventId, int32_t savedSceneMode);
// False only when the end rules chained another event into this part.
bool advPartEndCheck(AdvPartWork* work);
void advPartReleaseWork(AdvPartWork* work);
// The achievement an event's end unlocks, 0 for none.
int32_t advEventAchievement(int32_t eventId);
// One step of the state machine (the task runs it once a frame).
void advPartStep(AdvPartWork* work);
int advPartTask(PruvTaskManager* manager, int type, PruvTask* task);

// The set-up command's mode switch: 1 marks a dungeon part; back to 0 resets camera, post effects
// and lights.
void advPartSwitchMode(AdvPartWork* work, uint32_t mode);
void advSetDefaultLights();
// A replay entering a dungeon plays with the leader alone (character 1 or 2 when present and alive).
void advFixReplayParty();

// The yes/no dialog of the part: opened at (x, y) with the cursor on "no". Poll: -1 without a
// dialog, 0 while undecided, 1 yes, -1 no or cancel (the dialog closes on an answer).
void advConfirmOpen(AdvConfirm* confirm, const char* text, float x, float y);
int32_t advConfirmPoll(AdvConfirm* confirm, bool playSound);
void advConfirmClose(AdvConfirm* confirm);

// ---- The player's input and the play modes ----
//
// Keys (new presses of pad port 0, or the frame's mouse record): backlog 0x1000 (or the wheel),
// settings screen 0x8, hide the cancel mask, auto 0x1, skip 0x8000 (or a right click), advance the
// decide mask (or a left click), replay quit 0x100. A key whose input-lock bit is set is swallowed;
// while the input-off byte is set no key acts.
constexpr uint32_t kAdvKeyBacklog = 0x1000;
constexpr uint32_t kAdvKeySettings = 0x8;
constexpr uint32_t kAdvKeyAuto = 0x1;
constexpr uint32_t kAdvKeySkip = 0x8000;
constexpr uint32_t kAdvKeyReplayQuit = 0x100;

// Confirm texts (event strings).
constexpr int32_t kAdvTextSkipEvent = 64;
constexpr int32_t kAdvTextCloseHelp = 66;
constexpr int32_t kAdvTextQuitReplay = 67;

// The screens the event opens over itself, from the menus and the library; unset, nothing opens (said
// once).
struct AdvScreenHooks {
  WndObject* (*openSettings)();
  bool (*settingsRunning)(WndObject* screen);
  void (*closeSettings)(WndObject* screen);
  WndObject* (*openHelp)(int32_t entry);       // null when the topic cannot open
  bool (*helpTopicFinished)(WndObject* help);  // past its last page
  bool (*helpRunning)(WndObject* help);
  void (*closeHelp)(WndObject* help);
};
void advSetScreenHooks(const AdvScreenHooks* hooks);  // null: none
const AdvScreenHooks& advScreenHooks();

// The per-frame input of a running event.
void advPartInput(AdvPartWork* work);
void advPartSetAutoMode(AdvPartWork* work, bool on);
void advPartSetSkipMode(AdvPartWork* work, bool on);
// Auto, skip, hidden and suspended off; the mode icon hidden.
void advPartClearModes(AdvPartWork* work);
// The auto or skip mode the system carried over from the last event.
void advPartApplyRequests(AdvPartWork* work);
void advPartHideScene();
void advPartResumeScene();
void advPartPauseScript(AdvPartWork* work);
void advPartSetSceneVisible(bool visible);
bool advPartIsSceneVisible(const AdvPartWork* work);
// mode > 0 sets the bits, < 0 clears them, 0 assigns them.
void advPartSetInputLock(AdvPartWork* work, uint32_t bits, int32_t mode);
void advPartStepWait(AdvPartWork* work);
// The confirm dialog's answer handled; -1 when none is open.
int32_t advPartPollConfirm(AdvPartWork* work);
// Auto and skip off from outside the event (the game window was minimised).
void advStopAutoModes();
