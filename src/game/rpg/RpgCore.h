#pragma once
// The RPG core: the one block ("memCoreRPG") that the field and the battle share. It holds the unit
// world, the mini-map rectangle, the unit colour balance, the pending dungeon event, the DungeonMain
// and BattleMain tasks with their work blocks and the running battle's BattleParam copy with its
// result. Its four scene entries enter and leave a dungeon and start and end a battle; the rest are
// accessors other folders reach the world, the units and the battle record through.
//
// Battle, game over and the world base come later than this layer and reach it through RpgCoreHooks;
// an empty hook is logged once and the entry goes on as the comment on each says.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "game/rpg/BattleParam.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgDungeon.h"
#include "game/rpg/RpgUnit.h"
#include "game/rpg/RpgWorld.h"

struct PruvTask;
class PruvTaskManager;

using RpgTaskCallback = int (*)(PruvTaskManager* manager, int type, PruvTask* task);

// Flag bits of the block.
constexpr uint32_t kRpgCoreBattleOnlyDungeon = 0x1;
// Entry flags.
constexpr int32_t kRpgEnterForBattle = 0x200000;
constexpr uint32_t kRpgEnterResume = 0x80000000u;

// Battle result codes.
constexpr uint32_t kBattleResultVictory = 0;
constexpr uint32_t kBattleResultDefeat = 1;
constexpr uint32_t kBattleResultEscaped = 2;
constexpr uint32_t kBattleResultEscapeExit = 3;

// The map view shared by the corner map and the full map: the rectangle in screen pixels, the turn
// in degrees, the zoom (the map pass's extent grows with scale / 35), the offset added to the negated
// camera target, and the overlay drawn before (phase 0) and after (phase 1) the map's layers with
// the rectangle in 1280 x 720 units.
using RpgMapOverlay = void (*)(int32_t phase, float x, float y, float z, float w, float h);
struct RpgMiniMap {
  int32_t x, y, width, height;
  float rotation;
  float scale;
  float centre[2];
  RpgMapOverlay overlay;
};

struct RpgCore {
  uint32_t flags;
  RpgWorld world;
  RpgMiniMap miniMap;
  PruvTask* miniMapTask;
  uint32_t reloadRequest;
  const void* decisionCursor;
  float colourBalance[3];
  int32_t pendingEvent;
  PruvTask* dungeonTask;
  void* dungeonWork;
  int32_t savedSceneMode;
  PruvTask* battleTask;
  int32_t formationValue;
  BattleParam battleParam;
  void* battleWork;
  uint32_t battleResult;
  uint8_t eventBattle;
};

// What later layers register. Each may be left empty.
struct RpgCoreHooks {
  // BattleMain with the battle work; null when it could not start (empty: no battle task).
  PruvTask* (*battleMainCreate)(void* battleWork) = nullptr;
  void* (*battleWorkAlloc)() = nullptr;          // "memBattle" (empty: a plain zeroed block)
  void (*battleWorkFree)(void* work) = nullptr;
  // Run before BattleMain is killed, whoever ends the battle (its children die before its exit).
  void (*battleBeforeEnd)() = nullptr;
  // What a running battle keeps of its own when the world is shown or hidden: 0x1 its post effects,
  // 0x2 its lights (empty: nothing is kept).
  uint32_t (*battleKeeps)() = nullptr;
  void (*rbCalcCreate)() = nullptr;
  void (*rbCalcDestroy)() = nullptr;
  void (*registerBattleCommands)() = nullptr;
  void (*gameOverStart)() = nullptr;              // empty: the title
  // Back to the base the dungeon was entered from (empty: the scene flow's world base).
  void (*slgReturnToBase)(const uint8_t* info) = nullptr;
  bool (*eventIsRunning)() = nullptr;             // empty: no event runs
};
bool rpgEventIsRunning();
void rpgCoreSetHooks(const RpgCoreHooks& hooks);
const RpgCoreHooks& rpgCoreGetHooks();

// Fills the game core's and the scene flow's hooks with the RPG core's entries.
void rpgCoreRegister();

// ---- Life ----
bool rpgCoreCreate();
bool rpgCoreDestroy();
RpgCore* rpgCoreGet();

// ---- Scene entries ----
bool rpgCoreEnterDungeon(int32_t dungeonId, int32_t part, int32_t pendingEvent, int32_t flags);
bool rpgCoreLeaveDungeon(bool quiet);
bool rpgCoreStartBattle(int32_t dungeonId, int32_t formationValue, const BattleParam* param, int32_t flags,
                        bool eventBattle);
bool rpgCoreEndBattle();
void rpgCoreSetBattleResult(uint32_t code);
uint32_t rpgCoreGetBattleResult();

