// RB_TurnManager: picks the next actor by the action order, runs its turn, settles the downed,
// decides victory and defeat, lets revivers act and gives the first-strike bonuses.

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/state/DbActionResult.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "game/battle/RbScript.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbField.h"
#include "game/battle/RbHexGrid.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbTrans.h"
#include "game/battle/RbTurn.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/util/Random.h"
#include "ui/common/UiSkillList.h"

namespace {

// Runs the battle's turn loop as a state machine whose state, timer and current actor live in one
// RbTurnManagerWork. rbTurnManagerCreate clears that work and leaves it idle in state 0;
// rbTurnManagerStart then notes the first-strike bonuses and enters state 16 or 1. From there the
// task adds time on each run and calls rbtmRun, which goes from the pick (1) through the actor's
// turn (2 to 4) or a skipped one (5 and 6) to the settling (7), and on to revival, defeat, victory
// or a new wave. rbTurnRegister hands the entry points to the battle main module.
constexpr int32_t kRbtmPickTries = 10;
constexpr uint32_t kRbtmFixedFocus = 0x1;
constexpr uint32_t kRbtmBonusShown = 0x2;
constexpr uint32_t kRbtmEndsSide = 0x2000;   // record flag bit 13: its fall ends its side
constexpr int32_t kRbtmVoiceTurn = 63;

// While this is set, rbtmWork answers it instead of the manager work inside BattleWork; binding
// null goes back to the latter.
RbTurnManagerWork* g_rbtmBound = nullptr;
RbTurnWork* g_rbtTurnBound = nullptr;

// Timer ticks per frame, counted in sixtieths of a second so that waits last equally long at other
// frame rates: at 30 frames per second each frame adds 2. A rate of zero or less counts as one
// tick.
float rbtmStep() {
  const float rate = sysGetFrameRate();
  return rate > 0.0f ? 60.0f / rate : 1.0f;
}

RbTurnManagerWork* rbtmWork() {
  if (g_rbtmBound != nullptr) return g_rbtmBound;
  BattleWork* w = rbMainGetWork();
  return w != nullptr ? &w->turnMgr : nullptr;
}

// Looks at the battle's subtask slot first and asks the turn work's own slot only when there is no
// subtask table. The slot has to become null when the turn task ends, or states 4 and 20 never
// move on.
bool rbtmTurnRuns() {
  PruvTask** t = rbMainGetSubTasks();
  if (t != nullptr) return t[kRbTaskTurn] != nullptr;
  RbTurnWork* turn = rbTurnGetWork();
  return turn != nullptr && turn->slot != nullptr && *turn->slot != nullptr;
}

void rbtmKnockOutDown() {
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (rbCharaIsDown(a) && !rbCharaIsKnockedOut(a)) rbCharaKnockOut(a);
  }
}

// Both start what is due and answer true once nothing runs or waits.
bool rbtmSequencesIdle() { return rbCharaMgrStartTransforms() && rbCharaMgrStartAuras(); }

// The camera's target still travels to where a state put it. A script scene holds the camera's tweens,
// so it is never waited for then.
bool rbtmCameraSettling() {
  const BattleParts& p = rbMainGetParts();
  if (p.isSceneMode != nullptr && p.isSceneMode()) return false;
  return rbCameraIsBelowProgress(1.0f);
}
bool rbtmCameraMoving() {
  const BattleParts& p = rbMainGetParts();
  if (p.isSceneMode != nullptr && p.isSceneMode()) return false;
  return rbCameraIsMoving();
}

// The unit first in the order, without moving the order on.
RpgUnit* rbtmPeekNext() {
  RpgUnit* order[kRpgActionOrderSlots] = {};
  return rpgCoreGetActionOrder(order) ? order[0] : nullptr;
}

