// The enemy decision: heal a hurt ally, support an ally, attack a party member or walk toward one,
// by the actor's battle-AI record; an enemy that can do nothing defends.

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbField.h"
#include "database/tables/DbRecords.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbHexGrid.h"
#include "game/battle/RbScreenEffect.h"
#include "game/battle/RbTurn.h"
#include "game/battle/RpgActionOrder.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "runtime/pad/Pad.h"
#include "runtime/pad/Touch.h"
#include "runtime/system/System.h"
#include "runtime/util/Random.h"

// Carries one enemy turn from thinking to action as a state machine that rbAiDecide advances call
// by call. State 0 starts the hex search; healing (3, 4), support (5, 6), attack (7, 8) and
// approach (9, 10) follow, and a stage that finds something to do hands over to state 2, which
// walks, turns and issues the skill. Progress lives in the turn's RbAiWork: flags, tried units,
// candidates and goal. Thresholds and modes come from the record through rbAiValue. A turn that
// ends with no skill issued becomes a defence.
const RbTurnUi& rbTurnGetUi();
void rbTurnEffectRelease(RbSkillSlot* s);

namespace {

constexpr int32_t kRbaMaxAttempts = 3;
// The stages' listing classes (the record's skill classes are 2 recovery, 1 support, 0 offence).
constexpr int32_t kRbaSkillClassRecovery = 0;
constexpr int32_t kRbaSkillClassSupport = 1;
constexpr int32_t kRbaSkillClassOffence = 2;
// Large enough that distance does not rule out a skill while the skills are listed;
// rbAiTryCandidates tests the real reach later.
constexpr float kRbaReachAll = 100000.0f;
constexpr uint32_t kRbaKindSet = 0x603;

RbTurnWork* g_rbaTurn = nullptr;  // the turn whose decision runs now

RbCharaWork* rbaActor() { return rbTurnGetActor(); }

void rbaPos(RpgUnit* u, float* x, float* z) { rbUnitGroundPos(u, x, z); }

float rbaDist(RpgUnit* a, RpgUnit* b) {
  float ax = 0.0f, az = 0.0f, bx = 0.0f, bz = 0.0f;
  rbaPos(a, &ax, &az);
  rbaPos(b, &bx, &bz);
  return std::hypot(bx - ax, bz - az);
}

// Target modes 3 and 4 measure in space: a member up on a ledge is farther than its spot below.
float rbaDistInSpace(RpgUnit* a, RpgUnit* b) {
  float p[3] = {}, q[3] = {};
  if (RbCharaWork* w = rbCharaFindByUnit(a)) rpgActorGetPos(&w->actor, &p[0], &p[1], &p[2]);
  if (RbCharaWork* w = rbCharaFindByUnit(b)) rpgActorGetPos(&w->actor, &q[0], &q[1], &q[2]);
  return std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
}

// A unit without a battle actor counts as down, so a remembered target that has gone is dropped
// instead of followed.
bool rbaDown(RpgUnit* u) {
  RbCharaWork* a = rbCharaFindByUnit(u);
  return a == nullptr || rbCharaIsDown(a);
}

// Distance the actor can still cover with its body inside the move range: 5.0 remaining and a
// radius of 0.5 give 4.49. State 0 raises the remaining move to the radius at least, so the result
// can be as low as -0.01.
float rbaUsableRange(RbCharaWork* a) { return a->moveRemaining - a->actor.radius - 0.01f; }

void rbaEndTurn(RbTurnWork* t) {
  rbTargetListClear(&t->targets);
  t->phase = kRbPhaseEnd;
}

// A point where the actor would stand on another actor (the collision's test when it exists).
bool rbaBlocked(RbCharaWork* self, float x, float z) {
  const BattleParts& parts = rbMainGetParts();
  float p[3];
  rpgActorGetPos(&self->actor, &p[0], &p[1], &p[2]);
  if (parts.testAt != nullptr) return parts.testAt(self, x, p[1], z);
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    // Actors that vanish once down leave no body in the way; other downed actors still block.
    if (a == self || (rbCharaVanishes(a) && rbCharaIsDown(a))) continue;
    float ox = 0.0f, oz = 0.0f;
    rbaPos(a->actor.unit, &ox, &oz);
    if (std::hypot(ox - x, oz - z) < a->actor.radius + self->actor.radius) return true;
  }
  return false;
}

// True for 51 of the 101 possible rolls. Callers compare in list order, so later entries are
// favoured: of three equal ones the last wins about half the time, not a third.
bool rbaTieTakesLater() { return randGetRange(0, 100) <= 50; }

