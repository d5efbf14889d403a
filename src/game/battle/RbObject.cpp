// RB_ObjectCore, RB_Object and RB_MakerAura: the battle field's gems, fever crystal and effects, and the
// party's aura look.

#include "game/battle/RbObject.h"

#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/core/DbShared.h"
#include "database/state/DbActionResult.h"
#include "database/state/DbChara.h"
#include "database/state/DbProgress.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbField.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbSubTask.h"
#include "game/battle/RbTurn.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/math/Frustum.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/util/Random.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsWork.h"

namespace {

constexpr int32_t kRboCorePriority = 9000;
constexpr int32_t kRboObjectPriority = 8999;
constexpr int32_t kRboAuraPriority = 8900;
constexpr int32_t kRboThreadPriority = 200;
constexpr int32_t kRboShadowSprite = 304;
constexpr int32_t kRboGemFormationEffect = 115;
constexpr float kRboFade = 15.0f;
constexpr float kRboGemSize = 0.2f;
constexpr float kRboFeverSize = 0.3f;
constexpr float kRboFeverHeight = 2.4f;
constexpr float kRboViewRadius = 3.0f;
constexpr int32_t kRboPickUpCue = 12;
// Script thread variables of an object.
constexpr int32_t kRboVarIndex = 2;
// Used in both directions. A gem or fever script is sent 1 here to tell it to end, while an
// effect's script is taken as finished once this variable reads 2.
constexpr int32_t kRboVarEnd = 3;
// Three variables in a row, 4 to 6, take x, y and z, so the scale can start no lower than 7.
constexpr int32_t kRboVarX = 4;
constexpr int32_t kRboVarScale = 7;

// Indexed by object type, so the order must follow the type numbers. The five gem types share one
// task name.
const char* const kRboNames[kRbObjectTypes] = {"RB_GEM",  "RB_GEM",          "RB_GEM",         "RB_GEM",
                                               "RB_GEM",  "RB_FEVER",        "RB_FEVER_EFFECT", "RB_GEM_EFFECT"};

int rboCoreTask(PruvTaskManager* m, int mode, PruvTask* task);
int rboObjectTask(PruvTaskManager* m, int mode, PruvTask* task);

// The callback is compared before the work is cast, so a slot that is empty or holds another task
// gives null. Callers have to expect null whenever the core task is not there.
RbObjectCoreWork* rboCore() {
  PruvTask** tasks = rbMainGetSubTasks();
  const PruvTask* t = tasks != nullptr ? tasks[kRbTaskObjectCore] : nullptr;
  if (t == nullptr || t->callback != rboCoreTask) return nullptr;
  return static_cast<RbObjectCoreWork*>(rbSubTaskWork(kRbTaskObjectCore));
}

bool rboValidType(int32_t type) { return type >= 0 && type < kRbObjectTypes; }

TweenCurve rboTrack(float from, float to, float frames) {
  TweenCurve c;
  c.type = kTweenEaseOut;
  c.start = from;
  c.end = to;
  c.duration = frames;
  return c;
}

// Time is clamped to the duration: with a step of 2, a 15-frame fade goes from 14 to 15, not 16.
// The vanishing state relies on this end point to see that the fade is over.
void rboAdvance(RbObjectWork* o) {
  const float step = rbFrameStep();
  o->appear.time = std::fmin(o->appear.time + step, o->appear.duration);
  o->pulse.time = std::fmin(o->pulse.time + step, o->pulse.duration);
}

// Effects are left out of the write because their end variable is the one rbObjectIsEffectDone
// reads. Setting the thread to -1 makes a second call harmless, which matters because both
// collecting and destroying an object come through here.
void rboEndScript(RbObjectWork* o) {
  RbObjectCoreWork* c = rboCore();
  if (o->thread >= 0 && rboValidType(o->type) && o->type != kRbObjectFeverEffect && o->type != kRbObjectGemEffect &&
      c != nullptr)
    stcm2LoaderSetThreadVarInt(c->scripts[o->type], o->thread, kRboVarEnd, 1);
  o->thread = -1;
}

// On failure the thread stays at -1, and rboStep takes that as the sign to try again. Index and
// position are written once, at the start; only the scale is refreshed while the object is live.
void rboStartScript(RbObjectWork* o) {
  RbObjectCoreWork* c = rboCore();
  Stcm2LoaderSlot* s = c != nullptr && rboValidType(o->type) ? c->scripts[o->type] : nullptr;
  if (s == nullptr) return;  // without its script the object only stands there
  const int32_t t = rbDrawStartThread(s, "main", kRboThreadPriority);
  if (t < 0) return;
  o->thread = t;
  stcm2LoaderSetThreadVarInt(s, t, kRboVarIndex, o->index);
  const float p[3] = {o->x, o->y, o->z};
  for (int32_t i = 0; i < 3; ++i) stcm2LoaderSetThreadVarFloat(s, t, kRboVarX + i, p[i]);
}

// Out of view the script's work neither runs nor draws; the object itself goes on. A work in view is
// left to whoever else sets its run flags, once it has been given back.
void rboHideOffView(RbObjectWork* o) {
  if (o->thread < 0 || !rboValidType(o->type)) return;
  const bool hidden = rbObjectIsOffView(o);
  if (hidden || o->offView != 0) JS_WorkSetRunFlags(o->thread, hidden, hidden, hidden);
  o->offView = hidden ? 1 : 0;
}

// True when the task is to end.
bool rboStep(RbObjectWork* o) {
  // An object goes from created through starting to live, then collected and vanishing. Starting
  // falls through into live, so a new object gets its first live update in the same step. Pausing
  // holds the live and vanishing states only; the other three still move on.
  switch (o->state) {
    case kRbObjectCreated:
      o->state = kRbObjectStarting;
      return false;
    case kRbObjectStarting: {
      RbObjectCoreWork* c = rboCore();
      // With no script the object goes live without a thread. With a script whose thread can't be
      // started it stays in the starting state, where rbObjectGetLive does not return it, so it
      // can't be picked up yet.
      if (c != nullptr && rboValidType(o->type) && c->scripts[o->type] != nullptr) {
        rboStartScript(o);
        if (o->thread < 0) return false;  // retried next frame
      }
      // Only gems and the fever crystal get a shadow. A failed setup leaves shadowReady at 0, and
      // the object goes live without one.
      if (o->type >= kRbObjectGemFirst && o->type <= kRbObjectFever) rbObjectSetupShadow(o);
      o->state = kRbObjectLive;
      [[fallthrough]];
    }
    case kRbObjectLive:
      if ((o->flags & kRbObjectPaused) != 0) return false;
      rboHideOffView(o);
      rboAdvance(o);
      if (o->thread >= 0 && rboValidType(o->type)) {
        if (RbObjectCoreWork* c = rboCore())
          stcm2LoaderSetThreadVarFloat(c->scripts[o->type], o->thread, kRboVarScale, rbObjectGetScale(o));
      }
      // Effects are not picked up, so this check is what ends a gem effect. It moves on to the
      // same fade-out as a collected gem.
      if (o->type == kRbObjectGemEffect && rbObjectIsEffectDone(o)) o->state = kRbObjectCollected;
      return false;
    case kRbObjectCollected: {
      o->state = kRbObjectVanishing;
      rboEndScript(o);
      // The fade-out begins at the value the fade-in would have one step later. An object
      // collected at frame 5 of 15, with a step of 1, shrinks from its size at frame 6 instead of
      // jumping to full size first.
      TweenCurve ahead = o->appear;
      ahead.time = std::fmin(ahead.time + rbFrameStep(), ahead.duration);
      o->appear = rboTrack(tweenGetValue(ahead), 0.0f, kRboFade);
      return false;
    }
    default:
      if ((o->flags & kRbObjectPaused) != 0) return false;
      rboAdvance(o);
      // True makes the task callback return kPruvKill once the fade-out has run its full length.
      return o->appear.time >= o->appear.duration;
  }
}

int rboObjectTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* o = static_cast<RbObjectWork*>(rbSubTaskWorkOf(m, task));
  if (o == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate:
      break;
    case kPruvTaskDestroy:
      rboEndScript(o);
      o->shadowReady = 0;
      // The task slot is cleared only if it still holds this task. Nulling handleSlot then marks
      // the pool entry as free, since rbObjectAlloc and rbObjectGetWork both go by that pointer.
      if (o->handleSlot != nullptr && *o->handleSlot == task) *o->handleSlot = nullptr;
      o->handleSlot = nullptr;
      break;
    default:
      if (rboStep(o)) return kPruvKill;
      break;
  }
  return kPruvRunChildren;
}

