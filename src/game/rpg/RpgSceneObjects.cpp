/*
 * Keeps a fixed array of entries, each pairing a kind with an object an event uses, and suspends,
 * resumes, updates or releases them by that kind. rpgEventObjectsInit has to run first because it
 * attaches the caller's array; the add functions then fill free entries, and an entry is free when
 * its object is null. Scene begin and end, like the single-object suspend and resume, share each
 * entry's suspendCount, so the real work happens only on the change between 0 and 1. Forget and
 * release shut an object down and clear its entry for reuse.
 */
#include "game/rpg/RpgSceneObjects.h"

#include <cstddef>
#include <cstring>

#include "game/core/GameCore.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/ribbon/WeaponAuraField.h"
#include "model/object/IsmScript.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/cwd/CwdLoader.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsWork.h"

namespace {

// The layout of a kind-6 record: its actor follows a pointer and two words.
struct RsoActorRecord {
  // The leading fields only put actor at the right offset. Records arrive as void pointers and are
  // cast to this layout, so a size change here shifts every access to the actor.
  void* first;
  int32_t second;
  uint32_t third;
  RpgActor actor;
};
constexpr uint32_t kRsoSoundKinds = 7;
constexpr float kRsoTimeBand = 10000.0f;

// Returns null for kinds that hold no actor; the default branches of suspend and resume and the
// per-frame update rely on that to do nothing for them.
RpgActor* rsoActor(const RpgSceneObjectEntry& e) {
  if (e.kind == kRpgSceneActor) return static_cast<RpgActor*>(e.object);
  if (e.kind == kRpgSceneActorRef) return &static_cast<RsoActorRecord*>(e.object)->actor;
  return nullptr;
}

void rsoSetTaskEnabled(PruvTask* t, bool on) {
  PruvTaskManager* m = gtfGetManager();
  if (t == nullptr || m == nullptr) return;
  if (on) m->EnableTask(t);
  else m->DisableTask(t);
}

// Hiding pauses the voice only if one is playing, while showing always lifts the pause.
void rsoShowActor(RpgActor* a, bool show) {
  if (a == nullptr || a->unit == nullptr) return;
  if (show) {
    rpgUnitShow(a->unit);
    rpgUnitPauseVoice(a->unit, false);
  } else {
    rpgUnitHide(a->unit);
    if (rpgUnitIsVoicePlaying(a->unit)) rpgUnitPauseVoice(a->unit, true);
  }
}

void rsoSuspend(RpgSceneObjectEntry& e) {
  switch (e.kind) {
    case kRpgSceneScript: {
      auto* s = static_cast<Stcm2LoaderSlot*>(e.object);
      stcm2LoaderSetRunFlags(s, true, true);
      stcm2LoaderPauseSounds(s, true, kRsoSoundKinds);
      e.paused = 1;
      break;
    }
    case kRpgSceneWork: {
      auto* s = static_cast<CwdLoaderSlot*>(e.object);
      cwlSetRunFlags(s, true, true);
      cwlPauseSounds(s, true, kRsoSoundKinds);
      e.paused = 1;
      break;
    }
    case kRpgSceneWorld: rpgCoreSetWorldVisible(false); break;
    // The entry stores the address of the task handle, not the task, so this acts on whatever task
    // the handle holds now.
    case kRpgSceneTask: rsoSetTaskEnabled(*static_cast<PruvTask**>(e.object), false); break;
    default: rsoShowActor(rsoActor(e), false); break;
  }
}

void rsoResume(RpgSceneObjectEntry& e) {
  switch (e.kind) {
    case kRpgSceneScript: {
      auto* s = static_cast<Stcm2LoaderSlot*>(e.object);
      stcm2LoaderSetRunFlags(s, false, false);
      stcm2LoaderPauseSounds(s, false, kRsoSoundKinds);
      e.paused = 0;
      break;
    }
    case kRpgSceneWork: {
      auto* s = static_cast<CwdLoaderSlot*>(e.object);
      cwlSetRunFlags(s, false, false);
      cwlPauseSounds(s, false, kRsoSoundKinds);
      e.paused = 0;
      break;
    }
    case kRpgSceneWorld: rpgCoreSetWorldVisible(true); break;
    case kRpgSceneTask: rsoSetTaskEnabled(*static_cast<PruvTask**>(e.object), true); break;
    default: rsoShowActor(rsoActor(e), true); break;
  }
}

// Scripts, works and tasks are ended, but the world and actors are only hidden. The suspend count
// is not consulted.
void rsoReleaseEntry(RpgSceneObjectEntry& e) {
  switch (e.kind) {
    case kRpgSceneScript: stcm2LoaderStop(static_cast<Stcm2LoaderSlot*>(e.object), true); break;
    case kRpgSceneWork: cwlStop(static_cast<CwdLoaderSlot*>(e.object), true); break;
    case kRpgSceneWorld: rpgCoreSetWorldVisible(false); break;
    case kRpgSceneTask: {
      auto** handle = static_cast<PruvTask**>(e.object);
      if (*handle != nullptr) gameCoreKillTask(*handle);
      *handle = nullptr;
      break;
    }
    case kRpgSceneActor: {
      RpgActor* a = rsoActor(e);
      if (a->unit != nullptr) {
        rpgUnitHide(a->unit);
        if (rpgActorGetModel(a) != nullptr) rpgUnitSetShadow(a->unit, false);
      }
      break;
    }
    case kRpgSceneActorRef: {
      RpgActor* a = rsoActor(e);
      if (a->unit != nullptr) rpgUnitHide(a->unit);
      break;
    }
    default: break;
  }
  // A null object marks the entry free, and the zeroed count keeps a later occupant from
  // inheriting a suspension.
  e = RpgSceneObjectEntry{};
}

// An object already listed counts as success and keeps its entry and suspend count. Otherwise the
// first free entry is taken, including gaps left by forget; a full list gives false.
bool rsoRegister(RpgSceneObjectList* list, int32_t kind, void* object) {
  if (list == nullptr || list->entries == nullptr || object == nullptr) return false;
  if (rpgEventObjectsContains(list, object)) return true;
  for (int32_t i = 0; i < list->count; ++i) {
    RpgSceneObjectEntry& e = list->entries[i];
    if (e.object != nullptr) continue;
    e = RpgSceneObjectEntry{};
    e.kind = kind;
    e.object = object;
    return true;
  }
  return false;
}

bool rsoSlotKind(int32_t kind) { return kind == kRpgSceneScript || kind == kRpgSceneWork; }

void rsoGlobalPause(bool on) {
  if (on) {
    ism2ScriptPause();
    JS_SetPause(true);
    JS_SetSystemFlag(false);
    rpgWeaponAuraPause();
  } else {
    ism2ScriptResume();
    JS_SetPause(false);
    JS_SetSystemFlag(true);
    rpgWeaponAuraResume();
  }
}

// The clock stops once it leaves the band: with step 1, 10000 becomes 10001 and then stays there,
// so it cannot grow without limit.
void rsoAdvance(TweenCurve& t, float step) {
  if (t.time >= -kRsoTimeBand && t.time <= kRsoTimeBand) t.time += step;
}

}  // namespace