// A fixed point for the camera to look at while no actor acts (the first-strike bonuses, a revival).
void rbtmFixFocus(RbTurnManagerWork* m, const float point[3]) {
  rbCollisionSetFocusPoint(point[0], point[1], point[2]);
  m->flags |= kRbtmFixedFocus;
}

const char* rbtmName(const RbCharaWork* a) {
  const char* n = dbCharaGetName(rbCharaGetRecord(a));
  return n != nullptr ? n : "?";
}

// State 1: pick the next actor and start its turn.
bool rbtmPick(RbTurnManagerWork* m) {
  rbMainShowActors(true);
  // State 2 is the normal way on; a fall or a skipped turn further down replaces it with 5. With
  // no unit to act, the machine still walks through 2, 3 and 4 without creating a turn and reaches
  // 7, where the sides are counted.
  m->state = 2;
  RpgUnit* unit = rbTurnPickUnit();
  m->current = rbCharaFindByUnit(unit);
  // A point set by rbtmFixFocus for the bonuses or a revival is released here, before the camera
  // turns to the new actor.
  if ((m->flags & kRbtmFixedFocus) != 0) {
    m->flags &= ~kRbtmFixedFocus;
    rbCollisionClearFocus();
  }
  RbCharaWork* a = m->current;
  if (a == nullptr) return false;
  rbCameraTurnToActor(a);
  rbCameraSetMoveFrames(0.0f);
  // An actor still down on one knee gets up first.
  if (a->actor.motion == 26) {
    a->actor.previousMotion = 26;
    a->actor.motion = 27;
    rbCharaQueueIdleMotion(a);
  }
  if (!rbCharaIsParty(a)) rbMarkPlate(a->actor.unit, true, true);
  RbCalcResult result;
  std::memset(&result, 0, sizeof result);
  // Poison, regeneration and the turn-start abilities show over the actor as they change HP and SP.
  if (rpgUnitBtlTurnStart(a->actor.unit, &result)) rbDamageShowResult(&result, a, 2);
  QV_LOG_INFO("battle: turn of %s (%s, counter %d)", rbtmName(a), rbCharaIsParty(a) ? "party" : "enemy",
              a->actor.unit != nullptr ? a->actor.unit->waitCounter : 0);
  // Losses at the turn start can bring the actor down, so this is asked after rpgUnitBtlTurnStart.
  // State 5 then leaves time for the fall, and no turn task is created.
  if (rbCharaIsDown(a)) {
    m->state = 5;
    return false;
  }
  stChara* rec = rbCharaGetRecord(a);
  // rbtmEndCurrent draws this bit at the end of a turn, and it is spent here even if no partner
  // appears. The skip check comes later, so a skipped turn uses it up as well, while an actor that
  // fell at its turn start has already left.
  if (rbCharaGetRecordBit21(a)) {
    const int32_t partner = dbCharaGetQueuedMonsterId(rec);
    if (partner != 0 && (dbCharaGetFlags(rec) & 0x4) == 0) {
      if (RbCharaWork* p = rbCharaMgrAddClone(a, partner)) {
        p->actor.unit->battleWord = a->actor.unit->battleWord;
        rbCharaStartMajesty(a, p);
      }
    }
    rbCharaClearRecordBit21(a);
  }
  if ((result.flags & kRbTurnSkipped) != 0) {
    m->state = 5;
    return false;
  }
  rbMotionListRequestOptional(a);
  if ((a->actor.flags & kRpgActorVoicesOff) == 0 && !rpgUnitIsVoicePlaying(a->actor.unit)) {
    rpgUnitPlayBattleVoice(a->actor.unit, kRbtmVoiceTurn);
    a->actor.lastVoice = kRbtmVoiceTurn;
  }
  return false;
}

