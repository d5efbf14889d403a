// One battle actor: its task, tests, standing motions, knock-out and revival, and the appearance of
// enemies that join mid-battle. Movement and knock-back are in BattleCharaMove.cpp.

#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbTrans.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RpgActionOrder.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/util/Random.h"

namespace {

constexpr int32_t kRbcStand = 9;
constexpr int32_t kRbcWeak = 17;
constexpr int32_t kRbcLying = 24;
constexpr int32_t kRbcGetUp = 25;
constexpr int32_t kRbcGuard = 26;
constexpr int32_t kRbcVoiceKnockOut = 52;
// Counted in sixtieths of a second, because waitTimer advances by rbcStep() and not by one per
// call.
constexpr float kRbcDownFrames = 40.0f;

// The callbacks in this table may be null, so each use tests the pointer first and does without
// the feature when it is missing.
const BattleParts& rbcParts() { return rbMainGetParts(); }

// Length of the present frame in sixtieths of a second: 1.0 at a rate of 60, 2.0 at 30. A rate of
// zero or less counts as 60, which avoids the division by zero.
float rbcStep() {
  const float rate = sysGetFrameRate();
  return rate > 0.0f ? 60.0f / rate : 1.0f;
}

RpgUnit* rbcUnit(const RbCharaWork* w) { return w != nullptr ? w->actor.unit : nullptr; }

// An actor without a unit counts as staying, since rbCharaVanishes is false for it.
bool rbcStays(const RbCharaWork* w) { return !rbCharaVanishes(w); }

void rbcDrawAdd(RbCharaWork* w) {
  if (rbcParts().drawAdd != nullptr) rbcParts().drawAdd(w);
}
void rbcDrawRemove(RbCharaWork* w) {
  if (rbcParts().drawRemove != nullptr) rbcParts().drawRemove(w);
}
bool rbcInDrawList(const RbCharaWork* w) {
  // Without the draw list every shown actor counts as drawn.
  return rbcParts().drawContains == nullptr || rbcParts().drawContains(w);
}

// The queued motion is dropped even when the wanted motion already plays; otherwise an older
// request could still replace it later. The changed flag and previousMotion are touched only on a
// real change, so asking for the same motion again does not restart it.
void rbcSwitchMotion(RbCharaWork* w, int32_t motion) {
  RpgActor& a = w->actor;
  a.queuedMotion = -1;
  if (motion != a.motion) {
    a.flags |= kRpgActorMotionChanged;
    a.previousMotion = a.motion;
    a.motion = motion;
  }
}

void rbcSetThreadVar(const RbCharaWork* w, int32_t var, int32_t value) {
  if (w->scriptThread != -1 && rbcParts().scriptSetThreadVar != nullptr)
    rbcParts().scriptSetThreadVar(w->scriptThread, var, value);
}

void rbcClearMatrices(RbCharaWork* w) {
  w->flags &= ~(kRbCharaPreMatrix | kRbCharaPostMatrix);
  if (rbcUnit(w) != nullptr) rpgUnitSetNodeOverride(rbcUnit(w), nullptr);
}

// Resetting the origin may shift the unit, so its world position is read first and written back
// afterwards. Reading it after the reset would lose the place where the unit was seen.
void rbcKeepWorldPositionResetShake(RbCharaWork* w) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (rbcUnit(w) != nullptr) rpgUnitGetPosition(rbcUnit(w), &x, &y, &z);
  rpgActorOriginInit(&w->actor.origin);
  if (rbcUnit(w) != nullptr) rpgUnitSetPosition(rbcUnit(w), x, y, z);
}

// A shake at rest leaves no offset on the unit.
bool rbcShakeSettled(const RbCharaWork* w) { return rpgActorIsOriginSettled(&w->actor); }

// Runs in the task's create call. The spawned flag must already be set by then, as it decides
// between the two preparation paths. Thread -1 means none; the zero left by the memset in
// rbCharaCreate would pass for a real thread.
void rbcInit(RbCharaWork* w) {
  rpgActorInit(&w->actor);
  w->actor.radius = 1.0f;
  w->scriptThread = -1;
  w->state = (w->flags & kRbCharaSpawned) != 0 ? kRbCharaSpawnIdle : kRbCharaPrepareIdle;
}

