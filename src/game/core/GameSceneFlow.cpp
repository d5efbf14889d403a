/*
 * Moves play from one scene to another through a record of hooks, and falls back when a scene
 * cannot be started. Leaving a scene runs the closing hooks; entering one resumes the play clocks
 * and calls its start hook, with the world base as the usual second choice and the title as the
 * last. A loaded game takes a longer path: a short-lived task reads the saved place when it is
 * destroyed, and the scene mode found there picks a scene directly or by walking the decision
 * rules. The hooks, their warning flags and the walk function are the shared state.
 */
#include "game/core/GameSceneFlow.h"

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbStoredNames.h"
#include "database/state/DbParty.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/core/GameTitle.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

// The values index both the name table and the warning flags, so a new entry needs its name at the
// same position. The title and game-over hooks have no entry because an empty one has a quiet
// default.
enum Hook {
  kHookEndArea,
  kHookEndWorld,
  kHookLeaveDungeon,
  kHookStopEvent,
  kHookBacklog,
  kHookWorld,
  kHookArea,
  kHookEvent,
  kHookDungeon,
  kHookEnding,
  kHookChapterSave,
  kHookNotice,
  kGameSceneFlowHookCount
};

constexpr const char* kGameSceneFlowHookNames[kGameSceneFlowHookCount] = {
    "area base end", "world base end", "dungeon leave", "event stop", "event backlog", "world base",
    "area base",     "event start",    "dungeon entry", "ending",     "chapter-end save", "mission notices",
};

GameSceneFlowHooks g_gameSceneFlowHooks;
bool g_warned[kGameSceneFlowHookCount] = {};

// The first call of an empty hook is logged; later ones stay quiet.
bool present(bool set, Hook h) {
  if (set) return true;
  if (!g_warned[h]) {
    g_warned[h] = true;
    QV_LOG_WARN("scene flow: nothing is registered for the %s yet; skipped", kGameSceneFlowHookNames[h]);
  }
  return false;
}

// The cursor holds the last rule found: null asks for the first match, anything else for the next
// one after it. A rule without a result gives a null block but a set cursor, and only both being
// null means the end. A replacement walk has to keep to this.
const uint8_t* dataWalk(int32_t kind, int32_t key, const void** cursor) {
  auto after = static_cast<DbRule>(*cursor);
  DbRule rule = after == nullptr ? dbRunDecision(kind, key, 0) : dbRunDecisionFrom(kind, key, 0, after);
  *cursor = rule;
  return rule == nullptr ? nullptr : dbDecisionGetResult(rule);
}

GameDecisionWalk g_walk = dataWalk;

void startTitle() {
  if (g_gameSceneFlowHooks.startTitle != nullptr)
    g_gameSceneFlowHooks.startTitle(0);
  else
    gameTitleStart(0);
}

void noticeBlock(bool on) {
  if (present(g_gameSceneFlowHooks.setNoticeBlock != nullptr, kHookNotice)) g_gameSceneFlowHooks.setNoticeBlock(on);
}

void clearBacklog() {
  if (present(g_gameSceneFlowHooks.clearEventBacklog != nullptr, kHookBacklog)) g_gameSceneFlowHooks.clearEventBacklog();
}

// No check is made of which scene is open, so each registered hook is called even when its own
// scene is not running and has to cope with that.
void closeCommon() {
  if (present(g_gameSceneFlowHooks.endArea != nullptr, kHookEndArea)) g_gameSceneFlowHooks.endArea();
  if (present(g_gameSceneFlowHooks.endWorld != nullptr, kHookEndWorld)) g_gameSceneFlowHooks.endWorld();
  if (present(g_gameSceneFlowHooks.leaveDungeonQuietly != nullptr, kHookLeaveDungeon)) g_gameSceneFlowHooks.leaveDungeonQuietly();
  if (present(g_gameSceneFlowHooks.stopEventPart != nullptr, kHookStopEvent)) g_gameSceneFlowHooks.stopEventPart();
}