// Closes the turn of the current actor: its action cost becomes a wait counter, its statuses count
// a turn, and a draw decides on the bit that rbtmPick spends. rbtmForget may have cleared the
// actor meanwhile, and then nothing is settled.
void rbtmEndCurrent(RbTurnManagerWork* m) {
  RbCharaWork* a = m->current;
  if (a == nullptr) return;
  RbTurnWork* turn = rbTurnGetWork();
  // With at least one assist in the turn, the cost is capped before ability 61 scales it: a cost
  // of 1000 gives a counter of 1000 instead of 1250.
  const bool capped = turn != nullptr && turn->assistCount > 0;
  RbCalcResult result;
  std::memset(&result, 0, sizeof result);
  if (rpgUnitBtlTurnEnd(a->actor.unit, &result, capped)) rbDamageShowResult(&result, a, 2);
  if (!rbCharaIsDown(a)) {
    const stChara* rec = rbCharaGetRecord(a);
    // The draw is 0 to 99, so a chance of 0 never succeeds and one of 100 always does.
    const int32_t draw = static_cast<int32_t>(randGet() % 100u);
    if (rec != nullptr && draw < rpgCoreGetAllyBonusChance(rec)) rbCharaSetRecordBit21(a);
  }
}

// Passes through as many states as it can in one frame. A case returns to wait for a later frame,
// sets more to go straight on, or breaks; after a plain break only states 2, 3 and 4 carry on at
// once. The guard limits a frame to 32 steps should the states keep passing without a wait.
void rbtmRun(RbTurnManagerWork* m) {
  for (int guard = 0; guard < 32; ++guard) {
    bool more = false;
    switch (m->state) {
      case 1: more = rbtmPick(m); break;
      case 2:
        // rbtmSequencesIdle joins its two calls with a short-circuit, so the auras are not started
        // until the transformations report that they are finished.
        if (!rbtmSequencesIdle() || rbtmCameraSettling()) return;
        m->state = 3;
        break;
      case 3:
        m->state = 4;
        if (m->current != nullptr) {
          rbTurnCreate();
          rbCharaBeginMove(m->current);
        }
        break;
      case 4:
        if (rbtmTurnRuns()) return;
        rbGroundHide(0, 0);
        rbScriptSetSceneMode(false);
        if (m->current != nullptr) rbMotionListCancelOptional(m->current);
        m->state = 7;
        more = true;
        break;
      case 5:
        m->state = 6;
        m->timer = 0.0f;
        rbtmKnockOutDown();
        more = true;
        break;
      case 6:
        // 35 ticks leave time to see the turn-start result: 18 frames at 30 frames per second. An
        // actor that went down must also have finished falling, and the camera must have come to
        // rest.
        if (m->timer < 35.0f) return;
        if (m->current != nullptr && rbCharaIsDown(m->current) && !rbCharaIsLying(m->current)) return;
        if (rbtmCameraMoving()) return;
        m->state = 7;
        more = true;
        break;
      case 7: {
        if (!rbtmSequencesIdle()) return;
        rbtmKnockOutDown();
        // The actor's cost has to become its counter before the order moves on in the next line;
        // otherwise the order would still go by the counter it had during its turn.
        rbtmEndCurrent(m);
        // The unit is not used; the call is made for its effect on the counters. When nobody is
        // ready it brings the next one to 0 and lowers the revive counters by the same amount, so
        // state 8 can see a reviver who comes due before the next actor is picked.
        rbTurnPickUnit();
        // The party is asked first, so a turn that fells both sides counts as a defeat.
        if (rbSideAllDown(true)) m->state = 9;
        else if (rbSideAllDown(false)) m->state = 11;
        else m->state = 8;
        more = true;
        break;
      }
      case 8:
        m->reviver = rbTurnFindReviver();
        m->state = m->reviver != nullptr ? 19 : 15;
        more = true;
        break;
      case 9:
      case 11:
        for (int32_t e : {0, 1, 2, 10, 11, 12}) rbMainHudShow(e, false);
        m->state = m->state == 9 ? 10 : 12;
        more = true;
        break;
      case 10:
      case 12: {
        // Holds the result back until everyone who is down, on either side, lies on the ground.
        for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
          if (rbCharaIsDown(a) && !rbCharaIsLying(a)) return;
        }
        if (m->state == 10) {
          QV_LOG_INFO("battle: the party is down");
          // The loop goes idle before the defeat is reported, so later frames do not report it
          // again. The victory branch does the same.
          m->state = 0;
          rbMainLose();
        } else if (rbCharaMgrAddReinforcements()) {
          QV_LOG_INFO("battle: a further enemy wave comes");
          m->state = 13;
        } else {
          QV_LOG_INFO("battle: every enemy is down");
          m->state = 0;
          rbMainWinWithResult();
        }
        return;
      }
      case 13:
        m->state = 14;
        gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
        rbMainEntryBlurStart();
        return;
      case 14: {
        rbMainEntryBlurUpdate();
        PruvTask** t = rbMainGetSubTasks();
        PruvTaskManager* tm = gtfGetManager();
        // The overlay and the blur stay on until the character manager's task reaches state 2.
        // Only then are that task and the actor tasks enabled and the order refreshed.
        if (t != nullptr && tm != nullptr && t[kRbTaskCharaManager] != nullptr &&
            tm->GetTaskState(t[kRbTaskCharaManager]) != 2)
          return;
        gameCoreEndColorOverlay();
        rbMainEntryBlurEnd();
        m->state = 15;
        if (t != nullptr && tm != nullptr) {
          if (t[kRbTaskCharaManager] != nullptr) tm->EnableTask(t[kRbTaskCharaManager]);
          for (int32_t i = kRbTaskActorFirst; i < kRbTaskSkillEffectFirst; ++i) {
            if (t[i] != nullptr) tm->EnableTask(t[i]);
          }
        }
        // The new wave joins the order; the camera stands behind whoever acts next.
        biOrderRefresh(rbMainGetHudActionOrder());
        biEnemyStatusRequestRefresh(rbMainGetHudEnemyStatus());
        if (RpgUnit* next = rbtmPeekNext()) rbCameraFollowBehind(next);
        more = true;
        break;
      }
      case 15:
        // Returning here leaves the next pick to the following frame.
        m->state = 1;
        return;
      case 16:
        // This pick only gives the camera somebody to face. No turn starts from it, and state 1
        // picks again after the bonuses.
        m->current = rbCharaFindByUnit(rbTurnPickUnit());
        if (m->current != nullptr) {
          rbCameraTurnToActor(m->current);
          rbCameraSetMoveFrames(0.0f);
        }
        m->timer = 0.0f;
        m->state = 17;
        return;
      case 17:
        if (m->timer < 40.0f || rbtmCameraMoving()) return;
        m->state = 18;
        m->timer = 0.0f;
        rbtmFixFocus(m, m->bonusFocus);
        return;
      case 18:
        if (m->timer < 20.0f) return;
        // The state lasts many frames, up to tick 100, so the flag makes the popups and the SP
        // gain happen once, at tick 20. It is cleared on leaving.
        if ((m->flags & kRbtmBonusShown) == 0) {
          m->flags |= kRbtmBonusShown;
          for (int32_t i = 0; i < m->bonusCount; ++i) {
            stChara* rec = rbCharaGetRecord(m->bonusActors[i]);
            RbCalcResult shown;
            std::memset(&shown, 0, sizeof shown);
            shown.flags = m->bonusFlags[i];
            rbSpChange(&shown) = m->bonusSp[i];
            rbDamageShowResult(&shown, m->bonusActors[i], 1);
            if (rec != nullptr && m->bonusSp[i] > 0) dbCharaSetSp(rec, dbCharaGetSp(rec) + m->bonusSp[i]);
            QV_LOG_INFO("battle: first-strike bonus of %d SP for %s", m->bonusSp[i], rbtmName(m->bonusActors[i]));
          }
        }
        if (m->timer < 100.0f || rbtmCameraMoving()) return;
        m->flags &= ~kRbtmBonusShown;
        m->state = 1;
        more = true;
        break;
      case 19:
        if (m->reviver != nullptr) {
          float at[3];
          rpgActorGetFocusPoint(&m->reviver->actor, &at[0], &at[1], &at[2], true);
          rbtmFixFocus(m, at);
        }
        // Without a reviver or a revival turn there is nothing for state 20 to wait for, so the
        // loop goes on to the next pick.
        if (m->reviver == nullptr || rbTurnCreateRevival(m->reviver->actor.unit) == nullptr) {
          m->state = 15;
          more = true;
          break;
        }
        QV_LOG_INFO("battle: revival turn of %s", rbtmName(m->reviver));
        m->state = 20;
        return;
      case 20:
        if (rbtmTurnRuns() || (m->reviver != nullptr && rpgUnitIsVoicePlaying(m->reviver->actor.unit))) return;
        // Asks again because several members may be due; their revivals run one after another
        // before the next pick.
        m->reviver = rbTurnFindReviver();
        m->state = m->reviver != nullptr ? 19 : 15;
        more = true;
        break;
      default:
        return;
    }
    if (!more && m->state != 2 && m->state != 3 && m->state != 4) return;
  }
}

