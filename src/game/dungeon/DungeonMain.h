#pragma once
// DungeonMain, the root task of a dungeon visit, and its work: the "memDungeon" block that holds the
// state, the 133-entry sub-task handle table and every sub-task's work (DungeonShared). It creates the
// sub-tasks in two batches, waits until each has finished its own set-up (disabled itself), plays
// the entry events through the mode switch, resumes everything together, keeps the field enemies
// respawning, and suspends the dungeon while the application reports itself busy.
//
// What this folder does not build yet (the player, field enemies, objects, maps, field
// windows) runs as sub-tasks that finish their set-up at once and do nothing; later and higher
// layers (battle lifecycle, camp menu) are reached through RdDungeonHooks.

#include <cstdint>

#include "game/battle/OrbitCamera.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonMapView.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgDungeon.h"
#include "game/rpg/RpgField.h"
#include "graphics/ribbon/WeaponAuraField.h"
#include "runtime/util/Tween.h"

struct PruvTask;
struct MarkerRecord;
class PruvTaskManager;
struct PadState;
struct RpgUnit;
struct WndObject;
struct SaveJob;

constexpr int32_t kRdTaskEntries = 133;
constexpr int32_t kRdChildEntries = 129;  // 0..128: waited on, suspended and resumed
constexpr int32_t kRdEnemySlots = 15;
constexpr int32_t kRdObjectSlots = 101;

// Handle-table entries.
enum RdEntry : int32_t {
  kRdEntryPartShift = 0,
  kRdEntryUnitStatus = 1,
  kRdEntryPlayer = 2,
  kRdEntryEnemy0 = 3,
  kRdEntryCamera = 18,
  kRdEntryCollision = 19,
  kRdEntryEncountOff = 21,
  kRdEntryObjectCore = 22,
  kRdEntryObject0 = 23,
  kRdEntryGuideMessage = 124,
  kRdEntryEnemyPop = 125,
  kRdEntryObjectVS = 126,
  kRdEntryDraw = 127,
  kRdEntryFullMap = 128,
  kRdEntryObjectShadow = 129,
  kRdEntryObjectVSShadow = 130,
  kRdEntryMiniMap = 131,
  kRdEntryFullMapDraw = 132,
};

// Main states.
enum RdMainState : uint32_t {
  kRdStateCreate = 1,
  kRdStateEntryEvent = 2,
  kRdStateEventStarted = 3,
  kRdStateNoEvent = 4,
  kRdStateResume = 5,
  kRdStateResumeBusy = 6,
  kRdStateCreate2 = 7,
  kRdStateFadeIn = 8,
  kRdStateRunning = 9,
  kRdStatePaused = 10,
  kRdStateDestroyed = 12,
};

// The work of a sub-task whose behaviour is still to come: its table entry, and whether its set-up ran.
struct RdSubWork {
  PruvTask** slot;
  uint8_t setUp;  // 1 once set up; RD_UnitStatus: 2 once play has started
};

// Mode-switch modes.
enum RdMode : uint32_t {
  kRdModeNone = 0,
  kRdModeFullMap = 1,
  kRdModeEncounter = 2,
  kRdModeSave = 3,
  kRdModeMenu = 4,
  kRdModeLocationEvent = 5,
  kRdModeExit = 6,
  kRdModeEntryEvent = 7,
  kRdModeQuickHelp = 8,
  kRdModeError = 128,
};

// The player's work: its actor, bound to the party leader's unit.
struct RdPlayerWork {
  PruvTask** slot;
  int32_t state;        // RdPlayerState
  int32_t returnState;  // resumed after a rebind; 13 marks a rebind just finished
  uint32_t flags;       // 0x2 stop requested
  const void* usedObject;  // the warp (states 6..9) or exit (state 10) in use
  RpgActor actor;
  // Where the leader last stood under control: a rebind binds a freshly placed unit, which is put
  // back here rather than where the new binding starts it.
  float lastPos[3];
  float lastYaw;
  bool hasLastPose;
};

// A field enemy: 0 loading, 1 waiting to appear, 2 appearing, 3 active, 4 defeated.
struct RdEnemyWork {
  PruvTask** slot;
  int32_t index;  // field-enemy slot 0..14
  int32_t state;
  int32_t popEffect;  // -1 none
  int32_t behaviour;  // 0 wait, 1 turn, 2 walk, 3 noticed, 4 pause, 5 chase
  float duration;
  float timer;
  float wanderYaw;
  RpgActor actor;
  PruvTask* icon;             // the reaction icon, null when none
  TweenCurve iconTweens[5];   // width 1, width 2, height 1, height 2, alpha
};

// The request fields of a mode (request 1 is a word or a handle, as the mode says).
struct RdPartShiftRequest {
  uint32_t contactKind;      // mode 2
  SaveJob* saveJob;          // mode 3
  void* menu;                // mode 4
  int32_t eventId;           // mode 5
  const void* exitObject;    // mode 6: the exit marker
  WndObject* errorWindow;    // mode 128
  RdEnemyWork* enemy;        // mode 2: the touched enemy
  const void* marker;        // mode 5: the location marker
  uint8_t battleExtra;       // mode 2: handed on to the battle start
};

