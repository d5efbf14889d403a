/*
 * Runs one dungeon visit as a root task whose work block holds a state number, a table of sub-task
 * handles and the data those sub-tasks use. On each ordinary frame rdMainTask checks for an escape
 * request, then steps the states: first batch of sub-tasks, entry events, waiting for set-up,
 * resuming, second batch, running or paused. The message and enemy functions reach the block
 * through rdMainGetDungeonWork, which answers null unless the RPG core's dungeon task carries the
 * live work. rdRegister hands these functions to the RPG core, the weapon ribbons and the database
 * as callbacks, so it has to run before a visit can start through them.
 */
#include "game/dungeon/DungeonMain.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/core/GameSceneFlow.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonEnemy.h"
#include "game/dungeon/DungeonDraw.h"
#include "game/dungeon/DungeonMap.h"
#include "game/dungeon/DungeonMapView.h"
#include "game/dungeon/DungeonObject.h"
#include "game/dungeon/DungeonObjectVS.h"
#include "game/dungeon/DungeonPartShift.h"
#include "game/dungeon/DungeonPlayer.h"
#include "game/event/AdvSystem.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgWorld.h"
#include "model/object/IsmObjectSystem.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"

namespace {

using RdCallback = int (*)(PruvTaskManager*, int, PruvTask*);

RdDungeonHooks g_rdHooks;
float (*g_rdFrameRate)() = nullptr;
bool (*g_rdBusy)() = nullptr;

// A child reports that its set-up is over by reaching this task state; rdmAllSuspended accepts no
// other.
constexpr int kRdmTaskDisabledWithCallback = 2;

PruvTaskManager* rdmManager() { return gtfGetManager(); }

// The work our root task is running, from its create call until its destroy call ends: the RPG core's
// dungeon task is only ours when its work is this one (a stage built by another owner must not be read
// as a dungeon work).
DungeonWork* g_rdLiveWork = nullptr;

// The task's work is compared by address and never read, so a work of another type does no harm
// here. Null also comes back when there is no manager or no live visit.
DungeonWork* rdmWorkOf(const PruvTask* task) {
  PruvTaskManager* m = rdmManager();
  if (task == nullptr || m == nullptr || g_rdLiveWork == nullptr) return nullptr;
  void* w = m->GetTaskWork(task);
  return w == g_rdLiveWork ? g_rdLiveWork : nullptr;
}

// The table entry is emptied before the kill, so code that runs during the kill finds no handle
// there. A null entry is accepted, which lets rdmExit walk the whole table.
void rdmKill(PruvTask*& task) {
  PruvTask* t = task;
  task = nullptr;
  if (t != nullptr) gameCoreKillTask(t);
}

// ---- Sub-task creation ----

PruvTask* rdmCreate(DungeonWork* dw, int32_t entry, const char* name, int32_t priority, RdCallback cb, void* work,
                    PruvTask*** slotField) {
  // The work learns the address of its table entry before the task exists, so the pointer is in
  // place whenever the callback first runs. The entry itself is filled after creation returns.
  if (slotField != nullptr) *slotField = &dw->tasks[entry];
  PruvTask* t = rdMainCreateSubTask(name, priority, priority, cb, work);
  // A failed creation stores null. The loops over the table skip null entries, so one missing
  // sub-task cannot hold up the set-up of the rest.
  dw->tasks[entry] = t;
  if (t == nullptr) QV_LOG_WARN("dungeon: %s cannot be created", name);
  return t;
}

// This batch must exist before the entry events, because the very next state already asks the part
// shift whether it is busy.
void rdmCreateTasks1(DungeonWork* dw) {
  DungeonShared& s = dw->shared;
  dw->tasks[kRdEntryPartShift] = rdPartShiftCreate(&dw->tasks[kRdEntryPartShift], &s.partShift);
  if (rdDrawCreate(&dw->tasks[kRdEntryDraw], &s.draw) == nullptr) QV_LOG_WARN("dungeon: RD_Draw cannot be created");
  dw->tasks[kRdEntryCollision] = rdCollisionCreate(&dw->tasks[kRdEntryCollision], &s.collision);
  if (rdPlayerCreate(&dw->tasks[kRdEntryPlayer], &s.player) == nullptr) QV_LOG_WARN("dungeon: RD_Player cannot be created");
  rdmCreate(dw, kRdEntryUnitStatus, "RD_UnitStatus", 0x7FFFFFFE, rdUnitStatusTask, &s.unitStatus,
            &s.unitStatus.slot);
  // Outside the task table, so a mode switch leaves it running while it shows the help.
  if (PruvTask* main = rpgCoreGetDungeonTask()) {
    if (rpgQuickHelpCreate(&s.quickHelp, main, 0x7FFFFFFD) == nullptr) QV_LOG_WARN("dungeon: no quick-help task");
  }
}

// These are made after rdmWaitSetUp has passed and the first batch was enabled, so no state waits
// for their set-up. The field enemies are placed last, just before the caller's rdMainRespawn
// looks at their units.
void rdmCreateTasks2(DungeonWork* dw) {
  DungeonShared& s = dw->shared;
  rdEnemyPopCreate(&dw->tasks[kRdEntryEnemyPop], &s.enemyPop);
  dw->tasks[kRdEntryCamera] = rdCameraCreate(&dw->tasks[kRdEntryCamera], &s.camera);
  rdmCreate(dw, kRdEntryFullMap, "RD_FullMap", -100000, rdFullMapTaskProc, &s.fullMap, &s.fullMap.slot);
  rdObjectCoreCreate(&dw->tasks[kRdEntryObjectCore], &s.objectCore);
  rdGuideMessageCreate(&dw->tasks[kRdEntryGuideMessage], &s.guideMessage);
  rdObjectShadowCreate(&dw->tasks[kRdEntryObjectShadow]);
  rdMiniMapCreate(&dw->tasks[kRdEntryMiniMap], &s.miniMap);
  if (rdObjectVSCreate(&dw->tasks[kRdEntryObjectVS], &s.objectVS) == nullptr)
    QV_LOG_WARN("dungeon: RD_ObjectVS cannot be created");
  rdObjectVSShadowCreate(&dw->tasks[kRdEntryObjectVSShadow]);
  rpgCorePlaceFieldEnemies();
}

// Covers entries 0 to 128. The two shadow tasks, the mini map and the full map's drawing entry,
// 129 to 132, are left as they are.
void rdmSetEnabled(DungeonWork* dw, bool on) {
  PruvTaskManager* m = rdmManager();
  for (int32_t i = 0; i < kRdChildEntries; ++i) {
    if (dw->tasks[i] == nullptr) continue;
    if (on) {
      m->EnableTask(dw->tasks[i]);
    } else {
      m->DisableTask(dw->tasks[i]);
    }
  }
}

// The entries still running their set-up: their names, for the log.
bool rdmAllSuspended(const DungeonWork* dw, char* pending, size_t size) {
  PruvTaskManager* m = rdmManager();
  bool all = true;
  if (pending != nullptr && size > 0) pending[0] = '\0';
  for (int32_t i = 0; i < kRdChildEntries; ++i) {
    if (dw->tasks[i] == nullptr || m->GetTaskState(dw->tasks[i]) == kRdmTaskDisabledWithCallback) continue;
    all = false;
    // Without a buffer for names the first unfinished entry settles the answer; with one, the loop
    // goes on to collect them all.
    if (pending == nullptr) break;
    const size_t used = std::strlen(pending);
    // snprintf ends the text inside the buffer, so with the caller's 512 bytes used is at most 511
    // and the room left is at least 1. A list that is too long is cut off.
    std::snprintf(pending + used, size - used, "%s%s (entry %d)", used != 0 ? ", " : "", m->GetTaskName(dw->tasks[i]), i);
  }
  return all;
}

void rdmSetState(DungeonWork* dw, uint32_t state) {
  if (dw->state == state) return;
  dw->state = state;
  if (state != kRdStatePaused && state != kRdStateRunning) {
    QV_LOG_INFO("dungeon: DungeonMain state %u", state);
  } else {
    QV_LOG_INFO("dungeon: DungeonMain state %u%s", state, state == kRdStateRunning ? " (running)" : " (paused)");
  }
}

// kRdmEndFrame leaves the next step to the next frame, while kRdmAgain runs the state just set
// within the same frame, under the step limit in rdMainTask.
enum RdmStep { kRdmEndFrame, kRdmAgain };

// States 3 and 4: the world loaded and every child suspended; a child that never suspends ends the
// visit by the error window once the set-up has waited too long.
RdmStep rdmWaitSetUp(DungeonWork* dw) {
  RpgWorld* world = rpgCoreGetWorld();
  // Frames that end here do not add to setUpWait, so a slow world load cannot trigger the set-up
  // timeout.
  if (rdMapPlaceObjects(world) || rpgCoreIsWorldLoading()) return kRdmEndFrame;
  char pending[512];
  if (!rdmAllSuspended(dw, pending, sizeof pending)) {
    DungeonShared& s = dw->shared;
    // The old value makes the error log appear once. The limit is 30 * 60 = 1800 steps: going from
    // 1799.5 to 1800.5 logs, while the next frame starts at 1800.5 and stays quiet.
    const float before = s.setUpWait;
    s.setUpWait += rdFrameStep();
    const float limit = kRdSetUpTimeoutSeconds * 60.0f;
    if (s.setUpWait > limit && before <= limit) {
      QV_LOG_ERROR("dungeon: sub-tasks never finished their set-up: %s; the visit ends", pending);
    }
    // Past the limit this is tried again each frame, so a mode switch that is busy at first only
    // delays the error request.
    if (s.setUpWait > limit && !rdPartShiftIsBusy()) rdPartShiftRequestError();
    return kRdmEndFrame;
  }
  // From here rdMainIsReady answers true. The flag is not lowered again when a further entry event
  // sends the state back.
  dw->shared.ready = 1;
  // With the event accepted, the state returns to kRdStateEntryEvent, which waits for the switch
  // to end and then asks for another event. If the request is refused, the code carries on as it
  // does without an event.
  if (dw->state == kRdStateEventStarted && rdPartShiftRequestEvent()) {
    rdmSetState(dw, kRdStateEntryEvent);
    return kRdmAgain;
  }
  if (!rdMapApplyDrawFlags(world)) {
    // A ground that failed to load never comes: the visit cannot be drawn or stood in.
    if (world != nullptr && world->dungeon != nullptr && rpgWorldGetPartScene(world, 0) == nullptr &&
        !rdPartShiftIsBusy()) {
      QV_LOG_ERROR("dungeon: dungeon %d has no ground to stand on; the visit ends", world->dungeonId);
      rdPartShiftRequestError();
    }
    return kRdmEndFrame;
  }
  // The world stays hidden while kRdStateResume may still wait for a busy application or a battle;
  // that state shows it again right after enabling the children.
  rpgCoreSetWorldVisible(false);
  rdmSetState(dw, kRdStateResume);
  return kRdmAgain;
}

// Without an event the states run 1, 2, 4, 5, 7, 8, 9. An event that starts gives 1, 2, 3, 2 and
// so on, so entry events are played one after another until rpgCoreTakeDungeonEvent answers 0.
RdmStep rdmStepOnce(DungeonWork* dw) {
  switch (dw->state) {
    case kRdStateCreate:
      rdmCreateTasks1(dw);
      dw->shared.ready = 0;
      rdmSetState(dw, kRdStateEntryEvent);
      return kRdmAgain;
    case kRdStateEntryEvent: {
      // Waiting here keeps a second event from being started while the switch for the previous one
      // still runs.
      if (rdPartShiftIsBusy()) return kRdmEndFrame;
      const int32_t event = rpgCoreTakeDungeonEvent();
      if (event == 0) {
        rdmSetState(dw, kRdStateNoEvent);
        return kRdmAgain;
      }
      if (advStartEvent(event)) {
        QV_LOG_INFO("dungeon: entry event %d", event);
        rdmSetState(dw, kRdStateEventStarted);
      } else {
        QV_LOG_WARN("dungeon: entry event %d cannot start; the next is taken", event);
      }
      // After a refused event the state is unchanged, so the next step asks for another event,
      // normally in this same frame.
      return kRdmAgain;
    }
    case kRdStateEventStarted:
    case kRdStateNoEvent:
      return rdmWaitSetUp(dw);
    case kRdStateResume: {
      // A switch that began in the meantime sends the visit back to the event state, so the events
      // and the set-up check are gone through again before anything is enabled.
      if (rdPartShiftIsBusy()) {
        rdmSetState(dw, kRdStateEntryEvent);
        return kRdmEndFrame;
      }
      if (rdAppIsBusy()) {
        rdmSetState(dw, kRdStateResumeBusy);
        // Paired with dbResumePlayTime in kRdStateResumeBusy; a new way out of that state has to
        // resume the play time as well.
        dbPausePlayTime();
        return kRdmEndFrame;
      }
      if (rpgCoreIsBattleActive()) {
        // Only wait for the battle that already runs.
        if (RdPartShiftRequest* r = rdPartShiftRequestEncounter()) {
          r->contactKind = 3;
          // With no enemy recorded, rdMainEndEncounter finds none to take off the field for this
          // battle.
          r->enemy = nullptr;
        }
        return kRdmEndFrame;
      }
      rdmSetEnabled(dw, true);
      // Listed, the world is hidden with the rest of the field around every mode and shown again
      // as the mode ends (a battle hides it for its own stage); the field script likewise.
      rdDrawAddWorld(dw);
      // A refusal is stored as 0, and kRdStateRunning then tries again each free frame until the
      // world is shown.
      dw->shared.worldShown = rpgCoreSetWorldVisible(true) ? 1 : 0;
      if (void* script = rpgActorGetFieldScript()) rdDrawListAdd(rdDrawGetWork(), kRdDrawScript, script);
      rdmSetState(dw, kRdStateCreate2);
      return kRdmAgain;
    }
    case kRdStateResumeBusy:
      if (!rdAppIsBusy()) {
        dbResumePlayTime();
        // Goes back to kRdStateResume and not past it, so the switch and battle checks are made
        // afresh.
        rdmSetState(dw, kRdStateResume);
      }
      return kRdmEndFrame;
    case kRdStateCreate2:
      if (rdPartShiftIsBusy()) return kRdmEndFrame;
      rdmCreateTasks2(dw);
      rdMainRespawn();
      rdmSetState(dw, kRdStateFadeIn);
      return kRdmEndFrame;
    // kRdStateCreate2 ended its frame, so the colour overlay is lifted one frame after the second
    // batch was created.
    case kRdStateFadeIn:
      gameCoreEndColorOverlay();
      rdmSetState(dw, kRdStateRunning);
      return kRdmEndFrame;
    case kRdStateRunning:
      // Comes before the busy check, so a pause never begins in the middle of a mode switch;
      // respawning and the window updates wait for its end too.
      if (rdPartShiftIsBusy()) return kRdmEndFrame;
      if (rdAppIsBusy()) {
        // The state changes first, so rdMainIsPaused already answers true during the calls below.
        // Those three calls are undone one for one in kRdStatePaused, and the two lists must be
        // kept in step.
        rdmSetState(dw, kRdStatePaused);
        rdDrawSceneBegin(true);
        rdPartShiftSuspendAll();
        dbPausePlayTime();
        return kRdmEndFrame;
      }
      if (dw->shared.worldShown == 0) dw->shared.worldShown = rpgCoreSetWorldVisible(true) ? 1 : 0;
      rdMainRespawn();
      // Runs on each free running frame, so a notice left open lasts until the next such frame.
      rdMainCloseNotice();
      rdFlagWindowUpdate(&dw->shared.flag);
      if (!rdMainIsPaused()) rdMessageWindowTick(&dw->shared.message, rdFrameStep());
      return kRdmEndFrame;
    case kRdStatePaused:
      if (!rdAppIsBusy()) {
        rdmSetState(dw, kRdStateRunning);
        rdDrawSceneEnd(true);
        rdPartShiftResumeAll();
        dbResumePlayTime();
      }
      return kRdmEndFrame;
    default:
      return kRdmEndFrame;
  }
}

void rdmInit(DungeonWork* dw) {
  // Clearing has to come first: the trail pool is set up inside this block and would be wiped by a
  // later clear. Zero also gives empty handles and timers at their start.
  std::memset(static_cast<void*>(dw), 0, sizeof *dw);
  if (!rpgWeaponAuraInit(&dw->shared.trailPool)) QV_LOG_WARN("dungeon: no weapon-trail pool");
  dw->state = kRdStateCreate;
}

// The tasks go first, all 133 entries, so that none is left to use the collision caches and
// windows released after them. The three close functions look the work up again, so it must still
// be the live one here.
void rdmExit(DungeonWork* dw) {
  for (int32_t i = 0; i < kRdTaskEntries; ++i) rdmKill(dw->tasks[i]);
  for (EnemyCollisionCache& c : dw->shared.enemyCollision) rdCollisionReleaseEnemyCache(&c);
  rdMainCloseMessage();
  rdMainCloseNotice();
  rdMainCloseFlagWindow();
  // The quick help is not in the task table, so the loop above does not reach it.
  rpgQuickHelpDestroy(&dw->shared.quickHelp);
  if (dw->shared.promptSlot != nullptr) {
    wndDestroy(dw->shared.promptSlot);
    dw->shared.promptSlot = nullptr;
  }
  rpgWeaponAuraTerm(&dw->shared.trailPool);
  dw->state = kRdStateDestroyed;
}

}  // namespace