// The array remains the caller's and must outlive its use through the list. A null array or a
// negative count gives an empty list.
void rpgEventObjectsInit(RpgSceneObjectList* list, RpgSceneObjectEntry* entries, int32_t count) {
  if (list == nullptr) return;
  list->entries = entries;
  list->count = entries != nullptr && count > 0 ? count : 0;
  for (int32_t i = 0; i < list->count; ++i) entries[i] = RpgSceneObjectEntry{};
}

bool rpgEventObjectsAddScene(RpgSceneObjectList* list, Stcm2LoaderSlot* slot) {
  return rsoRegister(list, kRpgSceneScript, slot);
}

// Registering a listed slot again succeeds, so several threads can be started on one slot. Returns
// -1 if the slot cannot be listed.
int32_t rpgEventStartThread(RpgSceneObjectList* list, Stcm2LoaderSlot* slot, const char* label, int32_t priority) {
  if (!rpgEventObjectsAddScene(list, slot)) return -1;
  return stcm2LoaderStartThread(slot, label, priority);
}

bool rpgEventObjectsAddCwd(RpgSceneObjectList* list, CwdLoaderSlot* slot, void* data) {
  if (!rsoRegister(list, kRpgSceneWork, slot)) return false;
  CwdSpawnArgs args;
  args.root = static_cast<JsWorkRoot*>(data);
  cwlStart(slot, &args);
  return true;
}

// The pointer serves only as the entry's identity; visibility is switched through the core, not
// through this object.
bool rpgEventObjectsAddWorld(RpgSceneObjectList* list, RpgWorld* world) {
  if (!rsoRegister(list, kRpgSceneWorld, world)) return false;
  rpgCoreSetWorldVisible(true);
  return true;
}

bool rpgEventObjectsAddTask(RpgSceneObjectList* list, PruvTask** handle) {
  return rsoRegister(list, kRpgSceneTask, handle);
}

bool rpgEventObjectsAddActor(RpgSceneObjectList* list, RpgActor* actor) {
  if (!rsoRegister(list, kRpgSceneActor, actor)) return false;
  if (actor->unit != nullptr) rpgUnitShow(actor->unit);
  return true;
}

// The entry is keyed by the record's address, so find and forget need the record, not the actor
// inside it.
bool rpgEventObjectsAddActorRef(RpgSceneObjectList* list, void* record) {
  if (!rsoRegister(list, kRpgSceneActorRef, record)) return false;
  RpgActor* a = &static_cast<RsoActorRecord*>(record)->actor;
  if (a->unit != nullptr) rpgUnitShow(a->unit);
  return true;
}

RpgSceneObjectEntry* rpgEventObjectsFind(RpgSceneObjectList* list, const void* object) {
  // A null object is refused because it would otherwise match a free entry.
  if (list == nullptr || list->entries == nullptr || object == nullptr) return nullptr;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->entries[i].object == object) return &list->entries[i];
  }
  return nullptr;
}