struct RdPartShiftWork {
  PruvTask** slot;
  uint32_t state;
  int32_t recorded[kRdChildEntries];
  uint32_t mode;
  RdPartShiftRequest request;
  PruvTask* blur;
  // The game camera while no camera task exists yet (the entry event comes before it).
  GameCamera savedCamera;
  GameLightBlock savedLights;
};

// The enemy pop effect's and the encounter-off effect's works (their scripts are global script slots).
struct RdEnemyPopWork {
  PruvTask** slot;
  void* script;
};
struct RdEncountOffWork {
  PruvTask** slot;
  int32_t state;  // 0 loading, 1 start, 2 follow
  void* script;
};

// The event-object list: everything of the field an event scene pauses and the dungeon's end releases.
constexpr int32_t kRdDrawCapacity = 149;
enum RdDrawKind : int32_t {
  kRdDrawScript = 1,
  kRdDrawCwd = 2,
  kRdDrawWorld = 3,
  kRdDrawTask = 4,
  kRdDrawActor = 5,
  kRdDrawActorInObject = 6,
};
struct RdDrawEntry {
  int32_t pauseCount;
  int32_t kind;
  void* object;  // null: free
  uint8_t paused;
};
struct RdDrawWork {
  PruvTask** slot;
  RdDrawEntry entries[kRdDrawCapacity];
  int32_t capacity;
  uint8_t setUp;
  uint8_t warnedFull;
};

struct RdGuideMessageWork {
  PruvTask** slot;
  uint32_t flags;  // 0x1 the next opening is silent
  WndObject* window;
  char text[128];
  const void* object;  // the guided RdObjectWork
};

// Dungeon objects: save points, locations, warps and exits (kinds below), one task each.
enum RdObjectKind : uint32_t {
  kRdObjSave = 0,
  kRdObjTreasure = 1,
  kRdObjLocation = 2,
  kRdObjHidden = 3,
  kRdObjWarp = 4,
  kRdObjFlag = 5,
  kRdObjOutDungeon = 6,
  kRdObjOutBack = 7,
  kRdObjOutNext = 8,
  kRdObjGather = 9,
};
enum RdObjectState : uint32_t {
  kRdObjNew = 0,
  kRdObjSetUp = 1,
  kRdObjLive = 2,
  kRdObjClosing = 3,
  kRdObjFading = 4,
};
struct RdObjectCoreWork {
  PruvTask** slot;
  uint32_t state;  // 0 create objects, 1 wait for scripts, 2 running
  void* scripts[6];
  int32_t warpThread;
};
struct RdObjectWork {
  PruvTask** slot;
  uint32_t state;
  uint32_t reserved;
  MarkerRecord* marker;
  uint32_t index;
  float position[3];
  float size;
  uint32_t kind;
  int32_t main;    // kinds 0..5: the "main" thread; -1 none
  int32_t action;  // kinds 0..5: the "mainAction" thread; -1 none
  PruvTask* icon;  // kinds 6..9
  TweenCurve bob, spin, glow;
  TweenCurve fade;
  TweenCurve presence;
  uint8_t offView;  // kinds 0..5: the main thread's works are held while the object is out of view
};

struct RdCameraWork {
  PruvTask** slot;
  RpgCamera camera;
};

struct RdMessageWindowWork {
  WndObject* window;
  float openTime;  // frames since it opened
  char text[512];
  uint8_t open;    // kept open by its text even where no window can be shown
};

struct RdNoticeWork {
  WndObject* window;
  char text[256];
};

struct RdFlagWindowWork {
  WndObject* window;
  char text[64];
};

struct DungeonShared {
  uint8_t ready;
  RdPartShiftWork partShift;
  RdSubWork unitStatus;
  RdPlayerWork player;
  RdEnemyWork enemies[kRdEnemySlots];
  RdCameraWork camera;
  CollisionWork collision;
  RdEncountOffWork encountOff;
  RdObjectCoreWork objectCore;
  RdObjectWork objects[kRdObjectSlots];
  RdGuideMessageWork guideMessage;
  RdEnemyPopWork enemyPop;
  RdSubWork objectVS;
  RdDrawWork draw;
  RdMiniMapWork miniMap;
  RdFullMapWork fullMap;
  RdMessageWindowWork message;
  RdNoticeWork notice;
  RdFlagWindowWork flag;
  float respawnTimers[kRdEnemySlots];
  EnemyCollisionCache enemyCollision[kRdEnemySlots];
  WeaponAuraHolder trailPool;
  PruvTask* unitStatusTask;
  RdSubWork unitStatusWork;
  WndObject* promptSlot;
  QuickHelp quickHelp;
  RpgEncounterPos encounterPos;
  // Frames since the world finished loading while a sub-task still has not suspended itself.
  float setUpWait;
  // The world is shown again once nothing of it loads (units may still load when play starts).
  uint8_t worldShown;
  // The quick help has opened unasked this visit; it is being opened unasked right now.
  uint8_t quickHelpOffered;
  uint8_t quickHelpUnasked;
};