void rdSetDungeonHooks(const RdDungeonHooks& hooks) { g_rdHooks = hooks; }
const RdDungeonHooks& rdGetDungeonHooks() { return g_rdHooks; }
void rdSetSystemSource(float (*frameRate)(), bool (*busy)()) {
  g_rdFrameRate = frameRate;
  g_rdBusy = busy;
}
bool rdAppIsBusy() { return g_rdBusy != nullptr ? g_rdBusy() : sysIsBusy(); }

// Timers count sixtieths of a second whatever the frame rate: 60 gives a step of 1, 30 gives 2 and
// 120 gives 0.5. A rate of zero or below counts as 60.
float rdFrameStep() {
  const float rate = g_rdFrameRate != nullptr ? g_rdFrameRate() : sysGetFrameRate();
  return rate > 0.0f ? 60.0f / rate : 1.0f;
}

// ---- Lifecycle ----

void* rdMainWorkCreate() {
  void* w = mlMemory::AllocInterface(sizeof(DungeonWork), "memDungeon");
  // No constructor runs on this block; its all-zero bytes are its starting value, and rdmInit
  // clears it again when the task is created.
  if (w != nullptr) std::memset(w, 0, sizeof(DungeonWork));
  return w;
}

// Frees the memory without running destructors, so whatever the work holds must already have been
// released by rdmExit.
void rdMainWorkDestroy(void* work) {
  if (work != nullptr) mlMemory::FreeInterface(work);
}