// Sets the pause flag on the pool entries in use and suspends or resumes the scripts in the draw
// list. Both are needed: the flag stops the fades stepped here, while the scripts run on their own
// threads.
void rboSetPaused(bool paused) {
  RbObjectCoreWork* c = rboCore();
  if (c == nullptr) return;
  for (RbObjectWork& o : c->objects) {
    if (o.handleSlot == nullptr) continue;
    if (paused) o.flags |= kRbObjectPaused;
    else o.flags &= ~kRbObjectPaused;
  }
  RbDrawWork* d = rbDrawGetWork();
  for (Stcm2LoaderSlot* s : c->scripts) {
    if (s == nullptr || d == nullptr) continue;
    if (paused) rpgEventObjectsSuspendOne(&d->list, s);
    else rpgEventObjectsResumeOne(&d->list, s);
  }
}

// Candidate cells of the arena for a gem: never the centre, clear of the edge and of standing actors.
int32_t rboCandidates(float radius, float (*out)[2]) {
  // The grid has 16 by 16 cells, one unit apart, from -8 to 7 on both axes. Without the centre
  // that is at most 255, so the caller's array must have room for that many. With a radius of 6
  // the limit is 5.3: cell (3, 4) at distance 5 passes, (4, 4) at about 5.66 does not.
  int32_t n = 0;
  for (int32_t i = 0; i < 16; ++i) {
    for (int32_t j = 0; j < 16; ++j) {
      const float x = static_cast<float>(i - 8), z = static_cast<float>(j - 8);
      if (i == 8 && j == 8) continue;
      if (std::sqrt(x * x + z * z) > radius - kRboGemSize - 0.5f) continue;
      if (!rbCollisionIsFree(x, 0.0f, z, kRboGemSize)) continue;
      out[n][0] = x;
      out[n][1] = z;
      ++n;
    }
  }
  return n;
}