PruvTask* rbtmCreate(BattleWork* w, PruvTask** slot) { return rbTurnManagerCreate(slot, &w->turnMgr); }
PruvTask* rbtmRangeCreate(BattleWork*, PruvTask** slot) { return rbRangeCreate(slot); }
RbCharaWork* rbtmCurrent() { return rbTurnGetActor(); }
// An actor taken out of the battle must not stay the current one. State 7 then finds null and
// skips the end of its turn.
void rbtmForget(RbCharaWork* actor) {
  RbTurnManagerWork* m = rbtmWork();
  if (m != nullptr && m->current == actor) m->current = nullptr;
}
uint32_t* rbtmTurnFlags() {
  RbTurnWork* t = rbTurnGetWork();
  return t != nullptr ? &t->flags : nullptr;
}

}  // namespace

void rbTurnBindWorks(RbTurnManagerWork* manager, RbTurnWork* turn) {
  g_rbtmBound = manager;
  g_rbtTurnBound = turn;
}

RbTurnWork* rbTurnBoundWork() { return g_rbtTurnBound; }

PruvTask* rbTurnManagerCreate(PruvTask** slot, RbTurnManagerWork* work) {
  BattleWork* w = rbMainGetWork();
  if (slot == nullptr || work == nullptr || w == nullptr) return nullptr;
  std::memset(static_cast<void*>(work), 0, sizeof *work);  // a crystal picked in an earlier battle too
  work->slot = slot;
  work->state = 0;  // idle until the battle starts the loop
  PruvTask* t = gameCoreCreateTask(w->task, 0, "RB_TurnManager", 15000, 15000, rbTurnManagerTask, work);
  *slot = t;
  return t;
}

