// The dungeon-scene commands 2001..2056: the curve model, the scene's start and switch, the game
// speed, the battle's flags, the forms' restoring, slots, event motions, faces, form switches and the
// effect table. Without a dungeon, a resource root or a curve model they do nothing and go on; a
// replay being quit runs them all through at once.

#include "base/Log.h"
#include "game/event/AdvCommandTable.h"
#include "game/event/AdvDungeon.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvSystem.h"
#include "script/vm/Stcm2Vm.h"

namespace {

// Connects script opcodes to the dungeon scene: a handler takes its arguments from the VM, reads
// or changes the scene block, or calls the world through the port, and writes results back into
// its own arguments. Waiting is done by returning kAdvDngAgain, which relies on the VM calling the
// same handler again from its top. Work done before such a return must therefore be repeatable or
// guarded by the scene state. Slots are addressed by index in some commands and by key in others.
// Registration at the end pairs the rows of the command table with these handlers.
constexpr int kAdvDngDone = kStcm2ResultAdvance;
constexpr int kAdvDngAgain = kStcm2ResultYield;

// Without part work there is no replay to quit, so null reads as not quitting.
bool advDngQuitting() {
  const AdvPartWork* p = advGetPartWork();
  return p != nullptr && (p->playMode & kAdvPlayQuit) != 0;
}

int32_t advDngInt(Stcm2Vm* vm, int n) { return stcm2ArgInt(vm, n); }

// The slot of the key, or null (the handlers then do nothing).
AdvEventSlot* advDngByKey(int32_t key) {
  int32_t slot = -1;
  return advDungeonFindByKey(key, &slot) ? advDungeonGetChara(slot) : nullptr;
}

// An effect index of the table, or -1: scripts are trusted with the table's size, the data is not.
int32_t advDngEffectIndex(Stcm2Vm* vm) {
  const int32_t i = advDngInt(vm, 0);
  return i >= 0 && i < kAdvDungeonEffects ? i : -1;
}

bool advDngIdle() { return advDungeonPort().dungeonIdle(); }

// Waits until the dungeon is idle and its part can be drawn. The world is hidden and the curve
// model stored only after both succeed, so a yielded call leaves the scene block untouched.
int advDngSetup(Stcm2Vm* vm) {
  if (advDngQuitting()) return kAdvDngDone;
  AdvDungeonScene* d = advDungeonGetWork();
  const AdvDungeonPort& p = advDungeonPort();
  // Without a dungeon there is no part to draw: waiting for one would hold the event for ever.
  if (d == nullptr || !p.dungeonOpen()) {
    QV_LOG_WARN("events: a dungeon scene without an open dungeon; its curve model is not used");
    return kAdvDngDone;
  }
  if (!advDngIdle() || !p.setupPartDraw()) return kAdvDngAgain;
  p.setWorldVisible(false);
  d->curveModel = advDngInt(vm, 0);
  QV_LOG_INFO("events: the dungeon scene takes script model %d for its curves", d->curveModel);
  return kAdvDngDone;
}

int advDngStart(Stcm2Vm* vm) {
  AdvDungeonScene* d = advDungeonGetWork();
  if (advDngQuitting() || d == nullptr) return kAdvDngDone;
  // Only a prepared scene advances. Starting again in a later state keeps that state, but still
  // replaces the start value and clears the scene switch.
  if (d->state == kAdvDngPrepared) d->state = kAdvDngStarted;
  d->startValue = advDngInt(vm, 0);
  d->sceneSwitch = 0;
  QV_LOG_INFO("events: the dungeon scene starts (start value %d)", d->startValue);
  return kAdvDngDone;
}

int advDngSwitch(Stcm2Vm* vm) {
  AdvDungeonScene* d = advDungeonGetWork();
  if (advDngQuitting() || d == nullptr) return kAdvDngDone;
  // The stored blur pointer may outlast its task, so a non-null pointer alone does not hold the
  // script; the effect must also be alive.
  if (!advDngIdle() || (d->pauseEffect != nullptr && advDungeonPort().effectAlive(d->pauseEffect)))
    return kAdvDngAgain;
  // A skip reports the switch as set, so a script waiting for 1 is not held by choreography it no
  // longer shows.
  stcm2SetArgInt(vm, 0, advDungeonIsSkipping() ? 1 : d->sceneSwitch);
  return kAdvDngDone;
}

int advDngSpeed(Stcm2Vm* vm) {
  if (advDngQuitting()) return kAdvDngDone;
  if (!advDngIdle()) return kAdvDngAgain;
  // A skip drops the new speed, but the idle wait above still applies.
  if (!advDungeonIsSkipping()) advDungeonPort().setSpeed(stcm2ArgFloat(vm, 0));
  return kAdvDngDone;
}

int advDngBattleFlag1(Stcm2Vm*) {
  advDungeonPort().setBattleFlag(0x1);
  return kAdvDngDone;
}

int advDngBattleFlag2(Stcm2Vm*) {
  advDungeonPort().setBattleFlag(0x2);
  return kAdvDngDone;
}

// Brings switched slots back one at a time over several calls. With slots 3 and 7 switched, the
// first call requests 3 and yields; later calls yield until its request flag clears; then 7 is
// requested, and the command finishes once no slot is switched.
int advDngRestore(Stcm2Vm*) {
  AdvDungeonScene* d = advDungeonGetWork();
  if (advDngQuitting() || d == nullptr) return kAdvDngDone;
  const AdvDungeonPort& p = advDungeonPort();
  // The state change makes this run once, though the command is called repeatedly; otherwise each
  // waiting call would start the overlay again.
  if (d->state != kAdvDngRestoring) {
    d->state = kAdvDngRestoring;
    p.startColorOverlay(1.0f, 1.0f, 1.0f);
    p.setWorldVisible(false);
    QV_LOG_INFO("events: the dungeon scene restores its forms");
  }
  // Outstanding requests are waited for before the switched marks are read, because a pending
  // switch will still toggle its mark. This includes requests made earlier by the script.
  for (const AdvEventSlot& s : d->slots)
    if (s.kind != 0 && (s.flags & kAdvSlotSwitchRequested) != 0) return kAdvDngAgain;
  for (int32_t i = 0; i < kAdvDungeonSlots; ++i) {
    if (d->slots[i].kind != 0 && d->slots[i].switched != 0) {
      advDungeonRequestSwitch(i);
      return kAdvDngAgain;
    }
  }
  return kAdvDngDone;
}

int advDngBindChara(Stcm2Vm* vm) {
  if (advDngQuitting()) return kAdvDngDone;
  if (!advDngIdle()) return kAdvDngAgain;
  advDungeonBindChara(advDngInt(vm, 0), advDngInt(vm, 1), advDngInt(vm, 2), advDngInt(vm, 3), advDngInt(vm, 4),
                      advDngInt(vm, 5));
  return kAdvDngDone;
}

int advDngCharaReady(Stcm2Vm* vm) {
  // Only a slot that is still loading answers 0. A missing slot answers 1, so a script waiting for
  // it does not hang.
  const AdvEventSlot* s = advDungeonGetChara(advDngInt(vm, 0));
  stcm2SetArgInt(vm, 1, s != nullptr && s->state == kAdvSlotLoading ? 0 : 1);
  return kAdvDngDone;
}

int advDngMotion(Stcm2Vm* vm) {
  if (advDngQuitting() || advDungeonIsSkipping()) return kAdvDngDone;
  AdvEventSlot* s = advDungeonGetChara(advDngInt(vm, 0));
  const int32_t n = advDngInt(vm, 1);
  // A request for a loading slot is dropped, not queued, so the script has to wait for the slot
  // first. Numbers 1 to 100 become motions 184 to 283.
  if (s == nullptr || s->state == kAdvSlotLoading || n < 1 || n > 100) return kAdvDngDone;
  advDungeonPort().actorPlayMotion(&s->actor, 183 + n);
  return kAdvDngDone;
}

// The meaning of the answer depends on the number: -1 gives 1 when no event motion is requested,
// while 1 to 100 gives 1 when that very motion is requested. Skipping or a loading slot gives 1
// for either; a missing slot or another number gives 0.
int advDngMotionReady(Stcm2Vm* vm) {
  const AdvEventSlot* s = advDungeonGetChara(advDngInt(vm, 0));
  const int32_t n = advDngInt(vm, 1);
  int32_t out = 0;
  if (advDungeonIsSkipping() || (s != nullptr && s->state == kAdvSlotLoading)) {
    out = 1;
  } else if (s != nullptr && n == -1) {
    out = 1;
    for (int32_t m = kAdvDungeonEventMotionFirst; m <= kAdvDungeonEventMotionLast && out != 0; ++m)
      if (advDungeonPort().actorIsMotionRequested(&s->actor, m)) out = 0;
  } else if (s != nullptr && n >= 1 && n <= 100) {
    out = advDungeonPort().actorIsMotionRequested(&s->actor, 183 + n) ? 1 : 0;
  }
  stcm2SetArgInt(vm, 2, out);
  return kAdvDngDone;
}

int advDngNop(Stcm2Vm*) { return kAdvDngDone; }

int advDngFace(Stcm2Vm* vm) {
  if (advDngQuitting() || advDungeonIsSkipping()) return kAdvDngDone;
  if (AdvEventSlot* s = advDngByKey(advDngInt(vm, 0)); s != nullptr && s->actor.unit != nullptr)
    advDungeonPort().unitFaceQuery(s->actor.unit, advDngInt(vm, 1));
  return kAdvDngDone;
}

int advDngFaceLevels(Stcm2Vm* vm) {
  if (advDngQuitting() || advDungeonIsSkipping()) return kAdvDngDone;
  AdvEventSlot* s = advDngByKey(advDngInt(vm, 0));
  if (s == nullptr || s->actor.unit == nullptr) return kAdvDngDone;
  const float a = stcm2ArgFloat(vm, 1), b = stcm2ArgFloat(vm, 2);
  // A negative level switches its channel off and is sent as 0. Levels -1 and 0.5 give channels
  // off and on with levels 0 and 0.5; a level of exactly 0 keeps its channel on.
  advDungeonPort().unitSetFaceChannels(s->actor.unit, a >= 0.0f, b >= 0.0f);
  advDungeonPort().unitSetFaceLevels(s->actor.unit, a < 0.0f ? 0.0f : a, b < 0.0f ? 0.0f : b);
  return kAdvDngDone;
}

int advDngRequestSwitch(Stcm2Vm* vm) {
  if (advDngQuitting()) return kAdvDngDone;
  int32_t slot = -1;
  // Unlike motions and faces, a form switch is still requested during a skip.
  if (advDungeonFindByKey(advDngInt(vm, 0), &slot)) advDungeonRequestSwitch(slot);
  return kAdvDngDone;
}

int advDngSwitchRequested(Stcm2Vm* vm) {
  // An unknown key writes nothing, so argument 1 keeps the value the script had in it.
  if (const AdvEventSlot* s = advDngByKey(advDngInt(vm, 0)))
    stcm2SetArgInt(vm, 1, (s->flags & kAdvSlotSwitchRequested) != 0 ? 1 : 0);
  return kAdvDngDone;
}

int advDngSwitched(Stcm2Vm* vm) {
  if (const AdvEventSlot* s = advDngByKey(advDngInt(vm, 0))) stcm2SetArgInt(vm, 1, s->switched);
  return kAdvDngDone;
}

int advDngEffectCount(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 0, kAdvDungeonEffects);
  return kAdvDngDone;
}

