/*
 * Keeps the list of objects that event scenes pause and resume, and drives the message timing, the
 * guide prompt, the enemy pop effect and the encounter-off effect. The works lie in the shared
 * dungeon block and count as present only while their task stands in the task table; otherwise the
 * lookups give null. Both script effects start their thread through the list and drop the script
 * from it when their task is destroyed. Scene begin and end work on a count per entry and have to
 * be called in pairs.
 */
#include "game/dungeon/DungeonDraw.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonObject.h"
#include "game/dungeon/DungeonObjectVS.h"
#include "game/dungeon/DungeonPartShift.h"
#include "game/dungeon/DungeonPlayer.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgSceneObjects.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/cwd/CwdLoader.h"
#include "script/loader/Stcm2Loader.h"
#include "ui/common/UiTransitions.h"
#include "ui/core/Wnd.h"

namespace {

// Compared with the summed frame steps, and the window closes only above it: with a step of 1 the
// 181st tick closes it.
constexpr float kRddMessageLife = 180.0f;
constexpr float kRddMessageMinimum = 15.0f;

PruvTaskManager* rddManager() { return gtfGetManager(); }

// The member's address exists as long as the shared block does, so the task table entry decides
// whether the work is in use. Null here is what turns the public functions into no-ops before
// creation and after the task is gone.
template <typename T>
T* rddWorkAt(int32_t entry, T DungeonShared::*member) {
  DungeonShared* s = rdMainGetShared();
  PruvTask** table = rdMainGetTaskTable();
  return s != nullptr && table != nullptr && table[entry] != nullptr ? &(s->*member) : nullptr;
}

// Undoes what listing the object did, according to its kind, then clears the entry so that its
// place can be taken again. The kind has to be read before the clear.
void rddRelease(RdDrawEntry& e) {
  switch (e.kind) {
    case kRdDrawScript:
      stcm2LoaderStop(static_cast<Stcm2LoaderSlot*>(e.object), true);
      break;
    case kRdDrawCwd:
      cwlStop(static_cast<CwdLoaderSlot*>(e.object), true);
      break;
    case kRdDrawWorld:
      rpgCoreSetWorldVisible(false);
      break;
    case kRdDrawTask:
      // The owner kills its task; forgetting only drops it from the list.
      break;
    case kRdDrawActor:
    case kRdDrawActorInObject: {
      auto* a = static_cast<RpgActor*>(e.object);
      if (a->unit != nullptr) rpgUnitHide(a->unit);
      break;
    }
    default:
      break;
  }
  e = RdDrawEntry{};
}

int rddDrawTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdDrawWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskCreate) {
    w->capacity = kRdDrawCapacity;
  } else if (type == kPruvTaskDestroy) {
    for (RdDrawEntry& e : w->entries) {
      if (e.object != nullptr) rddRelease(e);
    }
    // Cleared only while it still names this task, so a slot that already holds a newer task keeps
    // it.
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
  } else if (type >= kPruvTaskRun) {
    // The first run just marks the setup and suspends the task. Actors advance from the first run
    // after something enables it again.
    if (w->setUp == 0) {
      w->setUp = 1;
      m->DisableTask(task);
      return kPruvRunChildren;
    }
    rdDrawUpdateActors(w);
  }
  return kPruvRunChildren;
}

}  // namespace

// Takes the frame step once, so the listed actors advance by the same amount. The paused mark is
// not tested here: held actors are passed on as well.
void rdDrawUpdateActors(RdDrawWork* w) {
  if (w == nullptr) return;
  const float step = rdFrameStep();
  for (RdDrawEntry& e : w->entries) {
    // The actors' motions, turns and fades advance here and nowhere else in the field: an actor
    // left out of the list would never finish a motion it waits for.
    if (e.object != nullptr && (e.kind == kRdDrawActor || e.kind == kRdDrawActorInObject))
      rpgEventActorUpdate(static_cast<RpgActor*>(e.object), step);
  }
}