int rbTurnManagerTask(PruvTaskManager* manager, int mode, PruvTask* task) {
  auto* m = static_cast<RbTurnManagerWork*>(manager != nullptr ? manager->GetTaskWork(task) : nullptr);
  if (m == nullptr) return kPruvRunChildren;
  if (mode == kPruvTaskCreate) {
    m->current = rbCharaFindByUnit(nullptr);
  } else if (mode == kPruvTaskDestroy) {
    // Clears the creator's pointer so that checks of the slot no longer find this task.
    if (m->slot != nullptr) *m->slot = nullptr;
    m->current = nullptr;
  } else if (mode >= kPruvTaskRun) {
    // Time is added before the states run, so a state that sets the timer to 0 and goes straight
    // on has the next one test 0 in the same frame.
    m->timer += rbtmStep();
    rbtmRun(m);
  }
  return kPruvRunChildren;
}

// Notes the first-strike bonuses of the living party members and starts the loop. A party first
// strike rules out an enemy one. The SP is not added here but in state 18, together with the
// popup, so until then the records hold the old values.
void rbTurnManagerStart() {
  RbTurnManagerWork* m = rbtmWork();
  if (m == nullptr) return;
  m->bonusCount = 0;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  int32_t living = 0;
  const bool partyFirst = rpgCoreIsPartyFirstStrike();
  const bool enemyFirst = !partyFirst && rpgCoreIsEnemyFirstStrike();
  for (int32_t slot = 0; slot < 4; ++slot) {
    RbCharaWork* a = rbCharaGetPartyBySlot(slot);
    if (a == nullptr || rbCharaIsDown(a)) continue;
    stChara* rec = rbCharaGetRecord(a);
    const int32_t maxSp = dbCharaGetMaxSp(rec);
    const int32_t sp = dbCharaGetSp(rec);
    int32_t bonus = 0;
    if (partyFirst) {
      bonus = dbCharaGetAbility(rec, 67);
    } else if (enemyFirst) {
      bonus = dbCharaGetAbility(rec, 89);
      // Either ability sets the status in slot 19 with a count of 1 and no turns passed, whether
      // or not an SP bonus follows.
      if (dbCharaGetAbility(rec, 105) != 0 || dbCharaGetAbility(rec, 106) != 0) {
        dbCharaSetStatusCount(rec, 19, 1);
        dbCharaSetStatusValue(rec, 19, 0);
      }
    }
    if (bonus > 0) {
      // Cuts the bonus to the room left: 30 at 80 of 100 SP becomes 20, and at full SP nothing
      // remains, so no popup is noted.
      bonus = bonus < maxSp - sp ? bonus : maxSp - sp;
      if (bonus > 0 && m->bonusCount < 4) {
        m->bonusActors[m->bonusCount] = a;
        m->bonusSp[m->bonusCount] = bonus;
        m->bonusFlags[m->bonusCount] = kRbSpChanged;
        ++m->bonusCount;
      }
    }
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // Every living member counts towards the focus, with or without a bonus: two members at x 0
    // and x 4 make the camera look at x 2.
    rpgActorGetFocusPoint(&a->actor, &x, &y, &z, true);
    sum[0] += x;
    sum[1] += y;
    sum[2] += z;
    ++living;
  }
  if (m->bonusCount > 0) {
    for (int32_t k = 0; k < 3; ++k) m->bonusFocus[k] = living > 0 ? sum[k] / static_cast<float>(living) : 0.0f;
    m->timer = 0.0f;
    m->state = 16;
  } else {
    m->state = 1;
  }
  QV_LOG_INFO("battle: the turn loop starts (%d first-strike bonuses)", m->bonusCount);
}