struct DungeonWork {
  uint32_t state;
  PruvTask* tasks[kRdTaskEntries];
  DungeonShared shared;
};

// What later or higher layers provide; an empty member is logged once and the dungeon goes on as
// each says.
struct RdDungeonHooks {
  // Starts the battle of a touched field enemy (empty: rpgUnitStartEncounter).
  bool (*startEncounter)(RpgUnit* unit, int32_t battleFlags, uint8_t extra) = nullptr;
  // The camp menu: opens it (null when it cannot), tells whether it is open, closes it, and marks
  // entry 15 unavailable (false when it cannot). Empty: the field is restored at once.
  void* (*menuOpen)() = nullptr;
  bool (*menuIsOpen)(void* menu) = nullptr;
  void (*menuClose)(void* menu) = nullptr;
  bool (*menuDisableEntry)(void* menu, int32_t entry) = nullptr;
  // Whether the guide message points at a save object.
  bool (*atSavePoint)() = nullptr;
};
void rdSetDungeonHooks(const RdDungeonHooks& hooks);
const RdDungeonHooks& rdGetDungeonHooks();

// Registers the dungeon with the RPG core's seam and the weapon ribbons, replacing the stand-in.
void rdRegister();
// The movement controller's and the field services' view of the dungeon (rdRegister calls it).
void rdRegisterFieldServices();

// ---- Lifecycle ----
PruvTask* rdMainCreate(void* memDungeon);
int rdMainTask(PruvTaskManager* manager, int type, PruvTask* task);
void* rdMainWorkCreate();
void rdMainWorkDestroy(void* work);

// ---- Accessors (null, false or nothing without a dungeon) ----
DungeonWork* rdMainGetDungeonWork();
// RD_UnitStatus: makes the party mini status on its first frame; killing it kills the mini status.
int rdUnitStatusTask(PruvTaskManager* m, int type, PruvTask* task);
// The gate of the actor layer's mini-status requests: true without a dungeon or task, else once the
// task has run its first frame. Hiding closes the hint panel, showing opens it (after that frame).
bool rdUnitStatusIsEnabled();
void rdUnitStatusSetHidden(bool hide);
bool rdUnitStatusIsHidden();
void rdUnitStatusCloseWindow();
PruvTask* rdMainGetTask();
DungeonShared* rdMainGetShared();
PruvTask** rdMainGetTaskTable();
PruvTask** rdMainGetDrawTaskTable();
bool rdMainIsIdle();
bool rdMainIsReady();
bool rdMainIsPaused();
bool rdMainIsPartShiftBusy();
PadState* rdMainGetFieldPad();
PruvTask* rdMainGetUnitStatusTaskOf();
WndObject** rdMainGetPromptSlot();
QuickHelp* rdMainGetQuickHelp();
WeaponAuraHolder* rdMainGetTrailPool();
EnemyCollisionCache* rdMainGetEnemyCollision(int32_t i);
RpgEncounterPos* rdMainEncounterPos();
void rdMainApplyPostEffect();
void rdMainApplyLight();
PruvTask* rdMainCreateSubTask(const char* name, int32_t key, int32_t priority,
                              int (*callback)(PruvTaskManager*, int, PruvTask*), void* work);
PruvTask* rdMainCreateChildTask(PruvTask* parent, uint32_t flags, const char* name, int32_t key, int32_t priority,
                                int (*callback)(PruvTaskManager*, int, PruvTask*), void* work);
PruvTask* rdMainAddDrawEffectTask(const char* name, int32_t priority, int (*callback)(PruvTaskManager*, int, PruvTask*),
                                  void* work);

// ---- Message and field windows ----
bool rdMainOpenMessage();
bool rdMainAddMessageLine(const char* text);
bool rdMainHasMessage();
bool rdMainAddItemMessage(int32_t itemId, int32_t count);
void rdMainCloseMessage();
void rdMainDismissMessage();
void rdMainCloseNotice();
bool rdMainIsNoticeOpen();
void rdMainCloseFlagWindow();

// ---- Field enemies and encounters ----
void rdMainRespawn();
void rdMainEndEncounter();
// The field enemy of slot i vanishes and its alive bit is cleared.
void rdEnemyDefeat(int32_t i);
RdEnemyWork* rdEnemyGetWork(int32_t i);
// Seconds after the sub-tasks should have suspended themselves before the visit ends with an error.
constexpr float kRdSetUpTimeoutSeconds = 30.0f;
// The frame step every dungeon timer advances by (60 / the measured frame rate).
float rdFrameStep();
// Where the frame rate and the application's busy state come from (null: the system's).
void rdSetSystemSource(float (*frameRate)(), bool (*busy)());
bool rdAppIsBusy();
// Whether the player is in free control (true without a player).
bool rdPlayerIsInControl();
void rdPlayerRequestRebind();