// The first step places the gems and sets both states to on, which overwrites a request made
// before it. The second step does nothing. From the third on, a difference between requested and
// shown state is applied once and then recorded.
void rboCoreStep(RbObjectCoreWork* c) {
  switch (c->state) {
    case 0:
      rbObjectPlaceGems();
      c->shownState = c->requestedState = 1;
      c->state = 1;
      return;
    case 1:
      c->state = 2;
      return;
    default:
      if (c->requestedState != c->shownState) {
        if (c->requestedState != 0) rbObjectsOn();
        else rbObjectsOff();
        c->shownState = c->requestedState;
      }
      return;
  }
}

int rboCoreTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* c = static_cast<RbObjectCoreWork*>(rbSubTaskWorkOf(m, task));
  if (c == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate:
      for (int32_t t = 0; t < kRbObjectTypes; ++t) {
        void* s = t <= kRbObjectFever ? rbMainGetGemScript(t)
                                      : (t == kRbObjectFeverEffect ? rbMainGetFeverEffectScript() : rbMainGetGemEffectScript());
        c->scripts[t] = static_cast<Stcm2LoaderSlot*>(s);
      }
      break;
    case kPruvTaskDestroy:
      // Each script is taken out of drawing before its pointer is dropped. This has to come before
      // rbSubTaskEnd, which is handed the work that holds the pointers.
      for (Stcm2LoaderSlot*& s : c->scripts) {
        if (s != nullptr) rbDrawForget(s);
        s = nullptr;
      }
      rbSubTaskEnd(task, c);
      break;
    default:
      rboCoreStep(c);
      break;
  }
  return kPruvRunChildren;
}

}  // namespace

PruvTask* rbObjectCoreCreate(BattleWork* battle, PruvTask** slot) {
  return rbSubTaskCreate(battle, slot, "RB_ObjectCore", kRboCorePriority, kRboCorePriority, rboCoreTask,
                         sizeof(RbObjectCoreWork));
}

RbObjectCoreWork* rbObjectCoreGetWork() { return rboCore(); }

// Gives the script only once it has settled, so null can also mean that it is not ready yet. The
// objects themselves read the raw pointer and retry instead.
Stcm2LoaderSlot* rbObjectCoreGetScript(int32_t type) {
  RbObjectCoreWork* c = rboCore();
  if (c == nullptr || !rboValidType(type)) return nullptr;
  Stcm2LoaderSlot* s = c->scripts[type];
  return s != nullptr && stcm2LoaderIsSettled(s) ? s : nullptr;
}

// Only records the wish; the core task acts on it in its own step. Use rbObjectsForceOn where the
// objects must be on at once.
void rbObjectsRequest(bool on) {
  if (RbObjectCoreWork* c = rboCore()) c->requestedState = on ? 1 : 0;
}