RbTurnManagerWork* rbTurnManagerGetWork() { return rbtmWork(); }

RbCharaWork* rbTurnGetActor() {
  RbTurnManagerWork* m = rbtmWork();
  return m != nullptr ? m->current : nullptr;
}
stChara* rbTurnGetActorChara() { return rbCharaGetRecord(rbTurnGetActor()); }
RpgUnit* rbTurnGetActorUnit() {
  RbCharaWork* a = rbTurnGetActor();
  return a != nullptr ? a->actor.unit : nullptr;
}

// Answers a unit that can act, or null when there is none. A unit offered without a standing actor
// has its turn ended and is passed over, up to ten times; after that a standing actor is drawn at
// random, unless a whole side is down. The call can lower the wait counters, so rbtmPeekNext is
// the one to use for just looking.
RpgUnit* rbTurnPickUnit() {
  for (int32_t i = 0; i < kRbtmPickTries; ++i) {
    RpgUnit* u = rpgCoreNextActor();
    if (u == nullptr) return nullptr;
    RbCharaWork* a = rbCharaFindByUnit(u);
    if (a != nullptr && !rbCharaIsDown(a)) return u;
    // With a null result the statuses neither count a turn nor roll to end.
    rpgUnitBtlTurnEnd(u, nullptr, false);
  }
  if (rbSideAllDown(true) || rbSideAllDown(false)) return nullptr;
  const int32_t count = rbCharaCount();
  if (count <= 0) return nullptr;
  // Both sides have a living actor here, so the draw ends.
  for (;;) {
    RbCharaWork* a = rbCharaGetByIndex(static_cast<int32_t>(randGet() % static_cast<uint32_t>(count)));
    if (a != nullptr && !rbCharaIsDown(a)) return a->actor.unit;
  }
}