// A cross-fade of the captured screen in a screen-effect slot, which the slot owner frees once faded.
void rbaCoverJump() {
  int32_t index = -1;
  RbScreenEffectSlot* slot = rbScreenEffectTakeSlot(&index);
  if (slot == nullptr) return;
  slot->effect = CrossFade_Create(0x7fffffff);
  if (slot->effect == nullptr) {
    // The slot is already taken here, so it must be marked released even though no effect was
    // made, or it would stay occupied.
    rbScreenEffectMarkReleased(index);
    return;
  }
  ScrEff_SetActive(slot->effect, true);
  ScrEff_SetTween(slot->effect, kTweenEaseOut, 1.0f, 0.0f, 0.0f);
  ScrEff_FadeOut(slot->effect, kTweenEaseOut, 15.0f);
  rbScreenEffectMarkReleased(index);
}

// Walk toward the goal along the hex path; true while walking goes on.
bool rbaWalk(RbTurnWork* t, RbCharaWork* a) {
  RbAiWork& ai = t->ai;
  float p[3];
  rpgActorGetPos(&a->actor, &p[0], &p[1], &p[2]);
  const float rate = sysGetFrameRate();
  const stChara* rec = rbCharaGetRecord(a);
  // Distance allowed in this call, scaled to keep the same pace at any frame rate: a move speed of
  // 0.2 gives 0.3 at 60 frames and 0.6 at 30. An unknown rate is treated as 60.
  float budget = (rate > 0.0f ? 60.0f / rate : 1.0f) * (rec != nullptr ? dbCharaGetMoveSpeed(rec) + 0.1f : 0.1f);
  // The skip button or a touch makes the walk complete at once, under a fading picture of the scene.
  PadState* pad = rbMainGetPad();
  const TouchPanelRecord* front = touchGetPanel(0);
  if ((pad != nullptr && (pad->held & kRbPadSkip) != 0) || (front != nullptr && front->touching != 0)) {
    budget = 9999.0f;
    if (ai.walkCovered == 0) {
      ai.walkCovered = 1;
      rbaCoverJump();
    }
  }
  // Less than 0.01 of progress since the previous call means the actor is held up, so the walk
  // ends instead of pushing on. The first call has no earlier position, hence the walking flag.
  if (ai.walking && std::hypot(p[0] - ai.lastPos[0], p[2] - ai.lastPos[1]) < 0.01f) return false;
  ai.walking = 1;
  ai.lastPos[0] = p[0];
  ai.lastPos[1] = p[2];
  for (int guard = 0; guard < 256 && budget > 0.001f; ++guard) {
    // Past the last path cell the pointer is null and the goal itself becomes the final leg, so
    // the actor does not stop on a cell.
    const float* cell = rbHexGetPathPoint(ai.pathIndex, true);
    const float gx = cell != nullptr ? cell[0] : ai.goal[0];
    const float gz = cell != nullptr ? cell[2] : ai.goal[1];
    rpgActorGetPos(&a->actor, &p[0], &p[1], &p[2]);
    const float dx = gx - p[0], dz = gz - p[2];
    const float d = std::hypot(dx, dz);
    // A reached cell leads straight on to the next, so the remaining budget is still spent. The
    // test also keeps the division by d below away from zero.
    if (d < 0.01f) {
      if (cell == nullptr) return false;
      ++ai.pathIndex;
      continue;
    }
    const float step = d < budget ? d : budget;
    budget -= step;
    if (rbCharaFreeMove(a, dx / d * step, dz / d * step, false, true)) return false;
  }
  return true;
}

// Lists the skills of one class for the target and loads a workable one into slot 3. The caller
// must add the target to the tried list first, because rbAiTryCandidates aims at its last entry.
bool rbaPrepareOn(RbTurnWork* t, RpgUnit* target, int32_t cls, bool ordered) {
  RbAiWork& ai = t->ai;
  ai.candidateCount = rbAiListSkills(target, cls, ai.candidates, kRbAiCandidateMax);
  if (ai.candidateCount == 0) return false;
  return rbAiTryCandidates(&ai, ordered) != nullptr;
}

void rbaState(RbTurnWork* t, int32_t s) { rbAiSetState(t, s); }

