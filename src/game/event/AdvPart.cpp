/*
 * Runs a story event as a task. A start request checks and loads the script; advPartStep then
 * waits for the script, the bin and the resources, sets the event flag, starts "main" and watches
 * it finish. advPartTask calls that step and decides at the end whether the task dies or a chained
 * event plays on in the same part. State, locks and saved scene data sit in one work block,
 * reached through g_advPart, that lives as long as the task. Replays skip flag, rules and
 * achievements, and put party, scene mode and backlog back.
 */
#include "game/event/AdvPart.h"

#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/tables/DbTables.h"
#include "game/core/GameSceneFlow.h"
#include "game/event/AdvBin.h"
#include "game/event/AdvFade.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvSystem.h"
#include "graphics/effect/ScreenFade.h"
#include "graphics/texture/TexturePool.h"
#include "portrait/work/MpWork.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/window/LibWin.h"
#include "script/loader/Stcm2Loader.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

constexpr const char* kAdvPartName = "AdvPart";
constexpr const char* kAdvMainLabel = "main";
constexpr int32_t kAdvPartPriority = 1;
constexpr int32_t kAdvScriptPriority = 2;
constexpr int32_t kAdvFileWaitPriority = 3;
constexpr int32_t kAdvPathSize = 64;

// Set when the task is created and cleared when it is destroyed, so there is at most one event
// part; null means none.
AdvPartWork* g_advPart = nullptr;

struct AdvAchievement {
  int32_t eventId;
  int32_t achievement;
};
constexpr AdvAchievement kAdvAchievements[] = {{1110, 26}, {1117, 12}, {1126, 11}, {1137, 13}};

bool advPartIsReplay(const AdvPartWork* w) { return (w->playMode & kAdvPlayReplay) != 0; }

// Ownership is asked first, so a pointer the manager no longer holds is never passed to IsDead.
bool advTaskLive(PruvTaskManager* manager, PruvTask* task) {
  return manager != nullptr && task != nullptr && manager->Owns(task) && !manager->IsDead(task);
}

// Takes the pointer by reference and clears it in every case, so killing twice does nothing the
// second time.
void advKill(PruvTask*& task) {
  PruvTaskManager* manager = gtfGetManager();
  if (advTaskLive(manager, task)) manager->KillTask(task);
  task = nullptr;
}

// A scene the event was started over: a base, a dungeon, the ending or a save prompt. An event started
// from the title (a new game) or before any scene has nothing under it.
bool advSceneBehind(int32_t sceneMode) { return sceneMode > kGameSceneTitle; }

bool advDungeonOpen() { return advServices().getSceneMode() == kGameSceneDungeon; }

// The script's path and volume; false for ids outside 1..9999, whose path would not be the event's.
bool advEventScriptPath(int32_t eventId, char* path, int32_t* volume) {
  if (eventId < 1 || eventId > kAdvEventIdMax) return false;
  const int32_t v = pathEventScript(path, kAdvPathSize, static_cast<uint32_t>(eventId));
  if (v < 0) return false;
  *volume = v;
  return true;
}

bool advEventScriptExists(int32_t eventId) {
  char path[kAdvPathSize];
  int32_t volume = 0;
  return advEventScriptPath(eventId, path, &volume) && advServices().fileSize(volume, path) > 0;
}

void advReleaseScript(AdvPartWork* w) {
  if (w->script != nullptr) advServices().scriptRelease(w->script);
  w->script = nullptr;
}

// May run more than once for one event: when the script ends or fails, and again from the end
// state. The script and bin pointers are null after the first run.
void advPartTearDownScene(AdvPartWork* w) {
  advReleaseScript(w);
  advKill(w->bin);
  advResourceKill();
}

// The event ends without having played: nothing of its bookkeeping happens.
void advPartFail(AdvPartWork* w, const char* why) {
  QV_LOG_WARN("event %d: %s; it ends without flag, achievement or end rules", w->eventId, why);
  // advPartTask reads this flag once the state is kAdvPartEnd and then passes over achievement and
  // end rules.
  w->scriptFailed = 1;
  w->state = kAdvPartEnd;
  advPartTearDownScene(w);
}

// A missing bin reads as fresh, which advPartSettled accepts, so an event without one is not held
// up.
uint8_t advBinState(PruvTask* bin) {
  const AdvBinWork* b = advBinGetWork(bin);
  return b != nullptr ? b->state : kAdvBinFresh;
}