// Undoes what the battle did to the unit, which can outlive the actor: rbCharaDestroy never
// releases party units. The unit pointer is cleared last because the steps before it work through
// the actor.
void rbcTerm(RbCharaWork* w) {
  rbcClearMatrices(w);
  RpgUnit* u = rbcUnit(w);
  if (u != nullptr) {
    // Falls back to motion 1 when the battle stand is not loaded; with neither ready the unit
    // keeps its present motion.
    if (rpgActorIsMotionReady(&w->actor, kRbcStand)) rbcSwitchMotion(w, kRbcStand);
    else if (rpgActorIsMotionReady(&w->actor, 1)) rbcSwitchMotion(w, 1);
    rpgActorUpdateMotion(&w->actor, false, true);
  }
  if (w->scriptThread != -1) {
    // Must come before the thread number is cleared, since rbcSetThreadVar does nothing for thread
    // -1.
    rbcSetThreadVar(w, 3, 1);
    w->scriptThread = -1;
  }
  if (u != nullptr) {
    rpgUnitSetScale(u, 1.0f, 1.0f, 1.0f);
    rpgUnitSetColor(u, 1.0f, 1.0f, 1.0f, 1.0f);
    for (const RpgUnitModelPart& part : u->parts) rpgServices().setPowerupFx(part.model, false);
    rpgUnitSetWeaponsVisible(u, false);
  }
  rbcDrawRemove(w);
  w->actor.flags &= ~kRpgActorEquipped;
  if (u != nullptr) rpgUnitStopVoice(u);
  w->actor.unit = nullptr;
}

void rbcEnter(RbCharaWork* w) {
  // Set first, because rbCharaSetDown at the end replaces it with kRbCharaDown for an actor that
  // enters already beaten.
  w->state = kRbCharaStanding;
  rbcDrawAdd(w);
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(&w->actor, &x, &y, &z);
  float gy = y;
  // The ground height is taken only when the query succeeds; otherwise the actor keeps its own
  // height. The result also becomes the stored position.
  if (rbcParts().ground != nullptr && rbcParts().ground(x, z, &gy)) y = gy;
  rpgActorSetPos(&w->actor, x, y, z);
  w->actor.storedPosition[0] = x;
  w->actor.storedPosition[1] = y;
  w->actor.storedPosition[2] = z;
  if (RpgUnit* u = rbcUnit(w)) {
    rpgUnitSetScale(u, 1.0f, 1.0f, 1.0f);
    float r, g, b, alpha;
    rpgUnitGetColor(u, &r, &g, &b, &alpha);
    rpgUnitSetColor(u, r, g, b, 1.0f);
  }
  rbCharaSetIdleMotion(w);
  const bool down = rbCharaIsDown(w);
  // Standing actors start their loops at different frames; a downed one lies at its motion's end.
  w->actor.oneShotSpeed = down ? 1000.0f : randGetRangeF(1.0f, 20.0f);
  if (down) rbCharaSetDown(w);
}

// Called from kRbCharaLyingDown once the record no longer counts as down. The flags go first,
// because rbCharaChooseIdleMotion would still pick a lying or weak motion while the knocked-out
// flag is set.
void rbcRevive(RbCharaWork* w) {
  w->flags &= ~(kRbCharaKnockedOut | kRbCharaLying);
  w->state = kRbCharaStanding;
  if (dbIsFeverActive()) rpgCoreNormalizeWaitCounters();
  rbcDrawAdd(w);
  // A get-up motion already playing is allowed to finish with the idle motion queued behind it;
  // any other motion is replaced at once.
  if (w->actor.motion == kRbcGetUp) rbCharaQueueIdleMotion(w);
  else rbCharaSetIdleMotion(w);
  float p[3], r[3];
  // Position and rotation are saved here and written back below, so the sync and origin calls in
  // between cannot move the actor.
  rpgActorGetPos(&w->actor, &p[0], &p[1], &p[2]);
  rpgActorGetRot(&w->actor, &r[0], &r[1], &r[2]);
  rpgActorSyncPosition(&w->actor);
  if (RpgUnit* u = rbcUnit(w)) {
    rpgUnitSetScale(u, 1.0f, 1.0f, 1.0f);
    float cr, cg, cb, ca;
    rpgUnitGetColor(u, &cr, &cg, &cb, &ca);
    rpgUnitSetColor(u, cr, cg, cb, 1.0f);
  }
  rpgActorApplyOrigin(&w->actor);
  rpgActorSetPos(&w->actor, p[0], p[1], p[2]);
  rpgActorSetRot(&w->actor, r[0], r[1], r[2], true);
  QV_LOG_INFO("battle: actor %d stands up again", dbCharaGetId(rbCharaGetRecord(w)));
}

