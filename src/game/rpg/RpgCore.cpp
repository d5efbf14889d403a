/*
 * Owns the role-playing part of the game: one core block with the world, the unit pool, the open
 * dungeon and the running battle. Creation must come first, since nearly everything here does
 * nothing or returns a neutral value without the core. Entering a dungeon loads its map and then
 * starts the mini map and dungeon tasks. A battle runs on top of a dungeon and opens one just for
 * itself when none is open. Ending a battle can leave the dungeon, and leaving a dungeon first
 * ends the battle. Other modules are reached through replaceable hooks.
 */
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgActor.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "database/core/DbShared.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameSceneFlow.h"
#include "game/core/GameTitle.h"
#include "game/event/AdvSystem.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

// Null outside the span between rpgCoreCreate and rpgCoreDestroy. The unit and motion pools are
// separate allocations with the same lifetime, and the three pointers are set and cleared
// together.
RpgCore* g_rpgCore = nullptr;
// While the core is torn down: the game data may already be released, so a battle still running is
// cut off as it stands, not judged.
bool g_rpgCoreClosing = false;
RpgUnit* g_rpgUnits = nullptr;
RpgUnitMotionSlot* g_rpgMotionSlots = nullptr;
RpgCoreHooks g_rpgHooks;

enum RpgCoreHookId { kRchBattleMain, kRchCalc, kRchCommands, kRchGameOver, kRchBase, kRchCount };
bool g_rpgHookWarned[kRchCount] = {};

// Reports a missing hook once per id and passes the answer through, so it can wrap the condition
// at the call. The log does not fill up when the same hook is missed again and again.
bool rchPresent(bool present, RpgCoreHookId id, const char* what) {
  if (!present && !g_rpgHookWarned[id]) {
    g_rpgHookWarned[id] = true;
    QV_LOG_INFO("rpg core: no %s yet", what);
  }
  return present;
}

bool rchIsBaseMode(int32_t mode) { return mode >= 3 && mode <= 6; }

// Takes the pointer by reference and clears it, so a second call is harmless and the checks for an
// open dungeon or running battle turn false straight away.
void rchKill(PruvTask*& task) {
  if (task != nullptr) gameCoreKillTask(task);
  task = nullptr;
}

// Without a core the flags read as 0, which makes each of the battle flag queries false. The flags
// stay in the core after a battle, until the next one stores its own.
uint16_t rchFlags() { return g_rpgCore != nullptr ? bpGetFlags(&g_rpgCore->battleParam) : 0; }
bool rchFlag(uint16_t bit) { return (rchFlags() & bit) != 0; }

void rchStartWorldBase() { gameCoreStartWorldBase(); }

}  // namespace

void rpgCoreSetHooks(const RpgCoreHooks& hooks) {
  g_rpgHooks = hooks;
  // New hooks may lack something different, so the warnings are armed again.
  for (bool& w : g_rpgHookWarned) w = false;
}
const RpgCoreHooks& rpgCoreGetHooks() { return g_rpgHooks; }
bool rpgEventIsRunning() { return g_rpgHooks.eventIsRunning != nullptr && g_rpgHooks.eventIsRunning(); }

void rpgCoreRegister() {
  // Each hook table is read, changed and written back, so entries set by other modules survive.
  // Passing a fresh struct would wipe them.
  GameCoreSceneHooks core = gameCoreGetSceneHooks();
  core.rpgCoreCreate = [] { rpgCoreCreate(); };
  core.rpgCoreDestroy = [] { rpgCoreDestroy(); };
  core.rpgCoreIsBattleActive = rpgCoreIsBattleActive;
  gameCoreSetSceneHooks(core);
  GameSceneFlowHooks flow = gameSceneFlowGetHooks();
  flow.enterDungeon = rpgCoreEnterDungeon;
  flow.leaveDungeonQuietly = [] { rpgCoreLeaveDungeon(true); };
  gameSceneFlowSetHooks(flow);
  // The item rules ask whether a battle runs.
  dbSetBattleActiveSource(rpgCoreIsBattleActive);
  // A save applied in full ends the open dungeon first.
  DbFullLoadHooks load = dbFullLoadHooks();
  load.leaveDungeon = [] { rpgCoreLeaveDungeon(true); };
  dbSetFullLoadHooks(load);
  // A running event keeps its own music: the field's is not resumed over it.
  RpgCoreHooks rpg = rpgCoreGetHooks();
  // A source that was installed earlier is kept; the event system is only the default.
  if (rpg.eventIsRunning == nullptr) rpg.eventIsRunning = advIsEventRunning;
  rpgCoreSetHooks(rpg);
  rpgActorRegisterWeaponAura();
}

// ---- Life ----

