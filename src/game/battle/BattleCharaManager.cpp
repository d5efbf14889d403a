// RB_CharaManager: creates one actor per battle unit, waits until they are ready, places both sides on
// the arena, and answers the actor lookups of the other battle modules.

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbTrans.h"
#include "game/battle/RbTurn.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/util/Random.h"

namespace {

// Keeps one record and one task slot for each battle actor, in two arrays that run in parallel:
// slot i belongs to record i, and a null slot means the record is free. The lookups at the end of
// the file scan the slots in order and count matches, so an actor's index shifts when an earlier
// one is destroyed. The manager's task creates the line-up, waits for it to be ready, suspends
// itself and places both sides; once it runs again it loads motion lists step by step. Other
// battle modules add, replace and remove actors through the public functions, which find no actors
// while no manager task exists.
constexpr float kRbcmPi = 3.14159265358979f;
constexpr int32_t kRbcmReadyFrames = 45;
constexpr int32_t kRbcmTrophyMonster = 1019;
constexpr int32_t kRbcmTrophy = 10;

// The actor slots are a stretch of BattleMain's own sub-task array, so its loops that pause, wake
// or kill sub-tasks cover the actors too. Without a manager task the result is null, which makes
// each lookup find nothing.
PruvTask** rbcmSlots() {
  BattleWork* w = rbMainGetWork();
  return w != nullptr && w->subTasks[kRbTaskCharaManager] != nullptr ? &w->subTasks[kRbTaskActorFirst] : nullptr;
}

RbCharaWork* rbcmActors() {
  RbCharaMgrWork* m = rbCharaMgrGetWork();
  return m != nullptr ? m->actors : nullptr;
}

int32_t rbcmMonsterId(const RbCharaWork* a) { return dbCharaGetId(rbCharaGetRecord(a)); }

// The n-th occupied slot that passes the filter.
template <typename Pred>
RbCharaWork* rbcmNth(int32_t n, Pred pred) {
  // Both arrays are fetched anew on each call, so a lookup after the manager's destruction gives
  // null and the usual loops over n end at once.
  PruvTask** slots = rbcmSlots();
  RbCharaWork* actors = rbcmActors();
  if (slots == nullptr || actors == nullptr || n < 0) return nullptr;
  for (int32_t i = 0; i < kRbActorMax; ++i) {
    if (slots[i] == nullptr || !pred(&actors[i])) continue;
    // The count goes down on matches only. With matches in slots 0, 3 and 4, n = 2 passes the
    // first two and returns record 4.
    if (n-- == 0) return &actors[i];
  }
  return nullptr;
}

// Asks for match 0, 1, 2 and so on until one is missing, so three matches cost four scans of the
// slots.
template <typename Pred>
int32_t rbcmCount(Pred pred) {
  int32_t count = 0;
  while (rbcmNth(count, pred) != nullptr) ++count;
  return count;
}

bool rbcmAny(const RbCharaWork*) { return true; }
// Whatever is not on the party's side counts as an enemy, spawned actors included.
bool rbcmIsEnemy(const RbCharaWork* a) { return !rbCharaIsParty(a); }

// Takes the number off enemies that are the only one of their monster id. It reads the totals
// rbCharaMgrCountKind gathered, so it must run after the last enemy is counted. Line-up A, A, B is
// numbered 0, 1, 0 and ends as 0, 1, -1.
void rbcmApplySingleKindRule(RbCharaMgrWork* m) {
  for (int32_t n = 0; RbCharaWork* e = rbCharaGetEnemy(n); ++n) {
    RpgUnit* u = e->actor.unit;
    if (u == nullptr) continue;
    int32_t count = 0;
    for (int32_t k = 0; k < m->kindCount; ++k) {
      if (m->kinds[k].monsterId == rbcmMonsterId(e)) count = m->kinds[k].count;
    }
    // A monster id that found no room in the kinds table keeps count 0 here and also ends at -1.
    if (m->kindCount == 0 || count <= 1) u->kindNumber = -1;
  }
}

void rbcmLogLineUp() {
  QV_LOG_INFO("battle: %d party and %d enemy actors", rbCharaCount() - rbCharaCountEnemies(), rbCharaCountEnemies());
}

// Transforming actors, actors spawned for a scene and majesty partners load nothing ahead.
bool rbcmPreloads(const RbCharaWork* a) {
  // Null is accepted because the target array passed in starts zeroed and may hold empty entries.
  return a != nullptr && a->state != kRbCharaTransforming && !rbCharaIsSpawned(a) && (a->flags & kRbCharaMajesty) == 0;
}

// Handles one state per call. States 0 to 3 bring the actors up; every later call lands in the
// default branch, which fetches motion lists in the background.
void rbcmStep(RbCharaMgrWork* m, PruvTask* task) {
  switch (m->state) {
    case 0:
      rbCharaMgrCreateActors();
      m->state = 1;
      break;
    // Reinforcements come back in here: the wait and the placement run again, but the line-up is
    // not created a second time.
    case 1:
      m->state = 2;
      m->readyFrames = 0;
      break;
    case 2: {
      // One actor that is not ready holds up the whole line-up.
      for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
        if (!rbCharaIsReady(a)) return;
      }
      // The increment comes before the test, so the 46th step that finds all actors ready goes on.
      // A step with an unready actor leaves the count as it is.
      if (++m->readyFrames <= kRbcmReadyFrames) return;
      // BattleMain waits until its sub-tasks are suspended, and this is the manager's part of
      // that. The placement follows in the same call, so the actors stand in position before
      // BattleMain moves on and enables the task again.
      if (PruvTaskManager* tm = gtfGetManager()) tm->DisableTask(task);
      rbCharaMgrPlace();
      m->state = 3;
      break;
    }
    case 3:
      m->state = 4;
      break;
    default: {
      // No optional list is started while an actor still waits for a base motion.
      for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
        if (rpgActorIsAnyBaseMotionRequested(&a->actor)) return;
      }
      rbCharaMgrRequestBaseLists();
      // Then the optional lists, one load at a time: the hit reactions of the running turn's targets
      // first, then every actor's hit reactions, skill motions and walking motions.
      RbCharaWork* targets[kRbTargetMax] = {};
      const BattleParts& p = rbMainGetParts();
      const int32_t count = p.turnTargets != nullptr ? p.turnTargets(targets, kRbTargetMax) : 0;
      for (int32_t i = 0; i < count && i < kRbTargetMax; ++i) {
        // A true result ends the step, so the next list is only tried on a later call.
        if (rbcmPreloads(targets[i]) && rbMotionListLoad(targets[i], kRbListD)) return;
      }
      for (int32_t list : {kRbListD, kRbListC, kRbListB}) {
        for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
          if (rbcmPreloads(a) && rbMotionListLoad(a, list)) return;
        }
      }
      break;
    }
  }
}

}  // namespace

