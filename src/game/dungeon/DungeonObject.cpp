/*
 * Turns a dungeon map's markers into objects the party can use and runs each from setup to
 * removal. The core task makes warps, saves, exits and locations on its first run, waits for the
 * scripts, then keeps the locations in step with their events. An object is a task plus a record
 * in DungeonShared, and the filled task table entry marks the record as in use. Kinds up to
 * kRdObjFlag show through script threads and a blob shadow, the others through an icon sprite. The
 * marker queries and the hooks from rdObjectRegister give other code its view of them.
 */
#include "game/dungeon/DungeonObject.h"

#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonDraw.h"
#include "game/dungeon/DungeonMap.h"
#include "game/dungeon/DungeonObjectVS.h"
#include "game/dungeon/DungeonPlayer.h"
#include "game/rpg/RpgCore.h"
#include "graphics/math/Frustum.h"
#include "graphics/prim/Prim.h"
#include "runtime/util/Tween.h"
#include "database/core/DbShared.h"
#include "ui/sprite/UiSprite.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsWork.h"

namespace {

constexpr int32_t kRdoCoreKey = 9000;
constexpr int32_t kRdoObjectKey = 8999;
constexpr float kRdoFadeFrames = 15.0f;

PruvTaskManager* rdoManager() { return gtfGetManager(); }

// Gives a script only when it is settled and did not fail. Null can thus mean none, failed or
// still loading; rdoScriptLoading tells the last case apart.
Stcm2LoaderSlot* rdoScriptOf(uint32_t kind) {
  auto* s = static_cast<Stcm2LoaderSlot*>(rdObjectCoreGetScript(kind));
  return s != nullptr && !stcm2LoaderIsFailed(s) ? s : nullptr;
}

bool rdoScripted(uint32_t kind) { return kind <= kRdObjFlag; }

bool rdoScriptLoading(uint32_t kind) {
  const RdObjectCoreWork* core = rdObjectCoreGetWork();
  auto* slot = core != nullptr && kind <= kRdObjFlag ? static_cast<Stcm2LoaderSlot*>(core->scripts[kind]) : nullptr;
  return slot != nullptr && !stcm2LoaderIsSettled(slot);
}

void rdoAdvance(TweenCurve& t, float step) {
  if (t.time < t.duration) t.time += step;
}

// Setting variable 3 to 1 asks the thread to end. The handle is dropped even without a script, and
// since it is taken by reference the caller's field becomes -1, so a second call does nothing.
void rdoEndThread(Stcm2LoaderSlot* script, int32_t& thread) {
  if (thread >= 0 && script != nullptr) stcm2LoaderSetThreadVarInt(script, thread, 3, 1);
  thread = -1;
}

// Starts a thread at the label and hands it its inputs as numbered variables: 2 is a heading or
// the object's index, 4 to 6 the position. rdObjectStep later feeds variable 7. Returns -1 when
// the script is not usable or no thread starts.
int32_t rdoStartScript(RdObjectWork* o, const char* label) {
  Stcm2LoaderSlot* script = rdoScriptOf(o->kind);
  if (script == nullptr) return -1;
  const int32_t t = rdDrawStartScript(script, label, 0);
  if (t < 0) return -1;
  const float height = 0.0f;  // objects stand on their markers
  if (o->kind == kRdObjWarp && o->marker != nullptr) {
    // Heading in hundredths of a degree: an axis of (1, 0, 0) gives 90 degrees and is passed as
    // 9000.
    const float deg = std::atan2(o->marker->axis[0], o->marker->axis[2]) * 180.0f / 3.14159265358979f;
    stcm2LoaderSetThreadVarInt(script, t, 2, static_cast<int32_t>(deg * 100.0f));
  } else {
    stcm2LoaderSetThreadVarInt(script, t, 2, static_cast<int32_t>(o->index));
  }
  stcm2LoaderSetThreadVarFloat(script, t, 4, o->position[0]);
  stcm2LoaderSetThreadVarFloat(script, t, 5, o->position[1] + height);
  stcm2LoaderSetThreadVarFloat(script, t, 6, o->position[2]);
  return t;
}

int rdoIconTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* o = static_cast<RdObjectWork*>(m->GetTaskWork(task));
  if (o == nullptr || type < kPruvTaskRun) return kPruvRunChildren;
  const float step = rdFrameStep();
  o->bob.time += step;
  o->spin.time += step;
  o->glow.time += step;
  // A zeroed curve has duration 0, so the first run starts the bob and spin at once. The spin is
  // looked at only when a bob ends; its time runs from -240 to 60, a cycle of about 300 frame
  // steps, which is five bobs of 60 or two of 150.
  if (o->bob.time >= o->bob.duration) {
    o->bob = TweenCurve{8, 0.0f, 0.0f, 0.0f, o->kind == kRdObjGather ? 150.0f : 60.0f, 0.25f};
    if (o->spin.time >= o->spin.duration) o->spin = TweenCurve{2, 0.0f, 2.0f * 3.14159265f, -240.0f, 60.0f, 0.0f};
    if (o->kind == kRdObjGather && o->glow.time >= o->glow.duration)
      o->glow = TweenCurve{2, 0.0f, 0.0f, -240.0f, 60.0f, 1.0f};
  }
  const float visibility = rdObjectGetVisibility(o);
  const float scale = o->kind >= kRdObjOutDungeon && o->kind <= kRdObjOutNext ? 0.015f : 1.0f;
  const int32_t sprite = rdObjectIconSprite(o->kind);
  const float y = o->position[1] + tweenGetValue(o->bob);
  const float spin = tweenGetValue(o->spin);
  primSetCullMode(0);
  // Depth is written only at nearly full visibility, so a half faded icon does not hide what is
  // drawn behind it later.
  primSetDepthTest(4, visibility >= 0.99f);
  const float white[4] = {1.0f, 1.0f, 1.0f, visibility};
  rdDrawWorldSprite(sprite, o->position[0], y, o->position[2], scale, scale, spin, 0.0f, white, 1);
  const float glow = tweenGetValue(o->glow);
  if (glow > 0.01f) {
    const float shine[4] = {1.0f, 1.0f, 1.0f, glow};
    rdDrawWorldSprite(sprite, o->position[0], y, o->position[2], scale, scale, spin, 0.0f, shine, 3);
  }
  primSetBlendMode(kPrimBlendAlpha);
  primSetDepthTest(4, true);
  return kPruvRunChildren;
}