// A continue enters the next state within the same call; a return keeps inputState for a later
// call. After a failed ally or target the stage therefore resumes on the next call with another
// one. The guard ends a call after 16 transitions at most.
void rbaStep(RbTurnWork* t, RbCharaWork* a) {
  RbAiWork& ai = t->ai;
  for (int guard = 0; guard < 16; ++guard) {
    const int32_t state = t->inputState;
    switch (state) {
      case 0: {
        ++ai.attempts;
        if (rbAiHasNoRecord() || ai.attempts > kRbaMaxAttempts) {
          rbaEndTurn(t);
          return;
        }
        rbTargetListClear(&t->targets);
        // An actor with almost no move left still gets a range as large as its own body, though
        // rbaUsableRange then leaves it nothing to walk.
        if (a->moveRemaining < a->actor.radius) a->moveRemaining = a->actor.radius;
        rbCharaUpdateMoveRange(a, false);
        rbHexStartForActor(a, a->moveRemaining);
        float p[3];
        rpgActorGetPos(&a->actor, &p[0], &p[1], &p[2]);
        ai.goal[0] = p[0];
        ai.goal[1] = p[2];
        rbaState(t, 1);
        ai.pathIndex = 0;
        ai.walking = 0;
        ai.walkCovered = 0;
        rbMainHudShow(10, false);
        return;
      }
      case 1:
        if (rbHexIsBusy()) return;
        rbHexBlockActors();
        // On a second attempt the flags skip stages already entered: after a heal that failed to
        // start, the search resumes at support, and after support at attack.
        if ((ai.flags & kRbAiHealEntered) == 0) rbaState(t, 3);
        else if ((ai.flags & kRbAiSupportEntered) == 0) rbaState(t, 5);
        else rbaState(t, 7);
        continue;
      case 3:
        rbAiClearStage(&ai);
        rbAiAddStatus19Party(&ai);
        t->inputState = 4;
        continue;
      case 4: {
        RpgUnit* best = nullptr;
        int32_t bestPct = 0;
        for (int32_t n = 0; RbCharaWork* c = rbCharaGetByIndex(n); ++n) {
          if (rbCharaIsParty(c) || rbCharaIsDown(c) || rbAiIsTried(&ai, c->actor.unit)) continue;
          const int32_t pct = rpgActorGetHpPercent(&c->actor);
          if (best == nullptr || pct < bestPct) {
            best = c->actor.unit;
            bestPct = pct;
          }
        }
        // Record value 2 is the heal threshold and must be above the percentage: 50 heals at 49
        // but not at 50, 0 rules healing out, and 101 heals even at 100.
        if (best == nullptr || bestPct >= rbAiValue(2)) {
          ai.flags |= kRbAiSupportEntered;
          rbaState(t, 5);
          continue;
        }
        if (ai.triedCount >= kRbAiTriedMax) {
          rbaState(t, 5);
          continue;
        }
        // Marked before the attempt so that a failure cannot choose it again. The mark outlasts
        // the stage: an ally tried for healing is not considered for support either.
        rbAiAddTried(&ai, best);
        if (rbaPrepareOn(t, best, kRbaSkillClassRecovery, false)) {
          rbaState(t, 2);
          continue;
        }
        return;
      }
      case 5:
        t->inputState = 6;
        rbAiClearStage(&ai);
        rbAiAddStatus19Party(&ai);
        // One roll decides the whole support stage: a value of 30 passes on rolls 0 to 30. The
        // flag keeps the outcome because state 6 can span several calls.
        if (rbAiValue(3) >= randGetRange(0, 100)) ai.flags |= kRbAiSupportRolled;
        continue;
      case 6: {
        if ((ai.flags & kRbAiSupportRolled) == 0) {
          rbaState(t, 7);
          continue;
        }
        RpgUnit* pool[kRbActorMax];
        int32_t n = 0;
        for (int32_t i = 0; RbCharaWork* c = rbCharaGetByIndex(i); ++i) {
          if (!rbCharaIsParty(c) && !rbCharaIsDown(c) && !rbAiIsTried(&ai, c->actor.unit) && n < kRbActorMax) pool[n++] = c->actor.unit;
        }
        if (n == 0 || ai.triedCount >= kRbAiTriedMax) {
          rbaState(t, 7);
          continue;
        }
        RpgUnit* ally = pool[randGetRange(0, n - 1)];
        rbAiAddTried(&ai, ally);
        if (rbaPrepareOn(t, ally, kRbaSkillClassSupport, false)) {
          rbaState(t, 2);
          continue;
        }
        return;
      }
      case 7:
        t->inputState = 8;
        rbAiClearStage(&ai);
        rbAiAddStatus19Party(&ai);
        continue;
      case 8: {
        // A target kept from the earlier attempt has priority while it still stands, so the enemy
        // goes on with the one it walked to.
        RpgUnit* target = ai.lastTarget != nullptr && !rbaDown(ai.lastTarget) ? ai.lastTarget : rbAiPickTarget(&ai);
        if (target == nullptr) {
          rbaState(t, 9);
          continue;
        }
        ai.candidateCount = rbAiListSkills(target, kRbaSkillClassOffence, ai.candidates, kRbAiCandidateMax);
        // With no offensive skill to list, the target is left unmarked, so the approach in state
        // 10 can still pick it.
        if (ai.candidateCount == 0 || ai.triedCount >= kRbAiTriedMax) {
          rbaState(t, 9);
          continue;
        }
        rbAiAddTried(&ai, target);
        ai.lastTarget = nullptr;
        if (rbAiTryCandidates(&ai, true) != nullptr) {
          ai.flags |= kRbAiAttackSet;
          ai.lastTarget = target;
          rbaState(t, 2);
          continue;
        }
        return;
      }
      case 9:
        t->inputState = 10;
        rbAiClearStage(&ai);
        rbAiAddStatus19Party(&ai);
        continue;
      case 10: {
        RpgUnit* target = nullptr;
        // No approach once an attack was prepared or on the second try. Tried members are skipped
        // as well, so an enemy whose skills failed against all of them gets null and defends.
        if ((ai.flags & (kRbAiAttackSet | kRbAiSecondTry)) == 0) target = rbAiPickTarget(&ai);
        if (target == nullptr) {
          rbaEndTurn(t);
          return;
        }
        const float u = rbaUsableRange(a);
        float tx = 0.0f, tz = 0.0f;
        rbaPos(target, &tx, &tz);
        // With more usable range than body radius, near exceeds far and the search runs backwards
        // from the end of the range or the target, whichever is closer, so it finds the free spot
        // closest to the target.
        if (!rbAiFindStandPoint(&ai, tx, tz, u, a->actor.radius)) {
          if (!(u > 0.25f)) {
            rbaEndTurn(t);
            return;
          }
          float ax = 0.0f, az = 0.0f;
          rbaPos(a->actor.unit, &ax, &az);
          const float d = std::hypot(tx - ax, tz - az);
          bool any = false;
          // Fallback in a straight line: steps of 0.25 until something blocks, keeping the last
          // free point. With 1.0 usable and an obstacle at 0.75 the goal is 0.5. If d is 0 the
          // body does not run, so nothing is divided by it.
          for (float s = 0.25f; s < u && s < d; s += 0.25f) {
            const float px = ax + (tx - ax) / d * s, pz = az + (tz - az) / d * s;
            if (rbaBlocked(a, px, pz)) break;
            ai.goal[0] = px;
            ai.goal[1] = pz;
            any = true;
          }
          if (!any) {
            rbaEndTurn(t);
            return;
          }
        } else {
          ai.goal[0] = ai.standPoint[0];
          ai.goal[1] = ai.standPoint[1];
        }
        float sx = 0.0f, sz = 0.0f;
        rbaPos(a->actor.unit, &sx, &sz);
        rbHexFindPath(sx, sz, ai.goal[0], ai.goal[1]);
        ai.flags |= kRbAiWalkFirst;
        rbaState(t, 2);
        continue;
      }
      case 2: {
        if ((ai.flags & kRbAiWalkFirst) != 0) {
          if (rbaWalk(t, a)) return;
          // The cost of walking is added once, when the walk ends; the return leaves the skill to
          // a later call.
          ai.flags &= ~kRbAiWalkFirst;
          RpgUnit* u = a->actor.unit;
          if (u != nullptr) {
            u->actionCost += rpgUnitCostByAbility59(u);
            if (rbTurnGetUi().showCost != nullptr) rbTurnGetUi().showCost(u, u->actionCost);
          }
          QV_LOG_INFO("battle: %s walks (cost %d)", dbCharaGetName(rbCharaGetRecord(a)), u != nullptr ? u->actionCost : 0);
          return;
        }
        // Healing and support set no lastTarget, so their aim comes from the last tried ally.
        RpgUnit* aimed = ai.lastTarget != nullptr ? ai.lastTarget : rbAiLastTried(&ai);
        t->shooter = aimed;
        rbTurnTowardAim(true);
        if (aimed != nullptr && rbTurnSlotReady(3)) {
          const stSkill* skill = t->skillSlots[3].skill;
          rbTargetListClear(&t->targets);
          rbTargetListAdd(&t->targets, aimed);
          float cx = 0.0f, cz = 0.0f;
          // The area is centred on the actor for a skill with a range and on the aimed unit for
          // one without. The aimed unit was added beforehand, so it does not depend on the
          // gathering.
          rbaPos(dbSkillHasRange(skill) ? a->actor.unit : aimed, &cx, &cz);
          const float reach = dbCharaGetSkillRange(rbCharaGetRecord(a), skill) + a->actor.radius;
          rbGatherInArea(skill, cx, cz, reach, rbAimAngle(), &t->targets);
          if (rbTurnCommit(3, kRbCmdSkill)) {
            ai.flags |= kRbAiIssued;
            QV_LOG_INFO("battle: %s chooses %s against %s", dbCharaGetName(rbCharaGetRecord(a)), dbSkillGetName(skill),
                        dbCharaGetName(rpgUnitGetRecord(aimed)));
            return;
          }
        }
        // A walk without a skill and a failed commit both arrive here. The decision starts over
        // once with kRbAiSecondTry set, which forbids further walking, so an enemy that came
        // closer gets another chance to act from where it stands.
        if ((ai.flags & kRbAiSecondTry) == 0) {
          ai.flags |= kRbAiSecondTry;
          rbaState(t, 0);
          return;
        }
        rbaEndTurn(t);
        return;
      }
      default:
        rbaEndTurn(t);
        return;
    }
    if (t->phase != kRbPhaseCommand) return;
  }
}

}  // namespace