// One step of the state machine. Normal actors go from kRbCharaPrepareIdle through kRbCharaEnter
// to standing, spawned ones from kRbCharaSpawnIdle through kRbCharaSpawnEnter. A knock-out runs
// from kRbCharaKnockOut to kRbCharaLyingDown and returns to standing on revival. The check after
// the switch relies on the enum order: standing to lying down must stay one unbroken range.
void rbcStep(RbCharaWork* w, PruvTask* task) {
  PruvTaskManager* m = gtfGetManager();
  switch (w->state) {
    case kRbCharaPrepareIdle:
      rbCharaRefreshIdle(w);
      // Overwrites the kRbCharaDown that rbCharaRefreshIdle sets for a beaten actor, which still
      // has to be prepared. Its knocked-out and lying flags remain, and rbcEnter puts it down
      // again.
      w->state = kRbCharaPreparing;
      [[fallthrough]];
    case kRbCharaPreparing:
      if (rbCharaPrepare(w)) {
        w->state = kRbCharaEnter;
        // The task parks itself once ready, so kRbCharaEnter runs only after something enables the
        // task again.
        if (m != nullptr) m->DisableTask(task);
      }
      break;
    case kRbCharaEnter:
      rbcEnter(w);
      break;
    case kRbCharaStanding:
      rpgUnitUpdateNoLod(rbcUnit(w));
      break;
    case kRbCharaTransforming:
      // The sequence steps return false when they are over, which brings the actor back to
      // standing; the aura and knock-back cases work the same way.
      if (!rbCharaTransformStep(w)) w->state = kRbCharaStanding;
      break;
    case kRbCharaAura:
      if (!rbCharaAuraStep(w)) w->state = kRbCharaStanding;
      break;
    case kRbCharaKnockBack:
      if (!rbCharaKnockBackStep(w)) w->state = kRbCharaStanding;
      break;
    case kRbCharaKnockOut: {
      RpgUnit* u = rbcUnit(w);
      rpgUnitStopVoice(u);
      if ((w->actor.flags & kRpgActorVoicesOff) == 0 && rpgUnitPlayBattleVoice(u, kRbcVoiceKnockOut))
        w->actor.lastVoice = kRbcVoiceKnockOut;
      if (rbcStays(w)) {
        const stChara* r = rbCharaGetRecord(w);
        // HP state 2 gets the weak motion queued behind the current one, while other staying
        // actors switch to lying at once, or to weak if the lying motion is not ready. Vanishing
        // enemies are left alone here, as a script takes them over in the next state.
        if (r != nullptr && dbCharaGetHpState(r) == 2) {
          rbCharaQueueIdleMotion(w);
        } else {
          rbcSwitchMotion(w, rpgActorIsMotionReady(&w->actor, kRbcLying) ? kRbcLying : kRbcWeak);
        }
      }
      w->state = kRbCharaKnockOutVoice;
      break;
    }
    case kRbCharaKnockOutVoice:
      // Vanishing enemies also need their script bound. The bind is tried again on each step after
      // the voice has ended, and the state does not advance until it succeeds.
      if (!rpgUnitIsVoicePlaying(rbcUnit(w)) && (rbcStays(w) || rpgActorBindScript(&w->actor))) {
        // The down wait counts from the end of the voice. The timer is not reset again on the way
        // to kRbCharaDown, so the frames are waited for only once.
        w->waitTimer = 0.0f;
        w->state = kRbCharaDownWait;
      }
      break;
    case kRbCharaDownWait:
      // Both 1 and 2 end this wait. After a 1, rbCharaSetDown unbinds the script, which lets the
      // next rbCharaWaitDown return 2 and the actor reach kRbCharaLyingDown.
      if (rbCharaWaitDown(w) != 0) rbCharaSetDown(w);
      break;
    case kRbCharaDown:
      if (rbCharaWaitDown(w) == 2) w->state = kRbCharaLyingDown;
      break;
    case kRbCharaLyingDown:
      // Revival is noticed by polling the record: as soon as it stops counting as down, the actor
      // gets up.
      if (!rbCharaIsDown(w)) rbcRevive(w);
      break;
    case kRbCharaSpawnIdle:
      rbCharaRefreshIdle(w);
      w->state = kRbCharaSpawnModel;
      [[fallthrough]];
    case kRbCharaSpawnModel:
      if (rbCharaIsModelIdle(w)) w->state = kRbCharaSpawnWait;
      break;
    case kRbCharaSpawnWait:
      // Holds the loaded enemy out of sight until rbCharaAllowAppear sets the flag.
      if ((w->flags & kRbCharaMayAppear) != 0) w->state = kRbCharaSpawnPrepare;
      break;
    case kRbCharaSpawnPrepare:
      // Repeated each step until motion list A has loaded. That is harmless for the script thread,
      // which rbCharaPrepare starts only while the actor has none.
      if (rbCharaPrepare(w)) {
        rbCharaRequestListA(w);
        if (!rbCharaIsListALoading(w)) {
          w->state = kRbCharaSpawnEnter;
          if (m != nullptr) m->DisableTask(task);
        }
      }
      break;
    case kRbCharaSpawnEnter:
      // Unlike kRbCharaEnter, this neither snaps to the ground nor picks a motion or stores the
      // position; the actor appears as it was placed.
      w->state = kRbCharaStanding;
      rbcDrawAdd(w);
      break;
    default:
      break;
  }
  // The draw list animates the actors it holds; without it each actor runs its own motion.
  if (rbcParts().drawAdd == nullptr && w->state >= kRbCharaStanding && w->state <= kRbCharaLyingDown)
    rpgActorUpdateMotion(&w->actor, true, true);
}

}  // namespace