// May run twice for one object, first from rdoKill or the end of the fade and again on the destroy
// message; by then the handles are -1 and the icon is null. rdObjectStep added the icon to the
// draw list, so it is taken off there before its task is killed.
void rdoRelease(RdObjectWork* o) {
  if (rdoScripted(o->kind)) {
    Stcm2LoaderSlot* script = rdoScriptOf(o->kind);
    rdoEndThread(script, o->main);
    rdoEndThread(script, o->action);
  }
  if (o->icon != nullptr) {
    PruvTask* icon = o->icon;
    o->icon = nullptr;
    rdDrawForget(icon);
    gameCoreKillTask(icon);
  }
}

int rdoObjectTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* o = static_cast<RdObjectWork*>(m->GetTaskWork(task));
  if (o == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    rdoRelease(o);
    if (o->slot != nullptr && *o->slot == task) *o->slot = nullptr;
  } else if (type >= kPruvTaskRun) {
    rdObjectStep(o);
    // The entry is emptied when the fade-out ends, before the kill is returned, so
    // rdObjectCreateSlot can hand the slot out again. A destroy message arriving later finds an
    // entry that is no longer its own and leaves it.
    if (o->state == kRdObjFading && o->fade.time >= o->fade.duration) {
      if (o->slot != nullptr && *o->slot == task) *o->slot = nullptr;
      rdoRelease(o);
      return kPruvKill;
    }
  }
  return kPruvRunChildren;
}

PruvTask* rdoTaskOf(const RdObjectWork* o) { return o != nullptr && o->slot != nullptr ? *o->slot : nullptr; }

// Removes an object at once, without a fade. The entry is emptied before the kill, so lookups no
// longer find the object while it is going down.
void rdoKill(RdObjectWork* o) {
  PruvTask* t = rdoTaskOf(o);
  if (t == nullptr) return;
  *o->slot = nullptr;
  rdoRelease(o);
  gameCoreKillTask(t);
}

MarkerRecord* rdoMarkers(int32_t table, uint32_t* count) {
  RdMapState* s = rdMapGetState();
  if (s == nullptr) {
    *count = 0;
    return nullptr;
  }
  *count = s->tables.markerCount[table];
  // Holds the count to the table's size, such as 10 for warps, so loops over the result stay
  // inside the array. Without a map state the count is 0 and such loops do not run.
  if (*count > static_cast<uint32_t>(kRdMarkerCapacity[table])) *count = static_cast<uint32_t>(kRdMarkerCapacity[table]);
  return rdMarkerTable(&s->tables, table);
}

RdObjectWork* rdoMake(uint32_t kind, MarkerRecord* marker, float size) {
  RdObjectWork* o = rdObjectCreateSlot();
  if (o == nullptr) {
    QV_LOG_WARN("dungeon objects: all %d slots are used; %s is skipped", kRdObjectSlots, rdObjectTaskName(kind));
    return nullptr;
  }
  const bool valid = marker != nullptr && (marker->flags & 1u) != 0;
  rdObjectSetup(o, kind, valid ? marker->position[0] : 0.0f, valid ? marker->position[1] : 0.0f,
                valid ? marker->position[2] : 0.0f, marker, size);
  return o;
}