int advDngEffectNumber(Stcm2Vm* vm) {
  const AdvDungeonScene* d = advDungeonGetWork();
  const int32_t i = advDngEffectIndex(vm);
  if (d == nullptr || i < 0) return kAdvDngDone;
  // During a skip the number reads 0 whatever the table holds; an index outside the table leaves
  // the argument as it was.
  stcm2SetArgInt(vm, 1, advDungeonIsSkipping() ? 0 : d->effects.number[i]);
  return kAdvDngDone;
}

template <int Kind>
int advDngEffectVector(Stcm2Vm* vm) {
  const AdvDungeonScene* d = advDungeonGetWork();
  const int32_t i = advDngEffectIndex(vm);
  if (d == nullptr || i < 0) return kAdvDngDone;
  const AdvDungeonEffects& e = d->effects;
  // Kind selects the array at compile time: 0 position, 1 rotation, 2 scale, 3 draw. Draw fills
  // arguments 1 to 4, the others 1 to 3.
  const float* v = Kind == 0 ? e.position[i] : (Kind == 1 ? e.rotation[i] : (Kind == 2 ? e.scale[i] : e.draw[i]));
  const int count = Kind == 3 ? 4 : 3;
  for (int k = 0; k < count; ++k) stcm2SetArgFloat(vm, 1 + k, v[k]);
  return kAdvDngDone;
}