// The task becomes a child of BattleMain. The work and the actor array stay the caller's, and the
// work has to be the battle's own charaMgr member, since rbCharaMgrGetWork looks there. If the
// task cannot be created the slot holds null and the lookups stay empty.
PruvTask* rbCharaMgrCreate(PruvTask** slot, RbCharaMgrWork* m, RbCharaWork* actors) {
  BattleWork* w = rbMainGetWork();
  if (slot == nullptr || m == nullptr || w == nullptr) return nullptr;
  // Clearing also sets the state to 0, where rbcmStep creates the line-up.
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  m->actors = actors;
  m->handleSlot = slot;
  PruvTask* t = gameCoreCreateTask(w->task, 0, "RB_CharaManager", 10000, 10000, rbCharaMgrTask, m);
  *slot = t;
  return t;
}

int rbCharaMgrTask(PruvTaskManager* manager, int mode, PruvTask* task) {
  auto* m = static_cast<RbCharaMgrWork*>(manager != nullptr ? manager->GetTaskWork(task) : nullptr);
  if (m == nullptr) return kPruvRunChildren;
  if (mode == kPruvTaskDestroy) {
    // Either of these two resets is enough to make rbCharaMgrGetWork return null, so nobody
    // reaches the actors through a dead manager.
    m->actors = nullptr;
    if (m->handleSlot != nullptr) *m->handleSlot = nullptr;
  } else if (mode >= kPruvTaskRun) {
    rbcmStep(m, task);
  }
  return kPruvRunChildren;
}