// ---- Life ----

PruvTask* rbCharaCreate(PruvTask** handleSlot, RbCharaWork* w, RpgUnit* unit, bool spawned) {
  // Returns null without touching the work when the manager, the battle work or an argument is
  // missing.
  RbCharaMgrWork* mgr = rbCharaMgrGetWork();
  BattleWork* bw = rbMainGetWork();
  if (mgr == nullptr || bw == nullptr || handleSlot == nullptr || w == nullptr) return nullptr;
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  // Set before the task is created, because rbcInit reads it to choose the starting state.
  if (spawned) w->flags |= kRbCharaSpawned;
  const char* name = rpgUnitIsParty(unit) ? "RB_Player" : "RB_Enemy";
  w->handleSlot = handleSlot;
  PruvTask* t = gameCoreCreateTask(bw->subTasks[kRbTaskCharaManager], 0, name, 0, 0, rbCharaTask, w);
  if (t == nullptr) {
    w->handleSlot = nullptr;
    return nullptr;
  }
  *handleSlot = t;
  // The unit is bound only once the task exists, so a failed creation leaves a work with neither
  // slot nor unit.
  w->actor.unit = unit;
  return t;
}

void rbCharaDestroy(RbCharaWork* w, bool release) {
  if (w == nullptr || w->handleSlot == nullptr) return;
  // Read before the kill, because rbcTerm clears the actor's unit pointer and the release below
  // still needs it.
  RpgUnit* u = w->actor.unit;
  const BattleParts& p = rbcParts();
  // The turn logic must let go of this actor while its work is still intact.
  if (p.turnCurrentActor != nullptr && p.turnCurrentActor() == w && p.turnForget != nullptr) p.turnForget(w);
  PruvTask* t = *w->handleSlot;
  if (t != nullptr) gameCoreKillTask(t);
  *w->handleSlot = nullptr;
  if (release && u != nullptr && !rpgUnitIsParty(u)) rpgCoreReleaseUnit(u);
}

int rbCharaTask(PruvTaskManager* manager, int mode, PruvTask* task) {
  auto* w = static_cast<RbCharaWork*>(manager != nullptr ? manager->GetTaskWork(task) : nullptr);
  if (w == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate: rbcInit(w); break;
    case kPruvTaskDestroy:
      rbcTerm(w);
      // Clears the owner's handle even when the task ends by another way than rbCharaDestroy, so
      // no stale handle is left for rbCharaWake to enable.
      if (w->handleSlot != nullptr) *w->handleSlot = nullptr;
      break;
    default: rbcStep(w, task); break;
  }
  return kPruvRunChildren;
}

// ---- Tests ----

stChara* rbCharaGetRecord(const RbCharaWork* w) { return rbcUnit(w) != nullptr ? rpgUnitGetRecord(rbcUnit(w)) : nullptr; }
bool rbCharaIsReady(const RbCharaWork* w) { return w != nullptr && (w->flags & kRbCharaReady) != 0 && rbcUnit(w) != nullptr; }
bool rbCharaIsParty(const RbCharaWork* w) { return rbcUnit(w) != nullptr && rpgUnitIsParty(rbcUnit(w)); }
bool rbCharaIsLeader(const RbCharaWork* w) { return rbcUnit(w) != nullptr && rpgUnitIsLeader(rbcUnit(w)); }
bool rbCharaIsSpawned(const RbCharaWork* w) { return w != nullptr && (w->flags & kRbCharaSpawned) != 0; }
bool rbCharaIsMajesty(const RbCharaWork* w) { return w != nullptr && (w->flags & kRbCharaMajesty) != 0; }
bool rbCharaIsKnockedOut(const RbCharaWork* w) { return w != nullptr && (w->flags & kRbCharaKnockedOut) != 0; }