// Play time runs from the moment the flow hands play to a scene: a new game's clocks start from zero,
// a loaded game's go on from its stored time. The pauses a scene makes around its own loads nest
// inside, and a scene that resumes the clocks again as it opens finds them running.
bool handPlayTo(bool present) {
  // Callers join this to the start hook with &&, so the clocks resume before the scene starts, and
  // an empty hook leaves them alone. An area that fails and gives way to the world base comes
  // through here twice.
  if (present) dbResumePlayTime();
  return present;
}

// Each start falls back to the title when its scene cannot be reached, so the player is never left
// without a scene.
bool enterWorld() {
  // The last stop before the title. False means the title was started instead, so a caller has
  // nothing more to start.
  if (handPlayTo(present(g_gameSceneFlowHooks.startWorld != nullptr, kHookWorld)) && g_gameSceneFlowHooks.startWorld()) return true;
  QV_LOG_WARN("scene flow: the world base did not start; back to the title");
  startTitle();
  return false;
}

// Only reports failure and starts nothing in its place; the fallback is left to the caller.
bool tryArea(int32_t area) {
  return handPlayTo(present(g_gameSceneFlowHooks.startArea != nullptr, kHookArea)) && g_gameSceneFlowHooks.startArea(area);
}

bool tryDungeon(int32_t dungeon, int32_t part, int32_t event) {
  return handPlayTo(present(g_gameSceneFlowHooks.enterDungeon != nullptr, kHookDungeon)) &&
         g_gameSceneFlowHooks.enterDungeon(dungeon, part, event, 0);
}

// True means the rule was of a known kind and has been dealt with, even if its scene failed and a
// fallback took over. Returning false there would let the walk go on and start a second scene on
// top. An unknown kind gives false, which passes the turn to the next rule.
bool act(const uint8_t* block) {
  const int32_t kind = dbDecisionResultKind(block);
  const int32_t a0 = dbDecisionResultArg(block, 0);
  switch (kind) {
    case kGameDecisionWorld:
      QV_LOG_INFO("scene flow: to the world base");
      enterWorld();
      return true;
    case kGameDecisionArea:
      QV_LOG_INFO("scene flow: to area %d", a0);
      if (!tryArea(a0)) enterWorld();
      return true;
    case kGameDecisionEvent:
      QV_LOG_INFO("scene flow: event %d", a0);
      // A failed event goes straight to the title, unlike an area or a dungeon, which try the
      // world base first.
      if (!(handPlayTo(present(g_gameSceneFlowHooks.startEvent != nullptr, kHookEvent)) && g_gameSceneFlowHooks.startEvent(a0))) {
        QV_LOG_WARN("scene flow: event %d did not start; back to the title", a0);
        startTitle();
      }
      return true;
    case kGameDecisionDungeon:
      QV_LOG_INFO("scene flow: to dungeon %d part %d", a0, dbDecisionResultArg(block, 1));
      if (!tryDungeon(a0, dbDecisionResultArg(block, 1), dbDecisionResultArg(block, 2))) enterWorld();
      return true;
    default:
      return false;
  }
}

// Suppose the first rule has an unknown kind, the second has no result and the third names area 5:
// act refuses the first, the null block of the second is skipped because the cursor is still set,
// and the third starts the area and returns 1. Running out of rules starts the title and returns
// 0. A 1 therefore says that a rule was acted on, not that its scene opened.
int32_t walkAndAct(int32_t kind, int32_t key) {
  const void* cursor = nullptr;
  for (const uint8_t* block = g_walk(kind, key, &cursor); block != nullptr || cursor != nullptr;
       block = g_walk(kind, key, &cursor)) {
    if (block != nullptr && act(block)) return 1;
  }
  QV_LOG_WARN("scene flow: no decision rule applies (kind %d, key %d); back to the title", kind, key);
  startTitle();
  return 0;
}