void rbAiDecide(RbTurnWork* t) {
  if (t == nullptr) return;
  RbCharaWork* a = rbaActor();
  if (a == nullptr) {
    rbaEndTurn(t);
    return;
  }
  // Lets rbAiTryCandidates, which takes no turn argument, work on this turn.
  g_rbaTurn = t;
  rbaStep(t, a);
  if (t->phase == kRbPhaseEnd && (t->ai.flags & kRbAiIssued) == 0) {
    rbCharaSetIdleMotion(a);
    RpgUnit* u = a->actor.unit;
    if (u != nullptr) {
      const int32_t cost = u->actionCost;
      rpgUnitDefend(u, nullptr);
      // The larger cost stays: if walking raised it to 80 and defending set it to 50, the turn
      // still costs 80.
      if (cost > u->actionCost) u->actionCost = cost;
      QV_LOG_INFO("battle: %s defends (cost %d)", dbCharaGetName(rbCharaGetRecord(a)), u->actionCost);
    }
  }
  g_rbaTurn = nullptr;
}

// Entering 2 rewinds the path, and entering 3 or 5 records that the stage was reached. rbaStep
// assigns 4, 6, 8 and 10 directly, as they have no such effects.
void rbAiSetState(RbTurnWork* t, int32_t state) {
  if (t == nullptr) return;
  t->inputState = state;
  if (state == 2) {
    t->ai.pathIndex = 0;
    t->ai.walking = 0;
  }
  if (state == 3) t->ai.flags |= kRbAiHealEntered;
  if (state == 5) t->ai.flags |= kRbAiSupportEntered;
}