RbCharaMgrWork* rbCharaMgrGetWork() {
  BattleWork* w = rbMainGetWork();
  return w != nullptr && w->subTasks[kRbTaskCharaManager] != nullptr && w->charaMgr.actors != nullptr ? &w->charaMgr
                                                                                                   : nullptr;
}

// Takes the first free slot, so a newcomer can get a lower index than actors created before it. On
// null the unit has not been taken over, and a caller that created it must release it.
RbCharaWork* rbCharaMgrAddActor(RpgUnit* unit, bool spawned) {
  PruvTask** slots = rbcmSlots();
  RbCharaWork* actors = rbcmActors();
  if (slots == nullptr || actors == nullptr || unit == nullptr) return nullptr;
  for (int32_t i = 0; i < kRbActorMax; ++i) {
    if (slots[i] != nullptr) continue;
    // A failed creation ends the search; later free slots are not tried.
    return rbCharaCreate(&slots[i], &actors[i], unit, spawned) != nullptr ? &actors[i] : nullptr;
  }
  QV_LOG_WARN("battle: all %d actor slots are in use", kRbActorMax);
  return nullptr;
}

// Builds a new enemy unit with the status bits of the given actor's unit and adds it as a spawned
// actor, which rbCharaMgrResetAfterAction later destroys.
RbCharaWork* rbCharaMgrAddClone(RbCharaWork* w, int32_t monsterId) {
  if (monsterId == 0 || w == nullptr) return nullptr;
  RpgUnit* u = rpgCoreCreateBattleEnemy(monsterId, rpgCoreGetUnitStatusBits(w->actor.unit));
  if (u == nullptr) return nullptr;
  RbCharaWork* a = rbCharaMgrAddActor(u, true);
  if (a == nullptr) {
    // No actor took the unit, so it is released here.
    rpgCoreReleaseUnit(u);
    return nullptr;
  }
  rbCharaAllowAppear(a);
  return a;
}

// Returns the actor that already shows the record, or loads one for a party member who has none.
// Such an actor counts as spawned and goes away in rbCharaMgrResetAfterAction.
RbCharaWork* rbCharaMgrRequestCharacter(stChara* record) {
  if (record == nullptr) return nullptr;
  if (RbCharaWork* a = rbCharaFindByRecord(record)) return a;
  const int32_t id = dbCharaGetId(record);
  // Compares the record itself, not just its id: another record with the same id is refused.
  if (!dbCharaIsPlayer(record) || dbSearchPartyMember(id) != record) {
    QV_LOG_WARN("battle: character %d is not in the party; no actor is loaded for it", id);
    return nullptr;
  }
  RbCharaWork* a = rbCharaMgrAddActor(rpgCoreGetPartyUnit(id), true);
  if (a == nullptr) return nullptr;
  rbCharaAllowAppear(a);
  QV_LOG_INFO("battle: %s is loaded for the action", dbCharaGetName(record));
  return a;
}