// Down means no HP left or, for an enemy with option 1, HP state 2 already. Such an enemy counts
// as beaten while it still has HP.
bool rbCharaIsDown(const RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  if (r == nullptr) return false;
  return (dbCharaGetEnemyOption(r, 1) && dbCharaGetHpState(r) == 2) || dbCharaGetHp(r) == 0;
}

bool rbCharaIsPinch(const RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  return r != nullptr && dbCharaGetHpState(r) == 2;
}

// True for enemies whose body goes away after a knock-out, meaning those without option 0 or
// without a record. Party members stay and lie on the ground.
bool rbCharaVanishes(const RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  return rbcUnit(w) != nullptr && !rpgUnitIsParty(rbcUnit(w)) && (r == nullptr || !dbCharaGetEnemyOption(r, 0));
}

// Also true for an actor that is not down at all. It is false only between the record reaching the
// down condition and the lying flag being set, so it can serve as a test that no fall is still
// pending.
bool rbCharaIsLying(const RbCharaWork* w) {
  return !rbCharaIsDown(w) || (w != nullptr && (w->flags & kRbCharaLying) != 0);
}

bool rbCharaHasStatus(const RbCharaWork* w, int32_t index) {
  // Index 4 is kept on the unit and not in the record, so it is answered even for a unit without
  // one.
  if (index == 4) return rbcUnit(w) != nullptr && rpgUnitHasState4(rbcUnit(w));
  const stChara* r = rbCharaGetRecord(w);
  return r != nullptr && dbCharaHasStatus(r, index);
}

bool rbCharaIsBoss(const RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  return r != nullptr && dbCharaIsBoss(r);
}
bool rbCharaIsTransformed(const RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  return r != nullptr && dbCharaIsTransformed(r);
}
bool rbCharaHasAura(const RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  return r != nullptr && dbCharaHasAura(r);
}

namespace {
// Shared condition for ending a transformation or an aura: the actor is down and lacks enemy
// option 0, or it has state 4 while battle flag 7 is off.
bool rbcMustEnd(const RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  if (r == nullptr) return false;
  return (rbCharaIsDown(w) && !dbCharaGetEnemyOption(r, 0)) ||
         (!rpgCoreGetBattleFlag7() && rpgUnitHasState4(rbcUnit(w)));
}
}  // namespace

bool rbCharaMustRevert(const RbCharaWork* w) { return rbCharaIsTransformed(w) && rbcMustEnd(w); }
bool rbCharaMustDropAura(const RbCharaWork* w) { return rbCharaHasAura(w) && rbcMustEnd(w); }

bool rbCharaIsModelIdle(const RbCharaWork* w) {
  // The set's files, not its attach: the attach only comes with the prepare that waits on this.
  return !rpgUnitIsLoading(rbcUnit(w));
}

// A missing actor counts as standing, so a wait on it ends at once. A spawned actor parked in
// kRbCharaSpawnEnter counts too, since all it has left is to join the draw list. The idle tests
// below treat a missing actor likewise.
bool rbCharaIsStanding(const RbCharaWork* w) {
  return w == nullptr || w->state == kRbCharaStanding || w->state == kRbCharaSpawnEnter;
}
bool rbCharaIsTransformIdle(const RbCharaWork* w) { return w == nullptr || w->state != kRbCharaTransforming; }
bool rbCharaIsAuraIdle(const RbCharaWork* w) { return w == nullptr || w->state != kRbCharaAura; }
bool rbCharaIsKnockBackIdle(const RbCharaWork* w) { return w == nullptr || w->state != kRbCharaKnockBack; }

bool rbCharaIsRecordBit4(const RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  return r != nullptr && dbCharaIsDefending(r);
}
void rbCharaSetRecordBit21(RbCharaWork* w) {
  if (stChara* r = rbCharaGetRecord(w)) dbCharaSetBattleState21(r, true);
}
void rbCharaClearRecordBit21(RbCharaWork* w) {
  if (stChara* r = rbCharaGetRecord(w)) dbCharaSetBattleState21(r, false);
}
bool rbCharaGetRecordBit21(const RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  return r != nullptr && dbCharaGetBattleState21(r);
}
void rbCharaSetHitFlag(RbCharaWork* w) {
  if (w != nullptr) w->flags |= kRbCharaHit;
}
bool rbCharaGetHitFlag(const RbCharaWork* w) { return w != nullptr && (w->flags & kRbCharaHit) != 0; }
void rbCharaClearHitFlag(RbCharaWork* w) {
  if (w != nullptr) w->flags &= ~kRbCharaHit;
}
void rbCharaShowInvolved(RbCharaWork* w, bool involved) {
  if (w == nullptr || rbCharaIsInvolved(w) == involved) return;
  if (involved) w->flags &= ~kRbCharaAside;
  else w->flags |= kRbCharaAside;
  if (RpgUnit* u = rbcUnit(w)) {
    const float s = rbCharaInvolvedShade(w);
    rpgUnitSetColor(u, s, s, s, u->colour[3]);
  }
}
bool rbCharaIsInvolved(const RbCharaWork* w) { return w == nullptr || (w->flags & kRbCharaAside) == 0; }
float rbCharaInvolvedShade(const RbCharaWork* w) { return rbCharaIsInvolved(w) ? 1.0f : kRbCharaAsideShade; }