void rbAiAddTried(RbAiWork* ai, RpgUnit* unit) {
  if (ai == nullptr || unit == nullptr || rbAiIsTried(ai, unit) || ai->triedCount >= kRbAiTriedMax) return;
  ai->tried[ai->triedCount++] = unit;
}

bool rbAiIsTried(const RbAiWork* ai, const RpgUnit* unit) {
  for (int32_t i = 0; ai != nullptr && i < ai->triedCount; ++i) {
    if (ai->tried[i] == unit) return true;
  }
  return false;
}

// Members with status 19 are put in the list only to exclude them, so one of them must not come
// back as the aim.
RpgUnit* rbAiLastTried(const RbAiWork* ai) {
  if (ai == nullptr || ai->triedCount == 0) return nullptr;
  RpgUnit* u = ai->tried[ai->triedCount - 1];
  RbCharaWork* a = rbCharaFindByUnit(u);
  return a != nullptr && rbCharaHasStatus(a, 19) ? nullptr : u;
}

// Drops only what belongs to a single stage; the tried list and the once-only flags carry over.
void rbAiClearStage(RbAiWork* ai) {
  if (ai == nullptr) return;
  ai->flags &= ~kRbAiWalkFirst;
  ai->candidateCount = 0;
}

void rbAiAddStatus19Party(RbAiWork* ai) {
  for (int32_t s = 0; s < 4; ++s) {
    RbCharaWork* a = rbCharaGetPartyBySlot(s);
    if (a != nullptr && !rbCharaIsDown(a) && rbCharaHasStatus(a, 19)) rbAiAddTried(ai, a->actor.unit);
  }
}

// ---- The record ----
// Its eight values follow the key. Choice and target modes, thresholds and rates outside their
// ranges make the record unusable: the enemy defends.

namespace {
// Value n lies at byte 4n: value 1 at 4, value 8 at 32. A null record or an n outside 1 to 8 reads
// as 0.
int32_t rbaRaw(const stBattleAI* r, int32_t n) {
  return r != nullptr && n >= 1 && n <= 8 ? static_cast<int32_t>(dbU32(r, 4u * static_cast<uint32_t>(n))) : 0;
}
const stBattleAI* rbaRecord() {
  const stChara* c = rbTurnGetActorChara();
  return c != nullptr ? dbCharaGetBattleAiNow(c) : nullptr;
}
}  // namespace