// Slots are handed out first free first, so if they run out the later groups go without: warps
// come first, then saves, exits and locations.
void rdoCreateObjects() {
  uint32_t n = 0;
  MarkerRecord* warps = rdoMarkers(kRdMarkWarp, &n);
  for (uint32_t i = 0; i < n; ++i) rdoMake(kRdObjWarp, &warps[i], rdObjectWarpSize(&warps[i]));
  MarkerRecord* saves = rdoMarkers(kRdMarkSave, &n);
  for (uint32_t i = 0; i < n; ++i) rdoMake(kRdObjSave, &saves[i], saves[i].size);
  MarkerRecord* exits = rdoMarkers(kRdMarkExit, &n);
  const RdMapState* map = rdMapGetState();
  const int32_t arrival = map != nullptr ? map->entrance : 0;
  for (uint32_t i = 0; i < n; ++i) rdoMake(rdObjectExitKind(&exits[i], arrival), &exits[i], exits[i].size);
  rdObjectSyncLocations();
  int32_t made = 0;
  for (int32_t i = 0; i < kRdObjectSlots; ++i) made += rdObjectGetWork(i) != nullptr && rdoTaskOf(rdObjectGetWork(i)) != nullptr;
  QV_LOG_INFO("dungeon objects: %d made from the markers", made);
}

bool rdoMarkerIs(const MarkerRecord* m, uint32_t kind) { return m != nullptr && (m->flags & 1u) != 0 && m->kind == kind; }

int rdoCoreTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdObjectCoreWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskCreate) {
    for (void*& s : w->scripts) s = nullptr;
    w->scripts[kRdObjSave] = rpgCoreGetGlobalScript(3);
    w->scripts[kRdObjLocation] = rpgCoreGetGlobalScript(4);
    w->warpThread = -1;
    w->state = 0;
  } else if (type == kPruvTaskDestroy) {
    for (void*& s : w->scripts) {
      if (s != nullptr) rdDrawForget(s);
      s = nullptr;
    }
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
  } else if (type >= kPruvTaskRun) {
    // State 0 makes the objects, 1 waits until each script in the table has settled, with null
    // entries counting as settled, and from 2 on each run matches the location objects to their
    // events.
    switch (w->state) {
      case 0:
        w->state = 1;
        rdoCreateObjects();
        break;
      case 1: {
        bool settled = true;
        for (void* s : w->scripts) settled = settled && (s == nullptr || stcm2LoaderIsSettled(static_cast<Stcm2LoaderSlot*>(s)));
        if (settled) w->state = 2;
        break;
      }
      default:
        rdObjectSyncLocations();
        break;
    }
  }
  return kPruvRunChildren;
}

// The blob shadows of the objects of kinds 0..5, by object slot.
RpgShadowProjector g_rdoShadows[kRdObjectSlots];
// Tells whether the slot's projector was set up for its present object. The projectors outlive the
// objects, so rdObjectStep clears this when a new one moves in.
uint8_t g_rdoShadowReady[kRdObjectSlots];

int32_t rdoSlotOf(const RdObjectWork* o) {
  DungeonShared* s = rdMainGetShared();
  if (s == nullptr || o < s->objects || o >= s->objects + kRdObjectSlots) return -1;
  return static_cast<int32_t>(o - s->objects);
}

int rdoShadowTask(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  DungeonShared* s = rdMainGetShared();
  const UiSpriteSlot* sprite = uiGetSprite(304);
  if (s == nullptr || sprite == nullptr || sprite->texture == nullptr) return kPruvRunChildren;
  for (int32_t i = 0; i < kRdObjectSlots; ++i) {
    const RdObjectWork& o = s->objects[i];
    if (o.slot == nullptr || *o.slot == nullptr || g_rdoShadowReady[i] == 0) continue;
    rpgShadowRender(&g_rdoShadows[i], sprite->texture, rdObjectGetShadowAlpha(&o), 0);
  }
  return kPruvRunChildren;
}

}  // namespace

// ---- Object core ----

PruvTask* rdObjectCoreCreate(PruvTask** slot, RdObjectCoreWork* work) {
  if (work == nullptr) return nullptr;
  work->slot = slot;
  PruvTask* t = rdMainCreateSubTask("RD_ObjectCore", kRdoCoreKey, kRdoCoreKey, rdoCoreTask, work);
  if (slot != nullptr) *slot = t;
  return t;
}

RdObjectCoreWork* rdObjectCoreGetWork() {
  DungeonShared* s = rdMainGetShared();
  PruvTask** table = rdMainGetTaskTable();
  return s != nullptr && table[kRdEntryObjectCore] != nullptr ? &s->objectCore : nullptr;
}

void* rdObjectCoreGetScript(uint32_t kind) {
  RdObjectCoreWork* w = rdObjectCoreGetWork();
  if (w == nullptr || kind > kRdObjFlag || w->scripts[kind] == nullptr) return nullptr;
  return stcm2LoaderIsSettled(static_cast<Stcm2LoaderSlot*>(w->scripts[kind])) ? w->scripts[kind] : nullptr;
}