int resumeTask(PruvTaskManager*, int type, PruvTask*) {
  if (type == kPruvTaskCreate) return kPruvRunChildren;
  // The first run only asks to be killed, and the real work waits for the destroy call. Whatever
  // destroys the task triggers the resume, so killing it is not a way to cancel.
  if (type == kPruvTaskDestroy) {
    gameCoreResumeSavedPlace();
    return kPruvRunChildren;
  }
  return kPruvKill;
}

}  // namespace

void gameSceneFlowRegister() {
  // Starts from the current record so that hooks set earlier survive. A later
  // gameSceneFlowSetHooks replaces the whole record, this field included, unless its caller copies
  // it in the same way.
  GameSceneFlowHooks flow = gameSceneFlowGetHooks();
  flow.setNoticeBlock = dbHoldMissionNotice;
  gameSceneFlowSetHooks(flow);
}

void gameSceneFlowSetHooks(const GameSceneFlowHooks& hooks) {
  g_gameSceneFlowHooks = hooks;
  // New hooks bring a fresh set of warnings, so one that is still empty is logged again.
  for (bool& w : g_warned) w = false;
}

const GameSceneFlowHooks& gameSceneFlowGetHooks() { return g_gameSceneFlowHooks; }

void gameSceneFlowSetDecisionWalk(GameDecisionWalk walk) { g_walk = walk != nullptr ? walk : dataWalk; }

// Closes without starting anything, and leaves the event backlog as it is; the next scene is up to
// the caller.
bool gameCoreCloseScenes() {
  closeCommon();
  gameCoreSetDofEnable(false);
  gameCoreSetBloomEnable(false);
  gameCoreSetGlareEnable(false);
  gameCoreSetPostFlag100(false);
  gameCoreSetPostFlag200(false);
  return true;
}

bool gameCoreReturnToTitle() {
  // The mode is checked before anything is closed, so a refused call leaves the running scene
  // untouched. Mode 8 is refused although its neighbours are accepted.
  const int32_t mode = gameCoreGetSceneMode();
  switch (mode) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
      break;
    default:
      QV_LOG_INFO("scene flow: no return to the title from scene mode %d", mode);
      return false;
  }
  QV_LOG_INFO("scene flow: returning to the title from scene mode %d", mode);
  closeCommon();
  clearBacklog();
  startTitle();
  mmSeStopAll(0);
  // Holds mission notices from here on; gameCoreResumeSavedPlace lifts the hold when a loaded game
  // goes on.
  noticeBlock(true);
  return true;
}

bool gameCoreResumeLoadedGame() {
  QV_LOG_INFO("scene flow: resuming the loaded game");
  mmBgmStop(1, 0);
  mmVoiceStopAll(0);
  closeCommon();
  clearBacklog();
  PruvTaskManager* manager = gtfGetManager();
  PruvTask* task = manager != nullptr && gtfWork() != nullptr
                       ? manager->CreateTask(gtfWork(), 0, kGameResumeTaskName, 0, 0, resumeTask, nullptr)
                       : nullptr;
  // Comes before the direct resume below, so a scene entered there finds the stored names already
  // localised.
  dbLocaliseStoredNames();
  // Covers a missing manager, a missing work task and a refused creation alike; without this the
  // scenes would be closed and none opened.
  if (task == nullptr) {
    QV_LOG_WARN("scene flow: no resume task; resuming at once");
    gameCoreResumeSavedPlace();
  }
  return true;
}

// Looks up whether the ids exist at the same time as it reads them, so gameCoreResumeAt can choose
// between area, dungeon and world base from the record alone.
GameSavedPlace gameCoreReadSavedPlace() {
  GameSavedPlace p;
  p.sceneMode = dbGetSavedSceneMode();
  p.areaId = dbGetCurrentAreaId();
  p.areaExists = dbSearchArea(p.areaId) != nullptr;
  p.dungeonId = dbGetEnteredDungeonId();
  p.dungeonExists = dbSearchDungeon(p.dungeonId) != nullptr;
  p.chapterKey = dbGetGameVar(kGameChapterKeyVar);
  return p;
}