// Rolls run from 0 to 100 and some must be below the value, so 100 still fails on a roll of 100
// while 101 cannot fail. Value 1 is not checked.
bool rbAiRecordValid(const stBattleAI* r) {
  if (r == nullptr) return false;
  for (int32_t n : {2, 3, 4, 6}) {
    const int32_t v = rbaRaw(r, n);
    if (v < 0 || v > 101) return false;
  }
  const int32_t target = rbaRaw(r, 5);
  if (target < 0 || target > 7) return false;
  for (int32_t n : {7, 8}) {
    const int32_t v = rbaRaw(r, n);
    if (v < 0 || v > 2) return false;
  }
  return true;
}

int32_t rbAiValue(int32_t n) {
  const stBattleAI* r = rbaRecord();
  return rbAiRecordValid(r) ? rbaRaw(r, n) : 0;
}

bool rbAiHasNoRecord() {
  const stBattleAI* r = rbaRecord();
  if (r == nullptr) return true;
  if (!rbAiRecordValid(r)) {
    QV_LOG_WARN("battle: battle-AI record %d holds values out of range; the enemy defends", dbBattleAIGetKey(r));
    return true;
  }
  return false;
}

// ---- Skills and targets ----

int32_t rbAiListSkills(RpgUnit* target, int32_t cls, const stSkill** out, int32_t max) {
  RbCharaWork* a = rbaActor();
  stChara* rec = rbCharaGetRecord(a);
  if (rec == nullptr || out == nullptr) return 0;
  if (max > kRbAiCandidateMax) max = kRbAiCandidateMax;
  const stSkill* all[kRbAiCandidateMax];
  const int32_t n = dbCharaListSkills(rec, all, kRbAiCandidateMax);
  // The two numberings run in opposite directions: listing class 0 is record class 2, 1 is 1, and
  // 2 is 0.
  const int32_t recordClass = cls == kRbaSkillClassRecovery ? 2 : (cls == kRbaSkillClassSupport ? 1 : 0);
  int32_t count = 0;
  for (int32_t i = 0; i < n && count < max; ++i) {
    if (dbSkillGetAiTargetClass(all[i]) != recordClass) continue;
    if (!rbTargetInReach(all[i], target, 0.0f, 0.0f, kRbaReachAll)) continue;
    out[count++] = all[i];
  }
  return count;
}

RpgUnit* rbAiPickTarget(RbAiWork* ai) {
  RbCharaWork* self = rbaActor();
  if (ai == nullptr || self == nullptr) return nullptr;
  RpgUnit* eligible[4];
  int32_t n = 0;
  for (int32_t s = 0; s < 4; ++s) {
    RbCharaWork* a = rbCharaGetPartyBySlot(s);
    if (a != nullptr && !rbCharaIsDown(a) && !rbAiIsTried(ai, a->actor.unit)) eligible[n++] = a->actor.unit;
  }
  if (n == 0) return nullptr;
  const int32_t mode = rbAiValue(5);
  if (mode == 0) return eligible[randGetRange(0, n - 1)];
  if (mode == 5) {
    RbCharaWork* leader = rbCharaGetLeader(true);
    for (int32_t i = 0; leader != nullptr && i < n; ++i) {
      if (eligible[i] == leader->actor.unit) return eligible[i];
    }
    return eligible[randGetRange(0, n - 1)];
  }
  // Modes share measures in pairs: 1 lowest and 2 highest HP, 4 nearest and 3 farthest, 7 smallest
  // and 6 largest level gap. For an actor of level 10 and members of 7 and 12 the gaps are 3 and
  // 2, so mode 6 takes the first and 7 the second.
  auto value = [&](RpgUnit* u) -> float {
    switch (mode) {
      case 1:
      case 2: return static_cast<float>(dbCharaGetHp(rpgUnitGetRecord(u)));
      case 3:
      case 4: return rbaDistInSpace(self->actor.unit, u);
      case 6:
      case 7: return static_cast<float>(std::abs(dbCharaGetLevel(rpgUnitGetRecord(u)) - dbCharaGetLevel(rbCharaGetRecord(self))));
      default: return 0.0f;
    }
  };
  const bool lowerWins = mode == 1 || mode == 4 || mode == 7;
  if (mode < 1 || mode > 7) return eligible[0];
  RpgUnit* choice = eligible[0];
  float best = value(choice);
  for (int32_t i = 1; i < n; ++i) {
    const float v = value(eligible[i]);
    const bool better = lowerWins ? v < best : v > best;
    if (better || (v == best && rbaTieTakesLater())) {
      choice = eligible[i];
      best = v;
    }
  }
  return choice;
}