PruvTask* rdMainCreate(void* memDungeon) {
  // The field culls its models by the view; an encounter turns that off for the battle's cameras.
  ism2SetCulling(true);
  return gameCoreCreateRootTask(0, "DungeonMain", 0, 0, rdMainTask, memDungeon);
}

// A create call clears the work and makes it live, a destroy call releases it, and other calls run
// a frame. Without a work the call just lets the children run.
int rdMainTask(PruvTaskManager* manager, int type, PruvTask* task) {
  auto* dw = static_cast<DungeonWork*>(manager != nullptr ? manager->GetTaskWork(task) : nullptr);
  if (dw == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskCreate) {
    g_rdLiveWork = dw;
    rdmInit(dw);
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    rdmExit(dw);
    // Done after rdmExit, whose close functions find the work through this pointer. The comparison
    // keeps an old task's end from clearing the pointer of a newer visit.
    if (g_rdLiveWork == dw) g_rdLiveWork = nullptr;
    return kPruvRunChildren;
  }
  if (dw->state == kRdStateDestroyed) return kPruvRunChildren;
  // Tested before the state step, so an escape is honoured in each state short of destroyed,
  // paused included.
  if (dbGetDungeonEntryFlag()) {
    QV_LOG_INFO("dungeon: the escape request leaves dungeon %d", rpgCoreGetOpenDungeonId());
    gameCorePlaySystemSe(17);
    gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
    // Read before the dungeon is left, so the test below sees the mode from before that call.
    // Modes 3 to 6 do not start the world base here, while 2 or 7 would.
    const int32_t from = rpgCoreGetSavedSceneMode();
    rpgCoreLeaveDungeon(false);
    if (from < 3 || from > 6) gameCoreStartWorldBase();
    // The work is not touched after rpgCoreLeaveDungeon, and the children are skipped for this
    // frame, as the visit they belong to has been left.
    return kPruvSkipChildren;
  }
  // A bounded number of immediate steps; every path through the states ends a frame within a few.
  for (int32_t i = 0; i < 16 && rdmStepOnce(dw) == kRdmAgain; ++i) {
  }
  return kPruvRunChildren;
}