Stcm2Command advDngHandlerOf(uint32_t opcode) {
  switch (opcode) {
    case 2001: return advDngSetup;
    case 2002: return advDngStart;
    case 2003: return advDngSwitch;
    case 2004: return advDngSpeed;
    case 2005: return advDngBattleFlag1;
    case 2006: return advDngBattleFlag2;
    case 2007: return advDngRestore;
    case 2011: return advDngBindChara;
    case 2012: return advDngCharaReady;
    case 2021: return advDngMotion;
    case 2022: return advDngMotionReady;
    case 2031: return advDngNop;
    case 2032: return advDngFace;
    case 2033: return advDngFaceLevels;
    case 2034: return advDngRequestSwitch;
    case 2035: return advDngSwitchRequested;
    case 2036: return advDngSwitched;
    case 2051: return advDngEffectCount;
    case 2052: return advDngEffectNumber;
    case 2053: return advDngEffectVector<0>;
    case 2054: return advDngEffectVector<1>;
    case 2055: return advDngEffectVector<2>;
    case 2056: return advDngEffectVector<3>;
    // Never returns null, so a table row without a case still registers and simply advances.
    default: return advDngNop;
  }
}

}  // namespace

void advDungeonRegister(Stcm2Vm* vm) {
  if (vm == nullptr) return;
  const AdvCommandInfo* table = advDungeonCommandTable();
  // The table decides what is registered: a new command needs a row there as well as a case in
  // advDngHandlerOf.
  for (int32_t i = 0; i < kAdvDungeonCommandCount; ++i)
    stcm2RegisterCommand(vm, table[i].opcode, advDngHandlerOf(table[i].opcode));
  advDungeonRegisterWeaponWorld();
  QV_LOG_INFO("events: %d dungeon scene commands registered", kAdvDungeonCommandCount);
}
