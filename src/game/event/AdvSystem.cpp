/*
 * Keeps one lasting system task, whose work block holds the backlog and the mode requests, and
 * joins the event scenes to the rest of the game. advRegister puts this layer's functions into the
 * hook tables of the game core, the scene flow and the database. Through them advInit creates the
 * task and registers the script commands. The task procedure alone sets and clears g_advSystem, so
 * the other functions test it before use. Starting, stopping and querying an event are passed on
 * to the event part.
 */
#include "game/event/AdvSystem.h"
#include "game/event/AdvMoviePlayer.h"

#include <cstring>

#include "base/Log.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbProgress.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameSceneFlow.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvCommandTable.h"
#include "game/event/AdvOverlay.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/host/ScriptHost.h"

namespace {

constexpr const char* kAdvSystemName = "AdvSystem";

AdvSystemWork* g_advSystem = nullptr;

// The create message allocates the work and publishes it; the destroy message detaches it from the
// task and the global before releasing the log and freeing the block, so no lookup finds a freed
// work.
int advSystemTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterfaceHigh(sizeof(AdvSystemWork), kAdvSystemName);
    if (block == nullptr) {
      QV_LOG_ERROR("events: no memory for the event system");
      return kPruvKill;
    }
    std::memset(block, 0, sizeof(AdvSystemWork));
    auto* w = static_cast<AdvSystemWork*>(block);
    manager->SetTaskWork(task, w);
    g_advSystem = w;
    advLogInit(&w->log);
    w->requests = 0;
    w->task = task;
    w->state = kAdvSystemCreated;
    return kPruvRunChildren;
  }
  auto* w = static_cast<AdvSystemWork*>(manager->GetTaskWork(task));
  if (type == kPruvTaskDestroy) {
    manager->SetTaskWork(task, nullptr);
    if (w == nullptr) return kPruvRunChildren;
    if (g_advSystem == w) g_advSystem = nullptr;
    advLogRelease(&w->log);
    advLogInit(&w->log);
    w->requests = 0;
    w->state = kAdvSystemReleased;
    w->task = nullptr;
    mlMemory::FreeInterface(w);
    return kPruvRunChildren;
  }
  if (w == nullptr) return kPruvKill;
  switch (w->state) {
    case kAdvSystemCreated:
      // The first frame run only moves the state on; the second finds it running and takes the
      // task out of the frame run.
      w->state = kAdvSystemRunning;
      break;
    case kAdvSystemKill:
      return kPruvKill;
    case kAdvSystemRunning:
      // It only keeps the backlog from here on: out of the frame run, in the tree with its work.
      manager->DisableTask(task);
      break;
    default:
      break;
  }
  return kPruvRunChildren;
}

}  // namespace

bool advSystemCreate() {
  // A system that is already there counts as success, so a repeated advInit makes no second task.
  if (advSystemExists()) return true;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) return false;
  // The returned task alone is not enough: when the work cannot be allocated, g_advSystem stays
  // unset and this reports false.
  return manager->CreateTask(gtfWork(), 0, kAdvSystemName, 0, 0, advSystemTask, nullptr) != nullptr &&
         advSystemExists();
}

bool advSystemExists() { return g_advSystem != nullptr && g_advSystem->task != nullptr; }

AdvSystemWork* advGetSystemWork() { return g_advSystem; }

void advSystemClearRequests() {
  if (g_advSystem != nullptr) g_advSystem->requests &= ~(kAdvRequestAuto | kAdvRequestSkip);
}

int32_t advFindFreeVoiceSlot() {
  // A slot is passed over while it plays or while the staged line names a voice for it. With slot
  // 0 playing and slot 1 staged but still silent, the result is 2.
  for (int32_t i = 0; i < kAdvLogVoices; ++i) {
    if (mmVoiceIsPlaying(i) >= 1) continue;
    if (g_advSystem != nullptr && g_advSystem->log.staged.voices[i].id >= 1) continue;
    return i;
  }
  return -1;
}

void advInit() {
  if (!advSystemCreate()) QV_LOG_ERROR("events: the event system could not be created");
  if (ScriptHost* host = stcm2HostGet(); host != nullptr) {
    advRegisterCommands(stcm2HostGetVm(host));
    QV_LOG_INFO("events: %d event commands registered", kAdvCommandCount);
  }
  QV_LOG_INFO("events: the event system is ready");
}

void advShutdown() {
  advResourceKill();
  advPartStop();
  // The system task goes last, after the resources and the part; its destroy message clears
  // g_advSystem.
  if (g_advSystem != nullptr && g_advSystem->task != nullptr) {
    PruvTaskManager* manager = gtfGetManager();
    PruvTask* task = g_advSystem->task;
    if (manager != nullptr && manager->Owns(task) && !manager->IsDead(task)) manager->KillTask(task);
  }
}

bool advStartEvent(int32_t eventId) { return advPartStart(eventId); }

bool advStartEventReplay(int32_t eventId) { return advPartStartEx(eventId, true); }

bool advPartStart(int32_t eventId) { return advPartStartEx(eventId, false); }

bool advIsEventRunning() {
  const AdvPartWork* w = advGetPartWork();
  return w != nullptr && w->state != kAdvPartEnd;
}

void advClearBacklog() {
  if (advSystemExists()) advLogClearEntries(g_advSystem->log.entries);
}

void advRegister() {
  advOverlayInstall();
  // Each hook table is read, changed in a few fields and written back, so that entries set by
  // others survive.
  GameCoreSceneHooks core = gameCoreGetSceneHooks();
  core.advInit = advInit;
  core.advShutdown = advShutdown;
  core.advStopAutoModes = advStopAutoModes;
  gameCoreSetSceneHooks(core);
  advMovieRegisterHooks();

  GameSceneFlowHooks flow = gameSceneFlowGetHooks();
  flow.startEvent = advStartEvent;
  flow.stopEventPart = advPartStopForScene;
  flow.clearEventBacklog = advClearBacklog;
  gameSceneFlowSetHooks(flow);
  // A save applied in full stops the running event after the bases and the dungeon.
  DbFullLoadHooks load = dbFullLoadHooks();
  load.stopEvent = advPartStop;
  dbSetFullLoadHooks(load);

  DbProgressHooks progress = dbProgressHooks();
  progress.eventRunning = advIsEventRunning;
  dbSetProgressHooks(progress);
}