// ---- Accessors ----

DungeonWork* rdMainGetDungeonWork() { return rdmWorkOf(rpgCoreGetDungeonTask()); }
PruvTask* rdMainGetTask() { return rdMainGetDungeonWork() != nullptr ? rpgCoreGetDungeonTask() : nullptr; }
DungeonShared* rdMainGetShared() {
  DungeonWork* w = rdMainGetDungeonWork();
  return w != nullptr ? &w->shared : nullptr;
}
PruvTask** rdMainGetTaskTable() {
  DungeonWork* w = rdMainGetDungeonWork();
  return w != nullptr ? w->tasks : nullptr;
}
// Points into the middle of the handle table: index 0 is entry 129, the object shadow, and index 3
// is entry 132, the last one.
PruvTask** rdMainGetDrawTaskTable() {
  DungeonWork* w = rdMainGetDungeonWork();
  return w != nullptr ? &w->tasks[kRdEntryObjectShadow] : nullptr;
}
// Unlike rdMainIsReady this answers true without a dungeon, so a caller waiting for idle is not
// held up when no visit exists.
bool rdMainIsIdle() {
  const DungeonWork* w = rdMainGetDungeonWork();
  return w == nullptr || w->state == kRdStateEntryEvent || w->state == kRdStateRunning;
}
bool rdMainIsReady() {
  const DungeonWork* w = rdMainGetDungeonWork();
  return w != nullptr && w->shared.ready != 0;
}
bool rdMainIsPaused() {
  const DungeonWork* w = rdMainGetDungeonWork();
  return w != nullptr && w->state == kRdStatePaused;
}
bool rdMainIsPartShiftBusy() { return rdPartShiftIsBusy(); }