// ---- Event-object list ----

PruvTask* rdDrawCreate(PruvTask** slot, RdDrawWork* work) {
  if (work == nullptr) return nullptr;
  work->slot = slot;
  work->capacity = kRdDrawCapacity;
  PruvTask* t = rdMainCreateSubTask("RD_Draw", -100000, -100000, rddDrawTask, work);
  if (slot != nullptr) *slot = t;
  return t;
}

RdDrawWork* rdDrawGetWork() { return rddWorkAt(kRdEntryDraw, &DungeonShared::draw); }

// True means the object is in the list, whether added now or earlier. A second add changes nothing
// in the entry: its first kind and its pause count stay.
bool rdDrawListAdd(RdDrawWork* w, int32_t kind, void* object) {
  if (w == nullptr || object == nullptr) return false;
  // A capacity of 0 or one beyond the array falls back to the array's size, so the loop cannot
  // leave the entries.
  const int32_t cap = w->capacity > 0 && w->capacity <= kRdDrawCapacity ? w->capacity : kRdDrawCapacity;
  RdDrawEntry* free = nullptr;
  for (int32_t i = 0; i < cap; ++i) {
    RdDrawEntry& e = w->entries[i];
    if (e.object == object) return true;
    // The search goes on after the first free place, because the same object may stand further
    // back and must not be listed twice.
    if (e.object == nullptr && free == nullptr) free = &e;
  }
  if (free == nullptr) {
    // Warns once per work; later refusals just return false.
    if (w->warnedFull == 0) {
      w->warnedFull = 1;
      QV_LOG_WARN("dungeon: the event-object list is full (%d entries); further objects are not registered", cap);
    }
    return false;
  }
  *free = RdDrawEntry{};
  free->kind = kind;
  free->object = object;
  return true;
}

int32_t rdDrawCount(const RdDrawWork* w) {
  int32_t n = 0;
  if (w != nullptr) {
    for (const RdDrawEntry& e : w->entries) n += e.object != nullptr ? 1 : 0;
  }
  return n;
}

// Lists first and shows second, so an actor the list refuses stays as it was. A null actor is
// refused before its unit is read. Releasing the entry hides the unit again.
bool rdDrawAddActor(RpgActor* actor) {
  if (!rdDrawListAdd(rdDrawGetWork(), kRdDrawActor, actor)) return false;
  if (actor->unit != nullptr) rpgUnitShow(actor->unit);
  return true;
}
bool rdDrawAddTask(PruvTask* task) { return rdDrawListAdd(rdDrawGetWork(), kRdDrawTask, task); }
// The pointer serves as the entry's key; visibility is one switch for the whole world, turned off
// again when the entry is released.
bool rdDrawAddWorld(void* dungeonWork) {
  if (!rdDrawListAdd(rdDrawGetWork(), kRdDrawWorld, dungeonWork)) return false;
  rpgCoreSetWorldVisible(true);
  return true;
}

// True tells that the slot is listed, not that it runs: a failed start is logged and the entry
// stays.
bool rdDrawAddCwd(CwdLoaderSlot* slot, JsWorkRoot* binding) {
  if (!rdDrawListAdd(rdDrawGetWork(), kRdDrawCwd, slot)) return false;
  CwdSpawnArgs args;
  args.root = binding;
  if (cwlStart(slot, &args) < 0) QV_LOG_WARN("dungeon: the listed scene %s cannot start", cwlGetName(slot));
  return true;
}

// Returns the new thread, or -1 for a null or unlisted script. A slot that is already listed
// passes the add, so one script can be started repeatedly.
int32_t rdDrawStartScript(void* script, const char* label, int32_t priority) {
  auto* slot = static_cast<Stcm2LoaderSlot*>(script);
  if (slot == nullptr || !rdDrawListAdd(rdDrawGetWork(), kRdDrawScript, slot)) return -1;
  return stcm2LoaderStartThread(slot, label, priority);
}