bool rpgCoreCreate() {
  if (g_rpgCore != nullptr) return false;
  auto* core = static_cast<RpgCore*>(mlMemory::AllocInterface(sizeof(RpgCore), "memCoreRPG"));
  if (core == nullptr) {
    QV_LOG_ERROR("rpg core: the block cannot be allocated");
    return false;
  }
  // The units and their motion banks live in the resource heap: together they are larger than the
  // interface heap can spare.
  auto* units = static_cast<RpgUnit*>(mlMemory::AllocResource(sizeof(RpgUnit) * kRpgUnitPoolSize, "memCoreRPG"));
  const size_t motionBytes = sizeof(RpgUnitMotionSlot) * kRpgUnitMotionCount * 2 * kRpgUnitPoolSize;
  auto* motions = static_cast<RpgUnitMotionSlot*>(mlMemory::AllocResource(motionBytes, "memCoreRPG"));
  // The two allocations are checked together, and whichever succeeded is given back along with the
  // core, so a failure leaves nothing allocated and the globals still null.
  if (units == nullptr || motions == nullptr) {
    QV_LOG_ERROR("rpg core: the unit pool cannot be allocated");
    if (units != nullptr) mlMemory::FreeResource(units);
    if (motions != nullptr) mlMemory::FreeResource(motions);
    mlMemory::FreeInterface(core);
    return false;
  }
  new (core) RpgCore();
  g_rpgCore = core;
  g_rpgUnits = units;
  g_rpgMotionSlots = motions;
  // The world gets its pools only after the globals are set, and does not own them: rpgCoreDestroy
  // releases the world first and frees the pools after it.
  rpgWorldInit(&core->world, units, motions);
  core->colourBalance[0] = core->colourBalance[1] = core->colourBalance[2] = 1.0f;
  core->savedSceneMode = kGameSceneTornDown;
  if (rchPresent(g_rpgHooks.registerBattleCommands != nullptr, kRchCommands, "battle script commands"))
    g_rpgHooks.registerBattleCommands();
  QV_LOG_INFO("rpg core: ready with %d units", kRpgUnitPoolSize);
  return true;
}

bool rpgCoreDestroy() {
  if (g_rpgCore == nullptr) return false;
  g_rpgCoreClosing = true;
  // Has to run while the world and its pools still exist, because it also ends a running battle
  // and releases the map. The closing flag around it makes rpgCoreEndBattle stop before it judges
  // the party or starts another screen.
  rpgCoreLeaveDungeon(true);
  g_rpgCoreClosing = false;
  rpgWorldRelease(&g_rpgCore->world);
  mlMemory::FreeResource(g_rpgMotionSlots);
  mlMemory::FreeResource(g_rpgUnits);
  mlMemory::FreeInterface(g_rpgCore);
  g_rpgCore = nullptr;
  g_rpgUnits = nullptr;
  g_rpgMotionSlots = nullptr;
  return true;
}

RpgCore* rpgCoreGet() { return g_rpgCore; }

bool rpgUnitIsLive(const RpgUnit* unit) {
  // A range check against the pool. It tells that the pointer lies in a pool that still exists, so
  // a pointer kept past rpgCoreDestroy is rejected, but not whether that unit is in use.
  return unit != nullptr && g_rpgUnits != nullptr && unit >= g_rpgUnits && unit < g_rpgUnits + kRpgUnitPoolSize;
}

// ---- Scene entries ----