// Null means that field input is to be ignored, as it is while paused, during a mode switch or
// when the player is not in control. Callers have to test for it each time.
PadState* rdMainGetFieldPad() {
  const DungeonWork* w = rdMainGetDungeonWork();
  if (w == nullptr || w->state != kRdStateRunning || !rdPlayerIsInControl() || rdPartShiftIsBusy()) return nullptr;
  return padGet(0);
}

PruvTask* rdMainGetUnitStatusTaskOf() {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr ? s->unitStatusTask : nullptr;
}
WndObject** rdMainGetPromptSlot() {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr ? &s->promptSlot : nullptr;
}
QuickHelp* rdMainGetQuickHelp() {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr ? &s->quickHelp : nullptr;
}
WeaponAuraHolder* rdMainGetTrailPool() {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr ? &s->trailPool : nullptr;
}
EnemyCollisionCache* rdMainGetEnemyCollision(int32_t i) {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr && i >= 0 && i < kRdEnemySlots ? &s->enemyCollision[i] : nullptr;
}
RpgEncounterPos* rdMainEncounterPos() {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr ? &s->encounterPos : nullptr;
}
void rdMainApplyPostEffect() {
  if (rpgCoreIsDungeonOpen()) rdMapApplyPostEffect();
}
void rdMainApplyLight() {
  if (rpgCoreIsDungeonOpen()) rdMapApplyLight();
}