// Releases by kind, so forgetting a script or scene also stops it and forgetting an actor hides
// its unit.
void rdDrawForget(void* object) {
  RdDrawWork* w = rdDrawGetWork();
  if (w == nullptr || object == nullptr) return;
  for (RdDrawEntry& e : w->entries) {
    if (e.object == object) rddRelease(e);
  }
}

namespace {

void rddHold(RdDrawEntry& e, bool hold) {
  // The dungeon lists a task by itself, the actor layer by its handle.
  if (e.kind == kRdDrawTask) {
    PruvTask* task = static_cast<PruvTask*>(e.object);
    rpgEventObjectHold(kRpgSceneTask, &task, hold);
  } else {
    rpgEventObjectHold(e.kind, e.object, hold);
  }
  e.paused = hold ? 1 : 0;
}

void rddSetShadowTasks(bool on) {
  PruvTaskManager* m = rddManager();
  PruvTask** table = rdMainGetTaskTable();
  if (m != nullptr && table != nullptr && table[kRdEntryObjectShadow] != nullptr) {
    if (on) m->EnableTask(table[kRdEntryObjectShadow]);
    else m->DisableTask(table[kRdEntryObjectShadow]);
  }
  if (on) rdObjectVSShadowEnable();
  else rdObjectVSShadowDisable();
}

// The kinds that a global scene counts but does not hold one by one.
bool rddSlotKind(int32_t kind) { return kind == kRdDrawScript || kind == kRdDrawCwd; }

}  // namespace

// Entries count nested scenes: the first begin takes a count from 0 to 1 and holds the object, a
// second one takes it to 2 and holds nothing new. The matching end needs the same global value: a
// script held by a begin with false would stay held if an end with true took its count to 0.
void rdDrawSceneBegin(bool global) {
  rdObjectVSPause();
  // Without a list only the global part runs: model scripts, works and weapon auras pause.
  rpgEventSceneBegin(nullptr, global);
  if (RdDrawWork* w = rdDrawGetWork()) {
    for (RdDrawEntry& e : w->entries) {
      if (e.object == nullptr) continue;
      // The count comes first in the condition so that it also rises for script and scene slots
      // that are not held.
      if (++e.pauseCount == 1 && !(global && rddSlotKind(e.kind))) rddHold(e, true);
    }
  }
  rddSetShadowTasks(false);
}

void rdDrawSceneEnd(bool global) {
  rdObjectVSResume();
  rpgEventSceneEnd(nullptr, global);
  if (RdDrawWork* w = rdDrawGetWork()) {
    for (RdDrawEntry& e : w->entries) {
      // An object listed while the scene was running has count 0 and was not held by it, so there
      // is nothing to resume.
      if (e.object == nullptr || e.pauseCount <= 0) continue;
      if (--e.pauseCount == 0 && !(global && rddSlotKind(e.kind))) rddHold(e, false);
    }
  }
  rddSetShadowTasks(true);
}

// ---- Message window timing ----

bool rdMessageWindowTick(RdMessageWindowWork* r, float step) {
  if (r == nullptr || r->open == 0) return false;
  r->openTime += step;
  // True is returned just on the tick that closes the window, after which the work is ready for
  // another one.
  if (r->openTime <= kRddMessageLife) return false;
  if (r->window != nullptr) wndDestroy(r->window);
  r->window = nullptr;
  r->open = 0;
  r->openTime = 0.0f;
  return true;
}

// Guards against dismissing a message at once: with a step of 1 it can go from the 16th tick on.
bool rdMessageWindowCanDismiss(const RdMessageWindowWork* r) {
  return r != nullptr && r->open != 0 && r->openTime > kRddMessageMinimum;
}

// ---- Guide message ----