void rdObjectSyncLocations() {
  uint32_t n = 0;
  MarkerRecord* locs = rdoMarkers(kRdMarkLocation, &n);
  for (uint32_t i = 0; i < n; ++i) {
    // Finds objects in any state, so one that is still setting up or closing blocks a second for
    // the same marker. A location whose event is gone is passed to rdObjectUse, which kills that
    // kind at once instead of fading it.
    RdObjectWork* o = rdObjectFindByMarker(&locs[i]);
    const bool event = rdMarkerHasEvent(&locs[i]);
    if (event && o == nullptr) {
      rdoMake(kRdObjLocation, &locs[i], locs[i].size);
    } else if (!event && o != nullptr && o->state < kRdObjClosing) {
      rdObjectUse(o);
    }
  }
}

void rdObjectRefreshLocations() {
  uint32_t n = 0;
  MarkerRecord* locs = rdoMarkers(kRdMarkLocation, &n);
  for (uint32_t i = 0; i < n; ++i) rdMarkerRefreshEvent(&locs[i]);
  rdObjectSyncLocations();
}

// ---- Objects ----

RdObjectWork* rdObjectCreateSlot() {
  DungeonWork* dw = rdMainGetDungeonWork();
  if (dw == nullptr) return nullptr;
  for (int32_t i = 0; i < kRdObjectSlots; ++i) {
    // A reference, because the object keeps the entry's address as its slot: emptying the entry
    // later is what frees the slot.
    PruvTask*& entry = dw->tasks[kRdEntryObject0 + i];
    if (entry != nullptr) continue;
    RdObjectWork* o = &dw->shared.objects[i];
    // Wipes the data of the slot's last object. The thread handles then need -1, as 0 would count
    // as a running thread.
    std::memset(static_cast<void*>(o), 0, sizeof *o);
    o->slot = &entry;
    o->index = static_cast<uint32_t>(i);
    o->main = -1;
    o->action = -1;
    PruvTask* parent = dw->tasks[kRdEntryObjectCore] != nullptr ? dw->tasks[kRdEntryObjectCore] : rpgCoreGetDungeonTask();
    entry = rdMainCreateChildTask(parent, 0, "RD_Object", kRdoObjectKey, kRdoObjectKey, rdoObjectTask, o);
    return entry != nullptr ? o : nullptr;
  }
  return nullptr;
}