bool rpgCoreEnterDungeon(int32_t dungeonId, int32_t part, int32_t pendingEvent, int32_t flags) {
  RpgCore* c = g_rpgCore;
  if (c == nullptr) return false;
  // Only the battle bit of the caller's flags is let through; the resume bit is decided here.
  uint32_t loadFlags = static_cast<uint32_t>(flags) & kRpgEnterForBattle;
  bool resume = false;
  // Dungeon 0 means continuing a save: the id comes from the saved state, and the visit is neither
  // counted nor started with a recovered party.
  if (dungeonId == 0) {
    dungeonId = dbGetEnteredDungeonId();
    resume = true;
    loadFlags |= kRpgEnterResume;
  }
  // Tested before anything is torn down or switched, so a dungeon without ground leaves the
  // current scene as it was.
  if (!rdMapLoadGround(dungeonId)) {
    QV_LOG_WARN("rpg core: dungeon %d has no ground collision; it cannot be entered", dungeonId);
    return false;
  }
  // With a dungeon already open the work is kept and only the map is replaced. Its tasks are
  // stopped before the models change under them and are created again at the end.
  if (c->dungeonWork != nullptr) {
    dbRunDecision(9, dungeonId, part);
    c->pendingEvent = pendingEvent;
    c->decisionCursor = dbRunDecision(5, dungeonId, part);
    rchKill(c->dungeonTask);
    rdMiniMapRenderKill(c->miniMapTask);
    c->miniMapTask = nullptr;
    if (!rdMapLoadModels(&c->world, dbGetSavedSceneMode(), dungeonId, part, loadFlags)) return false;
    rdMapPlayBgm();
    c->reloadRequest = 0;
    QV_LOG_INFO("rpg core: dungeon %d part %d reloaded", dungeonId, part);
  } else {
    // The previous scene mode is remembered so that rpgCoreLeaveDungeon knows where the player
    // came from. When resuming, the mode from the save replaces it, since the current mode says
    // nothing about the original entry.
    c->savedSceneMode = gameCoreSetSceneMode(kGameSceneDungeon);
    c->dungeonWork = rpgGetDungeonOps().workCreate != nullptr ? rpgGetDungeonOps().workCreate() : nullptr;
    if (c->dungeonWork == nullptr) {
      QV_LOG_ERROR("rpg core: the dungeon work cannot be allocated");
    } else {
      // Decision list 9 runs before list 5 is opened. The cursor kept from list 5 is what
      // rchNextDungeonEvent continues from.
      dbRunDecision(9, dungeonId, part);
      c->pendingEvent = pendingEvent;
      c->decisionCursor = dbRunDecision(5, dungeonId, part);
      if (resume) c->savedSceneMode = dbGetSavedSceneMode();
      if (!rdMapLoadModels(&c->world, c->savedSceneMode, dungeonId, part, loadFlags)) return false;
      if (!resume) {
        dbAddStat(DbStat::DungeonEntries, 1);
        dbRecoverParty();
      }
      QV_LOG_INFO("rpg core: entered dungeon %d part %d%s (from scene mode %d)", dungeonId, part,
                  resume ? " resuming a save" : "", c->savedSceneMode);
      // A battle's stage is no visit of its own.
      if ((loadFlags & kRpgEnterForBattle) == 0) QV_LOG_INFO("scene: dungeon %d entered", dungeonId);
    }
  }
  if (c->dungeonWork != nullptr) {
    // Given in the 1280 x 720 design space; rpgCoreSetMiniMapRect converts it to the display.
    rpgCoreSetMiniMapRect(920.0f, 60.0f, 240.0f, 160.0f, 15.0f, 0);
    c->miniMapTask = rdMiniMapRenderCreate();
    c->dungeonTask = rpgGetDungeonOps().mainCreate != nullptr ? rpgGetDungeonOps().mainCreate(c->dungeonWork)
                                                              : nullptr;
    // The music is held back when an event is waiting to start, and for a stage opened only for a
    // battle.
    if ((c->flags & kRpgCoreBattleOnlyDungeon) == 0 && rpgCorePeekDungeonEvent() == 0) rdMapPlayBgm();
    rpgSetDungeonSceneByte(1);
  }
  return c->dungeonWork != nullptr;
}

bool rpgCoreLeaveDungeon(bool quiet) {
  RpgCore* c = g_rpgCore;
  if (c == nullptr) return true;
  // Comes first because the battle stands on this dungeon. If that call leaves the dungeon itself,
  // the battle task is already null by then, so the calls do not go round in circles, and the
  // steps below find the work already closed.
  rpgCoreEndBattle();
  const bool wasOpen = c->dungeonWork != nullptr;
  const bool visited = wasOpen && (c->flags & kRpgCoreBattleOnlyDungeon) == 0;
  // The id here and the record below are copied before rpgWorldRelease, because they are still
  // needed after the world has been released.
  const int32_t leftId = c->world.dungeonId;
  // The task was created with the work as its argument, so it has to stop before the work is
  // destroyed.
  rchKill(c->dungeonTask);
  if (c->dungeonWork != nullptr && rpgGetDungeonOps().workDestroy != nullptr)
    rpgGetDungeonOps().workDestroy(c->dungeonWork);
  c->dungeonWork = nullptr;
  const stDungeon* record = c->world.dungeon;
  rpgWorldRelease(&c->world);
  rdMiniMapRenderKill(c->miniMapTask);
  c->miniMapTask = nullptr;
  rpgSetDungeonSceneByte(0);
  if (wasOpen) QV_LOG_INFO("rpg core: left the dungeon%s", quiet ? " quietly" : "");
  if (visited) QV_LOG_INFO("scene: dungeon %d left", leftId);
  if (!quiet) {
    dbRecoverParty();
    dbResetVisitMarks();
    // Only an entry made from scene modes 3 to 6 leads back to the base. The saved mode and flags
    // are reset before the hand-over, so the core is already clean when the base starts.
    if (record != nullptr && rchIsBaseMode(c->savedSceneMode)) {
      const uint8_t* info = dbDungeonGetInfo(record);
      c->savedSceneMode = kGameSceneTornDown;
      c->flags = 0;
      if (rchPresent(g_rpgHooks.slgReturnToBase != nullptr, kRchBase, "world base to return to")) {
        g_rpgHooks.slgReturnToBase(info);
      } else {
        rchStartWorldBase();
      }
      return true;
    }
  }
  c->savedSceneMode = kGameSceneTornDown;
  c->flags = 0;
  return true;
}