bool rpgEventObjectsContains(const RpgSceneObjectList* list, const void* object) {
  return rpgEventObjectsFind(const_cast<RpgSceneObjectList*>(list), object) != nullptr;
}

void rpgEventObjectsForget(RpgSceneObjectList* list, const void* object) {
  if (RpgSceneObjectEntry* e = rpgEventObjectsFind(list, object)) rsoReleaseEntry(*e);
}

void rpgEventObjectsRelease(RpgSceneObjectList* list) {
  if (list == nullptr || list->entries == nullptr) return;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->entries[i].object != nullptr) rsoReleaseEntry(list->entries[i]);
  }
}

// Calls nest: two begins raise a count to 2 but suspend once, and only the second end resumes.
// Pass the matching end the same global flag, since it decides whether script and work slots are
// handled one by one.
void rpgEventSceneBegin(RpgSceneObjectList* list, bool global) {
  if (global) rsoGlobalPause(true);
  if (list == nullptr || list->entries == nullptr) return;
  for (int32_t i = 0; i < list->count; ++i) {
    RpgSceneObjectEntry& e = list->entries[i];
    if (e.object == nullptr) continue;
    // The count rises even for slots left to the global pause, which keeps begin and end balanced.
    if (++e.suspendCount == 1 && !(global && rsoSlotKind(e.kind))) rsoSuspend(e);
  }
}

void rpgEventSceneEnd(RpgSceneObjectList* list, bool global) {
  if (global) rsoGlobalPause(false);
  if (list == nullptr || list->entries == nullptr) return;
  for (int32_t i = 0; i < list->count; ++i) {
    RpgSceneObjectEntry& e = list->entries[i];
    // An object added after the begin still has count 0 and is left alone.
    if (e.object == nullptr || e.suspendCount <= 0) continue;
    if (--e.suspendCount == 0 && !(global && rsoSlotKind(e.kind))) rsoResume(e);
  }
}

// Works on a temporary entry, so no list or count is involved and the caller must pair hold with
// release.
void rpgEventObjectHold(int32_t kind, void* object, bool hold) {
  if (object == nullptr) return;
  RpgSceneObjectEntry e{};
  e.kind = kind;
  e.object = object;
  if (hold) rsoSuspend(e);
  else rsoResume(e);
}

// Shares the count with scene begin: after both, one resume leaves 1 and the object stays
// suspended until the scene ends.
void rpgEventObjectsSuspendOne(RpgSceneObjectList* list, const void* object) {
  RpgSceneObjectEntry* e = rpgEventObjectsFind(list, object);
  if (e != nullptr && ++e->suspendCount == 1) rsoSuspend(*e);
}

void rpgEventObjectsResumeOne(RpgSceneObjectList* list, const void* object) {
  RpgSceneObjectEntry* e = rpgEventObjectsFind(list, object);
  if (e != nullptr && e->suspendCount > 0 && --e->suspendCount == 0) rsoResume(*e);
}

// Sets only the first run flag and leaves sounds, counts and the paused mark untouched.
void rpgEventObjectsSetRunFlags(RpgSceneObjectList* list, bool global) {
  if (global) {
    ism2ScriptPause();
    JS_SetPause(true);
    return;
  }
  if (list == nullptr || list->entries == nullptr) return;
  for (int32_t i = 0; i < list->count; ++i) {
    RpgSceneObjectEntry& e = list->entries[i];
    if (e.object == nullptr) continue;
    if (e.kind == kRpgSceneScript) stcm2LoaderSetRunFlags(static_cast<Stcm2LoaderSlot*>(e.object), true, false);
    if (e.kind == kRpgSceneWork) cwlSetRunFlags(static_cast<CwdLoaderSlot*>(e.object), true, false);
  }
}

void rpgEventObjectsUpdate(RpgSceneObjectList* list) {
  if (list == nullptr || list->entries == nullptr) return;
  const float rate = sysGetFrameRate();
  // Converts the frame to 1/60-s units: 30 fps gives 2, 60 gives 1, and a zero rate falls back to
  // 1.
  const float step = rate > 0.0f ? 60.0f / rate : 1.0f;
  for (int32_t i = 0; i < list->count; ++i) {
    RpgSceneObjectEntry& e = list->entries[i];
    if (e.object != nullptr) rpgEventActorUpdate(rsoActor(e), step);
  }
}

void rpgEventActorUpdate(RpgActor* actor, float step) {
  if (actor == nullptr) return;
  rsoAdvance(actor->fade, step);
  rsoAdvance(actor->fade2, step);
  if (actor->unit != nullptr) {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    rpgUnitGetColor(actor->unit, &r, &g, &b, &a);
    // Colour is read back so that only alpha changes. The fades multiply: 0.5 and 0.5 give 0.25.
    rpgUnitSetColor(actor->unit, r, g, b, tweenGetValue(actor->fade) * tweenGetValue(actor->fade2));
  }
  rpgActorContinueTurn(actor);
  rpgActorUpdateMotion(actor, true, true);
}