// ---- Actions ----

int32_t rbCharaChooseIdleMotion(const RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  if (w == nullptr || r == nullptr) return kRbcStand;
  const int32_t hpState = dbCharaGetHpState(r);
  // The actor's own knocked-out flag is tested before the record, so a fallen actor keeps its
  // lying or weak motion until rbcRevive clears the flag, even if its HP has already come back.
  if ((w->flags & kRbCharaKnockedOut) != 0) {
    if (hpState == 2) return kRbcWeak;
    return rpgActorIsMotionReady(&w->actor, kRbcLying) ? kRbcLying : kRbcWeak;
  }
  if (dbCharaGetEnemyOption(r, 1) && hpState == 2) return kRbcWeak;
  if (dbCharaGetHp(r) == 0) return kRbcWeak;
  // Guarding outranks the status ailments and plain HP state 2, but not the down conditions above.
  // A defender in HP state 2 with HP left therefore guards, while an enemy with option 1 in the
  // same condition shows the weak motion.
  if (dbCharaIsDefending(r)) return kRbcGuard;
  if (dbCharaHasStatus(r, 0) || dbCharaHasStatus(r, 1) || dbCharaHasStatus(r, 2) || rpgUnitHasState4(rbcUnit(w)))
    return kRbcWeak;
  return hpState == 2 ? kRbcWeak : kRbcStand;
}

int32_t rbCharaSetIdleMotion(RbCharaWork* w) {
  if (w == nullptr) return kRbcStand;
  const int32_t m = rbCharaChooseIdleMotion(w);
  rbcSwitchMotion(w, m);
  return m;
}

void rbCharaQueueIdleMotion(RbCharaWork* w) {
  if (w != nullptr) w->actor.queuedMotion = rbCharaChooseIdleMotion(w);
}

void rbCharaRefreshIdle(RbCharaWork* w) {
  if (w == nullptr) return;
  // The flags are set before the motion is chosen, so a beaten actor gets its lying or weak motion
  // and not the stand.
  if (rbCharaIsDown(w)) {
    w->flags |= kRbCharaKnockedOut | kRbCharaLying;
    w->state = kRbCharaDown;
    rpgActorUnbindScript(&w->actor);
  }
  rbCharaSetIdleMotion(w);
}

void rbCharaKnockOut(RbCharaWork* w) {
  // The flag makes a second call harmless: the drop is shown and the reinforcement queued once per
  // knock-out. rbcRevive clears it, so a revived actor can be knocked out again.
  if (w == nullptr || (w->flags & kRbCharaKnockedOut) != 0) return;
  if (rbcParts().dropItemShow != nullptr) rbcParts().dropItemShow(w);
  w->flags |= kRbCharaKnockedOut;
  w->state = kRbCharaKnockOut;
  rbCalcQueueReinforcement(rbcUnit(w));
  QV_LOG_INFO("battle: actor %d is knocked out", dbCharaGetId(rbCharaGetRecord(w)));
}

// Marks the actor as lying but leaves its motion alone; the callers have already chosen one.
// Unbinding the script is what lets rbCharaWaitDown finish with 2.
void rbCharaSetDown(RbCharaWork* w) {
  if (w == nullptr) return;
  w->flags |= kRbCharaKnockedOut | kRbCharaLying;
  w->state = kRbCharaDown;
  rpgActorUnbindScript(&w->actor);
}

void rbCharaForceDown(RbCharaWork* w) {
  if (!rbCharaIsKnockedOut(w)) return;
  rbCharaSetDown(w);
  // Replaces the kRbCharaDown just set, which skips the remaining down wait. The actor can then be
  // revived on its next step.
  w->state = kRbCharaLyingDown;
}