// Settled does not mean loaded: a failed script settles too, which is why advPartStep asks for the
// failure next. Bin and resources hold the event only while they are between fresh and ready.
bool advPartSettled(const AdvPartWork* w) {
  if (!advServices().scriptIsSettled(w->script)) return false;
  const uint8_t bin = advBinState(w->bin);
  if (bin != kAdvBinFresh && bin != kAdvBinReady) return false;
  const AdvResourceWork* r = advGetResourceWork();
  return r == nullptr || r->state == kAdvResourceFresh || r->state == kAdvResourceReady;
}

void advPartCommonEnd(AdvPartWork* w) {
  advKill(w->backdropTask);
  if (!advPartIsReplay(w)) gameCoreEndColorOverlay();
  ScreenFade_StartAlpha(0.0f, 0.0f, 0, 0);
  advKill(w->spareTask);
}

int32_t advRuleArg(const uint8_t* block, int32_t i) { return dbDecisionResultArg(block, i); }

void advPartInitWork(AdvPartWork* w, PruvTask* task) {
  std::memset(static_cast<void*>(w), 0, sizeof(AdvPartWork));
  const float scale = libWinGetRenderScale();
  // The surface follows the render scale: at 1.5 it is 1440 by 816. If either side comes out as 0,
  // none is made and the pointer stays null.
  const int32_t width = static_cast<int32_t>(960.0f * scale);
  const int32_t height = static_cast<int32_t>(544.0f * scale);
  if (width > 0 && height > 0) w->portraitSurface = gptCreateRenderTarget("AdvMpSurface", 1, 1, 2, 2, width, height, 2);
  // Portraits fading below full alpha draw through it.
  mpWorkSetPortraitSurface(w->portraitSurface);
  w->task = task;
  const AdvServices& s = advServices();
  // The end rules, the fallback to the title and the end of a replay all need the scene mode from
  // before the event.
  w->savedSceneMode = s.getSceneMode();
  s.saveCamera(&w->savedCamera);
  s.saveLights(&w->savedLights);
  // Copied for every event, since the replay flag is set only after the part exists. Only a replay
  // copies it back.
  if (const AdvSystemWork* sys = advGetSystemWork(); sys != nullptr && advSystemExists())
    std::memcpy(w->backlog, sys->log.entries, sizeof w->backlog);
}

void advPartDestroyWork(AdvPartWork* w) {
  if (AdvSystemWork* sys = advGetSystemWork(); sys != nullptr && advSystemExists()) {
    advLogDestroyWindows(&sys->log);
    sys->requests &= ~(kAdvRequestAuto | kAdvRequestSkip);
    // A replay hands the backlog back as the player had it.
    if (advPartIsReplay(w)) std::memcpy(sys->log.entries, w->backlog, sizeof w->backlog);
  }
  // The window may be gone already, so it is asked for before it is destroyed.
  if (w->settings != nullptr && wndIsAlive(w->settings)) wndDestroy(w->settings);
  w->settings = nullptr;
  if (w->dimmer != nullptr && wndIsAlive(w->dimmer)) wndDestroy(w->dimmer);
  w->dimmer = nullptr;
  advResourceKill();
  const AdvServices& s = advServices();
  s.restoreCamera(&w->savedCamera);
  s.restoreLights(&w->savedLights);
  w->task = nullptr;  // the task is going already
  advPartReleaseWork(w);
}

// The end of a played event; false when the end rules chained another event into the part.
bool advPartFinishPlayed(AdvPartWork* w) {
  // The achievement comes before the rules: a chained event would replace the event id it is
  // looked up by.
  if (const int32_t a = advEventAchievement(w->eventId); a != 0) {
    QV_LOG_INFO("event %d: achievement %d", w->eventId, a);
    advServices().unlockAchievement(a);
  }
  return advPartEndCheck(w);
}

}  // namespace

// ---- Creation and the script ----

AdvPartWork* advPartCreate() {
  // The system has to exist first, because setting up the part's work copies the system's backlog.
  advSystemCreate();
  if (g_advPart != nullptr) return g_advPart;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) return nullptr;
  PruvTask* task = manager->CreateTask(gtfWork(), 0, kAdvPartName, 0, kAdvPartPriority, advPartTask, nullptr);
  if (task == nullptr) return nullptr;
  // The create call of advPartTask attaches the work block. A task without one ran out of memory
  // and is of no use.
  if (manager->GetTaskWork(task) == nullptr) {
    manager->KillTask(task);
    return nullptr;
  }
  return g_advPart;
}