bool rpgCoreStartBattle(int32_t dungeonId, int32_t formationValue, const BattleParam* param, int32_t flags,
                        bool eventBattle) {
  RpgCore* c = g_rpgCore;
  // One battle at a time: a second start is refused until rpgCoreEndBattle has cleared the task.
  if (c == nullptr || param == nullptr || c->battleTask != nullptr) return false;
  if (c->dungeonWork == nullptr) {
    // Set before entering, because rpgCoreEnterDungeon reads it to keep the field music silent,
    // and rpgCoreEndBattle later uses it to close the stage again.
    c->flags |= kRpgCoreBattleOnlyDungeon;
    if (!rpgCoreEnterDungeon(dungeonId, 0, 0, kRpgEnterForBattle)) {
      // The work may exist with a part that failed; it stays open for the next leave.
      if (c->dungeonWork == nullptr) c->flags &= ~kRpgCoreBattleOnlyDungeon;
      return false;
    }
  }
  // The allocation and release hooks belong together: work from battleWorkAlloc must go back
  // through battleWorkFree, and the plain block is freed on the interface heap.
  void* work = g_rpgHooks.battleWorkAlloc != nullptr ? g_rpgHooks.battleWorkAlloc()
                                                     : mlMemory::AllocInterface(64, "memBattle");
  if (work == nullptr) {
    QV_LOG_ERROR("rpg core: the battle work cannot be allocated");
    return false;
  }
  if (rchPresent(g_rpgHooks.rbCalcCreate != nullptr, kRchCalc, "action calculation")) g_rpgHooks.rbCalcCreate();
  c->battleWork = work;
  c->battleTask = rchPresent(g_rpgHooks.battleMainCreate != nullptr, kRchBattleMain, "battle main")
                      ? g_rpgHooks.battleMainCreate(work)
                      : nullptr;
  c->formationValue = formationValue;
  std::memcpy(&c->battleParam, param, sizeof(BattleParam));
  // Flags from the battle record and from the caller add up. A scenario battle started by the
  // argument also becomes defeat-safe, so losing it does not lead to the game-over screen.
  uint16_t merged = static_cast<uint16_t>(bpGetFlags(&c->battleParam) | static_cast<uint16_t>(flags));
  if ((flags & kBattleFlagScenario) != 0) merged |= kBattleFlagDefeatSafe;
  // Must be stored before the cue is chosen, because rpgCoreIsEnemyFirstStrike reads the flags
  // from the core and not from this local.
  bpSetFlags(&c->battleParam, merged);
  c->eventBattle = eventBattle ? 1 : 0;
  if ((merged & kBattleFlagUncounted) == 0) dbAddStat(DbStat::BattleCount, 1);
  const stChara* lead = dbSearchCharaMonster(bpGetLeadMonster(&c->battleParam));
  const int32_t rank = lead != nullptr && dbCharaIsBoss(lead) ? dbCharaGetBossRank(lead) : 0;
  uint32_t cue = 30;
  if ((flags & kBattleFlagScenario) != 0) {
    cue = 31;  // only the start argument chooses it, never the record's own flag
  } else if (rank >= 1 && rank <= 3) {
    // Boss ranks 1 to 3 give cues 32 to 34, so rank 2 plays 33. A boss cue takes precedence over
    // both first-strike cues.
    cue = 31 + static_cast<uint32_t>(rank);
  } else if ((merged & kBattleFlagPartyFirst) != 0) {
    cue = 28;
  } else if (rpgCoreIsEnemyFirstStrike()) {
    cue = 29;
  }
  gameCorePlaySystemSe(cue);
  // Victory is the default: a battle that ends without a reported result counts as won unless the
  // party is wiped.
  c->battleResult = kBattleResultVictory;
  if (c->battleTask == nullptr) {
    // Without its task the work has no owner: the battle did not start.
    if (g_rpgHooks.rbCalcDestroy != nullptr) g_rpgHooks.rbCalcDestroy();
    if (g_rpgHooks.battleWorkFree != nullptr) g_rpgHooks.battleWorkFree(work);
    else mlMemory::FreeInterface(work);
    c->battleWork = nullptr;
    return false;
  }
  QV_LOG_INFO("rpg core: battle started at marker %d (flags 0x%04x, cue %u)", formationValue, merged, cue);
  QV_LOG_INFO("battle: started (formation %d)", formationValue);
  return true;
}