void rdObjectSetup(RdObjectWork* o, uint32_t kind, float x, float y, float z, MarkerRecord* marker, float size) {
  if (o == nullptr) return;
  o->kind = kind;
  o->position[0] = x;
  o->position[1] = y;
  o->position[2] = z;
  o->marker = marker;
  o->size = size;
  o->main = -1;
  o->action = -1;
  // Visibility is the product of these two curves. The fade rises from 0 to 1 in 15 frames;
  // presence stands at 1 with duration 0, so rdoAdvance leaves it alone.
  o->fade = TweenCurve{2, 0.0f, 1.0f, 0.0f, kRdoFadeFrames, 0.0f};
  o->presence = TweenCurve{2, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  PruvTaskManager* m = rdoManager();
  if (PruvTask* t = rdoTaskOf(o); t != nullptr && m != nullptr) m->RenameTask(t, rdObjectTaskName(kind));
}

RdObjectWork* rdObjectGetWork(int32_t slot) {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr && slot >= 0 && slot < kRdObjectSlots ? &s->objects[slot] : nullptr;
}

RdObjectWork* rdObjectGetActive(int32_t slot) {
  RdObjectWork* o = rdObjectGetWork(slot);
  return o != nullptr && rdoTaskOf(o) != nullptr && o->state == kRdObjLive ? o : nullptr;
}

// n counts matches, not slots: 0 gives the first live object of that kind, 1 the second. A
// negative n finds nothing.
RdObjectWork* rdObjectFindByKind(uint32_t kind, int32_t n) {
  for (int32_t i = 0; i < kRdObjectSlots; ++i) {
    RdObjectWork* o = rdObjectGetActive(i);
    if (o != nullptr && o->kind == kind && n-- == 0) return o;
  }
  return nullptr;
}

RdObjectWork* rdObjectFindByMarker(const MarkerRecord* marker) {
  if (marker == nullptr) return nullptr;
  for (int32_t i = 0; i < kRdObjectSlots; ++i) {
    RdObjectWork* o = rdObjectGetWork(i);
    if (o != nullptr && rdoTaskOf(o) != nullptr && o->marker == marker) return o;
  }
  return nullptr;
}

void rdObjectStep(RdObjectWork* o) {
  if (o == nullptr) return;
  const float step = rdFrameStep();
  switch (o->state) {
    case kRdObjNew:
      if (const int32_t slot = rdoSlotOf(o); slot >= 0) g_rdoShadowReady[slot] = 0;
      o->state = kRdObjSetUp;
      return;
    case kRdObjSetUp:
      if (rdoScripted(o->kind)) {
        // Only a script still loading holds the object back: a kind without one (warps never have
        // one) or whose script failed goes live without its effect, or it could never be used.
        if (rdoScriptLoading(o->kind)) return;
        if (rdoScriptOf(o->kind) != nullptr) {
          o->main = rdoStartScript(o, "main");
          // A thread that does not start leaves the state as it is, so the next step tries again.
          if (o->main < 0) return;
        }
      } else if (o->icon == nullptr) {
        o->icon = rdMainAddDrawEffectTask("RD_ObjectIcon", 0, rdoIconTask, o);
        if (o->icon != nullptr) rdDrawAddTask(o->icon);
      }
      if (const int32_t slot = rdoSlotOf(o); slot >= 0 && o->kind <= kRdObjFlag) {
        g_rdoShadowReady[slot] =
            rdObjectVSInitShadow(&g_rdoShadows[slot], o->position[0], o->position[1], o->position[2], 0.5f, 1.0f) ? 1 : 0;
      }
      o->state = kRdObjLive;
      QV_LOG_INFO("dungeon objects: %s %u is live at (%.2f, %.2f, %.2f)", rdObjectTaskName(o->kind), o->index,
                  static_cast<double>(o->position[0]), static_cast<double>(o->position[1]),
                  static_cast<double>(o->position[2]));
      [[fallthrough]];
    case kRdObjLive: {
      rdoAdvance(o->fade, step);
      rdoAdvance(o->presence, step);
      // Out of view the main thread's works neither run nor draw; back in view they run again.
      if (rdoScripted(o->kind) && o->main >= 0) {
        const bool hidden = rdObjectIsOffView(o);
        // The flags are written while hidden and once more on the first visible step, when offView
        // still holds 1; after that the works are left alone.
        if (hidden || o->offView != 0) JS_WorkSetRunFlags(o->main, hidden, hidden, hidden);
        o->offView = hidden ? 1 : 0;
      }
      if (Stcm2LoaderSlot* script = rdoScripted(o->kind) ? rdoScriptOf(o->kind) : nullptr) {
        const float vis = rdObjectGetVisibility(o);
        if (o->main >= 0) stcm2LoaderSetThreadVarFloat(script, o->main, 7, vis);
        if (o->action >= 0) stcm2LoaderSetThreadVarFloat(script, o->action, 7, vis);
      }
      return;
    }
    case kRdObjClosing: {
      if (rdoScripted(o->kind)) {
        RdObjectCoreWork* core = rdObjectCoreGetWork();
        void* slot = core != nullptr ? core->scripts[o->kind] : nullptr;
        // Closing waits while the kind's script is still loading, since rdoEndThread needs the
        // script to reach the threads.
        if (slot != nullptr && !stcm2LoaderIsSettled(static_cast<Stcm2LoaderSlot*>(slot))) return;
        rdoEndThread(static_cast<Stcm2LoaderSlot*>(slot), o->main);
        rdoEndThread(static_cast<Stcm2LoaderSlot*>(slot), o->action);
      }
      // Fades out from the value reached, not from 1: an object closed at 0.6 goes from 0.6 to 0.
      o->fade = TweenCurve{2, tweenGetValue(o->fade), 0.0f, 0.0f, kRdoFadeFrames, 0.0f};
      o->state = kRdObjFading;
      return;
    }
    case kRdObjFading:
      rdoAdvance(o->fade, step);
      rdoAdvance(o->presence, step);
      return;
    default:
      return;
  }
}

// Treasures and hidden objects hand over their items, and together with gather objects they open
// the message window and close through the fade. Other kinds are killed on the spot, with no
// message. When no item message came of it, dungeon string 15 is shown instead of playing the
// sound.
void rdObjectUse(RdObjectWork* o) {
  if (o == nullptr) return;
  o->state = kRdObjClosing;
  // Closing is driven by the object's own task, so a disabled one has to run again or it would not
  // fade.
  if (PruvTask* t = rdoTaskOf(o); t != nullptr && rdoManager() != nullptr) rdoManager()->EnableTask(t);
  int32_t items[6] = {};
  int32_t n = 0;
  if (o->kind == kRdObjTreasure || o->kind == kRdObjHidden) {
    if (o->marker != nullptr) n = rdMarkerTakeTreasure(o->marker, items, 3);
  } else if (o->kind != kRdObjGather) {
    rdoKill(o);
    return;
  }
  rdMainOpenMessage();
  for (int32_t i = 0; i < n; ++i) rdMainAddItemMessage(items[2 * i], items[2 * i + 1]);
  if (rdMainHasMessage()) {
    gameCorePlaySystemSe(12);
  } else {
    rdMainAddMessageLine(dbGetStrDungeon(15));
  }
}

// The action thread runs beside the main one and needs that one to have been started. Switching on
// twice keeps the first thread; switching off ends it.
void rdObjectSetAction(RdObjectWork* o, bool on) {
  if (o == nullptr || !rdoScripted(o->kind) || o->main < 0) return;
  if (on) {
    if (o->action < 0) o->action = rdoStartScript(o, "mainAction");
  } else {
    rdoEndThread(rdoScriptOf(o->kind), o->action);
  }
}

bool rdObjectIsTouchTrigger(const RdObjectWork*) { return false; }
MarkerRecord* rdObjectGetMarker(const RdObjectWork* o) { return o != nullptr ? o->marker : nullptr; }

bool rdObjectIsFlagOn(const MarkerRecord*) {
  const stDungeon* d = rpgCoreGetDungeonRecord();
  return d != nullptr && dbIsDungeonFlag6(d);
}

const char* rdObjectTaskName(uint32_t kind) {
  static const char* const kNames[] = {"RD_SAVE", "RD_TREASURE", "RD_LOCATION",    "RD_HIDDEN",   "RD_WARP",
                                       "RD_FLAG", "RD_OUT_DUNGEON", "RD_OUT_BACK", "RD_OUT_NEXT", "RD_GATHER"};
  return kind < 10 ? kNames[kind] : "RD_Object_TypeNon";
}

int32_t rdObjectIconSprite(uint32_t kind) {
  switch (kind) {
    case kRdObjOutDungeon: return 303;
    case kRdObjOutBack: return 302;
    case kRdObjOutNext: return 301;
    default: return 300;
  }
}

float rdObjectGetVisibility(const RdObjectWork* o) {
  return o != nullptr ? tweenGetValue(o->fade) * tweenGetValue(o->presence) : 0.0f;
}
float rdObjectGetShadowAlpha(const RdObjectWork* o) { return rdObjectGetVisibility(o) * 0.5f; }

// ---- Warp effect ----

namespace {
bool rdoStartWarpScript(const char* label) {
  RdObjectCoreWork* core = rdObjectCoreGetWork();
  auto* script = static_cast<Stcm2LoaderSlot*>(rdObjectCoreGetScript(kRdObjWarp));
  RpgActor* player = rdPlayerGetActor();
  // One warp effect at a time. A finished one blocks the next until rdObjectWarpEffectBusy has
  // noticed its end and set the handle back to -1, so callers have to poll it.
  if (core == nullptr || script == nullptr || player == nullptr || core->warpThread >= 0) return false;
  const int32_t t = rdDrawStartScript(script, label, 0);
  if (t < 0) return false;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(player, &x, &y, &z);
  stcm2LoaderSetThreadVarFloat(script, t, 4, x);
  stcm2LoaderSetThreadVarFloat(script, t, 5, y);
  stcm2LoaderSetThreadVarFloat(script, t, 6, z);
  core->warpThread = t;
  return true;
}
}  // namespace

bool rdObjectStartWarpOut() { return rdoStartWarpScript("mainWarpOut"); }
bool rdObjectStartWarpIn() { return rdoStartWarpScript("mainWarpIn"); }

bool rdObjectWarpEffectBusy() {
  RdObjectCoreWork* core = rdObjectCoreGetWork();
  auto* script = static_cast<Stcm2LoaderSlot*>(rdObjectCoreGetScript(kRdObjWarp));
  if (core == nullptr || script == nullptr || core->warpThread < 0) return false;
  uint32_t* v = stcm2LoaderGetThreadVar(script, core->warpThread, 3);
  // Variable 3 at 1 is the sign that the effect has ended; 2 is written back and the handle
  // dropped. A missing variable counts as ended too, so a waiting caller is not held up.
  if (v == nullptr || *v == 1) {
    if (v != nullptr) *v = 2;
    core->warpThread = -1;
    return false;
  }
  return true;
}

PruvTask* rdObjectShadowCreate(PruvTask** slot) {
  PruvTask* t = gameCoreAddPhaseTask(GamePhase::DrawSolid, 0, "RD_ObjectShadow", 10, rdoShadowTask, nullptr);
  if (slot != nullptr) *slot = t;
  return t;
}

// ---- Marker queries ----

bool rdMarkerHasEvent(const MarkerRecord* m) { return rdoMarkerIs(m, kRdKindLocation) && m->extra != 0; }
int32_t rdMarkerGetEvent(const MarkerRecord* m) {
  return rdoMarkerIs(m, kRdKindLocation) ? static_cast<int32_t>(m->extra) : 0;
}

int32_t rdMarkerRefreshEvent(MarkerRecord* m) {
  if (!rdoMarkerIs(m, kRdKindLocation)) return 0;
  // Cleared first, so a decision without a usable result leaves the location without an event.
  // Only a result of kind 5 with a positive first argument sets one.
  m->extra = 0;
  const uint8_t* result = dbDecisionGetResult(
      dbRunDecision(6, rpgCoreGetOpenDungeonId(), static_cast<int32_t>(m->data)));
  if (result != nullptr && dbDecisionResultKind(result) == 5) {
    const int32_t event = dbDecisionResultArg(result, 0);
    m->extra = static_cast<uint32_t>(event > 0 ? event : 0);
  }
  return static_cast<int32_t>(m->extra);
}

namespace {

// Bit 1 of the marker's flags, beside the valid bit 0. It keeps an event from being asked again
// until rdMarkerReleaseEvent clears it when the leader steps off.
constexpr uint32_t kRdoMarkerEventHeld = 1u << 1;

// The location table's own record for m (null for anything else).
MarkerRecord* rdoLocationRecord(const MarkerRecord* m) {
  uint32_t n = 0;
  MarkerRecord* locs = rdoMarkers(kRdMarkLocation, &n);
  // Just addresses within the table pass, so a copy of a record or one from another table gives
  // null and is not changed. The index then turns the caller's const pointer into the table's own
  // writable entry.
  if (m == nullptr || locs == nullptr || m < locs || m >= locs + n || !rdoMarkerIs(m, kRdKindLocation)) return nullptr;
  return &locs[m - locs];
}

}  // namespace

void rdMarkerHoldEvent(const MarkerRecord* m) {
  if (MarkerRecord* r = rdoLocationRecord(m)) r->flags |= kRdoMarkerEventHeld;
}
int32_t rdMarkerRefreshLocation(const MarkerRecord* m) { return rdMarkerRefreshEvent(rdoLocationRecord(m)); }
bool rdMarkerIsEventHeld(const MarkerRecord* m) {
  return rdoMarkerIs(m, kRdKindLocation) && (m->flags & kRdoMarkerEventHeld) != 0;
}
void rdMarkerReleaseEvent(const MarkerRecord* m) {
  MarkerRecord* r = rdoLocationRecord(m);
  if (r == nullptr || (r->flags & kRdoMarkerEventHeld) == 0) return;
  r->flags &= ~kRdoMarkerEventHeld;
  QV_LOG_INFO("dungeon: the leader stepped off location %u; its event may be asked again", r->data);
}

bool rdMarkerIsDungeonExit(const MarkerRecord* m) { return rdoMarkerIs(m, kRdKindExit) && m->data == 0; }
// An exit packs its target in data: the dungeon in the upper 16 bits, the entrance in the lower,
// so dungeon 12 entrance 3 is 786435. It counts as the way back when that entrance number equals
// the one the party arrived by. Data 0 is ruled out first, or with arrival 0 an exit out of the
// dungeon would match too.
bool rdMarkerIsBackExit(const MarkerRecord* m, int32_t arrivalEntrance) {
  return rdoMarkerIs(m, kRdKindExit) && m->data != 0 &&
         static_cast<int32_t>(m->data & 0xFFFFu) == arrivalEntrance;
}
uint32_t rdMarkerGetExitTarget(const MarkerRecord* m) { return rdoMarkerIs(m, kRdKindExit) ? m->data >> 16 : 0; }
bool rdMarkerEnterExit(const MarkerRecord* m) {
  if (!rdoMarkerIs(m, kRdKindExit)) return false;
  return rpgCoreEnterDungeon(static_cast<int32_t>(m->data >> 16), static_cast<int32_t>(m->data & 0xFFFFu), 0, 0);
}
bool rdMarkerIsWarpActive(const MarkerRecord* m) { return rdoMarkerIs(m, kRdKindWarp) && m->size > 0.5f; }

MarkerRecord* rdMarkerGetWarpPartner(MarkerRecord* m) {
  if (!rdoMarkerIs(m, kRdKindWarp)) return nullptr;
  uint32_t n = 0;
  MarkerRecord* table = rdoMarkers(kRdMarkWarp, &n);
  if (table == nullptr || m < table || m >= table + n) return nullptr;
  const auto i = static_cast<uint32_t>(m - table);
  // Partners lie side by side in the table: extra 0 looks to the next entry, anything else to the
  // previous, so entry 2 with extra 0 pairs with entry 3. Where the table ends there is no
  // partner.
  if (m->extra == 0) return i + 1 < n ? &table[i + 1] : nullptr;
  return i > 0 ? &table[i - 1] : nullptr;
}

bool rdMarkerIsWarpOpen(const MarkerRecord* m) {
  const stDungeon* d = rpgCoreGetDungeonRecord();
  return rdoMarkerIs(m, kRdKindWarp) && d != nullptr && m->data < 16 &&
         dbTestBitSetC(d, static_cast<int32_t>(m->data));
}
void rdMarkerSetWarpOpen(const MarkerRecord* m, bool on) {
  const stDungeon* d = rpgCoreGetDungeonRecord();
  if (rdoMarkerIs(m, kRdKindWarp) && d != nullptr && m->data < 16) dbSetBitSetC(d, static_cast<int32_t>(m->data), on);
}

// Copies up to three pairs of values into out, which needs room for 2 * n, then sets the
// treasure's flag, zeroes the count in its entry and clears the marker, so a second call returns
// 0. With out null nothing is copied, yet the treasure is still used up.
int32_t rdMarkerTakeTreasure(MarkerRecord* m, int32_t* out, int32_t n) {
  if (m == nullptr || (m->flags & 1u) == 0) return 0;
  int32_t taken = 0;
  if (m->data != 0) {
    // data counts from 1, with 0 for no treasure: data 5 reads entry 4. The entry holds a flag
    // number at byte 0, the count at 4 and 8-byte pairs from 8, so the second pair starts at 16.
    uint8_t* rec = dbGetTreasureEntry(static_cast<int32_t>(m->data) - 1);
    if (rec != nullptr) {
      uint32_t count = 0;
      std::memcpy(&count, rec + 4, 4);
      if (count != 0) {
        const int32_t limit = static_cast<int32_t>(count < 3 ? count : 3);
        for (; out != nullptr && taken < n && taken < limit; ++taken) {
          std::memcpy(&out[2 * taken], rec + 8 + 8 * taken, 4);
          std::memcpy(&out[2 * taken + 1], rec + 12 + 8 * taken, 4);
        }
        int32_t flag = 0;
        std::memcpy(&flag, rec, 4);
        dbSetObjectFlag(flag, 1);
        std::memset(rec + 4, 0, 4);
      }
    }
  }
  m->flags = 0;
  return taken;
}

uint32_t rdObjectExitKind(const MarkerRecord* exit, int32_t arrivalEntrance) {
  if (rdMarkerIsDungeonExit(exit)) return kRdObjOutDungeon;
  if (rdMarkerIsBackExit(exit, arrivalEntrance)) return kRdObjOutBack;
  return kRdObjOutNext;
}

// An active warp, one whose marker size is above 0.5, gets size 1 whatever its marker's length; an
// inactive one keeps its own. The value ends up as the radius in rdObjectTargetCandidates.
float rdObjectWarpSize(const MarkerRecord* warp) {
  if (warp == nullptr) return 0.0f;
  return rdMarkerIsWarpActive(warp) ? 1.0f : warp->size;
}

int32_t rdObjectPromptString(uint32_t kind) {
  static const int32_t kStrings[] = {2, 3, 4, 6, 7, 0, 11, 10, 9, 5};
  return kind < 10 ? kStrings[kind] : 0;
}

// ---- The collision's view of the objects ----

int32_t rdObjectTargetCandidates(RdTargetCandidate* out, int32_t capacity) {
  // Entry i stands for object slot i, with present left false for slots that are not live, so the
  // index can be used as the slot number in the hooks. A negative capacity fills nothing and
  // returns 0.
  int32_t n = capacity < kRdObjectSlots ? capacity : kRdObjectSlots;
  for (int32_t i = 0; i < n; ++i) {
    RdTargetCandidate& c = out[i];
    c = RdTargetCandidate{};
    const RdObjectWork* o = rdObjectGetActive(i);
    if (o == nullptr) continue;
    c.present = true;
    c.kind = static_cast<int32_t>(o->kind);
    c.position = Vector3{o->position[0], o->position[1], o->position[2]};
    c.radius = o->size;
    const MarkerRecord* m = o->marker;
    c.marker = m;
    if (m != nullptr) {
      c.markerActive = (m->flags & 1u) != 0;
      c.markerKind = static_cast<int32_t>(m->kind);
      // For a location the event decides, as its data is merely its number; other kinds go by
      // data.
      c.markerHasData = m->kind == kRdKindLocation ? m->extra != 0 : m->data != 0;
      c.markerHeld = rdMarkerIsEventHeld(m);
      c.markerValue = m->size;
    }
  }
  return n < 0 ? 0 : n;
}

void rdObjectRegister() {
  RdCollisionObjectHooks hooks;
  hooks.candidates = rdObjectTargetCandidates;
  // A negative slot means no target and passes null to the guide message; so does a slot whose
  // object is no longer live.
  hooks.setTarget = [](int32_t slot) { rdGuideMessageSetObject(slot >= 0 ? rdObjectGetActive(slot) : nullptr); };
  hooks.releaseHeld = [](int32_t slot) {
    if (const RdObjectWork* o = rdObjectGetActive(slot)) rdMarkerReleaseEvent(o->marker);
  };
  rdCollisionSetObjectHooks(hooks);
}

bool rdObjectIsOffView(const RdObjectWork* o) {
  const GameFrustum* f = gameCoreGetFrustum();
  if (o == nullptr || f == nullptr) return false;
  ViewFrustum view;
  static_assert(sizeof view == sizeof *f, "the game's frustum is the culling record");
  std::memcpy(&view, f, sizeof view);
  // The radius of 3 keeps an object in view until it is 3 units past the edge, so its effect does
  // not cut off right at the border. Without a frustum the answer above is false and nothing gets
  // hidden.
  return !frustumTestSphere(&view, o->position[0], o->position[1], o->position[2], 3.0f);
}