namespace {

int32_t rddIgnore(WndObject*, uint32_t, int32_t, intptr_t) { return 0; }

// Leaves the object set, so a later step opens the prompt again for it.
void rddGuideClose(RdGuideMessageWork* w) {
  if (w->window != nullptr) wndDestroy(w->window);
  w->window = nullptr;
}

int rddGuideTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdGuideMessageWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    rddGuideClose(w);
    w->object = nullptr;
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
  } else if (type >= kPruvTaskRun) {
    rdGuideMessageStep(w);
  }
  return kPruvRunChildren;
}

}  // namespace

PruvTask* rdGuideMessageCreate(PruvTask** slot, RdGuideMessageWork* work) {
  if (work == nullptr) return nullptr;
  work->slot = slot;
  PruvTask* t = rdMainCreateSubTask("RD_GuideMessage", 50, 50, rddGuideTask, work);
  if (slot != nullptr) *slot = t;
  return t;
}

namespace {
RdGuideMessageWork* rddGuide() { return rddWorkAt(kRdEntryGuideMessage, &DungeonShared::guideMessage); }
}  // namespace

// Setting the same object again keeps its window. A change switches the old object's action off
// and closes the window, whose text belongs to the old one; the new window is left to the guide
// step.
void rdGuideMessageSetObject(RdObjectWork* object) {
  RdGuideMessageWork* w = rddGuide();
  if (w == nullptr || w->object == object) return;
  if (w->object != nullptr) {
    rdObjectSetAction(const_cast<RdObjectWork*>(static_cast<const RdObjectWork*>(w->object)), false);
    rddGuideClose(w);
  }
  w->object = object;
  if (object != nullptr) rdObjectSetAction(object, true);
}

RdObjectWork* rdGuideMessageGetObject() {
  RdGuideMessageWork* w = rddGuide();
  return w != nullptr ? const_cast<RdObjectWork*>(static_cast<const RdObjectWork*>(w->object)) : nullptr;
}
WndObject* rdGuideMessageGetWindow() {
  RdGuideMessageWork* w = rddGuide();
  return w != nullptr ? w->window : nullptr;
}
void rdGuideMessageClose() {
  if (RdGuideMessageWork* w = rddGuide()) rddGuideClose(w);
}
// Holds for the next prompt opened, which clears the flag.
void rdGuideMessageSetSilent() {
  if (RdGuideMessageWork* w = rddGuide()) w->flags |= kRdGuideSilent;
}

// Id 0 means the kind has no prompt string, and then the icon stands alone. An action text "Open"
// gives "#Icon[1]Open"; text too long for the buffer is cut and still terminated.
void rdGuideMessageText(uint32_t kind, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  const int32_t id = rdObjectPromptString(kind);
  const char* action = id != 0 ? dbGetStrDungeon(id) : nullptr;
  std::snprintf(out, size, "#Icon[%d]%s", 1, action != nullptr ? action : "");
}

// Opens the prompt once its object is set, the player has control and no part shift is running.
// Returns the system sound played, 7, or -1 when none was. A window already open stays open when
// control is lost; it closes through a change of object or an explicit close.
int32_t rdGuideMessageStep(RdGuideMessageWork* w) {
  if (w == nullptr) return -1;
  const auto* object = static_cast<const RdObjectWork*>(w->object);
  if (object == nullptr) {
    rddGuideClose(w);
    return -1;
  }
  if (!rdPlayerIsInControl() || rdPartShiftIsBusy() || w->window != nullptr) return -1;
  int32_t sound = -1;
  if ((w->flags & kRdGuideSilent) == 0) {
    gameCorePlaySystemSe(7);
    sound = 7;
  }
  w->flags &= ~kRdGuideSilent;
  rdGuideMessageText(object->kind, w->text, sizeof w->text);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "RD_GuideMessage";
  desc.style = 0x1E0;
  desc.frameType = 5;
  desc.x = 480.0f;
  desc.y = 415.5556f;
  desc.proc = rddIgnore;
  // The prompt is a word or two: it fades in with its window rather than after it.
  desc.transProc = uiTransWithText;
  w->window = wndCreate(&desc);
  if (w->window != nullptr) {
    wndSetFont(w->window, 0, 18, 22);
    wndSetUserData(w->window, w);
    wndSetTextColour(w->window, 7);
    wndSetTextString(w->window, w->text);
  }
  QV_LOG_INFO("dungeon: guide prompt for %s", rdObjectTaskName(object->kind));
  return sound;
}