bool rpgCoreEndBattle() {
  RpgCore* c = g_rpgCore;
  if (c == nullptr || c->battleTask == nullptr) return true;
  // Called while the task and its work still exist, the last moment at which the hook can read
  // them.
  if (g_rpgHooks.battleBeforeEnd != nullptr) g_rpgHooks.battleBeforeEnd();
  rchKill(c->battleTask);
  if (g_rpgHooks.battleWorkFree != nullptr) g_rpgHooks.battleWorkFree(c->battleWork);
  else mlMemory::FreeInterface(c->battleWork);
  c->battleWork = nullptr;
  if (rchPresent(g_rpgHooks.rbCalcDestroy != nullptr, kRchCalc, "action calculation")) g_rpgHooks.rbCalcDestroy();
  rpgCoreSetWorldOffset(0.0f, 0.0f, 0.0f);
  // Formation members count through a swapped couple's partner.
  bool wiped = false;
  if (g_rpgCoreClosing) {
    QV_LOG_INFO("rpg core: the battle is cut off by the shutdown");
    return true;
  }
  // In a defeat-safe battle fallen members are revived and wiped stays false, so neither the
  // game-over screen nor the title can follow.
  if (rchFlag(kBattleFlagDefeatSafe)) {
    dbReviveFallenFormation();
  } else {
    wiped = dbIsFormationDefeated();
  }
  // True for a battle inside a real visit, false for a stage opened for the battle. Leaving the
  // dungeon clears the flag, so it has to be read before that.
  rpgWorldResetUnitsAfterBattle((c->flags & kRpgCoreBattleOnlyDungeon) == 0);
  QV_LOG_INFO("rpg core: battle ended with result %u%s", c->battleResult, wiped ? ", the party is wiped" : "");
  const char* outcome = "victory";
  if (wiped || c->battleResult == kBattleResultDefeat) {
    outcome = "defeat";
  } else if (c->battleResult == kBattleResultEscaped || c->battleResult == kBattleResultEscapeExit) {
    outcome = "escape";
  }
  QV_LOG_INFO("battle: ended (%s)", outcome);
  if (wiped) {
    // Without a game-over screen the title takes its place, so a wiped party does not stay in the
    // field. The dungeon is then left quietly, which skips recovery and the return to the base.
    if (rchPresent(g_rpgHooks.gameOverStart != nullptr, kRchGameOver, "game-over screen")) {
      g_rpgHooks.gameOverStart();
    } else {
      gameTitleStart(0);
    }
    rpgCoreLeaveDungeon(true);
    return true;
  }
  if ((c->flags & kRpgCoreBattleOnlyDungeon) != 0) {
    rpgCoreLeaveDungeon(true);  // clears the flag; it must still be set there to tell a stage from a visit
    c->flags &= ~kRpgCoreBattleOnlyDungeon;
  }
  return true;
}

void rpgCoreSetBattleResult(uint32_t code) {
  RpgCore* c = g_rpgCore;
  if (c == nullptr || c->battleTask == nullptr) return;
  // Scenario statistics are counted on each call, not when the battle ends, so a result should be
  // reported once per battle. A win also raises the formation's bond by 1; escape and defeat both
  // count as other.
  if (rchFlag(kBattleFlagScenario)) {
    if (code == kBattleResultVictory) {
      dbAddStat(DbStat::SpecialBattleWins, 1);
      dbAddFormationBond(1);
    } else {
      dbAddStat(DbStat::SpecialBattleOthers, 1);
    }
  }
  c->battleResult = code;
}

// Remains readable after the battle has ended, until the next one resets it to victory.
uint32_t rpgCoreGetBattleResult() { return g_rpgCore != nullptr ? g_rpgCore->battleResult : 0; }

// ---- Scene state ----

bool rpgCoreIsDungeonOpen() { return g_rpgCore != nullptr && g_rpgCore->dungeonTask != nullptr; }
PruvTask* rpgCoreGetDungeonTask() { return g_rpgCore != nullptr ? g_rpgCore->dungeonTask : nullptr; }
void* rpgCoreGetDungeonWork() { return g_rpgCore != nullptr ? g_rpgCore->dungeonWork : nullptr; }
bool rpgCoreIsBattleActive() { return g_rpgCore != nullptr && g_rpgCore->battleTask != nullptr; }
PruvTask* rpgCoreGetBattleTask() { return g_rpgCore != nullptr ? g_rpgCore->battleTask : nullptr; }
void* rpgCoreGetBattleWork() { return g_rpgCore != nullptr ? g_rpgCore->battleWork : nullptr; }
int32_t rpgCoreGetOpenDungeonId() {
  return g_rpgCore != nullptr && g_rpgCore->dungeonWork != nullptr ? g_rpgCore->world.dungeonId : 0;
}
const stDungeon* rpgCoreGetDungeonRecord() { return g_rpgCore != nullptr ? g_rpgCore->world.dungeon : nullptr; }
uint8_t* rpgCoreGetDungeonInfo() {
  const stDungeon* d = rpgCoreGetDungeonRecord();
  DungeonState* s = d != nullptr ? dbGetDungeonState(dbDungeonGetId(d)) : nullptr;
  return s != nullptr ? s->raw : nullptr;
}
// Indices 0 to 12 are valid and others give null. Actors bind to script 1.
void* rpgCoreGetGlobalScript(int32_t i) { return i >= 0 && i <= 12 ? dbGetGlobalScript(i) : nullptr; }
RpgWorld* rpgCoreGetWorld() { return g_rpgCore != nullptr ? &g_rpgCore->world : nullptr; }
bool rpgCoreIsEventBattle() { return g_rpgCore != nullptr && g_rpgCore->eventBattle != 0; }
int32_t rpgCoreGetFormationValue() { return g_rpgCore != nullptr ? g_rpgCore->formationValue : 0; }
BattleParam* rpgCoreGetBattleParam() { return g_rpgCore != nullptr ? &g_rpgCore->battleParam : nullptr; }
int32_t rpgCoreGetSavedSceneMode() { return g_rpgCore != nullptr ? g_rpgCore->savedSceneMode : 0; }