// Returns a candidate index or -1 after up to three passes: special skills, the set listed by
// kind, then the rest. Flags let the first two run only once, so when rbAiTryCandidates rejects a
// choice and asks again, the search moves on. It also shortens the candidate list itself.
int32_t rbAiChooseSkill(RbAiWork* ai) {
  if (ai == nullptr || ai->candidateCount <= 0) return -1;
  stChara* rec = rbTurnGetActorChara();
  const stSkill* kinds[kRbAiCandidateMax];
  const int32_t kn = rec != nullptr ? dbCharaListSkillsBy(rec, kRbaKindSet, kinds, kRbAiCandidateMax) : 0;
  auto candidateIndex = [&](const stSkill* s) {
    for (int32_t i = 0; i < ai->candidateCount; ++i) {
      if (ai->candidates[i] == s) return i;
    }
    return -1;
  };
  const stSkill* set[kRbAiCandidateMax];
  int32_t sn = 0;
  for (int32_t i = 0; i < kn; ++i) {
    if (candidateIndex(kinds[i]) >= 0) set[sn++] = kinds[i];
  }
  auto isSpecialType = [](const stSkill* s) { return dbSkillGetType(s) == 11 || dbSkillGetType(s) == 6; };
  if ((ai->flags & kRbAiSpecialPass) == 0) {
    ai->flags |= kRbAiSpecialPass;
    if (sn > 0 && randGetRange(0, 100) < rbAiValue(4)) {
      int32_t chosen = -1;
      for (int32_t i = 0; i < ai->candidateCount; ++i) {
        const stSkill* c = ai->candidates[i];
        bool inSet = false;
        for (int32_t k = 0; k < sn; ++k) inSet = inSet || set[k] == c;
        if (!inSet || !isSpecialType(c)) continue;
        if (chosen < 0 || randGetRange(0, 100) > 50) chosen = i;
      }
      if (chosen >= 0) return chosen;
    }
  }
  // Special types leave both lists.
  int32_t keep = 0;
  for (int32_t k = 0; k < sn; ++k) {
    if (!isSpecialType(set[k])) set[keep++] = set[k];
  }
  sn = keep;
  keep = 0;
  for (int32_t i = 0; i < ai->candidateCount; ++i) {
    if (!isSpecialType(ai->candidates[i])) ai->candidates[keep++] = ai->candidates[i];
  }
  ai->candidateCount = keep;
  if (ai->candidateCount == 0) return -1;
  // Mode 1 takes the lowest and 2 the highest cost or power, but rolls of 71 to 100, about three
  // in ten, pick at random even then.
  auto pickBy = [&](const stSkill* const* list, int32_t count, int32_t mode, bool byCost) -> const stSkill* {
    if (count <= 0) return nullptr;
    if (mode == 0) return list[randGetRange(0, count - 1)];
    if (mode == 1 || mode == 2) {
      if (randGetRange(0, 100) > 70) return list[randGetRange(0, count - 1)];
      const stSkill* c = list[0];
      auto val = [&](const stSkill* s) { return byCost ? static_cast<int32_t>(dbSkillGetCost(s)) : static_cast<int32_t>(dbSkillGetPower(s)); };
      for (int32_t i = 1; i < count; ++i) {
        const int32_t v = val(list[i]), b = val(c);
        const bool better = mode == 1 ? v < b : v > b;
        if (better || (v == b && rbaTieTakesLater())) c = list[i];
      }
      return c;
    }
    return list[0];
  };
  if ((ai->flags & kRbAiListPass) == 0) {
    ai->flags |= kRbAiListPass;
    if (sn > 0 && randGetRange(0, 100) < rbAiValue(6)) {
      const stSkill* c = pickBy(set, sn, rbAiValue(7), true);
      const int32_t at = candidateIndex(c);
      if (at >= 0) return at;
    }
  }
  keep = 0;
  for (int32_t i = 0; i < ai->candidateCount; ++i) {
    bool inSet = false;
    for (int32_t k = 0; k < sn; ++k) inSet = inSet || set[k] == ai->candidates[i];
    if (!inSet) ai->candidates[keep++] = ai->candidates[i];
  }
  ai->candidateCount = keep;
  if (ai->candidateCount == 0) return -1;
  return candidateIndex(pickBy(ai->candidates, ai->candidateCount, rbAiValue(8), false));
}