PruvTask* rdMainCreateSubTask(const char* name, int32_t key, int32_t priority, RdCallback callback, void* work) {
  PruvTask* parent = rpgCoreGetDungeonTask();
  PruvTaskManager* m = rdmManager();
  if (m == nullptr) return nullptr;
  // During DungeonMain's own creation the core does not hold its handle yet: the caller's parent is
  // the task being created, which is the one whose work holds the table.
  if (parent == nullptr) return gameCoreCreateRootTask(0, name, key, priority, callback, work);
  return m->CreateTask(parent, 0, name, key, priority, callback, work);
}

PruvTask* rdMainCreateChildTask(PruvTask* parent, uint32_t flags, const char* name, int32_t key, int32_t priority,
                                RdCallback callback, void* work) {
  PruvTaskManager* m = rdmManager();
  return m != nullptr ? m->CreateTask(parent, flags, name, key, priority, callback, work) : nullptr;
}

PruvTask* rdMainAddDrawEffectTask(const char* name, int32_t priority, RdCallback callback, void* work) {
  return gameCoreAddPhaseTask(GamePhase::DrawEffect, 0, name, priority, callback, work);
}

// ---- Message and field windows (the windows themselves are still to come: text only) ----

bool rdMainOpenMessage() {
  DungeonShared* s = rdMainGetShared();
  if (s == nullptr) return false;
  // An earlier window is destroyed first; otherwise its handle would be overwritten below and the
  // window could no longer be closed.
  rdMainCloseMessage();
  RdMessageWindowWork& r = s->message;
  r.openTime = 0.0f;
  r.text[0] = '\0';
  r.open = 1;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "RD_MessageWindow";
  desc.style = 0x1E0;
  desc.frameType = 5;
  desc.x = 480.0f;
  desc.y = 272.0f;
  r.window = wndCreate(&desc);
  if (r.window != nullptr) {
    wndSetFont(r.window, 0, 18, 22);
    wndSetTextSpacing(r.window, 0.0f, 1.0f);
    wndSetTextString(r.window, "");
  }
  return true;
}

bool rdMainAddMessageLine(const char* text) {
  DungeonShared* s = rdMainGetShared();
  if (s == nullptr || text == nullptr || s->message.open == 0) return false;
  const size_t used = std::strlen(s->message.text);
  const size_t add = std::strlen(text);
  // A line that does not fit is refused whole, not cut. The 4 covers the newline and the end mark
  // with two bytes to spare: with 500 of 512 bytes used, 8 more characters pass and 9 do not.
  if (used + add + 4 > sizeof s->message.text) return false;
  std::snprintf(s->message.text + used, sizeof s->message.text - used, "%s%s", used != 0 ? "\n" : "", text);
  if (s->message.window != nullptr) wndSetTextString(s->message.window, s->message.text);
  QV_LOG_INFO("dungeon: message \"%s\"", text);
  return true;
}

// Closing leaves the old text in the buffer, so the text alone does not show that a message is
// open.
bool rdMainHasMessage() {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr && s->message.open != 0 && s->message.text[0] != '\0';
}

bool rdMainAddItemMessage(int32_t itemId, int32_t count) {
  const stItem* item = dbSearchItem(itemId);
  if (item == nullptr) return false;
  char line[256];
  int n = 0;
  const char* name = dbItemGetName(item);
  const int32_t icon = dbGetItemCategoryIcon(dbItemGetCategory(item));
  if (icon != 0) n = std::snprintf(line, sizeof line, "#Icon[%u]", static_cast<unsigned>(icon));
  n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s", name != nullptr ? name : "");
  // snprintf returns the length it wanted to write, so a long name can push n past 256. The tests
  // here and below then skip the remaining pieces; without them the room left would wrap round to
  // a huge size.
  if (count > 1 && n < static_cast<int>(sizeof line)) {
    const char* times = dbGetStrDungeon(14);
    n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s%d", times != nullptr ? times : "", count);
  }
  if (n < static_cast<int>(sizeof line)) {
    const char* tail = dbGetStrDungeon(13);
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s", tail != nullptr ? tail : "");
  }
  rdMainAddMessageLine(line);
  // The item is given even when no message is open or the line did not fit, since the result of
  // rdMainAddMessageLine is not used.
  dbAddItem(itemId, count, 1);
  QV_LOG_INFO("dungeon: item %d x%d received", itemId, count);
  return true;
}