namespace {
int32_t rchNextDungeonEvent(bool take) {
  RpgCore* c = g_rpgCore;
  if (c == nullptr) return 0;
  // An event handed over at entry goes before the dungeon's own events and the decision rules. A
  // look leaves it in place; a take clears it so that it runs once.
  if (c->pendingEvent != 0) {
    const int32_t e = c->pendingEvent;
    if (take) c->pendingEvent = 0;
    return e;
  }
  if (c->world.dungeon != nullptr) {
    const int32_t e = dbTakeDungeonEvent(c->world.dungeon);
    if (e != 0) return e;
  }
  // A look stops on the rule that holds the event and only a take moves past it: the entry looks
  // first (to hold the part's music back for the event), and the dungeon takes the event after.
  while (c->decisionCursor != nullptr) {
    auto rule = static_cast<DbRule>(c->decisionCursor);
    const uint8_t* result = dbDecisionGetResult(rule);
    // Only results of kind 5 carry an event. Other rules are stepped over even by a look. With
    // kinds 3 and 5 in line, a look moves past the first and stops on the second, and the
    // following take returns that same event and moves on.
    const bool event = result != nullptr && dbDecisionResultKind(result) == 5;
    if (event && !take) return dbDecisionResultArg(result, 0);
    c->decisionCursor = dbRunDecisionFrom(5, c->world.dungeonId, c->world.partIndex, rule);
    if (event) return dbDecisionResultArg(result, 0);
  }
  return 0;
}
}  // namespace

int32_t rpgCorePeekDungeonEvent() { return rchNextDungeonEvent(false); }
int32_t rpgCoreTakeDungeonEvent() { return rchNextDungeonEvent(true); }

void rpgCoreRestoreFieldEnemies() {
  RpgCore* c = g_rpgCore;
  if (c == nullptr || c->dungeonWork == nullptr || c->world.dungeon == nullptr) return;
  for (int32_t i = 0; i < kRpgFieldEnemyMax; ++i) {
    const BattleParam* p = dbDungeonGetEncounter(c->world.dungeon, i, 3);
    // Only groups whose battle record allows it are switched on again; other groups keep their
    // state.
    if ((bpGetFlags(p) & kBattleFlagRespawnable) != 0) dbSetEnemyGroup(c->world.dungeon, i, true);
  }
}

// ---- Battle flags ----

bool rpgCoreGetBattleFlag1() { return rchFlag(kBattleFlagEscapeRestricted); }
bool rpgCoreIsScenarioBattle() { return rchFlag(kBattleFlagScenario); }
bool rpgCoreIsPartyFirstStrike() { return rchFlag(kBattleFlagPartyFirst); }
bool rpgCoreIsDefeatSafe() { return rchFlag(kBattleFlagDefeatSafe); }
bool rpgCoreGetBattleFlag7() { return rchFlag(kBattleFlagAltModels); }
bool rpgCoreGetBattleFlag9() { return rchFlag(kBattleFlagFullSp); }
bool rpgCoreIsHitCheckOff() { return rchFlag(kBattleFlagHitCheckOff); }
bool rpgCoreGetBattleFlag11() { return rchFlag(kBattleFlagNoDamage); }
bool rpgCoreGetBattleFlag12() { return rchFlag(kBattleFlag12); }
bool rpgCoreGetBattleFlag13() { return rchFlag(kBattleFlagNoBanner); }
bool rpgCoreGetBattleFlag14() { return rchFlag(kBattleFlagUncounted); }
bool rpgCoreGetBattleFlag15() { return rchFlag(kBattleFlagEscapeExit); }

bool rpgCoreIsEnemyFirstStrike() {
  if (!rchFlag(kBattleFlagEnemyFirst)) return false;
  for (int32_t i = dbGetPartyNum() - 1; i >= 0; --i) {
    const stChara* m = dbGetPartyMember(i);
    // One party member with ability 37 above 0 is enough to cancel the enemy's first strike,
    // though the battle flag itself stays set.
    if (m != nullptr && dbCharaGetAbility(m, 37) > 0) return false;
  }
  return true;
}