// Both states are set to 1 after the switch, so an earlier request for off is dropped and the
// core's next step finds nothing to change.
void rbObjectsForceOn() {
  RbObjectCoreWork* c = rboCore();
  if (c == nullptr) return;
  rbObjectsOn();
  c->shownState = c->requestedState = 1;
}

// The shadows are drawn by a task of their own, which the pause flags do not reach, so it has to
// be switched here along with the objects.
void rbObjectsOn() {
  rboSetPaused(false);
  if (BattleWork* w = rbMainGetWork(); w != nullptr && w->objectShadowTask != nullptr)
    rbSubTaskSetEnabled(w->objectShadowTask, true);
}

void rbObjectsOff() {
  rboSetPaused(true);
  if (BattleWork* w = rbMainGetWork(); w != nullptr && w->objectShadowTask != nullptr)
    rbSubTaskSetEnabled(w->objectShadowTask, false);
}

// Returns a taken but blank entry that the caller must pass to rbObjectInit, or null when the pool
// is full or the core is not there. The new task becomes a child of the core task.
RbObjectWork* rbObjectAlloc() {
  RbObjectCoreWork* c = rboCore();
  PruvTask** tasks = rbMainGetSubTasks();
  PruvTaskManager* m = gtfGetManager();
  if (c == nullptr || tasks == nullptr || m == nullptr || c->handleSlot == nullptr || *c->handleSlot == nullptr)
    return nullptr;
  for (int32_t i = 0; i < kRbObjectPool; ++i) {
    PruvTask** slot = &tasks[kRbTaskObjectFirst + i];
    // Both marks must be clear: the battle's task slot and the entry's own handleSlot. Either one
    // set means the entry is still in use.
    if (*slot != nullptr || c->objects[i].handleSlot != nullptr) continue;
    RbObjectWork* o = &c->objects[i];
    std::memset(static_cast<void*>(o), 0, sizeof *o);
    o->index = i;
    // After the clearing, thread and gemKind need their own empty values, because 0 counts as a
    // valid thread number and is also a gem kind.
    o->thread = -1;
    o->gemKind = kRbObjectNoGem;
    o->handleSlot = slot;
    *slot = m->CreateTask(*c->handleSlot, 0, "RB_Object", kRboObjectPriority, kRboObjectPriority, rboObjectTask, o);
    if (*slot == nullptr) {
      // Without this the entry would count as taken although no task exists to free it.
      o->handleSlot = nullptr;
      return nullptr;
    }
    return o;
  }
  return nullptr;
}

// Accepts null, so the spawn functions can pass on a failed rbObjectAlloc unchecked. The pulse
// starts flat at 1, which leaves the scale to the 15-frame fade-in alone. Callers that need a gem
// kind must set it afterwards, as this resets it.
void rbObjectInit(RbObjectWork* o, int32_t type, float x, float y, float z, int32_t key, float size) {
  if (o == nullptr) return;
  o->state = kRbObjectCreated;
  o->type = type;
  o->x = x;
  o->y = y;
  o->z = z;
  o->key = key;
  o->size = size;
  o->thread = -1;
  o->gemKind = kRbObjectNoGem;
  o->appear = rboTrack(0.0f, 1.0f, kRboFade);
  o->pulse = rboTrack(1.0f, 1.0f, 0.0f);
  PruvTaskManager* m = gtfGetManager();
  if (m != nullptr && o->handleSlot != nullptr && *o->handleSlot != nullptr)
    m->RenameTask(*o->handleSlot, rboValidType(type) ? kRboNames[type] : "RB_Object_TypeNon");
}

RbObjectWork* rbObjectSpawnGemEffect(float x, float y, float z) {
  RbObjectWork* o = rbObjectAlloc();
  rbObjectInit(o, kRbObjectGemEffect, x, y, z, 0, kRboGemSize);
  return o;
}