// Gives the running number of a monster within its kind, from 0. Three calls with one id return 0,
// 1 and 2 and leave count at 3. Without a manager or with a full table the result is -1, the value
// for an enemy that carries no number.
int32_t rbCharaMgrCountKind(int32_t id) {
  RbCharaMgrWork* m = rbCharaMgrGetWork();
  if (m == nullptr) return -1;
  for (int32_t k = 0; k < m->kindCount; ++k) {
    if (m->kinds[k].monsterId == id) return m->kinds[k].count++;
  }
  if (m->kindCount >= kRbKindMax) return -1;
  m->kinds[m->kindCount++] = {id, 1};
  return 0;
}

void rbCharaMgrCreateActors() {
  RbCharaMgrWork* m = rbCharaMgrGetWork();
  if (m == nullptr) return;
  m->kindCount = 0;
  std::memset(m->kinds, 0, sizeof m->kinds);
  const int32_t count = rpgCoreGetBattleUnitCount();
  for (int32_t i = 0; i < count; ++i) {
    RpgUnit* u = rpgCoreGetBattleUnit(i);
    RbCharaWork* a = rbCharaMgrAddActor(u, false);
    // Party members get no kind number, and a unit that found no slot is passed over.
    if (a == nullptr || rpgUnitIsParty(u)) continue;
    const int32_t id = rbcmMonsterId(a);
    // Unlocked when the monster enters the battle, not when it is beaten.
    if (id == kRbcmTrophyMonster) dbUnlockTrophy(kRbcmTrophy);
    u->kindNumber = rbCharaMgrCountKind(id);
  }
  // Only now are the totals per kind final.
  rbcmApplySingleKindRule(m);
  rbcmLogLineUp();
}

// Replaces the whole enemy side with the next queued wave. False means no enemy stands afterwards,
// because nothing was queued or no actor could be created.
bool rbCharaMgrAddReinforcements() {
  RbCharaMgrWork* m = rbCharaMgrGetWork();
  if (m == nullptr) return false;
  // Destroying an enemy frees its slot and moves the next one to index 0, so the loop asks for
  // index 0 until none is left.
  for (RbCharaWork* e = rbCharaGetEnemy(0); e != nullptr; e = rbCharaGetEnemy(0)) rbCharaDestroy(e, true);
  m->kindCount = 0;
  std::memset(m->kinds, 0, sizeof m->kinds);
  const int32_t queued = rbCalcGetReinforcementCount();
  if (queued <= 0) return false;
  // A wave fills at most the free actor slots.
  const int32_t wave = queued > kRbActorMax ? kRbActorMax : queued;
  for (int32_t i = 0; i < wave; ++i) {
    RpgUnit* u = rpgCoreCreateBattleEnemy(rbCalcGetReinforcementId(i), 0);
    if (u == nullptr) continue;
    RbCharaWork* a = rbCharaMgrAddActor(u, false);
    if (a == nullptr) {
      rpgCoreReleaseUnit(u);
      continue;
    }
    u->kindNumber = rbCharaMgrCountKind(rbcmMonsterId(a));
  }
  rbcmApplySingleKindRule(m);
  // The queue advances only after the loop has read the ids of this wave.
  rbCalcNextWave();
  if (rbCharaCountEnemies() == 0) return false;
  // State 1 makes the manager wait for the new actors and then place both sides again.
  m->state = 1;
  rbcmLogLineUp();
  return true;
}

// Gives the base position and yaw of one side relative to the arena centre. Side 1 gets the centre
// itself and a yaw half a turn from alpha; any other value gets a point half a radius out, away
// from the encounter position. With that position straight along +x and radius 7.5, alpha is a
// quarter turn and the point is (-3.75, 0). Null outputs are skipped.
void rbCharaMgrEncounterOffset(int32_t side, float* x, float* y, float* z, float* yaw) {
  float cx = 0.0f, cy = 0.0f, cz = 0.0f, radius = 7.5f;
  if (!rpgCoreGetBattleMarker(&cx, &cy, &cz, &radius)) radius = 7.5f;
  const RpgEncounterPos* e = rdMainGetEncounterPos();
  const float alpha = e != nullptr ? std::atan2(e->position[0] - cx, e->position[2] - cz) : 0.0f;
  float ox = 0.0f, oz = 0.0f, a = alpha;
  if (side == 1) {
    a = alpha > kRbcmPi ? alpha - kRbcmPi : alpha + kRbcmPi;
  } else {
    ox = -(radius / 2.0f) * std::sin(alpha);
    oz = -(radius / 2.0f) * std::cos(alpha);
  }
  if (x != nullptr) *x = ox;
  if (y != nullptr) *y = 0.0f;
  if (z != nullptr) *z = oz;
  if (yaw != nullptr) *yaw = a;
}