int32_t rpgCoreGetLeadEnemyType() {
  if (g_rpgCore == nullptr) return 0;
  const stChara* lead = dbSearchCharaMonster(bpGetLeadMonster(&g_rpgCore->battleParam));
  // Returns 0 for an ordinary enemy or when there is no lead monster, otherwise the boss rank, the
  // same value that selects the battle cue.
  return lead != nullptr && dbCharaIsBoss(lead) ? dbCharaGetBossRank(lead) : 0;
}

// ---- Marker tables ----

namespace {
int32_t rchMarkerCount(RpgMarkerTable t) {
  if (g_rpgCore == nullptr) return 0;
  const int32_t n = g_rpgCore->world.markerCount[static_cast<int32_t>(t)];
  // The stored count is limited to the table size, so a bad count in the map data cannot lead the
  // getters beyond the array. Without a core it is 0, which also makes rchMarker return null.
  return n < 0 ? 0 : (n > kRpgMarkerMax ? kRpgMarkerMax : n);
}
const RpgMarker* rchMarker(RpgMarkerTable t, int32_t i) {
  return i >= 0 && i < rchMarkerCount(t) ? &g_rpgCore->world.markers[static_cast<int32_t>(t)][i] : nullptr;
}
}  // namespace

int32_t rpgCoreGetSaveMarkerCount() { return rchMarkerCount(RpgMarkerTable::Save); }
const RpgMarker* rpgCoreGetSaveMarker(int32_t i) { return rchMarker(RpgMarkerTable::Save, i); }
int32_t rpgCoreGetOutMarkerCount() { return rchMarkerCount(RpgMarkerTable::Out); }
const RpgMarker* rpgCoreGetOutMarker(int32_t i) { return rchMarker(RpgMarkerTable::Out, i); }
int32_t rpgCoreGetLocMarkerCount() { return rchMarkerCount(RpgMarkerTable::Loc); }
const RpgMarker* rpgCoreGetLocMarker(int32_t i) { return rchMarker(RpgMarkerTable::Loc, i); }
int32_t rpgCoreGetWarpMarkerCount() { return rchMarkerCount(RpgMarkerTable::Warp); }
const RpgMarker* rpgCoreGetWarpMarker(int32_t i) { return rchMarker(RpgMarkerTable::Warp, i); }

// ---- Mini map, dungeon UI and colour balance ----

void rpgCoreSetMiniMapRect(float x, float y, float w, float h, float scale, float rotation) {
  if (g_rpgCore == nullptr) return;
  // The rectangle is stored in whole display pixels. At 1920 x 1080 both factors are 1.5, and 920,
  // 60, 240, 160 becomes 1380, 90, 360, 240. Scale and rotation are not converted.
  const float sx = static_cast<float>(gameCoreGetScreenWidth()) / 1280.0f;
  const float sy = static_cast<float>(gameCoreGetScreenHeight()) / 720.0f;
  RpgMiniMap& m = g_rpgCore->miniMap;
  m.x = static_cast<int32_t>(x * sx);
  m.y = static_cast<int32_t>(y * sy);
  m.width = static_cast<int32_t>(w * sx);
  m.height = static_cast<int32_t>(h * sy);
  m.scale = scale;
  m.rotation = rotation;
}

void rpgCoreGetMiniMapRect(float* x, float* y, float* w, float* h, float* scale, float* rotation) {
  if (g_rpgCore == nullptr) return;
  const float sx = static_cast<float>(gameCoreGetScreenWidth()) / 1280.0f;
  const float sy = static_cast<float>(gameCoreGetScreenHeight()) / 720.0f;
  const RpgMiniMap& m = g_rpgCore->miniMap;
  // Turns pixels back into design units, with 0 for a screen size of 0. Because the pixels were
  // cut to whole numbers, the result can be slightly lower than what was set: at a width of 1366,
  // 920 is stored as 981 and comes back as about 919.2.
  const auto div = [](int32_t v, float f) { return f != 0.0f ? static_cast<float>(v) / f : 0.0f; };
  if (x != nullptr) *x = div(m.x, sx);
  if (y != nullptr) *y = div(m.y, sy);
  if (w != nullptr) *w = div(m.width, sx);
  if (h != nullptr) *h = div(m.height, sy);
  if (scale != nullptr) *scale = m.scale;
  if (rotation != nullptr) *rotation = m.rotation;
}