// Requests the script of an event; its loading is watched in advPartStep. The old script goes
// first, so after a failure the part holds none. The event ids change only on success, so a failed
// request still leaves the previous event's id in the part.
bool advPartLoadScript(AdvPartWork* work, int32_t eventId) {
  if (work == nullptr) return false;
  advReleaseScript(work);
  char path[kAdvPathSize];
  int32_t volume = 0;
  if (!advEventScriptPath(eventId, path, &volume)) {
    QV_LOG_WARN("events: event id %d is outside 1..%d", eventId, kAdvEventIdMax);
    return false;
  }
  const AdvServices& s = advServices();
  if (s.fileSize(volume, path) == 0) {
    QV_LOG_WARN("event %d: the script \"%s\" is missing or empty", eventId, path);
    return false;
  }
  work->script = s.scriptLoad(volume, path, kAdvScriptPriority, kStcm2LoadAtOnce);
  if (work->script == nullptr) {
    QV_LOG_WARN("event %d: the script \"%s\" cannot be requested", eventId, path);
    return false;
  }
  work->tableEventId = eventId;
  work->eventId = eventId;
  QV_LOG_INFO("event %d: loading \"%s\"", eventId, path);
  return true;
}

// Replaces any bin of an earlier event. The event goes on without one, since advPartSettled takes
// a missing bin as fresh.
bool advPartCreateBin(AdvPartWork* work, int32_t eventId) {
  if (work == nullptr) return false;
  advKill(work->bin);
  work->bin = advBinCreate(work->task, eventId);
  return work->bin != nullptr;
}

// A negative result means that no thread runs, including the case where no script is held.
int32_t advPartCallMain(AdvPartWork* work) {
  if (work == nullptr || work->script == nullptr) return -1;
  return advServices().scriptStartThread(work->script, kAdvMainLabel, 0);
}

// ---- Rules ----

void advPartRunEventRules(int32_t eventId) {
  // The walk is over only when block and cursor are both null. A null block with a live cursor is
  // a rule that handed nothing back, and the walk goes on.
  if (eventId == 0) return;
  const AdvServices& s = advServices();
  // The walk applies the game-data results itself; what it hands back waits for the event's end.
  const void* cursor = nullptr;
  for (const uint8_t* block = s.ruleWalk(kAdvRuleTriggerEvent, eventId, &cursor); block != nullptr || cursor != nullptr;
       block = s.ruleWalk(kAdvRuleTriggerEvent, eventId, &cursor)) {
  }
  s.missionGoals();
}