void rbTurnRepick(RbTurnManagerWork* work) {
  if (work != nullptr) work->current = rbCharaFindByUnit(rbTurnPickUnit());
}

// Empty places count as down, so a party of two is beaten at two fallen plus two empty, 4 of 4. A
// single fallen member whose record carries kRbtmEndsSide loses the whole side at once. Having no
// enemies also counts as all down.
bool rbSideAllDown(bool party) {
  int32_t size = 0, down = 0;
  if (party) {
    size = 4;
    for (int32_t slot = 0; slot < 4; ++slot) {
      RbCharaWork* a = rbCharaGetPartyBySlot(slot);
      if (a == nullptr) {
        ++down;
      } else if (rbCharaIsDown(a)) {
        if ((dbCharaGetFlags(rbCharaGetRecord(a)) & kRbtmEndsSide) != 0) return true;
        ++down;
      }
    }
  } else {
    size = rbCharaCountEnemies();
    if (size == 0) return true;
    for (int32_t n = 0; n < size; ++n) {
      RbCharaWork* a = rbCharaGetEnemy(n);
      if (a == nullptr) {
        ++down;
      } else if (rbCharaIsDown(a)) {
        if ((dbCharaGetFlags(rbCharaGetRecord(a)) & kRbtmEndsSide) != 0) return true;
        ++down;
      }
    }
  }
  return down >= size;
}

// Answers 1 when the party is down, 2 when the enemies are, and 0 while the battle goes on. If
// both are down the answer is 1, in line with state 7.
int32_t rbBattleOutcome() {
  if (rbSideAllDown(true)) return 1;
  if (rbSideAllDown(false)) return 2;
  return 0;
}

// Finds a fallen party member with ability 63 whose revive counter has run down to 0 or below. The
// search does not stop at the first hit: with slots 1 and 3 both due, it answers slot 3.
RbCharaWork* rbTurnFindReviver() {
  RbCharaWork* found = nullptr;
  for (int32_t slot = 0; slot < 4; ++slot) {
    RbCharaWork* a = rbCharaGetPartyBySlot(slot);
    if (a == nullptr || !rbCharaIsDown(a) || a->actor.unit == nullptr) continue;
    if (dbCharaGetAbility(rbCharaGetRecord(a), 63) != 0 && a->actor.unit->reviveCounter < 1) found = a;
  }
  return found;
}

void rbTurnRegister() {
  // Changes a copy of the current table and hands it back whole, so the entries not set here stay
  // as they were.
  BattleParts p = rbMainGetParts();
  p.create[kRbTaskTurnManager] = rbtmCreate;
  p.create[kRbTaskRangeCheck] = rbtmRangeCreate;
  p.turnManagerStart = rbTurnManagerStart;
  p.turnCurrentActor = rbtmCurrent;
  p.turnForget = rbtmForget;
  p.turnIsParty = rbTurnIsParty;
  p.turnFlags = rbtmTurnFlags;
  p.actingUnit = rbTurnGetActorUnit;
  rbMainSetParts(p);
  // The skill list holds transformations back while the turn carries a transformation command.
  UiSkillListHooks list;
  list.turnFlags = [] {
    const RbTurnWork* t = rbTurnGetWork();
    return t != nullptr ? t->flags : 0u;
  };
  uiSkillListSetHooks(list);
}