// The crystal goes to the centre if that is free, and also when the battle marker can't be read.
// Otherwise the grid is searched for the free cell nearest the centre; if none is found, the
// centre is used after all.
RbObjectWork* rbObjectSpawnFever() {
  RbObjectWork* o = rbObjectAlloc();
  if (o == nullptr) return nullptr;
  float cx = 0.0f, cy = 0.0f, cz = 0.0f, radius = 0.0f;
  float spot[2] = {0.0f, 0.0f};
  if (rpgCoreGetBattleMarker(&cx, &cy, &cz, &radius) && !rbCollisionIsFree(0.0f, kRboFeverHeight, 0.0f, kRboFeverSize)) {
    float best = -1.0f;
    for (int32_t i = 0; i < 16; ++i) {
      for (int32_t j = 0; j < 16; ++j) {
        const float x = static_cast<float>(i - 8), z = static_cast<float>(j - 8);
        const float d = std::sqrt(x * x + z * z);
        if (d > radius - 0.7f || !rbCollisionIsFree(x, 0.0f, z, kRboFeverSize)) continue;
        // A negative best means nothing has been found yet. Only a strictly smaller distance
        // replaces a find, so the earlier cell wins a tie: with the centre blocked and its four
        // neighbours free, (-1, 0) is kept over (0, -1).
        if (best < 0.0f || d < best) {
          best = d;
          spot[0] = x;
          spot[1] = z;
        }
      }
    }
  }
  rbObjectInit(o, kRbObjectFever, spot[0], kRboFeverHeight, spot[1], 0, kRboFeverSize);
  QV_LOG_INFO("battle: the fever crystal appears at (%.1f, %.1f)", spot[0], spot[1]);
  return o;
}

RbObjectWork* rbObjectSpawnFeverEffect(const RbObjectWork* fever) {
  if (fever == nullptr) return nullptr;
  RbObjectWork* o = rbObjectAlloc();
  rbObjectInit(o, kRbObjectFeverEffect, fever->x, fever->y, fever->z, 0, fever->size);
  // The camera moves only if the effect really got an object.
  if (o != nullptr) rbCameraMoveTarget(fever->x, fever->y, fever->z, false, -1.0f);
  return o;
}

// Builds the shadow once from the collision ground below the object, so it does not follow later
// changes of position. True means there is something to draw; with no collision work or no ground
// hit it returns false.
bool rbObjectSetupShadow(RbObjectWork* o) {
  const RbCollisionWork* c = rbCollisionGetWork();
  if (o == nullptr || c == nullptr) return false;
  o->shadowReady = 0;
  rpgShadowInit(&o->shadow);
  // The collision keeps 12 floats a triangle (corners, then the normal); the projector takes corners.
  constexpr int32_t kChunk = 64;
  RpgGroundTriangle chunk[kChunk];
  rpgShadowSetup(&o->shadow, o->x, 0.0f, o->z, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0, nullptr);
  const int32_t total = c->ground.triangles != nullptr ? c->ground.count : 0;
  // The triangles go through a fixed buffer of 64 at a time: 150 of them are added as 64, 64 and
  // 22. The source advances by 12 floats a triangle, and only the corners are copied.
  for (int32_t first = 0; first < total; first += kChunk) {
    const int32_t n = total - first < kChunk ? total - first : kChunk;
    for (int32_t k = 0; k < n; ++k) std::memcpy(chunk[k].p, c->ground.triangles + 12 * (first + k), sizeof chunk[k].p);
    rpgShadowAddTriangles(&o->shadow, 0.5f, 0.5f, n, chunk);
  }
  if (o->shadow.vertexCount == 0) return false;
  const UiSpriteSlot* icon = dbGetUiSprite(kRboShadowSprite);
  if (icon != nullptr) {
    // Moves the texture coordinates from 0..1 into the sprite's own rectangle within its texture.
    // With uMin 0.25 and uMax 0.5, a u of 0.5 becomes 0.375.
    for (int32_t i = 0; i < o->shadow.vertexCount; ++i) {
      RpgShadowVertex& v = o->shadow.vertices[i];
      v.u = icon->uMin + v.u * (icon->uMax - icon->uMin);
      v.v = icon->vMin + v.v * (icon->vMax - icon->vMin);
    }
  }
  o->shadowReady = 1;
  return true;
}

int rboShadowDraw(PruvTaskManager*, int mode, PruvTask*) {
  if (mode < kPruvTaskRun) return kPruvRunChildren;
  const UiSpriteSlot* icon = dbGetUiSprite(kRboShadowSprite);
  if (icon == nullptr || icon->texture == nullptr) return kPruvRunChildren;
  for (int32_t i = 0; i < kRbObjectPool; ++i) {
    const RbObjectWork* o = rbObjectGetWork(i);
    if (o == nullptr || o->shadowReady == 0) continue;
    // The shadow fades with the object's scale and reaches 0.5 at most while the pulse is at 1.
    // Objects that are fading out are still drawn, since the loop takes every entry in use and not
    // just the live ones.
    const float alpha = tweenGetValue(o->appear) * tweenGetValue(o->pulse) * 0.5f;
    rpgShadowRender(&o->shadow, icon->texture, alpha, 0);
  }
  return kPruvRunChildren;
}