// Applies the first rule that hands play over and returns its kind; rules after it are not looked
// at. With no such rule it updates the mission goals and returns kAdvEndNothing.
int32_t advEventEndRules(int32_t eventId, int32_t savedSceneMode) {
  if (eventId == 0) return kAdvEndNothing;
  const AdvServices& s = advServices();
  const void* cursor = nullptr;
  for (const uint8_t* block = s.ruleWalk(kAdvRuleTriggerEvent, eventId, &cursor); block != nullptr || cursor != nullptr;
       block = s.ruleWalk(kAdvRuleTriggerEvent, eventId, &cursor)) {
    if (block == nullptr) continue;
    const int32_t c = dbDecisionResultKind(block);
    // Other kinds are not for the end of an event. The test relies on the end kinds lying in one
    // run from kAdvEndWorld to kAdvEndDungeon.
    if (c < kAdvEndWorld || c > kAdvEndDungeon) continue;
    QV_LOG_INFO("event %d: end rule of kind %d (%d, %d, %d)", eventId, c, advRuleArg(block, 0), advRuleArg(block, 1),
                advRuleArg(block, 2));
    // Every place except the destination is closed before play moves. A next event stays in this
    // part, so the scene under it is left alone.
    if (c != kAdvEndNextEvent) {
      const GameSceneFlowHooks& flow = gameSceneFlowGetHooks();
      if (c != kAdvEndWorld && flow.endWorld != nullptr) flow.endWorld();
      if (c != kAdvEndArea && flow.endArea != nullptr) flow.endArea();
      if (c != kAdvEndDungeon && advDungeonOpen()) {
        if (flow.leaveDungeonQuietly != nullptr) flow.leaveDungeonQuietly();
        // Going from a dungeon back to a base also recovers the party and clears the visit marks;
        // a town or a room does not.
        if (c == kAdvEndWorld || c == kAdvEndArea) {
          dbRecoverParty();
          dbClearVisitMarks();
          dbClearBitSetB();
        }
      }
    }
    switch (c) {
      case kAdvEndWorld:
        gameCoreStartWorldBase();
        return kAdvEndWorld;
      case kAdvEndArea:
        gameCoreStartAreaBase(advRuleArg(block, 0));
        return kAdvEndArea;
      // Only the kind is reported; no scene is started here. advPartEndCheck therefore counts both
      // as handing play to nobody.
      case kAdvEndTown:
      case kAdvEndRoom:
        return c;
      case kAdvEndNextEvent:
        QV_LOG_INFO("event %d: event %d follows in the same part", eventId, advRuleArg(block, 0));
        // If the next event cannot start, the result is "nothing" and the part ends like any
        // other.
        return advStartEvent(advRuleArg(block, 0)) ? kAdvEndNextEvent : kAdvEndNothing;
      default:
        // The entry flag is passed only when the event did not itself start from a dungeon.
        gameCoreEnterDungeonWith(advRuleArg(block, 0), advRuleArg(block, 1), advRuleArg(block, 2),
                                 savedSceneMode == kGameSceneDungeon ? 0 : kAdvDungeonEntryFlag);
        return kAdvEndDungeon;
    }
  }
  s.missionGoals();
  return kAdvEndNothing;
}

// True lets the part end; false means that another event was chained and the task has to live on.
bool advPartEndCheck(AdvPartWork* work) {
  if (work == nullptr) return true;
  const int32_t result = advEventEndRules(work->eventId, work->savedSceneMode);
  // Nothing took play over from an event that had nothing under it.
  if ((result == kAdvEndNothing || result == kAdvEndTown || result == kAdvEndRoom) &&
      !advSceneBehind(work->savedSceneMode))
    gameCoreFallBackToTitle("the event handed play to no scene");
  return result != kAdvEndNextEvent;
}

// Event 1110 gives achievement 26; 0 stands for an event without one.
int32_t advEventAchievement(int32_t eventId) {
  for (const AdvAchievement& a : kAdvAchievements)
    if (a.eventId == eventId) return a.achievement;
  return 0;
}

// Serves two callers: the task's destruction, which has cleared the task pointer before, and a
// release from outside, where the live task is killed as the last step.
void advPartReleaseWork(AdvPartWork* work) {
  if (work == nullptr) return;
  if (work->portraitSurface != nullptr) {
    // The shared portrait surface is cleared only while it is still this part's own, and before
    // the texture goes, so portraits never hold a released one.
    if (mpWorkGetPortraitSurface() == work->portraitSurface) mpWorkSetPortraitSurface(nullptr);
    gptRelease(work->portraitSurface);
  }
  work->portraitSurface = nullptr;
  if (work->keyGuide != nullptr && wndIsAlive(work->keyGuide)) wndDestroy(work->keyGuide);
  work->keyGuide = nullptr;
  advConfirmClose(&work->confirm);
  advReleaseScript(work);
  if (work->task != nullptr) {
    PruvTask* task = work->task;
    // Cleared before the kill, so the clean-up that the kill brings about does not kill the task
    // again.
    work->task = nullptr;
    advKill(task);
  }
}

// ---- Start and stop ----