// Sets the party on its formation offsets and the enemies around their leader on the opposite
// side. Positions are relative to the arena centre, which is the origin; the marker only supplies
// the direction and the radius. It needs the final body radii, hence the wait for all actors to be
// ready.
void rbCharaMgrPlace() {
  if (rbCharaMgrGetWork() == nullptr) return;
  float cx = 0.0f, cy = 0.0f, cz = 0.0f, marker = 0.0f;
  const bool hasMarker = rpgCoreGetBattleMarker(&cx, &cy, &cz, &marker);
  // With a marker both radii are equal. Without one, r1 limits the enemy ring with 10 and r sets
  // the leader's distance with 7.5.
  const float r1 = hasMarker ? marker : 10.0f;
  const float r = hasMarker ? marker : 7.5f;
  const RpgEncounterPos* e = rdMainGetEncounterPos();
  const float alpha = e != nullptr ? std::atan2(e->position[0] - cx, e->position[2] - cz) : 0.0f;
  const float phi = alpha > kRbcmPi ? alpha - kRbcmPi : alpha + kRbcmPi;
  const float rho = phi - kRbcmPi;

  for (int32_t slot = 0; slot < 4; ++slot) {
    RbCharaWork* a = rbCharaGetPartyBySlot(slot);
    if (a == nullptr) continue;
    float fx = 0.0f, fz = 0.0f;
    dbGetFormationRange(slot, &fx, &fz);
    // Turns the formation offset by rho, so fz runs along the line to the encounter position and
    // fx across it. With alpha 0 the member stands at (fx, fz), facing the enemies at (0, -r/2).
    rpgActorSetPos(&a->actor, fz * std::sin(rho) + fx * std::cos(rho), 0.0f, fz * std::cos(rho) - fx * std::sin(rho));
    rpgActorSetRot(&a->actor, 0.0f, phi, 0.0f, false);
  }

  const float eps = alpha;
  const float ox = -(r / 2.0f) * std::sin(eps);
  const float oz = -(r / 2.0f) * std::cos(eps);
  RbCharaWork* leader = rbCharaGetLeader(false);
  // Without a marked leader the first enemy takes the middle of the group.
  if (leader == nullptr) leader = rbCharaGetEnemy(0);
  const int32_t n = rbCharaCountEnemies();
  if (leader != nullptr) {
    rpgActorSetPos(&leader->actor, ox, 0.0f, oz);
    rpgActorSetRot(&leader->actor, 0.0f, eps, 0.0f, false);
  }
  bool fixedSpots = false;
  if (leader != nullptr && n > 1) {
    const float r0 = leader->actor.radius;
    // The leader stands in the centre, so the others share the full circle: four enemies give
    // three at 120 degrees each.
    const float step = 2.0f * kRbcmPi / static_cast<float>(n - 1);
    bool ok = false;
    float lastRadius = 0.0f;
    // Tries gaps of 1.26, 1.01, 0.76, 0.51, 0.26 and 0.01 between the bodies, the widest first,
    // and stops at the first ring that fits. Each try moves the actors at once, so the accepted
    // ring needs no further step.
    for (float ring = 1.26f; ring >= 0.0f && !ok; ring -= 0.25f) {
      ok = true;
      float theta = randGetRangeF(0.0f, 2.0f * kRbcmPi);
      for (int32_t i = 0; RbCharaWork* other = rbCharaGetEnemy(i); ++i) {
        if (other == leader) continue;
        const float d = other->actor.radius + r0 + ring;
        // The far edge of the body, seen from the leader, must stay within half the arena radius.
        // With all bodies at 0.5 and r1 at 10, the first try gives 0.5 + 0.5 + 1.26 + 0.5 = 2.76,
        // which is within 5.
        if (other->actor.radius + d > r1 / 2.0f) ok = false;
        rpgActorSetPos(&other->actor, ox + d * std::sin(theta), 0.0f, oz + d * std::cos(theta));
        rpgActorSetRot(&other->actor, 0.0f, eps, 0.0f, false);
        lastRadius = other->actor.radius;
        theta += step;
      }
    }
    // There are three spots besides the leader's, hence at most four enemies. If this test fails
    // too, the enemies keep the tightest ring.
    if (!ok && n <= 4 && lastRadius <= r1 / 4.0f) {
      fixedSpots = true;
      const float s = -std::sin(eps), c = -std::cos(eps);
      // sa shifts across the line between the two sides, sb goes along it away from the party.
      auto put = [&](RbCharaWork* a, float sa, float sb) {
        rpgActorSetPos(&a->actor, sb * s + sa * c, 0.0f, sb * c - sa * s);
        rpgActorSetRot(&a->actor, 0.0f, eps, 0.0f, false);
      };
      const float spots[3][2] = {{0.0f, 0.25f * r1}, {-0.5f * r1, 0.5f * r1}, {0.5f * r1, 0.5f * r1}};
      put(leader, 0.0f, 0.75f * r1);
      // With three enemies the front centre spot stays empty and the other two flank the leader;
      // with two or four the filling starts at the front.
      int32_t spot = n == 3 ? 1 : 0;
      for (int32_t i = 0; RbCharaWork* other = rbCharaGetEnemy(i); ++i) {
        if (other == leader || spot > 2) continue;
        put(other, spots[spot][0], spots[spot][1]);
        ++spot;
      }
    }
  }
  QV_LOG_INFO("battle: placed %d party and %d enemy actors%s", rbCharaCount() - n, n,
              fixedSpots ? " on the fixed spots" : "");
  for (int32_t slot = 0; slot < 4; ++slot) {
    RbCharaWork* a = rbCharaGetPartyBySlot(slot);
    if (a == nullptr) continue;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    rpgActorGetPos(&a->actor, &x, &y, &z);
    QV_LOG_INFO("battle: %s stands at (%.2f, %.2f), radius %.2f", dbCharaGetName(rbCharaGetRecord(a)), x, z, a->actor.radius);
  }
}