// Calling this again keeps the existing task, so the slot does not get a second one.
PruvTask* rbObjectShadowCreate(PruvTask** slot) {
  if (slot == nullptr) return nullptr;
  if (*slot == nullptr) *slot = gameCoreAddDrawSolidTask("RB_ObjectShadow", 10, rboShadowDraw, nullptr);
  return *slot;
}

// Returns an entry in use whatever its state, including one that is starting or vanishing. Use
// rbObjectGetLive for objects that can still be collected.
RbObjectWork* rbObjectGetWork(int32_t i) {
  RbObjectCoreWork* c = rboCore();
  if (c == nullptr || i < 0 || i >= kRbObjectPool || c->objects[i].handleSlot == nullptr) return nullptr;
  return &c->objects[i];
}

RbObjectWork* rbObjectGetLive(int32_t i) {
  RbObjectWork* o = rbObjectGetWork(i);
  return o != nullptr && o->state == kRbObjectLive ? o : nullptr;
}

// The count goes down only for live objects of the right type, because n-- is the last test in the
// condition. So n = 0 gives the first match and n = 1 the second, in pool order; a negative n
// finds nothing.
RbObjectWork* rbObjectFindLive(int32_t type, int32_t n) {
  for (int32_t i = 0; i < kRbObjectPool; ++i) {
    RbObjectWork* o = rbObjectGetLive(i);
    if (o != nullptr && o->type == type && n-- == 0) return o;
  }
  return nullptr;
}

// The spawn functions here give their objects key 0, so a search for 0 returns the first such
// entry in the pool, whatever its type or state.
RbObjectWork* rbObjectFindByKey(int32_t key) {
  for (int32_t i = 0; i < kRbObjectPool; ++i) {
    RbObjectWork* o = rbObjectGetWork(i);
    if (o != nullptr && o->key == key) return o;
  }
  return nullptr;
}

RbObjectWork* rbObjectFindFever() { return rbObjectFindLive(kRbObjectFever, 0); }

// Only marks the object; its own task does the fade-out and frees the entry. The task is enabled
// so that it can run those steps even if it had been switched off.
void rbObjectCollect(RbObjectWork* o) {
  if (o == nullptr || o->handleSlot == nullptr) return;
  o->state = kRbObjectCollected;
  if (*o->handleSlot != nullptr) rbSubTaskSetEnabled(*o->handleSlot, true);
}

bool rbObjectIsEffectDone(const RbObjectWork* o) {
  if (o == nullptr || (o->type != kRbObjectFeverEffect && o->type != kRbObjectGemEffect)) return false;
  RbObjectCoreWork* c = rboCore();
  const uint32_t* v = c != nullptr && o->thread >= 0 ? stcm2LoaderGetThreadVar(c->scripts[o->type], o->thread, kRboVarEnd) : nullptr;
  // A variable that can't be read counts as done. An effect whose script is absent therefore ends
  // instead of staying in the pool for good.
  return v == nullptr || *v == 2u;
}

// Without a frustum or an object the answer is false, so the object counts as in view and its
// script keeps running. The test sphere has a fixed radius of 3, whatever the object's size.
bool rbObjectIsOffView(const RbObjectWork* o) {
  const GameFrustum* f = gameCoreGetFrustum();
  if (o == nullptr || f == nullptr) return false;
  ViewFrustum view;
  static_assert(sizeof view == sizeof *f, "the game's frustum is the culling record");
  std::memcpy(&view, f, sizeof view);
  return !frustumTestSphere(&view, o->x, o->y, o->z, kRboViewRadius);
}

float rbObjectGetScale(const RbObjectWork* o) {
  return o != nullptr ? tweenGetValue(o->appear) * tweenGetValue(o->pulse) : 0.0f;
}