// ---- Enemy pop effect ----

namespace {

int rddEnemyPopTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdEnemyPopWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskCreate) {
    // A script already stored in the work is kept; otherwise global script 0 is taken.
    if (w->script == nullptr) w->script = rpgCoreGetGlobalScript(0);
  } else if (type == kPruvTaskDestroy) {
    // Dropping the script from the list stops it, so this has to come before the pointer is
    // cleared.
    if (w->script != nullptr) rdDrawForget(w->script);
    w->script = nullptr;
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
  } else if (type >= kPruvTaskRun) {
    // The task's runs serve just to wait for the script to settle; afterwards the effect is driven
    // by the functions below.
    if (w->script == nullptr || stcm2LoaderIsSettled(static_cast<Stcm2LoaderSlot*>(w->script))) m->DisableTask(task);
  }
  return kPruvRunChildren;
}

Stcm2LoaderSlot* rddPopScript() {
  RdEnemyPopWork* w = rdEnemyPopGetWork();
  return w != nullptr ? static_cast<Stcm2LoaderSlot*>(w->script) : nullptr;
}

}  // namespace

PruvTask* rdEnemyPopCreate(PruvTask** slot, RdEnemyPopWork* work) {
  if (work == nullptr) return nullptr;
  work->slot = slot;
  PruvTask* t = rdMainCreateSubTask("RD_EnemyPop", 11100, 11100, rddEnemyPopTask, work);
  if (slot != nullptr) *slot = t;
  return t;
}

RdEnemyPopWork* rdEnemyPopGetWork() { return rddWorkAt(kRdEntryEnemyPop, &DungeonShared::enemyPop); }

// No script counts as ready, so a caller waiting for the effect is not held up by its absence.
bool rdEnemyPopIsReady() {
  Stcm2LoaderSlot* s = rddPopScript();
  return s == nullptr || stcm2LoaderIsSettled(s);
}

// Returns the script thread for the progress and finish queries, or -1 if the script is missing,
// unsettled or failed. The position goes into thread variables 4 to 6 and the enlarged radius into
// 7: radius 2 is passed as 3.
int32_t rdEnemyPopStart(float x, float y, float z, float radius) {
  Stcm2LoaderSlot* s = rddPopScript();
  if (s == nullptr || !stcm2LoaderIsSettled(s) || stcm2LoaderIsFailed(s)) return -1;
  const int32_t t = rdDrawStartScript(s, "main", 0);
  if (t < 0) return -1;
  stcm2LoaderSetThreadVarFloat(s, t, 4, x);
  stcm2LoaderSetThreadVarFloat(s, t, 5, y);
  stcm2LoaderSetThreadVarFloat(s, t, 6, z);
  stcm2LoaderSetThreadVarFloat(s, t, 7, radius * 1.5f);
  return t;
}

float rdEnemyPopProgress(int32_t thread) {
  Stcm2LoaderSlot* s = rddPopScript();
  if (s == nullptr || thread < 0) return 1.0f;
  const uint32_t* phase = stcm2LoaderGetThreadVar(s, thread, 3);
  if (phase == nullptr) return 1.0f;
  // Variable 7 still holds the radius written at the start while the phase is 0, so it is not read
  // as progress until the phase has moved on.
  if (*phase == 0) return 0.0f;
  const uint32_t* alpha = stcm2LoaderGetThreadVar(s, thread, 7);
  if (alpha == nullptr) return 1.0f;
  float v = 0.0f;
  // The variable is a raw 32-bit word: its bits are copied, since converting the number would turn
  // 0.5 into 1056964608.
  std::memcpy(&v, alpha, sizeof v);
  return v;
}