// Runs once from BattleMain's placing state and again in the manager's later steps, so actors
// added in between get their base list as well.
void rbCharaMgrRequestBaseLists() {
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) rbCharaRequestListA(a);
}

// True also when there is no actor at all; BattleMain's load wait polls it.
bool rbCharaMgrIsListALoaded() {
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (rbCharaIsListALoading(a)) return false;
  }
  return true;
}

bool rbCharaMgrIsAnyFading() {
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (rpgActorIsFadeRunning(&a->actor)) return true;
  }
  return false;
}

void rbCharaMgrResetAfterAction() {
  // The index moves on only past actors that stay.
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n);) {
    if (rbCharaIsSpawned(a)) {
      rbCharaDestroy(a, true);  // the next actor takes this index
      continue;
    }
    rbCharaResetAfterAction(a);
    ++n;
  }
}

void rbCharaMgrShowAllInvolved() {
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) rbCharaShowInvolved(a, true);
}

// Spawned actors are merely taken out of the drawing here; rbCharaMgrResetAfterAction is what
// destroys them.
void rbCharaMgrRestoreAfterScene() {
  const BattleParts& p = rbMainGetParts();
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (rbCharaIsSpawned(a)) {
      if (p.drawRemove != nullptr) p.drawRemove(a);
    } else {
      rbCharaRestoreAfterScene(a);
    }
  }
}