// Takes at most one object a call: the first live one within range in pool order, which need not
// be the nearest. Returns null if nothing was picked up or the actor has no ground probe.
RbObjectWork* rbObjectPickUp(RbCharaWork* actor) {
  float probe[3], reach = 0.0f;
  if (actor == nullptr || !rpgActorGetGroundProbe(&actor->actor, probe, &reach)) return nullptr;
  const stChara* rec = rbCharaGetRecord(actor);
  if (dbCharaIsTransformed(rec) && dbCharaIsTransformType(rec)) probe[1] += 0.5f;
  for (int32_t i = 0; i < kRbObjectPool; ++i) {
    RbObjectWork* o = rbObjectGetLive(i);
    if (o == nullptr || o->type < 0 || o->type > kRbObjectFever) continue;
    // Measured across the ground: the objects float well above a standing actor's probe.
    const float dx = probe[0] - o->x, dz = probe[2] - o->z;
    // For a gem of size 0.2 and a reach of 0.5 the limit is 0.7. Offsets of 0.3 and 0.4 give a
    // distance of 0.5 and pick it up; 0.6 and 0.8 give 1.0 and do not.
    if (std::sqrt(dx * dx + dz * dz) > o->size + reach) continue;
    // Collecting comes first, so the object is no longer live and a later call can't pick it up
    // again.
    rbObjectCollect(o);
    mmSePlayUnique(1, kRboPickUpCue);
    // The fever crystal returns here, before the gem effect and the unit effect below, which are
    // for gems only.
    if (o->type == kRbObjectFever) {
      rbTurnNoteFeverStart();
      QV_LOG_INFO("battle: fever crystal picked up by %s", dbCharaGetName(rec));
      return o;
    }
    // The collected gem keeps its pool entry until its task ends, so the effect gets a different
    // one and the fields of o can still be read below.
    rbObjectSpawnGemEffect(o->x, o->y, o->z);
    RbCalcResult result{};
    const RpgEffectObject effect{o->type, o->gemKind};
    if (actor->actor.unit != nullptr && rpgUnitApplyEffect(actor->actor.unit, &effect, &result))
      rbDamageShowResult(&result, actor, 1);
    QV_LOG_INFO("battle: gem of kind %d picked up by %s", o->gemKind, dbCharaGetName(rec));
    return o;
  }
  return nullptr;
}

// rbObjectPlaceGems passes 0 to 79. Out of 80 that gives kind 0 25 chances, kind 1 15, kind 4 10,
// kind 2 20 and kind 3 10. The limits rise from test to test, so their order matters.
int32_t rbObjectGemKind(int32_t d) {
  if (d < 25) return 0;
  if (d < 40) return 1;
  if (d < 50) return 4;
  if (d < 70) return 2;
  return 3;
}

// The caller draws b from 0 to 3a + 99. With a = 0, 95 to 99 give three gems, 80 to 94 two, 50 to
// 79 one and the rest none. With a = 100, b runs to 399, and three gems start at 295, two at 180.
// The highest limit has to be tested first.
int32_t rbObjectGemCount(int32_t a, int32_t b) {
  if (b >= 2 * a + 95) return 3;
  if (b >= a + 80) return 2;
  if (b >= 50) return 1;
  return 0;
}

int32_t rbObjectPlaceGems() {
  float cx = 0.0f, cy = 0.0f, cz = 0.0f, radius = 0.0f;
  if (!rpgCoreGetBattleMarker(&cx, &cy, &cz, &radius)) return 0;
  float cells[256][2];
  bool taken[256] = {};
  const int32_t count = rboCandidates(radius, cells);
  // A formation value out of the sensible range must not turn the modulus negative or zero.
  int32_t a = dbGetFormationAbilityValue(kRboGemFormationEffect);
  if (a < 0) a = 0;
  if (a > 100000) a = 100000;
  const int32_t b = static_cast<int32_t>(randGet() % static_cast<uint32_t>(3 * a + 100));
  int32_t n = rbObjectGemCount(a, b);
  // Keeps the number of gems within the number of free cells. That also means count is above zero
  // whenever the loop runs, so the modulus is valid and the search for an untaken cell comes to an
  // end.
  if (n > count) n = count;
  int32_t placed = 0;
  for (int32_t g = 0; g < n; ++g) {
    const int32_t kind = rbObjectGemKind(static_cast<int32_t>(randGet() % 80u));
    RbObjectWork* o = rbObjectAlloc();
    // A failed allocation skips this gem but not the remaining ones. The result counts only gems
    // that were really placed.
    if (o == nullptr) continue;
    // A random start cell; if it is taken, the next ones are tried in turn, wrapping round. With
    // 10 cells and cell 9 taken, the gem goes to cell 0 if that one is free.
    int32_t at = static_cast<int32_t>((randGet() & 0xFFFFu) % static_cast<uint32_t>(count));
    while (taken[at]) at = (at + 1) % count;
    taken[at] = true;
    rbObjectInit(o, kind, cells[at][0], kind == 2 || kind == 3 ? 3.0f : 2.3f, cells[at][1], 0, kRboGemSize);
    o->gemKind = kind;
    ++placed;
    QV_LOG_INFO("battle: gem of kind %d at (%.0f, %.0f)", kind, cells[at][0], cells[at][1]);
  }
  return placed;
}