void rbCharaStartTransform(RbCharaWork* w) {
  if (w == nullptr) return;
  w->state = kRbCharaTransforming;
  // The sequences count their progress in subState, so each start resets it; a value left by an
  // earlier sequence would begin this one in the middle.
  w->subState = 0;
  w->sequenceWait = 0.0f;
}
void rbCharaStartMajesty(RbCharaWork* w, RbCharaWork* partner) {
  if (w == nullptr) return;
  w->flags |= kRbCharaMajesty;
  w->partner = partner;
  w->state = kRbCharaTransforming;
  w->subState = 0;
  w->sequenceWait = 0.0f;
}
void rbCharaStartAura(RbCharaWork* w) {
  if (w == nullptr) return;
  w->state = kRbCharaAura;
  w->subState = 0;
  w->sequenceWait = 0.0f;
}
void rbCharaStartKnockBack(RbCharaWork* w, float distance) {
  if (w == nullptr) return;
  w->state = kRbCharaKnockBack;
  w->subState = 0;
  w->knockDistance = distance;
}
void rbCharaAllowAppear(RbCharaWork* w) {
  if (w != nullptr) w->flags |= kRbCharaMayAppear;
}
void rbCharaClearSpawnFlags(RbCharaWork* w) {
  if (w != nullptr) w->flags &= ~(kRbCharaSpawned | kRbCharaMayAppear);
}
void rbCharaWake(RbCharaWork* w) {
  if (w == nullptr || w->handleSlot == nullptr || *w->handleSlot == nullptr) return;
  // Resumes only actors that are standing or parked before their appearance. One parked in
  // kRbCharaEnter is not enabled here.
  if (w->state != kRbCharaStanding && w->state != kRbCharaSpawnEnter) return;
  if (PruvTaskManager* m = gtfGetManager()) m->EnableTask(*w->handleSlot);
}

// Returns false until the actor's own loading is done and is meant to be called again each step.
// Only a full success sets the ready flag and shows the unit with its weapons.
bool rbCharaPrepare(RbCharaWork* w) {
  if (w == nullptr) return false;
  if (!rpgActorUpdate(&w->actor)) return false;
  const BattleParts& p = rbcParts();
  if (w->scriptThread == -1 && p.scriptIsLoaded != nullptr && p.scriptIsLoaded() && p.scriptStartThread != nullptr)
    w->scriptThread = p.scriptStartThread();
  // An actor ready before the battle script would stay without a thread: effect scripts name their
  // units by thread, so two such actors would read as one, and a blow on both would never count its
  // hits.
  if (w->scriptThread == -1 && p.scriptIsLoading != nullptr && p.scriptIsLoading()) return false;
  w->flags |= kRbCharaReady;
  if (RpgUnit* u = rbcUnit(w)) {
    rpgUnitShow(u);
    rpgUnitSetWeaponsVisible(u, true);
  }
  return true;
}

// Nothing is over while the voice still plays. After that at least 40 frames must pass: at a rate
// of 30 each call adds 2.0, so the twentieth call reaches the limit.
int32_t rbCharaWaitDown(RbCharaWork* w) {
  if (w == nullptr) return 2;
  RpgUnit* u = rbcUnit(w);
  if (rpgUnitIsVoicePlaying(u)) return 0;
  if (rbcStays(w)) {
    w->waitTimer += rbcStep();
    if (w->waitTimer < kRbcDownFrames) return 0;
    // A model without the down motion keeps looping its idle one, whose end never comes.
    if (!rpgActorIsMotionReady(&w->actor, w->actor.motion)) return 2;
    // Past the minimum time, a staying actor also waits for its motion to reach its end, so a long
    // fall is not cut short.
    return rpgServices().motionEnded(rpgActorGetModel(&w->actor)) ? 2 : 0;
  }
  // A vanishing enemy follows its script. When the sync reports true, its alpha goes back to 1 and
  // it leaves the draw list, and thread variable 0 is then set to 1.
  if (rpgActorIsScriptBound(&w->actor) && rpgActorSyncFromScript(&w->actor)) {
    if (u != nullptr) {
      float r, g, b, a;
      rpgUnitGetColor(u, &r, &g, &b, &a);
      rpgUnitSetColor(u, r, g, b, 1.0f);
    }
    rbcDrawRemove(w);
    rpgActorApplyOrigin(&w->actor);
    rbcSetThreadVar(w, 0, 1);
  }
  w->waitTimer += rbcStep();
  if (w->waitTimer < kRbcDownFrames) return 0;
  // Still bound gives 1, which makes kRbCharaDownWait call rbCharaSetDown and so release the
  // script; unbound gives 2.
  return rpgActorIsScriptBound(&w->actor) ? 1 : 2;
}