// Meant to be called until it returns true. Each call waits for a running transformation or starts
// the next one, so they happen one after another; the majesty actors are removed once none is left
// to revert.
bool rbCharaMgrStartTransforms() {
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (a->state == kRbCharaTransforming) return false;
  }
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (rbCharaMustRevert(a)) {
      rbCharaStartTransform(a);
      return false;
    }
  }
  const BattleParts& p = rbMainGetParts();
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n);) {
    if (!rbCharaIsMajesty(a)) {
      ++n;
      continue;
    }
    // The turn module has to let go of the actor first, or it would keep pointing at a record
    // whose slot is free.
    if (p.turnCurrentActor != nullptr && p.turnCurrentActor() == a && p.turnForget != nullptr) p.turnForget(a);
    rbCharaDestroy(a, true);
  }
  return true;
}

// Polled like rbCharaMgrStartTransforms: one aura change at a time, true when none is running and
// none is due.
bool rbCharaMgrStartAuras() {
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (a->state == kRbCharaAura) return false;
  }
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (rbCharaMustDropAura(a)) {
      rbCharaStartAura(a);
      return false;
    }
  }
  return true;
}

// ---- Lookups ----

RbCharaWork* rbCharaGetByIndex(int32_t n) { return rbcmNth(n, rbcmAny); }
int32_t rbCharaCount() { return rbcmCount(rbcmAny); }
RbCharaWork* rbCharaGetEnemy(int32_t n) { return rbcmNth(n, rbcmIsEnemy); }
int32_t rbCharaCountEnemies() { return rbcmCount(rbcmIsEnemy); }
RbCharaWork* rbCharaGetSpawned(int32_t n) { return rbcmNth(n, rbCharaIsSpawned); }

// Spawned actors are left out, so a character loaded for a single action never stands in for a
// formation slot. An empty slot gives null.
RbCharaWork* rbCharaGetPartyBySlot(int32_t slot) {
  if (slot < 0 || slot > 3) return nullptr;
  return rbcmNth(0, [slot](const RbCharaWork* a) {
    return rbCharaIsParty(a) && !rbCharaIsSpawned(a) && dbGetFormationSlot(dbCharaGetId(rbCharaGetRecord(a))) == slot;
  });
}

RbCharaWork* rbCharaGetLeader(bool party) {
  return rbcmNth(0, [party](const RbCharaWork* a) { return rbCharaIsLeader(a) && rbCharaIsParty(a) == party; });
}

// Picks among the standing actors of one side, leaving out the given one. Null when nobody
// qualifies.
RbCharaWork* rbCharaPickRandom(bool party, const RbCharaWork* except) {
  RbCharaWork* candidates[kRbActorMax - 1];
  int32_t count = 0;
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (a == except || rbCharaIsDown(a) || rbCharaIsParty(a) != party) continue;
    if (count < kRbActorMax - 1) candidates[count++] = a;
  }
  return count > 0 ? candidates[randGetRange(0, count - 1)] : nullptr;
}

RbCharaWork* rbCharaFindByThread(int32_t id) {
  return rbcmNth(0, [id](const RbCharaWork* a) { return a->scriptThread == id; });
}

RbCharaWork* rbCharaFindByUnit(const RpgUnit* unit) {
  // Without this test a null unit would match an actor that has no unit.
  if (unit == nullptr) return nullptr;
  return rbcmNth(0, [unit](const RbCharaWork* a) { return a->actor.unit == unit; });
}

RbCharaWork* rbCharaFindByRecord(const stChara* record) {
  if (record == nullptr) return nullptr;
  return rbcmNth(0, [record](const RbCharaWork* a) { return rbCharaGetRecord(a) == record; });
}