void rdMainCloseMessage() {
  DungeonShared* s = rdMainGetShared();
  if (s == nullptr) return;
  if (s->message.window != nullptr) wndDestroy(s->message.window);
  // Clearing the handle makes a second close harmless, which rdmExit and rdMainOpenMessage rely
  // on, as both close without asking whether a message is open.
  s->message.window = nullptr;
  s->message.openTime = 0.0f;
  s->message.open = 0;
}

void rdMainDismissMessage() {
  DungeonShared* s = rdMainGetShared();
  if (s == nullptr || !rdMessageWindowCanDismiss(&s->message)) return;
  gameCorePlaySystemSe(0);
  rdMainCloseMessage();
}

void rdMainCloseNotice() {
  DungeonShared* s = rdMainGetShared();
  if (s == nullptr) return;
  s->notice.text[0] = '\0';
  if (s->notice.window != nullptr) wndDestroy(s->notice.window);
  s->notice.window = nullptr;
}

bool rdMainIsNoticeOpen() {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr && s->notice.window != nullptr;
}

void rdMainCloseFlagWindow() {
  DungeonShared* s = rdMainGetShared();
  if (s == nullptr) return;
  rdFlagWindowDestroy(&s->flag);
}

// ---- Field enemies ----

RdEnemyWork* rdEnemyGetWork(int32_t i) {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr && i >= 0 && i < kRdEnemySlots ? &s->enemies[i] : nullptr;
}

// May be called every frame for the same enemy, as rdMainRespawn does. An enemy already in state 4
// is left alone, so its timer is not restarted and its vanishing can finish.
void rdEnemyDefeat(int32_t i) {
  DungeonWork* dw = rdMainGetDungeonWork();
  if (dw == nullptr || i < 0 || i >= kRdEnemySlots) return;
  RdEnemyWork& e = dw->shared.enemies[i];
  if (dw->tasks[kRdEntryEnemy0 + i] != nullptr) {
    if (e.state == 2 || e.state == 3) {
      // Shown on the field: it vanishes through the field script.
      e.state = 4;
      e.timer = 0.0f;
    } else if (e.state < 2) {
      // Never shown: nothing to see go.
      e.state = 4;
      rdmKill(dw->tasks[kRdEntryEnemy0 + i]);
    }
  }
  // Done even when the slot has no task, so that rdMainRespawn counts the enemy as gone and does
  // not create it again at once.
  if (RpgUnit* u = rpgCoreGetUnit(3, i)) rpgUnitTestFieldEnemyGroup(u, false);
}

void rdMainRespawn() {
  DungeonWork* dw = rdMainGetDungeonWork();
  if (dw == nullptr) return;
  // The enemy tables have 15 slots, so units beyond the fifteenth get neither a timer nor a task.
  int32_t n = rpgCoreGetFieldUnitCount();
  if (n > kRdEnemySlots) n = kRdEnemySlots;
  for (int32_t i = 0; i < n; ++i) {
    RpgUnit* u = rpgCoreGetUnit(3, i);
    if (u == nullptr) continue;
    if (!rpgUnitGetFieldEnemyGroup(u)) {
      const int32_t seconds = rpgUnitGetRespawnTime(u);
      // A respawn time of 0 means the enemy does not come back through this timer; it is merely
      // kept defeated.
      if (seconds == 0) {
        rdEnemyDefeat(i);
        continue;
      }
      float& timer = dw->shared.respawnTimers[i];
      timer += rdFrameStep();
      // For 10 seconds the timer must pass 600, which a step of 1 does on the 601st frame and a
      // step of 2 on the 301st. Control then falls through to the creation below.
      if (timer > static_cast<float>(seconds) * 60.0f) {
        timer = 0.0f;
        rpgUnitTestFieldEnemyGroup(u, true);
      } else {
        rdEnemyDefeat(i);
        continue;
      }
    }
    PruvTask*& slot = dw->tasks[kRdEntryEnemy0 + i];
    // A defeated enemy keeps its entry until its task is gone, so no second task is made over the
    // same work. A unit that still loads is tried again on the next call.
    if (slot == nullptr && !rpgUnitIsLoading(u)) rdEnemyCreate(&slot, &dw->shared.enemies[i], i);
  }
}