// Phase 2 is the end. A missing script, thread or variable also counts as finished, so nobody
// waits for an effect that does not run.
bool rdEnemyPopIsFinished(int32_t thread) {
  Stcm2LoaderSlot* s = rddPopScript();
  if (s == nullptr || thread < 0) return true;
  const uint32_t* phase = stcm2LoaderGetThreadVar(s, thread, 3);
  return phase == nullptr || *phase == 2;
}

// ---- Encounter-off effect ----

namespace {

int rddEncountOffTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdEncountOffWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskCreate) {
    if (w->script == nullptr) w->script = rpgCoreGetGlobalScript(2);
  } else if (type == kPruvTaskDestroy) {
    if (w->script != nullptr) rdDrawForget(w->script);
    w->script = nullptr;
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
  } else if (type >= kPruvTaskRun) {
    if (!rdEncountOffStep(w, task)) {
      QV_LOG_INFO("dungeon: the encounter-off effect ends");
      // Cleared before the kill is returned, so a reader of the slot sees the effect as over at
      // once.
      if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
      return kPruvKill;
    }
  }
  return kPruvRunChildren;
}

}  // namespace

PruvTask* rdEncountOffCreate(PruvTask** slot, RdEncountOffWork* work) {
  if (work == nullptr) return nullptr;
  work->slot = slot;
  // The work is reused for each run of the effect, so state and script go back to the start and
  // the create call fetches the script anew.
  work->state = 0;
  work->script = nullptr;
  PruvTask* t = rdMainCreateSubTask("RD_EncountOff", 90, 90, rddEncountOffTask, work);
  if (slot != nullptr) *slot = t;
  if (t != nullptr) QV_LOG_INFO("dungeon: the encounter-off effect runs");
  return t;
}

// True from creation on, including the time spent waiting for the script and suspended before the
// start.
bool rdEncountOffIsActive() {
  PruvTask** table = rdMainGetTaskTable();
  return table != nullptr && table[kRdEntryEncountOff] != nullptr;
}

// False ends the effect. State 0 waits for the script, 1 starts it, and 2 feeds it the player's
// values until it is done.
bool rdEncountOffStep(RdEncountOffWork* w, PruvTask* task) {
  if (w == nullptr) return false;
  auto* s = static_cast<Stcm2LoaderSlot*>(w->script);
  RpgActor* player = rdPlayerGetActor();
  switch (w->state) {
    case 0:
      // Without a script there is nothing to wait for: the grace period ends rather than blocking
      // encounters for the rest of the visit.
      if (s == nullptr || (stcm2LoaderIsSettled(s) && stcm2LoaderIsFailed(s))) return false;
      if (!stcm2LoaderIsSettled(s)) return true;
      w->state = 1;
      // Suspended here with state 1 set: the script starts on the first step after the task is
      // enabled again.
      if (PruvTaskManager* m = rddManager(); m != nullptr && task != nullptr) m->DisableTask(task);
      return true;
    case 1:
      w->state = 2;
      if (rdDrawStartScript(s, "main", 0) < 0) return false;
      stcm2LoaderSetGlobalInt(s, "nFrame", 90);
      if (player != nullptr) stcm2LoaderSetGlobalFloat(s, "fDistance", player->radius);
      // Goes straight on, so the script has the player's alpha and position in the same step that
      // starts it.
      [[fallthrough]];
    case 2: {
      if (player != nullptr) stcm2LoaderSetGlobalFloat(s, "fAlpha", player->transformSnapshot.colour[3]);
      if (stcm2LoaderIsScriptDone(s)) return false;
      if (player != nullptr) {
        // Points at the script's own variable, so the three coordinates are written in place each
        // step and the effect follows the player. A script without that variable is left alone.
        if (auto* pos = static_cast<float*>(stcm2LoaderFindGlobal(s, "afMainPos"))) {
          rpgActorGetPos(player, &pos[0], &pos[1], &pos[2]);
        }
      }
      return true;
    }
    default:
      return false;
  }
}