bool advPartStartEx(int32_t eventId, bool replay) {
  // What happens depends on the part: a waiting one is set running, a running one is left alone,
  // and both answer true without looking at the event id. In any other state, or without a part,
  // the event's script is loaded and the states begin anew.
  if (eventId < 1) return false;
  AdvPartWork* w = g_advPart;
  if (w != nullptr) {
    // Running is the state in which advPartTask reads the player's input, so this second call
    // opens the input.
    if (w->state == kAdvPartWaiting) {
      w->state = kAdvPartRunning;
      return true;
    }
    if (w->state == kAdvPartRunning) return true;
  }
  // Checked before any part is made or changed, so an event that cannot play leaves nothing behind.
  if (!advEventScriptExists(eventId)) {
    QV_LOG_WARN("event %d: no script; the event does not start", eventId);
    return false;
  }
  const bool created = w == nullptr;
  if (created) {
    w = advPartCreate();
    if (w == nullptr) return false;
  } else {
    // The test relies on the set-up states lying in one run from kAdvPartStart to kAdvPartMain.
    const bool loading = w->state >= kAdvPartStart && w->state <= kAdvPartMain;
    w->partMode = 0;
    w->inputLocks = 0;
    w->playMode = 0;
    // A part still setting up an event gives that event up.
    if (loading) {
      advReleaseScript(w);
      advKill(w->bin);
    }
  }
  // Has to follow the creation or the reset above, both of which leave playMode at 0.
  if (replay) w->playMode |= kAdvPlayReplay;
  const uint8_t before = w->state;
  if (!advPartLoadScript(w, eventId)) {
    // A part made just for this event is removed again, and an older one fails and ends. One
    // already in its end state is left as it is: its finished event was asking for the next one
    // and still ends as played.
    if (created) {
      advPartStop();
    } else if (before != kAdvPartEnd) {
      advPartFail(w, "the next script cannot be requested");
    }
    return false;
  }
  w->scriptFailed = 0;
  w->state = kAdvPartStart;
  return true;
}

// The line is logged only for an event whose script was started and has not ended, so the end of
// an event is not reported twice.
void advPartStopForScene() {
  // The ending and the chapter end stop the event that hands over to them mid-script: that ends the
  // event as much as its last line would.
  if (const AdvPartWork* w = g_advPart; w != nullptr && w->task != nullptr &&
                                        (w->state == kAdvPartWaiting || w->state == kAdvPartRunning))
    QV_LOG_INFO("scene: event %d ended", w->eventId);
  advPartStop();
}

void advPartStop() {
  AdvPartWork* w = g_advPart;
  if (w == nullptr || w->task == nullptr) return;
  PruvTask* task = w->task;
  // Clearing the pointer first makes a second stop return at once.
  w->task = nullptr;
  advKill(task);
}

AdvPartWork* advGetPartWork() { return g_advPart; }

// ---- The state machine ----

void advPartStep(AdvPartWork* w) {
  if (w == nullptr) return;
  const AdvServices& s = advServices();
  switch (w->state) {
    case kAdvPartStart:
      if (w->script == nullptr) {
        advPartFail(w, "no script was requested");
        return;
      }
      // Bin and resources are made one step before the first settle test, which is then run on the
      // next call.
      advPartCreateBin(w, w->tableEventId);
      advResourceCreate(nullptr);
      w->state = kAdvPartSettle;
      return;
    case kAdvPartSettle:
      if (!advPartSettled(w)) return;
      // Has to wait until everything settled, since a script still loading cannot be told from a
      // good one yet.
      if (s.scriptIsFailed(w->script)) {
        advPartFail(w, "the script could not be loaded");
        return;
      }
      if (!s.scriptHasEntry(w->script, kAdvMainLabel)) {
        advPartFail(w, "the script has no \"main\"");
        return;
      }
      mmVoiceStopAll(0);
      if (!advPartIsReplay(w)) {
        // Set once the script is in, before "main" and the rules, which may both read it.
        s.setEventFlag(w->eventId, 1);
        advPartRunEventRules(w->eventId);
      }
      w->state = kAdvPartFiles;
      [[fallthrough]];
    case kAdvPartFiles:
      // Reached in the same call as the settling, so with no files pending "main" starts on the
      // next step.
      if (s.fileIsLoading(kAdvFileWaitPriority)) return;
      w->state = kAdvPartMain;
      return;
    case kAdvPartMain:
      if (advPartIsReplay(w)) {
        // The replay starts with an empty backlog; the player's own entries wait in the work block
        // until the part is destroyed.
        if (AdvSystemWork* sys = advGetSystemWork(); sys != nullptr && advSystemExists())
          advLogClearEntries(sys->log.entries);
      }
      if (advPartCallMain(w) < 0) {
        advPartFail(w, "\"main\" cannot be started");
        return;
      }
      QV_LOG_INFO("event %d: the script runs from \"main\"", w->eventId);
      QV_LOG_INFO("scene: event %d started", w->eventId);
      // Waiting and running differ in input only: both watch the script, but a start call is
      // needed to go from the one to the other.
      w->state = kAdvPartWaiting;
      return;
    case kAdvPartWaiting:
    case kAdvPartRunning:
      // A script that is no longer there counts as finished, or the event would never end.
      if (w->script != nullptr && !s.scriptIsFinished(w->script)) return;
      QV_LOG_INFO("event %d: the script has ended", w->eventId);
      QV_LOG_INFO("scene: event %d ended", w->eventId);
      w->state = kAdvPartEnd;
      advPartTearDownScene(w);
      return;
    case kAdvPartEnd:
      advPartTearDownScene(w);
      return;
    default:
      return;
  }
}