// Goes through the candidates until one works from here or after a walk, then loads it into slot
// 3. Null means none did.
RbSkillSlot* rbAiTryCandidates(RbAiWork* ai, bool ordered) {
  RbCharaWork* self = rbaActor();
  RbTurnWork* t = g_rbaTurn != nullptr ? g_rbaTurn : rbTurnGetWork();
  if (ai == nullptr || self == nullptr || t == nullptr) return nullptr;
  RpgUnit* target = rbAiLastTried(ai);
  if (target == nullptr) return nullptr;
  t->shooter = target;
  const float rot = self->actor.rotation[1];
  while (ai->candidateCount > 0) {
    const int32_t i = ordered ? rbAiChooseSkill(ai) : randGetRange(0, ai->candidateCount - 1);
    if (i < 0 || i >= ai->candidateCount) break;
    const stSkill* s = ai->candidates[i];
    bool usable = false;
    if (dbSkillHasRange(s)) {
      const float reach = dbCharaGetSkillRange(rbCharaGetRecord(self), s) + self->actor.radius;
      float sx = 0.0f, sz = 0.0f;
      rbaPos(self->actor.unit, &sx, &sz);
      if (rbTargetInReach(s, target, sx, sz, reach)) {
        usable = true;
      } else if ((ai->flags & kRbAiSecondTry) == 0) {
        const float d = rbaDist(self->actor.unit, target);
        const float tr = rbUnitRadius(target);
        float tx = 0.0f, tz = 0.0f;
        rbaPos(target, &tx, &tz);
        // Near and far are where the target enters and leaves reach along the line. With d 6,
        // reach 2 and a target radius of 0.5 they are 3.51 and 8.49; the 0.01 keeps the end point
        // just inside.
        if (rbAiFindStandPoint(ai, tx, tz, d - reach - tr + 0.01f, d + reach + tr - 0.01f)) {
          usable = true;
          ai->flags |= kRbAiWalkFirst;
          ai->goal[0] = ai->standPoint[0];
          ai->goal[1] = ai->standPoint[1];
          rbHexFindPath(sx, sz, ai->goal[0], ai->goal[1]);
        }
      }
    } else {
      rbTurnTowardAim(true);
      float sx = 0.0f, sz = 0.0f;
      rbaPos(self->actor.unit, &sx, &sz);
      usable = rbTargetInSkillArea(s, sx, sz, self->actor.radius, rbAimAngle(), target);
      self->actor.rotation[1] = rot;
    }
    if (usable && rbTurnPrepareSlot(t, 3, s)) {
      t->shooter = nullptr;
      return &t->skillSlots[3];
    }
    // Overwriting with the last entry loses the order, but the count falls on each rejection, so
    // the loop must end.
    ai->candidates[i] = ai->candidates[--ai->candidateCount];
  }
  return nullptr;
}

// Samples the line to the target every 0.25 and takes the first point that is free and has a path.
// Near below far searches outward for the shortest walk; otherwise it searches inward for the
// closest approach. With 3.51, 8.49 and 4.0 usable, 3.51 and 3.76 are tested before 4.01 ends it.
bool rbAiFindStandPoint(RbAiWork* ai, float tx, float tz, float nearD, float farD) {
  RbCharaWork* self = rbaActor();
  if (ai == nullptr || self == nullptr || (ai->flags & kRbAiSecondTry) != 0) return false;
  const float usable = rbaUsableRange(self);
  if (nearD > usable) return false;
  if (farD > usable) farD = usable;
  float ax = 0.0f, az = 0.0f;
  rbaPos(self->actor.unit, &ax, &az);
  const float d = std::hypot(tx - ax, tz - az);
  if (d <= 0.0f) return false;
  const bool outward = nearD < farD;
  float s = nearD;
  if (!outward && s > d) s = d;
  for (int guard = 0; guard < 4096; ++guard) {
    if (outward ? s > farD : s < farD) return false;
    const float px = ax + (tx - ax) / d * s, pz = az + (tz - az) / d * s;
    if (!rbaBlocked(self, px, pz)) {
      const int32_t len = rbHexFindPath(ax, az, px, pz);
      // An empty hex list cannot supply a path, so the point is accepted without one and rbaWalk
      // can head straight for the goal.
      if (len >= 1 || hexListCount() == 0) {
        ai->standPointHex = len;
        ai->standPoint[0] = px;
        ai->standPoint[1] = pz;
        return true;
      }
    }
    s += outward ? 0.25f : -0.25f;
  }
  return false;
}

// State 0 starts the hex work and state 1 only polls it, so an exit between the two has to join
// it.
void rbAiExit() { rbHexJoinWorker(); }