void rdMainEndEncounter() {
  DungeonWork* dw = rdMainGetDungeonWork();
  if (dw == nullptr) return;
  const uint32_t result = rpgCoreGetBattleResult();
  // Results 0, 1 and 3 take the touched enemy off the field; after another result, such as 2, it
  // stays where it was.
  const bool gone = result == 0 || result == 1 || result == 3;
  RdEnemyWork* e = dw->shared.partShift.request.enemy;
  if (e != nullptr)
    QV_LOG_INFO("dungeon: battle result %u: field enemy %d %s", result, e->index, gone ? "leaves the field" : "stays");
  // Made whatever the result, unless one is already running, since its work has room for just one.
  if (dw->tasks[kRdEntryEncountOff] == nullptr) rdEncountOffCreate(&dw->tasks[kRdEntryEncountOff], &dw->shared.encountOff);
  if (e != nullptr && gone) rdEnemyDefeat(e->index);
}

// ---- Registration ----

namespace {
// The functions here that use the dungeon work look it up when called, so they can be registered
// before a visit exists and answer null or false until then.
RpgEncounterPos* rdmEncounterPos() { return rdMainEncounterPos(); }
bool rdmPartReady() { return rdMainIsReady(); }
void rdmApplyPost() { rdMapApplyPostEffect(); }
void rdmApplyLight() { rdMapApplyLight(); }
PruvTask* rdmUnitStatus() { return rdMainGetUnitStatusTaskOf(); }
bool rdmSceneLoading(const RpgWorld* w) { return rdMapIsCollisionLoading(w); }
PruvTask* rdmMiniMapCreate() { return rdMapRenderPassCreate(); }
void rdmMiniMapKill(PruvTask* task) { rdMapRenderPassKill(task); }
void* rdmTrailPool() { return rdMainGetTrailPool(); }
RpgActor* rdmPlayerActor() { return rdPlayerGetActor(); }
// Only an enemy whose task lives has an actor worth sampling or releasing.
RpgActor* rdmEnemyActor(int32_t i) {
  DungeonWork* dw = rdMainGetDungeonWork();
  if (dw == nullptr || i < 0 || i >= kRdEnemySlots || dw->tasks[kRdEntryEnemy0 + i] == nullptr) return nullptr;
  return &dw->shared.enemies[i].actor;
}
void rdmNewVisit(DungeonState* s) { rdMapResetGatherState(s != nullptr ? s->raw : nullptr); }
}  // namespace

void rdRegister() {
  RpgDungeonOps o = rpgDungeonStandInOps();
  o.workCreate = rdMainWorkCreate;
  o.workDestroy = rdMainWorkDestroy;
  o.mainCreate = rdMainCreate;
  o.loadGround = rdMapOpLoadGround;
  o.loadModels = rdMapOpLoadModels;
  o.isSceneLoading = rdmSceneLoading;
  o.placeObjects = rdMapOpPlaceObjects;
  o.readEnemyMarkers = [](RpgWorld* w) { rdMapOpReadEnemyMarkers(w); };
  o.clearTables = rdMapOpClearTables;
  o.offsetEffects = rdMapOpOffsetEffects;
  o.playBgm = rdMapOpPlayBgm;
  o.miniMapCreate = rdmMiniMapCreate;
  o.miniMapKill = rdmMiniMapKill;
  o.isPartReady = rdmPartReady;
  o.encounterPos = rdmEncounterPos;
  o.applyPartPostEffect = rdmApplyPost;
  o.applyPartLight = rdmApplyLight;
  o.unitStatusTask = rdmUnitStatus;
  o.groundHeight = rdCollisionGetGroundHeight;
  o.enemyActor = rdEnemyActorOf;
  rpgSetDungeonOps(o);
  WeaponAuraWorld world = rpgWeaponAuraGetWorld();
  world.dungeonTrailPool = rdmTrailPool;
  world.dungeonPlayer = rdmPlayerActor;
  world.dungeonEnemy = rdmEnemyActor;
  rpgWeaponAuraSetWorld(world);
  DbDungeonHooks db = dbDungeonHooks();
  db.newVisit = rdmNewVisit;
  dbSetDungeonHooks(db);
  rdPartShiftGlobalInit();
  rdRegisterFieldServices();
  rdCollisionRegisterBattle();
  RdCollisionPlayerHooks player;
  player.isSpecialMotion = rdPlayerIsSpecialMotion;
  player.isSpecialMotionCommitted = rdPlayerIsSpecialMotionCommitted;
  player.isInMotion7 = rdPlayerIsInMotion7;
  player.requestStop = rdPlayerRequestStop;
  rdCollisionSetPlayerHooks(player);
  rdObjectRegister();
  // The camp menu keeps its save command only where the guide points at a save point.
  RdDungeonHooks hooks = rdGetDungeonHooks();
  hooks.atSavePoint = [] {
    const RdObjectWork* o = rdGuideMessageGetObject();
    return o != nullptr && o->kind == kRdObjSave;
  };
  // This replaces the whole set, which is why a copy of the current hooks was changed: battle and
  // menu hooks set earlier survive. A later caller has to do the same or atSavePoint is lost.
  rdSetDungeonHooks(hooks);
}