void rpgCoreGetMiniMapExtent(float* w, float* h) {
  if (g_rpgCore == nullptr) return;
  const RpgMiniMap& m = g_rpgCore->miniMap;
  // Scale is half the visible height, and the width follows the shape of the rectangle. For 360 x
  // 240 pixels and scale 15 the map covers 45 by 30. A height of 0 gives width 0 instead of a
  // division by zero.
  const float ratio = m.height != 0 ? static_cast<float>(m.width) / static_cast<float>(m.height) : 0.0f;
  if (w != nullptr) *w = ratio * m.scale * 2.0f;
  if (h != nullptr) *h = m.scale * 2.0f;
}

void rpgCoreSetMiniMapCenter(float x, float z) {
  if (g_rpgCore == nullptr) return;
  g_rpgCore->miniMap.centre[0] = x;
  g_rpgCore->miniMap.centre[1] = z;
}

void rpgCoreSetMapOverlay(RpgMapOverlay overlay) {
  if (g_rpgCore != nullptr) g_rpgCore->miniMap.overlay = overlay;
}

const RpgMiniMap* rpgCoreGetMapView() { return g_rpgCore != nullptr ? &g_rpgCore->miniMap : nullptr; }

void rpgCoreSetReloadRequest(uint32_t word) {
  if (g_rpgCore != nullptr) g_rpgCore->reloadRequest = word;
}

void rpgCoreSetDungeonUiActive(bool on) {
  PruvTaskManager* m = gtfGetManager();
  // The mini map task is created at entry and killed on leaving, so outside a dungeon there is
  // nothing to switch.
  if (g_rpgCore == nullptr || g_rpgCore->miniMapTask == nullptr || m == nullptr) return;
  if (on) m->EnableTask(g_rpgCore->miniMapTask);
  else m->DisableTask(g_rpgCore->miniMapTask);
}

PruvTask* rpgCoreAddDungeonUiTask(const char* name, int32_t priority, RpgTaskCallback callback, void* work) {
  if (g_rpgCore == nullptr || g_rpgCore->miniMapTask == nullptr) return nullptr;
  // The new task is attached to the mini map task, so it can be added only while a dungeon has
  // one.
  return gameCoreCreateTask(g_rpgCore->miniMapTask, 24, name, 0, priority, callback, work);
}

void rpgCoreSetColorBalance(float r, float g, float b) {
  if (g_rpgCore == nullptr) return;
  g_rpgCore->colourBalance[0] = r;
  g_rpgCore->colourBalance[1] = g;
  g_rpgCore->colourBalance[2] = b;
}

void rpgCoreApplyColorBalance(float* r, float* g, float* b) {
  if (g_rpgCore == nullptr) return;
  // Multiplies the caller's colour in place, channel by channel; the starting balance of 1 leaves
  // it unchanged. Null channels are skipped.
  if (r != nullptr) *r *= g_rpgCore->colourBalance[0];
  if (g != nullptr) *g *= g_rpgCore->colourBalance[1];
  if (b != nullptr) *b *= g_rpgCore->colourBalance[2];
}

uint32_t rpgCoreGetUnitStatusBits(RpgUnit* unit) {
  const stChara* r = rpgUnitGetRecord(unit);
  if (r == nullptr) return 0;
  uint32_t bits = 0;
  // Option i sets bit i, so options 0 and 2 together give 5. A unit without a record gives 0.
  for (int32_t i = 0; i < 3; ++i) bits |= dbCharaGetEnemyOption(r, i) ? (1u << i) : 0u;
  return bits;
}

namespace {
uint8_t g_rpgDungeonSceneByte = 0;
}  // namespace
// Set to 1 at the end of a successful entry and back to 0 on leaving. It is kept outside the core,
// so it can be read even when no core exists.
void rpgSetDungeonSceneByte(uint8_t value) { g_rpgDungeonSceneByte = value; }
uint8_t rpgGetDungeonSceneByte() { return g_rpgDungeonSceneByte; }

// ---- Design space ----

void rpgDesignToScreen(float x, float y, float* outX, float* outY) {
  if (outX != nullptr) *outX = x * kRpgDesignToScreenX;
  if (outY != nullptr) *outY = y * kRpgDesignToScreenY;
}

bool rpgProjectToScreen(float x, float y, float z, float* outX, float* outY) {
  float px = 0.0f;
  float py = 0.0f;
  float depth = 0.0f;
  const bool visible = gameCoreProjectToScreen(x, y, z, &px, &py, &depth);
  // The game core projects into the display; the design space is the display at 1280 x 720.
  const float w = static_cast<float>(gameCoreGetScreenWidth());
  const float h = static_cast<float>(gameCoreGetScreenHeight());
  // At 1920 x 1080, display point 960, 540 becomes 640, 360 in design space before the final
  // conversion. A size of 0 skips the scaling and so avoids a division by zero.
  if (w > 0.0f && h > 0.0f) {
    px *= 1280.0f / w;
    py *= 720.0f / h;
  }
  // The outputs are written even when the point is not visible, so callers have to check the
  // result before using them.
  rpgDesignToScreen(px, py, outX, outY);
  return visible;
}