// ---- RB_MakerAura ----

namespace {

struct RbMakerAuraWork {
  PruvTask** handleSlot;
  int32_t state;
};

int rboAuraTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbMakerAuraWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate:
      break;
    case kPruvTaskDestroy:
      // The looks are taken off the four party slots before the work is ended, as no later step of
      // this task would do it.
      for (int32_t slot = 0; slot < 4; ++slot) {
        RbCharaWork* a = rbCharaGetPartyBySlot(slot);
        if (a == nullptr || a->actor.unit == nullptr) continue;
        rbMakerAuraApply(a, false);
        if (rpgServices().bodyFxFade != nullptr) rpgServices().bodyFxFade(rpgUnitGetModel(a->actor.unit, 2), false, true);
      }
      rbSubTaskEnd(task, w);
      break;
    default:
      // The first step only moves the state on, and auras are applied from the second step at the
      // earliest.
      if (w->state == 0) {
        w->state = 1;
        break;
      }
      // Without the turn work nothing is switched on or off, and the actors keep the look they
      // had.
      if (rbTurnGetWork() == nullptr) break;
      // Applied on every step and not only on a change, so a model that is put in later, or a unit
      // whose highlight has gone, gets the right look without further notice.
      for (int32_t slot = 0; slot < 4; ++slot) {
        if (RbCharaWork* a = rbCharaGetPartyBySlot(slot)) rbMakerAuraApply(a, rbCharaHasAura(a));
      }
      break;
  }
  return kPruvRunChildren;
}

}  // namespace

PruvTask* rbMakerAuraCreate(BattleWork* battle, PruvTask** slot) {
  // Under the HUD task it stops with the HUD while the battle pauses or a cut-in plays.
  PruvTask* hud = battle != nullptr ? battle->subTasks[kRbTaskHud] : nullptr;
  return rbSubTaskCreateUnder(hud, battle, slot, "RB_MakerAura", kRboAuraPriority, kRboAuraPriority, rboAuraTask,
                              sizeof(RbMakerAuraWork));
}

void rbMakerAuraApply(RbCharaWork* actor, bool on) {
  RpgUnit* u = actor != nullptr ? actor->actor.unit : nullptr;
  if (u == nullptr) return;
  const RpgServices& s = rpgServices();
  // Bit 0 of currentSet chooses which models are treated: parts 5 to 20 when it is set, parts 0 to
  // 4 when it is clear. Both ends are included in the loop.
  const int32_t first = (u->currentSet & 1u) != 0 ? 5 : 0;
  const int32_t last = (u->currentSet & 1u) != 0 ? 20 : 4;
  // A unit a range display lights keeps that glow; the aura's own look waits until it goes.
  static const float kPlainColour[3] = {1.0f, 1.0f, 1.0f};
  static const float kPlainPower[3] = {0.55f, 0.45f, 1.0f};
  for (int32_t i = first; i <= last; ++i) {
    IsmObject* model = u->parts[i].model;
    if (model == nullptr) continue;
    // The fade comes before the highlight test, so it reaches highlighted units too; only the rim
    // and the power-up effect are held back. Each service may be unset and is checked before its
    // call.
    if (s.bodyFxFade != nullptr) s.bodyFxFade(model, on, false);
    if (u->highlight != 0) continue;
    if (s.setPowerupRim != nullptr) s.setPowerupRim(model, kPlainColour, kPlainPower);
    if (s.setPowerupFx != nullptr) s.setPowerupFx(model, on);
  }
}

namespace {
PruvTask* rboCreateCore(BattleWork* battle, PruvTask** slot) { return rbObjectCoreCreate(battle, slot); }
PruvTask* rboCreateAura(BattleWork* battle, PruvTask** slot) { return rbMakerAuraCreate(battle, slot); }
}  // namespace

// Fills only the core and aura entries and leaves the rest of the table as it was.
void rbObjectFillParts(BattleParts* parts) {
  if (parts == nullptr) return;
  parts->create[kRbTaskObjectCore] = rboCreateCore;
  parts->create[kRbTaskMakerAura] = rboCreateAura;
}