void gameCoreResumeSavedPlace() {
  noticeBlock(false);
  gameCoreResumeAt(gameCoreReadSavedPlace());
}

// If the saved mode is the area base and area 12 is not in the table, areaExists is false, tryArea
// is not called and the world base starts; if that fails too, the title does. A mode without a
// case of its own goes to the default decision walk.
void gameCoreResumeAt(const GameSavedPlace& place) {
  QV_LOG_INFO("scene flow: the loaded game resumes by scene mode %d", place.sceneMode);
  switch (place.sceneMode) {
    case kGameSceneWorldBase:
      enterWorld();
      break;
    case kGameSceneAreaBase:
      if (place.areaExists && tryArea(place.areaId)) break;
      QV_LOG_INFO("scene flow: area %d cannot be entered; the world base instead", place.areaId);
      enterWorld();
      break;
    case kGameSceneDungeon:
      // Id 0 re-enters the saved dungeon as a resume: no heal, no entry counted, the saved base kept.
      if (place.dungeonExists && tryDungeon(0, 0, 0)) break;
      QV_LOG_INFO("scene flow: dungeon %d cannot be entered; the world base instead", place.dungeonId);
      enterWorld();
      break;
    case kGameSceneChapterSave:
      gameCoreResumeByDecision(place.chapterKey);
      break;
    default:
      gameCoreResumeDefault();
      break;
  }
}

int32_t gameCoreResumeByDecision(int32_t key) { return walkAndAct(kGameDecisionTriggerKey, key); }

int32_t gameCoreResumeDefault() { return walkAndAct(0, 0); }

bool gameCoreStartWorldBase() { return enterWorld(); }

bool gameCoreStartEnding() {
  closeCommon();
  clearBacklog();
  // The start hook's result is not looked at, so only an empty hook leads to the title, and the
  // function returns true either way.
  if (present(g_gameSceneFlowHooks.startEnding != nullptr, kHookEnding)) {
    g_gameSceneFlowHooks.startEnding();
  } else {
    startTitle();
  }
  return true;
}

bool gameCoreStartChapterSave() {
  closeCommon();
  clearBacklog();
  // Done ahead of the branch, so the party is recovered whether the prompt or the next decision
  // follows.
  dbRecoverParty();
  if (present(g_gameSceneFlowHooks.startChapterSave != nullptr, kHookChapterSave)) {
    g_gameSceneFlowHooks.startChapterSave();
  } else {
    // Without the prompt the story goes on as the prompt would after it.
    gameCoreResumeByDecision(dbGetGameVar(kGameChapterKeyVar));
  }
  return true;
}

// Does not close the scenes that are open, unlike the ending and the chapter save. False means the
// area was not entered, even when the world base has started in its place.
bool gameCoreStartAreaBase(int32_t areaId) {
  QV_LOG_INFO("scene flow: to area %d", areaId);
  if (tryArea(areaId)) return true;
  enterWorld();
  return false;
}

bool gameCoreEnterDungeonWith(int32_t dungeonId, int32_t part, int32_t pendingEvent, int32_t flags) {
  QV_LOG_INFO("scene flow: to dungeon %d part %d", dungeonId, part);
  // Calls the hook itself rather than through tryDungeon, which passes 0 where the caller's flags
  // have to go.
  if (handPlayTo(present(g_gameSceneFlowHooks.enterDungeon != nullptr, kHookDungeon)) &&
      g_gameSceneFlowHooks.enterDungeon(dungeonId, part, pendingEvent, flags))
    return true;
  enterWorld();
  return false;
}

void gameCoreFallBackToTitle(const char* why) {
  QV_LOG_WARN("scene flow: %s; back to the title", why != nullptr ? why : "nothing to go on with");
  startTitle();
}

// An empty hook reads as no game over, without a warning, so this can be polled freely.
bool gameCoreIsGameOverActive() { return g_gameSceneFlowHooks.gameOverActive != nullptr && g_gameSceneFlowHooks.gameOverActive(); }