bool rbCharaGetAttackPoint(const RbCharaWork* w, float* x, float* y, float* z, float* matrix) {
  float m[16];
  if (rbcUnit(w) == nullptr || !rpgUnitGetAttackPointMatrix(rbcUnit(w), m)) return false;
  // Elements 12 to 14 hold the translation of the matrix. Each output may be null if the caller
  // does not need it, and none is written on failure.
  if (x != nullptr) *x = m[12];
  if (y != nullptr) *y = m[13];
  if (z != nullptr) *z = m[14];
  if (matrix != nullptr) std::memcpy(matrix, m, sizeof m);
  return true;
}

void rbCharaHideShadow(RbCharaWork* w, bool show) {
  if (w == nullptr) return;
  RpgUnit* u = rbcUnit(w);
  if (!show) {
    // Hides are counted so that several callers can overlap. After two hides the first show leaves
    // the count at 1 and the shadow off; the second brings it to 0 and the shadow back.
    ++w->shadowHide;
    if (u != nullptr) rpgUnitSetShadow(u, false);
    return;
  }
  if (w->shadowHide > 0) --w->shadowHide;
  // An actor outside the draw list keeps its shadow off, or a shadow would appear without a body.
  if (w->shadowHide == 0 && u != nullptr && rbcInDrawList(w)) rpgUnitSetShadow(u, true);
}

void rbCharaSetPreMatrix(RbCharaWork* w, const float* m) {
  if (w == nullptr) return;
  if (m == nullptr) {
    w->flags &= ~kRbCharaPreMatrix;
    return;
  }
  // The matrix is copied, so the caller's array need not outlive the call. Passing null only
  // clears the flag and leaves the old numbers unused.
  std::memcpy(w->preMatrix, m, sizeof w->preMatrix);
  w->flags |= kRbCharaPreMatrix;
}

void rbCharaSetPostMatrix(RbCharaWork* w, const float* m) {
  if (w == nullptr) return;
  if (m == nullptr) {
    w->flags &= ~kRbCharaPostMatrix;
    return;
  }
  std::memcpy(w->postMatrix, m, sizeof w->postMatrix);
  w->flags |= kRbCharaPostMatrix;
}

namespace {
void rbcResetCommon(RbCharaWork* w) {
  rbcClearMatrices(w);
  rpgActorSyncPosition(&w->actor);
  // A knocked-out enemy that vanishes must not be put back into the draw list. For the others the
  // hide count starts again at zero, which cancels hides an action never undid.
  if (!(rbCharaIsKnockedOut(w) && rbCharaVanishes(w))) {
    rbcDrawAdd(w);
    w->shadowHide = 0;
    if (rbcUnit(w) != nullptr && rbcInDrawList(w)) rpgUnitSetShadow(rbcUnit(w), true);
  }
}
}  // namespace

void rbCharaResetAfterAction(RbCharaWork* w) {
  if (w == nullptr) return;
  rbcResetCommon(w);
  // A motion from 9 to 55 may play on, with the idle motion queued behind it. One outside that
  // range, such as 60, is replaced at once.
  if (w->actor.motion < 9 || w->actor.motion > 55) {
    rbCharaSetIdleMotion(w);
    rpgActorUpdateMotion(&w->actor, false, false);
  }
  // Queued after the switch above, because rbcSwitchMotion clears the queue.
  w->actor.queuedMotion = rbCharaChooseIdleMotion(w);
  w->actor.motionSpeed = 1.0f;
  if (rbcUnit(w) != nullptr) rpgUnitSetLookAuto(rbcUnit(w), false, 2);
  if (!rbcShakeSettled(w)) rbcKeepWorldPositionResetShake(w);
}

// Stricter than rbCharaResetAfterAction: the idle motion is set at once whatever was playing, the
// voice is cut, and the shake is reset without asking whether it had settled.
void rbCharaRestoreAfterScene(RbCharaWork* w) {
  if (w == nullptr) return;
  rbcResetCommon(w);
  rbCharaSetIdleMotion(w);
  w->actor.motionSpeed = 1.0f;
  rpgActorUpdateMotion(&w->actor, false, false);
  if (rbcUnit(w) != nullptr) {
    rpgUnitSetLookAuto(rbcUnit(w), false, 2);
    rpgUnitStopVoice(rbcUnit(w));
  }
  rbcKeepWorldPositionResetShake(w);
}

void rbCharaRequestListA(RbCharaWork* w) { rbMotionListRequest(w, kRbListA); }

bool rbCharaIsListALoading(const RbCharaWork* w) { return rbMotionListIsLoading(w, kRbListA); }