// Handles the three calls of the task's life: creation allocates the work block, destruction gives
// everything back, and each call between runs input, then the state machine, then the decision
// about the end. Returning kPruvKill ends the task.
int advPartTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterfaceHigh(sizeof(AdvPartWork), kAdvPartName);
    if (block == nullptr) {
      QV_LOG_ERROR("events: no memory for the event part");
      return kPruvKill;
    }
    auto* w = static_cast<AdvPartWork*>(block);
    manager->SetTaskWork(task, w);
    // Published before the set-up, so code called from there already finds the part.
    g_advPart = w;
    advPartInitWork(w, task);
    return kPruvRunChildren;
  }
  auto* w = static_cast<AdvPartWork*>(manager->GetTaskWork(task));
  if (type == kPruvTaskDestroy) {
    // Detached from the task before the clean-up, so the task no longer leads to a block about to
    // be freed.
    manager->SetTaskWork(task, nullptr);
    if (w == nullptr) return kPruvRunChildren;
    advPartDestroyWork(w);
    mlMemory::FreeInterface(w);
    if (g_advPart == w) g_advPart = nullptr;
    return kPruvRunChildren;
  }
  if (w == nullptr) return kPruvKill;
  // Input comes before the step, so what the player presses counts for the script in the same
  // call. Part modes from 2 up take no input here.
  if (w->state == kAdvPartRunning && advHasResource() && w->partMode < 2) advPartInput(w);
  advSceneSetFast(advGetResourceWork(), (w->playMode & kAdvPlaySkip) != 0);
  advPartStep(w);
  if (advPartIsReplay(w)) {
    if (w->state != kAdvPartEnd) return kPruvRunChildren;
    const GameSceneFlowHooks& flow = gameSceneFlowGetHooks();
    if (advDungeonOpen() && flow.leaveDungeonQuietly != nullptr) flow.leaveDungeonQuietly();
    // Leader 0 means that no snapshot was taken, and the party stays as it is.
    if (w->snapshot.leader != 0) advPartySnapshotRestore(&w->snapshot);
    advServices().setSceneMode(w->savedSceneMode);
  } else {
    // Tested in every state, not just at the end: a game over kills the part at once, without
    // achievement or end rules.
    if (gameCoreIsGameOverActive()) {
      QV_LOG_INFO("event %d: a game over ends the event", w->eventId);
      if (w->state == kAdvPartWaiting || w->state == kAdvPartRunning) QV_LOG_INFO("scene: event %d ended", w->eventId);
      return kPruvKill;
    }
    if (w->state != kAdvPartEnd) return kPruvRunChildren;
    // A failed event only makes sure that play has somewhere to go: with no scene under it the
    // title takes over.
    if (w->scriptFailed != 0) {
      if (!advSceneBehind(w->savedSceneMode)) gameCoreFallBackToTitle("the event could not play");
    } else if (!advPartFinishPlayed(w)) {
      return kPruvRunChildren;  // the next event plays in this part from its first state
    }
  }
  advPartCommonEnd(w);
  return kPruvKill;
}

// ---- Mode switch and replays ----

void advSetDefaultLights() {
  // The direction is very nearly of unit length: 0.074 + 0.819 + 0.108 is about 1.
  gameCoreSetLightDirection(-0.2725f, -0.905f, -0.3282f);
  gameCoreSetAmbientColor(1.0f, 1.0f, 1.0f, 1.0f);
  gameCoreSetLightColor(1.0f, 1.0f, 1.0f, 1.0f);
}