// ---- Scene state ----
bool rpgCoreIsDungeonOpen();
PruvTask* rpgCoreGetDungeonTask();
void* rpgCoreGetDungeonWork();
bool rpgCoreIsBattleActive();
PruvTask* rpgCoreGetBattleTask();
void* rpgCoreGetBattleWork();
int32_t rpgCoreGetOpenDungeonId();
const stDungeon* rpgCoreGetDungeonRecord();
uint8_t* rpgCoreGetDungeonInfo();
void* rpgCoreGetGlobalScript(int32_t i);
RpgWorld* rpgCoreGetWorld();
bool rpgCoreIsEventBattle();
int32_t rpgCorePeekDungeonEvent();
int32_t rpgCoreTakeDungeonEvent();
void rpgCoreRestoreFieldEnemies();
int32_t rpgCoreGetFormationValue();
BattleParam* rpgCoreGetBattleParam();
int32_t rpgCoreGetSavedSceneMode();

// ---- Battle flags of the running battle ----
bool rpgCoreGetBattleFlag1();
bool rpgCoreIsScenarioBattle();
bool rpgCoreIsPartyFirstStrike();
bool rpgCoreIsEnemyFirstStrike();
bool rpgCoreIsDefeatSafe();
bool rpgCoreGetBattleFlag7();
bool rpgCoreGetBattleFlag9();
bool rpgCoreIsHitCheckOff();
bool rpgCoreGetBattleFlag11();
bool rpgCoreGetBattleFlag12();
bool rpgCoreGetBattleFlag13();
bool rpgCoreGetBattleFlag14();
bool rpgCoreGetBattleFlag15();
int32_t rpgCoreGetLeadEnemyType();

// ---- World forwarding ----
bool rpgCoreCheckDungeon(int32_t id);
bool rpgCoreIsSceneLoading();
bool rpgCoreIsWorldLoading();
bool rpgCorePlaceFieldEnemies();
bool rpgCoreSetupPartDraw();
IsmObject* rpgCoreGetPartScene(int32_t i);
bool rpgCoreSetWorldVisible(bool on);
bool rpgCoreSetWorldOffset(float x, float y, float z);
bool rpgCoreSetWorldColor(float r, float g, float b);
bool rpgCoreSetColorBalanceFromPart();
bool rpgCoreGetBattleMarker(float* x, float* y, float* z, float* radius);
bool rpgCoreSetupBattleArena();
RpgUnit* rpgCoreGetUnit(int32_t kind, int32_t n);
int32_t rpgCoreGetFieldUnitCount();
int32_t rpgCoreGetObjectUnitCount();
RpgUnit* rpgCoreGetObjectUnit(int32_t n);
int32_t rpgCoreGetBattleUnitCount();
RpgUnit* rpgCoreGetBattleUnit(int32_t n);
void rpgCoreReleaseExtraUnits();
RpgUnit* rpgCoreGetPartyUnit(int32_t characterId);
RpgUnit* rpgCoreCreateBattleEnemy(int32_t monsterId, uint32_t optionBits);
bool rpgCoreReleaseUnit(RpgUnit* unit);
uint32_t rpgCoreGetUnitStatusBits(RpgUnit* unit);

// ---- Marker tables of the loaded part ----
int32_t rpgCoreGetSaveMarkerCount();
const RpgMarker* rpgCoreGetSaveMarker(int32_t i);
int32_t rpgCoreGetOutMarkerCount();
const RpgMarker* rpgCoreGetOutMarker(int32_t i);
int32_t rpgCoreGetLocMarkerCount();
const RpgMarker* rpgCoreGetLocMarker(int32_t i);
int32_t rpgCoreGetWarpMarkerCount();
const RpgMarker* rpgCoreGetWarpMarker(int32_t i);

// ---- Mini map, dungeon UI and colour balance ----
void rpgCoreSetMiniMapRect(float x, float y, float w, float h, float scale, float rotation);
void rpgCoreGetMiniMapRect(float* x, float* y, float* w, float* h, float* scale, float* rotation);
void rpgCoreGetMiniMapExtent(float* w, float* h);
void rpgCoreSetMiniMapCenter(float x, float z);
void rpgCoreSetMapOverlay(RpgMapOverlay overlay);
// The map view record (null without the core).
const RpgMiniMap* rpgCoreGetMapView();
void rpgCoreSetReloadRequest(uint32_t word);
void rpgCoreSetDungeonUiActive(bool on);
PruvTask* rpgCoreAddDungeonUiTask(const char* name, int32_t priority, RpgTaskCallback callback, void* work);
void rpgCoreSetColorBalance(float r, float g, float b);
void rpgCoreApplyColorBalance(float* r, float* g, float* b);

// The dungeon-scene byte the model draw reads: 1 once a dungeon is entered, 0 after leaving.
void rpgSetDungeonSceneByte(uint8_t value);
uint8_t rpgGetDungeonSceneByte();

// ---- Design space ----
// Screen positions of 3D points come from the game core's projection in the 1280 x 720 design space;
// this scales a design-space point to the logical 960 x 544 screen (0.75 and 0.75555557).
constexpr float kRpgDesignToScreenX = 0.75f;
constexpr float kRpgDesignToScreenY = 0.75555557f;
void rpgDesignToScreen(float x, float y, float* outX, float* outY);
// Projects a world point through the game core's camera into logical screen pixels; false when it
// lies outside the view.
bool rpgProjectToScreen(float x, float y, float z, float* outX, float* outY);