// The dungeon mode sets a play flag and leaves the view alone. Modes that reset the view put
// camera, effects and lights back to neutral, and the rest change only the mode.
void advPartSwitchMode(AdvPartWork* work, uint32_t mode) {
  if (work == nullptr) return;
  work->partMode = mode;
  if (mode == kAdvPartModeDungeon) {
    work->playMode |= kAdvPlayDungeon;
  } else if (advPartModeResetsView(mode)) {
    gameCoreResetCamera();
    gameCoreSetDofEnable(false);
    gameCoreSetBloomEnable(false);
    gameCoreSetGlareEnable(false);
    advSetDefaultLights();
  }
}

// Makes a party of one for a replay. Character 1 leads if present and alive, otherwise 2; if
// neither is, the current leader stays.
void advFixReplayParty() {
  const int32_t leader = dbGetLeader();
  int32_t chosen = leader;
  for (int32_t id : {1, 2}) {
    const stChara* c = dbSearchPartyMember(id);
    if (c != nullptr && !dbCharaIsDead(c)) {
      chosen = id;
      break;
    }
  }
  if (chosen != leader && chosen != 0) {
    dbClearCoupleLink(chosen);
    // The chosen one takes the first slot not held by the old leader. With leader 5 and slots 5,
    // 0, 7, 0, character 1 goes into the second slot.
    for (int32_t slot = 0; slot < 4; ++slot) {
      const int32_t member = dbGetFormationSlotId(slot);
      if (member != 0 && member == leader) continue;
      if (member != 0) dbClearCoupleLink(member);
      dbSetFormationSlot(chosen, slot);
      break;
    }
    dbSetLeader(chosen, false);
  }
  // Runs after the new leader is set, so the old leader is removed along with the others: in that
  // example 5 and 7 go and 1 stays.
  for (int32_t slot = 0; slot < 4; ++slot) {
    const int32_t member = dbGetFormationSlotId(slot);
    if (member == 0) continue;
    dbClearCoupleLink(member);
    if (member != dbGetLeader()) dbRemoveFromFormation(member, true);
  }
}

// ---- The yes/no dialog ----

void advConfirmOpen(AdvConfirm* confirm, const char* text, float x, float y) {
  if (confirm == nullptr) return;
  // A dialog still open is closed first, so the structure holds one at a time. If the new one
  // cannot be made the pointer stays null, and advConfirmPoll answers that as a no.
  advConfirmClose(confirm);
  WndObject* d = uiAnswerCheckWindowCreate(text, x, y, -9999.0f, -9999.0f, 0.0f, 0.0f);
  if (d == nullptr) return;
  uiAnswerCheckWindowAddChoice(d, dbGetStrSystem(1), 1);
  uiAnswerCheckWindowAddChoice(d, dbGetStrSystem(2), 0);
  uiAnswerCheckWindowSetCursor(d, 1);
  confirm->dialog = d;
  confirm->x = x;
  confirm->y = y;
}

// Returns 1 for yes, -1 for no or cancel and 0 while undecided. A missing or dead dialog also
// gives -1, so a caller never waits for an answer that cannot come. The dialog is closed with the
// answer, so each answer has to be used when it is returned.
int32_t advConfirmPoll(AdvConfirm* confirm, bool playSound) {
  if (confirm == nullptr || confirm->dialog == nullptr || !wndIsAlive(confirm->dialog)) return -1;
  // Until the dialog is ready the cancel button is not read either.
  if (!uiAnswerCheckWindowIsReady(confirm->dialog)) return 0;
  int32_t value = 0;
  int32_t answer = 0;
  if (uiAnswerCheckWindowGetResult(confirm->dialog, &value)) {
    // The "no" choice carries 0, which would look like "undecided", so it is turned into -1.
    answer = value > 0 ? 1 : -1;
  } else if (const PadState* pad = padGet(0); pad != nullptr && padGetTrigger(pad, padCancelMask) != 0) {
    answer = -1;
  }
  if (answer == 0) return 0;
  advConfirmClose(confirm);
  if (playSound) wndPlaySystemSound(answer > 0 ? 0 : 2);
  return answer;
}

// May be called at any time and more than once; the dialog is tested for life because it can have
// gone on its own.
void advConfirmClose(AdvConfirm* confirm) {
  if (confirm == nullptr) return;
  if (confirm->dialog != nullptr && wndIsAlive(confirm->dialog)) uiAnswerCheckWindowClose(confirm->dialog);
  confirm->dialog = nullptr;
}
