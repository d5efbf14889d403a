// The player's command input in the command phase of a party member's turn: free movement that
// costs action points once, the target preview, the combo press and the charged hold, the skill and
// item lists, and the end-turn hold that becomes an escape.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSettings.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbField.h"
#include "game/battle/RbObject.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbSkillEffect.h"
#include "game/battle/RbTurn.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/RpgBattleList.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/core/GameCore.h"
#include "game/core/GameTitle.h"
#include "game/rpg/RpgActorStick.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/prim/Prim.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/System.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"

// Drives the command phase of the acting party member as a state machine: rbInputDecide reads
// t->inputState, runs that state's step, and the step picks the next state. State 0 sets the
// command up, 1 waits for a button, 13 and 14 handle the combo press and its charge, 6 to 9 a list
// and its confirmation, 2 and 3 a transformation or aura, 15, 16 and 10 to 12 the end hold and
// escape. The steps share RbTurnWork: rbInputPreview refills its targets, and the bits in
// t->disabled lock buttons. The phase is left through rbTurnCommit or by changing t->phase.
const RbTurnUi& rbTurnGetUi();
void rbTurnEffectRelease(RbSkillSlot* s);

namespace {

// Charge gained per frame step, in the same units as the action cost.
constexpr int32_t kRbiChargeStep = 6;
constexpr int32_t kRbiFeverSpAbility = 88;
// Added to the action cost when an escape roll fails, and taken from the fever gauge if the fever
// is on.
constexpr int32_t kRbiEscapeFail = 300;
// Highest action cost at which a combo or an escape is still offered; rbInputCheckCost locks from
// one above it.
constexpr int32_t kRbiCostMax = 750;
constexpr int32_t kRbiMotionCharge = 14;
constexpr int32_t kRbiKindTransform = 9;
constexpr int32_t kRbiKindAura = 10;
constexpr int32_t kRbiHudPlates = 1;
constexpr uint32_t kRbiPadPairCancel = 0x4000;  // the cancel window's mouse bits

struct RbiButtons {
  uint32_t pressed = 0, held = 0, released = 0;
};

// Without the hook the masks stay 0, so a caller can compare them with a button without checking
// for the hook itself.
RbiButtons rbiVirtual() {
  RbiButtons b;
  if (rbTurnGetUi().virtualButton != nullptr) rbTurnGetUi().virtualButton(&b.pressed, &b.held, &b.released);
  return b;
}

// Button numbers are bit positions in t->disabled, so each button is locked and released without
// touching the others.
bool rbiDisabled(const RbTurnWork* t, int32_t button) { return (t->disabled & (1u << button)) != 0; }
void rbiDisable(RbTurnWork* t, int32_t button) { t->disabled |= 1u << button; }
void rbiEnable(RbTurnWork* t, int32_t button) { t->disabled &= ~(1u << button); }

// At least 1, so that the hold and charge counters built on it move forward even when the system
// reports no step.
int32_t rbiSteps() {
  const int32_t s = sysGetFrameSteps();
  return s < 1 ? 1 : s;
}

void rbiShowCost(RpgUnit* unit, int32_t cost) {
  if (rbTurnGetUi().showCost != nullptr) rbTurnGetUi().showCost(unit, cost);
}

bool rbiWalking(RbCharaWork* a) { return a != nullptr && rpgActorIsMoveMotion(&a->actor); }

// Ends the command phase without an action.
void rbiEndTurn(RbTurnWork* t, RbCharaWork* a) {
  gameCorePlaySystemSe(0);
  RpgUnit* u = a->actor.unit;
  // A unit that has spent little enough defends; above kRpgDefendCost the turn just ends. Both
  // ways finish in kRbPhaseEnd.
  if (u != nullptr && u->actionCost <= kRpgDefendCost) {
    rpgUnitDefend(u, nullptr);
    QV_LOG_INFO("battle: %s defends", dbCharaGetName(rpgUnitGetRecord(u)));
  } else {
    QV_LOG_INFO("battle: %s ends the turn (cost %d)", dbCharaGetName(rpgUnitGetRecord(u)), u != nullptr ? u->actionCost : 0);
  }
  rbCharaSetIdleMotion(a);
  t->phase = kRbPhaseEnd;
}

// This sets locks and never lifts one, so callers clear the bits first: rbiStart zeroes the whole
// mask, rbiCommand enables the buttons it gives back.
void rbiApplyStatusRules(RbTurnWork* t, RbCharaWork* a) {
  const stChara* rec = rbCharaGetRecord(a);
  if (rbCharaHasStatus(a, 2) || rpgCoreAnyOpponentHasAbility56(rec)) rbiDisable(t, kRbButtonSkill);
  if (rpgCoreAnyOpponentHasAbility57(rec)) rbiDisable(t, kRbButtonItem);
  rbInputCheckCost(t);
}

void rbiStart(RbTurnWork* t, RbCharaWork* a) {
  t->inputState = 1;
  rbTargetListClear(&t->targets);
  // An enemy's decision hid the AP gauge; the party's command shows it again.
  rbMainHudShow(10, true);
  // Cleared before the preview and the status rules below, which put back the locks that still
  // hold. After them it would wipe those locks.
  t->disabled = 0;
  gameCorePlaySystemSe(7);
  rbInputPreview(t, nullptr, false);
  rbInputUpdateAvailability(t);
  RpgUnit* u = a->actor.unit;
  // A cost above the one noted at the last walk means something else has been paid since, so the
  // next walk is charged again from a new start point. Example: a walk lifts the cost from 100 to
  // 110 and notes 110. Cancelling a list comes back here at 110, so walking on stays free. After
  // an action lifts the cost to 210, moved is reset and the next walk costs again.
  if (u != nullptr && u->actionCost > t->costAfterMove) {
    t->moved = 0;
    t->costAfterMove = u->actionCost;
    rpgActorGetPos(&a->actor, &t->startPos[0], &t->startPos[1], &t->startPos[2]);
  }
  rbiApplyStatusRules(t, a);
  rbObjectsRequest(true);
  rbRangeShow();
  QV_LOG_INFO("battle: player command for %s (cost %d)", dbCharaGetName(rbCharaGetRecord(a)), u != nullptr ? u->actionCost : 0);
}

}  // namespace

// Walks the four party slots and skips empty ones, dead members and those without the ability.
void rbInputFeverSpBonus() {
  for (int32_t slot = 0; slot < 4; ++slot) {
    RbCharaWork* a = rbCharaGetPartyBySlot(slot);
    stChara* rec = a != nullptr ? rbCharaGetRecord(a) : nullptr;
    if (rec == nullptr || dbCharaIsDead(rec)) continue;
    const int32_t bonus = dbCharaGetAbility(rec, kRbiFeverSpAbility);
    if (bonus <= 0) continue;
    // The gain stops at the maximum: with 45 of 50 SP and a bonus of 10 it is 5. The outer max
    // keeps it from going negative if SP already stands above the maximum.
    const int32_t gain = std::max(0, std::min(bonus, dbCharaGetMaxSp(rec) - dbCharaGetSp(rec)));
    dbCharaSetSp(rec, dbCharaGetSp(rec) + gain);
    RbCalcResult result{};
    result.flags |= kRbSpChanged;
    // The result carries the clamped gain, so the figure handed to the display matches what was
    // really added.
    rbSpChange(&result) = gain;
    rbDamageShowResult(&result, a, 1);
    QV_LOG_INFO("battle: %s gains %d SP with the fever", dbCharaGetName(rec), gain);
  }
}

namespace {

// Fever at the command step: a running sequence holds the input, an empty gauge ends the fever and a
// crystal picked up this turn starts it. True when the step stops here.
bool rbiFeverStep(RbTurnWork* t) {
  const RbTurnUi& ui = rbTurnGetUi();
  if (ui.feverBusy != nullptr && ui.feverBusy()) return true;
  // The flag is set when the fever starts, but the busy check above holds this line back while the
  // opening sequence runs. The SP is therefore paid at the first command step after it, and once,
  // as the flag is cleared first.
  if ((t->flags & kRbTurnSpBonus88) != 0) {
    t->flags &= ~kRbTurnSpBonus88;
    rbInputFeverSpBonus();
  }
  if (rpgBattleFeverActive()) {
    // With gauge left the fever does not hold the input and the command goes on. At 0 the end is
    // requested and this step stops.
    if (dbGetFeverGauge() > 0) return false;
    if (ui.feverEnd != nullptr) ui.feverEnd(true);
    return true;
  }
  if (t->feverBegun == 0) return false;
  // Consumed before the fever starts, so one pick-up cannot start it twice.
  t->feverBegun = 0;
  rbTurnClearFeverPick();
  rpgCoreNormalizeWaitCounters();
  if (ui.apGaugeRebuild != nullptr) ui.apGaugeRebuild();
  if (ui.feverStart != nullptr) ui.feverStart();
  t->flags |= kRbTurnSpBonus88;
  return true;
}

void rbiCommand(RbTurnWork* t, RbCharaWork* a, PadState* pad) {
  if (rbiFeverStep(t)) return;
  RpgUnit* u = a->actor.unit;
  const bool walking = rbiWalking(a);
  // A locked move button on a standing actor gives movement, skills and items back. Enabling them
  // also drops locks that a status or the cost had set, so the rules are applied again right
  // after.
  if (!walking && rbiDisabled(t, kRbButtonMove)) {
    rbiEnable(t, kRbButtonMove);
    rbiEnable(t, kRbButtonSkill);
    rbiEnable(t, kRbButtonItem);
    rbiApplyStatusRules(t, a);
  }
  rbInputUpdateAvailability(t);
  // The targets are those of the last preview, as this frame's has not run yet. A walking actor
  // cannot strike, and the cost must be 750 or less.
  const bool comboOk = t->targets.count > 0 && u != nullptr && u->actionCost <= kRbiCostMax && !walking;
  if (comboOk) rbiEnable(t, kRbButtonCombo);
  else {
    rbiDisable(t, kRbButtonCombo);
    // A queued follow-up press is dropped when no combo can be made; otherwise it would fire
    // later, when a target comes into reach.
    t->flags &= ~kRbTurnChainQueued;
  }
  // While walking no button is read; the preview still runs, as it is what moves the actor on.
  if (walking) {
    rbInputPreview(t, nullptr, true);
    return;
  }
  const RbiButtons v = rbiVirtual();
  int32_t button = -1;
  // The order sets the priority: combo, item, skill, end on the pad, then the same on the virtual
  // buttons. The combo reads held rather than trigger, so a button kept down from before still
  // counts, and a queued chain stands in for the press. The virtual mask must equal one button
  // exactly, so two at once choose nothing.
  if ((pad->held & kRbPadCombo) != 0 || (t->flags & kRbTurnChainQueued) != 0) button = kRbButtonCombo;
  else if ((pad->trigger & kRbPadItemList) != 0) button = kRbButtonItem;
  else if ((pad->trigger & kRbPadSkillList) != 0) button = kRbButtonSkill;
  else if ((pad->trigger & kRbPadEnd) != 0) button = kRbButtonEnd;
  else if (v.pressed == kRbPadCombo) button = kRbButtonCombo;
  else if (v.pressed == kRbPadItemList) button = kRbButtonItem;
  else if (v.pressed == kRbPadSkillList) button = kRbButtonSkill;
  else if (v.pressed == kRbPadEnd) button = kRbButtonEnd;
  if (button < 0) {
    rbInputPreview(t, nullptr, true);
    return;
  }
  // A locked button gives the refusal sound, but the preview still runs so that walking and aiming
  // do not stall for a frame.
  if (rbiDisabled(t, button)) {
    gameCorePlaySystemSe(6);
    rbInputPreview(t, nullptr, true);
    return;
  }
  switch (button) {
    case kRbButtonCombo:
      // rbInputDecide goes on to state 13 in the same call, so a queued chain strikes without
      // losing a frame.
      t->inputState = 13;
      t->holdFrames = 0;
      t->chargeSkill = nullptr;
      rbCharaSetIdleMotion(a);
      break;
    case kRbButtonSkill:
    case kRbButtonItem:
      gameCorePlaySystemSe(0);
      rbInputClearPreview(t, true);
      rbTargetListClear(&t->targets);
      t->inputState = 6;
      t->commandKind = button == kRbButtonSkill ? kRbCmdSkill : kRbCmdItem;
      break;
    case kRbButtonEnd:
      rbInputClearPreview(t, true);
      rbTargetListClear(&t->targets);
      // rbInputUpdateAvailability set this flag earlier in the step. When escape is possible the
      // press must first be timed, as a short one ends the turn and a long one opens the escape
      // gauge. When it is not, the turn ends at once.
      if ((t->flags & kRbTurnCanEscape) != 0) {
        t->inputState = 15;
        t->escapeFrames = 0;
      } else {
        rbiEndTurn(t, a);
      }
      break;
    default: break;
  }
}

// The lock an action set on a status-19 unit's detail goes once the actor chooses again.
void rbiReleaseNoLod(RbCharaWork* a) {
  RpgUnit* u = a->actor.unit;
  // Acts only on a unit that both holds the lock and has the status, so it can be called at every
  // command step.
  if (u == nullptr || u->noLodLock == 0 || !rbCharaHasStatus(a, kRpgUnitStatusNoLod)) return;
  u->noLodLock = 0;
  rpgUnitUpdateNoLod(u);
}

void rbiComboPress(RbTurnWork* t, RbCharaWork* a, PadState* pad) {
  t->holdFrames += rbiSteps();
  const bool longHold = t->holdFrames > kRbComboHoldFrames;
  // A queued chain counts as released even if the button is down, so it goes straight to the
  // strike below instead of being timed as a hold.
  const bool held = ((pad->held & kRbPadCombo) != 0 || rbiVirtual().held == kRbPadCombo) &&
                    (t->flags & kRbTurnChainQueued) == 0;
  if (held) {
    // Until the threshold is passed it is open whether this is a combo or a charge, so nothing
    // happens yet.
    if (!longHold) return;
    t->flags &= ~kRbTurnChainQueued;
    rbiReleaseNoLod(a);
    stChara* rec = rbCharaGetRecord(a);
    const stSkill* charge = rbCharaChargeSkill(rec);
    if (charge == nullptr) return;  // a long hold without a charge skill does nothing on release
    t->chargeSkill = charge;
    // The charge takes over the input: with these locked, the combo button is the one still in
    // use. Returning to state 0 clears the locks.
    for (int32_t b : {kRbButtonSkill, kRbButtonMove, kRbButtonItem, kRbButtonEnd}) rbiDisable(t, b);
    rpgActorRequestMotion(&a->actor, kRbiMotionCharge, true);
    rbTurnTowardAim(false);
    t->inputState = 14;
    QV_LOG_INFO("battle: %s charges", dbCharaGetName(rec));
    return;
  }
  RpgUnit* u = a->actor.unit;
  // turnWord holds the charge built up in rbiCharging; a normal strike must start without any.
  if (u != nullptr) u->turnWord = 0;
  const bool chained = (t->flags & kRbTurnChainQueued) != 0;
  t->flags &= ~kRbTurnChainQueued;
  const int32_t frames = t->holdFrames;
  t->holdFrames = 0;
  t->chargeSkill = nullptr;
  // A release after a long hold is no strike. A queued chain is exempt, since its button may have
  // been down for other reasons.
  if (longHold && !chained) {
    t->inputState = 0;
    return;
  }
  (void)frames;
  gameCorePlaySystemSe(0);
  for (int32_t b = 1; b <= 4; ++b) rbiDisable(t, b);
  // Combo hits cycle through slots 0 to 2, so a combo count of 4 uses slot 1. Slot 3 is kept for
  // charges, skills and items. If the commit is refused, state 0 sets the command up afresh and
  // lifts the locks set above.
  if (rbTurnCommit(t->comboCount % 3, kRbCmdCombo)) {
    rbInputClearPreview(t, true);
    QV_LOG_INFO("battle: %s attacks (combo %d)", dbCharaGetName(rbCharaGetRecord(a)), t->comboCount);
  } else {
    t->inputState = 0;
  }
}

// Keeping the button down fills the charge up to the room left below a cost of 1000, and the
// attack goes off by itself when it is full. Letting go earlier cancels it at no cost.
void rbiCharging(RbTurnWork* t, RbCharaWork* a, PadState* pad) {
  RpgUnit* u = a->actor.unit;
  const bool held = (pad->held & kRbPadCombo) != 0 || rbiVirtual().held == kRbPadCombo;
  bool failed = !held || u == nullptr;
  if (!failed) {
    // Example: at a cost of 400 the room is 600, filled at 6 per step in 100 steps. The command
    // step admits a combo at a cost of 750 or less, so the room is at least 250.
    const int32_t limit = 1000 - u->actionCost;
    u->turnWord += kRbiChargeStep * rbiSteps();
    if (u->turnWord > limit) u->turnWord = limit;
    // Shows the cost as if the charge were already paid; actionCost itself does not change until
    // the commit succeeds.
    rbiShowCost(u, u->actionCost + u->turnWord);
    if (u->turnWord < limit) return;
    if (rbTurnPrepareSlot(t, 3, t->chargeSkill) && rbTurnCommit(3, kRbCmdCharge)) {
      QV_LOG_INFO("battle: %s releases a charge of %d", dbCharaGetName(rbCharaGetRecord(a)), u->turnWord);
      // Paid after the commit, so a refused attack costs nothing. During the fever the same amount
      // leaves the gauge.
      u->actionCost += u->turnWord;
      if (rpgBattleFeverActive()) dbAddFeverGauge(-u->turnWord);
      return;
    }
    failed = true;
  }
  // Reached on release, without a unit, or when the slot or the commit is refused. The charge is
  // discarded and the command starts over.
  if (u != nullptr) u->turnWord = 0;
  t->holdFrames = 0;
  t->chargeSkill = nullptr;
  rbiEnable(t, kRbButtonCombo);
  t->inputState = 0;
}

void rbiEndHold(RbTurnWork* t, RbCharaWork* a, PadState* pad) {
  t->escapeFrames += rbiSteps();
  const bool held = (pad->held & kRbPadEnd) != 0 || rbiVirtual().held == kRbPadEnd;
  if (!held) {
    // A release before the threshold ends the turn. The other branch is met when the counter
    // crosses the threshold in the very frame of the release: neither the turn end nor the escape
    // happens.
    if (t->escapeFrames < kRbEndHoldFrames) {
      rbiEndTurn(t, a);
    } else {
      rbiEnable(t, kRbButtonEnd);
      t->inputState = 0;
    }
    return;
  }
  if (t->escapeFrames < kRbEndHoldFrames) return;
  for (int32_t b : {kRbButtonCombo, kRbButtonSkill, kRbButtonMove, kRbButtonItem}) rbiDisable(t, b);
  rbCharaSetIdleMotion(a);
  // The same counter is used for the escape gauge in state 16, so it must start there from 0.
  t->escapeFrames = 0;
  t->inputState = 16;
}

void rbiEscapeGauge(RbTurnWork* t, PadState* pad) {
  const bool held = (pad->held & kRbPadEnd) != 0 || rbiVirtual().held == kRbPadEnd;
  // Letting go before the gauge is full costs nothing and leads back to the command.
  if (!held) {
    rbiEnable(t, kRbButtonEnd);
    t->inputState = 0;
    return;
  }
  t->escapeFrames += rbiSteps();
  // Clamped so that a frame of several steps cannot push the gauge past its end.
  if (t->escapeFrames > kRbEscapeFrames) t->escapeFrames = kRbEscapeFrames;
  if (rbTurnGetUi().showEscapeGauge != nullptr) rbTurnGetUi().showEscapeGauge(static_cast<float>(t->escapeFrames) / 75.0f);
  if (t->escapeFrames < kRbEscapeFrames) return;
  gameCorePlaySystemSe(0);
  // State 10 makes the roll on the next call; from here on releasing the button no longer cancels.
  t->inputState = 10;
}

// Runs once, since either outcome leaves state 10: success goes to 11, failure to 12 with the
// penalty. Both then wait in rbiAfterRoll.
void rbiEscapeRoll(RbTurnWork* t, RbCharaWork* a) {
  RpgUnit* u = a->actor.unit;
  const bool ok = rbCalcTryEscape(u);
  QV_LOG_INFO("battle: escape roll %s (chance %d)", ok ? "succeeds" : "fails", rbCalcEscapeChance(u));
  if (ok) {
    t->inputState = 11;
    if (u != nullptr) rpgUnitStopVoice(u);
    if (u != nullptr && (a->actor.flags & kRpgActorVoicesOff) == 0) rpgUnitPlayBattleVoice(u, 68);
  } else {
    if (u != nullptr) {
      u->actionCost += kRbiEscapeFail;
      rbiShowCost(u, u->actionCost);
      if (rpgBattleFeverActive()) dbAddFeverGauge(-kRbiEscapeFail);
    }
    t->inputState = 12;
  }
  // Three messages: success in a scenario battle, success elsewhere, and failure.
  const int32_t text = ok ? (rpgCoreIsScenarioBattle() ? 13 : 19) : 20;
  rbSkillNameShow(dbGetStrBattle(text), 120.0f);
}

// Holds the turn until both the message and the voice have ended. Decide or cancel cuts both
// short.
void rbiAfterRoll(RbTurnWork* t, RbCharaWork* a, PadState* pad) {
  if ((pad->trigger & (padDecideMask | padCancelMask)) != 0) {
    gameCorePlaySystemSe(0);
    rbSkillNameHide();
    if (a->actor.unit != nullptr) rpgUnitStopVoice(a->actor.unit);
  }
  if (rbSkillNameIsShown()) return;
  if (a->actor.unit != nullptr && rpgUnitIsVoicePlaying(a->actor.unit)) return;
  // State 12 is the failed roll and costs the turn alone; state 11 goes on to end the battle as
  // escaped.
  if (t->inputState == 12) {
    t->phase = kRbPhaseEnd;
    return;
  }
  QV_LOG_INFO("battle: the party escapes");
  t->phase = kRbPhaseEnd;
  rpgCoreSetBattleResult(kBattleResultEscaped);
  rbMainStopActions(false);
  gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
  rbMainRequestExit(kRbMainEnd);
}

void rbiListChoice(RbTurnWork* t, RbCharaWork* a) {
  const stSkill* skill = nullptr;
  const stItem* item = nullptr;
  // Without the list windows a list opens and is cancelled at once.
  const int32_t r = rbTurnGetUi().listStep != nullptr ? rbTurnGetUi().listStep(t->commandKind, a, &skill, &item) : -1;
  if (r == 0) return;
  if (r < 0) {
    gameCorePlaySystemSe(2);
    t->inputState = 0;
    return;
  }
  // An item acts through its skill, so from here on skills and items share slot 3 and the same
  // confirmation.
  if (t->commandKind == kRbCmdItem) skill = dbItemGetSkill(item);
  // If the entry cannot be prepared, the state stays 8 and the list goes on taking input.
  if (!rbTurnPrepareSlot(t, 3, skill)) {
    gameCorePlaySystemSe(6);
    return;
  }
  gameCorePlaySystemSe(0);
  t->item = t->commandKind == kRbCmdItem ? item : nullptr;
  // The combo's marks go before the entry's own are drawn, so that the two do not mix.
  rbInputClearPreview(t, true);
  rbInputPreview(t, skill, false);
  RpgUnit* u = a->actor.unit;
  if (u != nullptr) {
    // The price is set aside here while the player aims; cancelling in rbiConfirm puts it back to
    // 0.
    u->costCarry = t->commandKind == kRbCmdItem ? rpgUnitCostByAbility60(u) : rpgUnitSkillCostByAbility79(u, skill);
  }
  t->listSkill = 1;
  t->inputState = 9;
}

// A transformation (kind 9) or aura (kind 10) chosen from a list: no action is committed; the
// sequence runs in input states 2 and 3 and the actor then acts again.
void rbiFormCommand(RbTurnWork* t, const stSkill* skill) {
  gameCorePlaySystemSe(0);
  // The first flag, together with states 2 and 3, is what rbInputIsTransforming tests.
  t->flags |= kRbTurnTransformCmd | kRbTurnActAgain;
  RbCharaWork* a = rbTurnGetActor();
  stChara* rec = rbCharaGetRecord(a);
  if (dbSkillGetAttackKind(skill) == kRbiKindTransform && rec != nullptr && dbCharaIsPlayer(rec)) {
    // Characters 1 and 6 take the form their link value names.
    const int32_t id = dbCharaGetId(rec);
    if (id == 1) dbCharaSetLinkValue(rec, 1);
    else if (id == 6) dbCharaSetLinkValue(rec, dbSkillGetLinkWord(skill));
  }
  // Kept apart from the slots, because rbiFormStart reads it one step later and then releases the
  // slots.
  t->commandSkill = skill;
  rbTargetListClear(&t->targets);
  t->listSkill = 0;
  t->inputState = 2;
  rbInputClearPreview(t, true);
  rbCursorShow(false);
  rbRangeHide();
}

void rbiFormStart(RbTurnWork* t, RbCharaWork* a) {
  const stSkill* skill = t->commandSkill;
  const bool aura = skill != nullptr && dbSkillGetAttackKind(skill) == kRbiKindAura;
  RpgUnit* u = a->actor.unit;
  // Turning back is free.
  if (!rbCharaIsTransformed(a) && u != nullptr && skill != nullptr) {
    RbCalcResult paid{};
    if (rpgUnitPaySkillRestore(u, &paid, skill)) rbDamageShowResult(&paid, a, 1);
  }
  QV_LOG_INFO("battle: %s uses %s", dbCharaGetName(rbCharaGetRecord(a)), skill != nullptr ? dbSkillGetName(skill) : "?");
  if (aura) rbCharaStartAura(a);
  else rbCharaStartTransform(a);
  // State 3 then waits each frame for the sequence started above.
  t->inputState = 3;
  rbTurnReleaseSlots(t);
  rbGroundHide(0, 0);
  rbInputClearGround(t);
  rbMainHudShow(kRbiHudPlates, false);
  if (!aura) {
    // A transformation hides more of the display than an aura, which takes away the plates alone.
    for (int32_t e : {10, 0, 2, 11, 12}) rbMainHudShow(e, false);
  }
  rbObjectsRequest(false);
}

void rbiFormWait(RbTurnWork* t, RbCharaWork* a) {
  // A skip the transformation's scene took from the player runs its steps here.
  rbTurnSkipStep(t);
  // Both calls must report done before the idle checks count. The aura call is reached once the
  // transformation call has succeeded.
  if (!rbCharaMgrStartTransforms() || !rbCharaMgrStartAuras()) return;
  if (!rbCharaIsTransformIdle(a) || !rbCharaIsAuraIdle(a)) return;
  // What the transformation hid comes back as after an action: the party status, the order column
  // and the fever frame (the gauge and the plates return with the next command).
  for (int32_t e : {0, 2, 12}) rbMainHudShow(e, true);
  // Back to the start phase rather than the end, so the same actor gets a new command after the
  // change.
  t->phase = kRbPhaseStart;
  t->inputState = 0;
  rbTurnReleaseSlots(t);
  // The slots were emptied when the change began, so the combos are prepared anew before the next
  // command.
  rbTurnPrepareNextCombos(t);
  rbRangeShow();
  if (dbCharaGetAbility(rbCharaGetRecord(a), 84) != 0) t->flags |= kRbTurnRestoreHp84;
}

void rbiConfirm(RbTurnWork* t, PadState* pad) {
  // The decide and cancel windows of the pair stand for their buttons.
  const RbiButtons v = rbiVirtual();
  const bool decide = (pad->trigger & padDecideMask) != 0 || (v.pressed & kRbPadCombo) != 0;
  // Tested before decide, so cancel wins when both come in one frame. The virtual masks are tested
  // by bit here, unlike in the command step, where they must match exactly.
  if ((pad->trigger & padCancelMask) != 0 || (v.pressed & kRbiPadPairCancel) != 0) {
    gameCorePlaySystemSe(2);
    rbTargetListClear(&t->targets);
    // The entry's area and marks go with its confirmation: the list, and the commands after it, show
    // none of their own.
    rbInputClearPreview(t, true);
    // The aim, the slot and the cost set aside for this entry are undone together, so the next
    // choice does not inherit them.
    t->shooter = nullptr;
    t->noTarget = 0;
    rbTurnEffectRelease(&t->skillSlots[3]);
    if (RbCharaWork* a = rbTurnGetActor(); a != nullptr && a->actor.unit != nullptr) a->actor.unit->costCarry = 0;
    t->listSkill = 0;
    // State 7 reopens the same list at its old place, where 6 would start it at the top.
    t->inputState = 7;
    return;
  }
  const stSkill* skill = t->skillSlots[3].skill;
  if (decide) {
    const int32_t kind = skill != nullptr ? dbSkillGetAttackKind(skill) : -1;
    // Transformations and auras branch off before rbTurnCommit, as they run as a sequence in
    // states 2 and 3 and not as an action.
    if ((kind == kRbiKindTransform || kind == kRbiKindAura) && t->targets.count > 0 && !rbiDisabled(t, kRbButtonDecide)) {
      rbiFormCommand(t, skill);
      return;
    }
    // A skill that aims at nobody has no targets by nature, so noTarget lets it through. On
    // refusal the confirmation stays open.
    if ((t->targets.count > 0 || t->noTarget) && rbTurnCommit(3, t->commandKind)) {
      gameCorePlaySystemSe(0);
      rbInputClearPreview(t, true);
      t->listSkill = 0;
      return;
    }
    gameCorePlaySystemSe(6);
  }
  // Also runs after a refused decide. Being active, it lets the actor walk and change targets
  // while confirming.
  rbInputPreview(t, skill, true);
}

}  // namespace

void rbInputEndTurn(RbTurnWork* t) {
  if (RbCharaWork* a = rbTurnGetActor()) rbiEndTurn(t, a);
}

bool rbInputIsTransforming(const RbTurnWork* t) {
  return t != nullptr && (t->flags & kRbTurnTransformCmd) != 0 && (t->inputState == 2 || t->inputState == 3);
}

void rbInputCheckCost(RbTurnWork* t) {
  RpgUnit* u = rbTurnGetActorUnit();
  // 750 is still allowed and 751 is not. Example: a walk from 740 to 760 locks combo, skill and
  // item, while moving and ending the turn stay open.
  if (t == nullptr || u == nullptr || u->actionCost < 751) return;
  for (int32_t b : {kRbButtonCombo, kRbButtonSkill, kRbButtonItem}) rbiDisable(t, b);
}

void rbInputUpdateAvailability(RbTurnWork* t) {
  RbCharaWork* a = rbTurnGetActor();
  if (t == nullptr || a == nullptr || a->actor.unit == nullptr) return;
  const int32_t cost = a->actor.unit->actionCost;
  if (cost <= kRpgDefendCost) t->flags |= kRbTurnDefends;
  else t->flags &= ~kRbTurnDefends;
  // No plan gates the escape here: outside battles with flag 0x2 the party may always try.
  const bool escape = cost <= kRbiCostMax && (!rpgCoreGetBattleFlag1() || rbActorAtArenaEdge());
  if (escape) t->flags |= kRbTurnCanEscape;
  else t->flags &= ~kRbTurnCanEscape;
  // The turn cannot be ended in mid-walk; the button comes back once the actor stands.
  if (rbiWalking(a)) rbiDisable(t, kRbButtonEnd);
  else rbiEnable(t, kRbButtonEnd);
}

void rbInputClearPreview(RbTurnWork* t, bool keepActor) {
  RbCharaWork* actor = rbTurnGetActor();
  // The index runs until the lookup gives null, so the loop needs no count.
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (keepActor && a == actor) continue;
    // Units that are down or in another state keep their motion; refreshing them would break into
    // it.
    if (a->state == kRbCharaStanding && !rbCharaIsDown(a)) rbCharaRefreshIdle(a);
  }
  rbInputClearGround(t);
  rbMarkClearAll();
  rbMarkAllGathered(false);
}

void rbInputClearGround(RbTurnWork* t) {
  // Display 0 is left alone here; rbiFormStart hides it itself.
  for (int32_t d = 1; d <= 3; ++d) rbGroundHide(d, 0);
  if (t != nullptr) t->arenaWide = 0;
}

// Returns true when the stick moved the actor this frame, which makes the preview skip target
// changes. The second parameter is not used.
bool rbInputFreeMove(RbTurnWork* t, bool, bool active) {
  RbCharaWork* a = rbTurnGetActor();
  if (t == nullptr || a == nullptr || !active) return false;
  // The right stick turns the camera; up and down choose targets here, so they do not zoom.
  rbCameraPad(false, true);
  if (rpgActorIsMotionRequested(&a->actor, 16) || rpgActorIsMotionRequested(&a->actor, 18)) return false;
  float x = 0.0f, z = 0.0f, m = 0.0f;
  if (!rpgActorStickVector(&x, &z, &m)) return false;
  const float rate = sysGetFrameRate();
  // Scales the stride to the frame rate: 1 at 60 frames a second, 2 at 30. The cap of 4 is reached
  // at 15, so a long frame cannot throw the actor far.
  float step = rate > 0.0f ? 60.0f / rate : 1.0f;
  if (step > 4.0f) step = 4.0f;
  const stChara* rec = rbCharaGetRecord(a);
  const float speed = step * dbCharaGetMoveSpeed(rec) * m;
  const RbiButtons v = rbiVirtual();
  rbCharaFreeMove(a, x * speed, z * speed, v.held == kRbPadJump, true);
  // With the battle-camera option the view stays behind the walking actor.
  if (dbGetConfigBattleCamera() != 0) rbCameraKeepBehind(a);
  float p[3];
  rpgActorGetPos(&a->actor, &p[0], &p[1], &p[2]);
  RpgUnit* u = a->actor.unit;
  // Charged once, and when the position has really changed: pushing against an obstacle without
  // moving costs nothing. Height is not compared.
  if (!t->moved && u != nullptr && (p[0] != t->startPos[0] || p[2] != t->startPos[2])) {
    t->moved = 1;
    const int32_t cost = rpgUnitCostByAbility59(u);
    u->actionCost += cost;
    // Noting the cost after payment keeps rbiStart from taking this very charge for a new action
    // and offering a second paid walk.
    t->costAfterMove = u->actionCost;
    rbiShowCost(u, u->actionCost);
    if (rpgBattleFeverActive()) dbAddFeverGauge(-cost);
    QV_LOG_INFO("battle: %s moves from (%.1f, %.1f) (cost %d)", dbCharaGetName(rec), t->startPos[0], t->startPos[2],
                u->actionCost);
    rbInputCheckCost(t);
  }
  return true;
}

// Works out whom a skill would hit from where the actor stands. It first gathers the units in
// reach, picks or keeps the aimed one, lets the player walk or switch, then fills t->targets with
// the area around that unit. With a null skill it previews the next combo hit; with a list entry's
// skill it serves the confirmation.
void rbInputPreview(RbTurnWork* t, const stSkill* skill, bool active) {
  RbCharaWork* a = rbTurnGetActor();
  if (t == nullptr || a == nullptr) return;
  // Saved before clearing, so that the end of the method can tell whether the targets changed.
  t->previousTargets = t->targets;
  // For the combo, decide stays locked until a target is found below.
  if (skill == nullptr) rbiDisable(t, kRbButtonDecide);
  rbTargetListClear(&t->targets);
  t->noTarget = 0;
  // Must be taken before the next line, which puts the combo's skill in place of null.
  const bool list = skill != nullptr;
  if (skill == nullptr) skill = t->skillSlots[t->comboCount % 3].skill;
  if (skill == nullptr) return;
  RpgUnit* self = a->actor.unit;
  float ax = 0.0f, az = 0.0f;
  rbUnitGroundPos(self, &ax, &az);
  float px = 0.0f, floor = 0.0f, pz = 0.0f;
  rpgActorGetPos(&a->actor, &px, &floor, &pz);
  RbTargetList gathered;
  rbTargetListClear(&gathered);
  const int32_t side = dbSkillGetTargetType(skill);
  // A skill for anyone starts from the actor itself, whatever its attack kind; nothing is gathered.
  if (side == 3) {
    t->shooter = self;
  } else if (rbSkillAimsAtNobody(skill)) {
    t->noTarget = 1;
    t->shooter = nullptr;
  } else {
    // The actor's own radius is added, so the range counts from its edge and not its centre.
    const float reach = dbCharaGetSkillRange(rbCharaGetRecord(a), skill) + a->actor.radius;
    rbGroundShowCircle(list ? 2 : 1, px, floor, pz, reach, false);
    rbGatherInCircle(skill, ax, az, reach, &gathered);
    // The party members the skill may aim at are marked on their panels.
    rbMarkAllGathered(false);
    for (int32_t i = 0; i < gathered.count; ++i) rbMarkGathered(gathered.units[i], true);
    if (gathered.count > 0) {
      // The aim is sticky: the previous unit is kept while it stays in reach, so the target does
      // not jump as distances change. A list entry prefers the unit last aimed at from a list.
      RpgUnit* keep = list && t->lastAimed != nullptr ? t->lastAimed : t->shooter;
      if (!rbTargetListHas(&gathered, keep)) {
        keep = nullptr;
        // When the old aim is lost, the actor itself comes first if the skill can reach it,
        // otherwise the nearest unit on the ground plane.
        if (rbTargetListHas(&gathered, self)) keep = self;
        float best = 0.0f;
        for (int32_t i = 0; keep != self && i < gathered.count; ++i) {
          float ux = 0.0f, uz = 0.0f;
          rbUnitGroundPos(gathered.units[i], &ux, &uz);
          const float d = std::hypot(ux - ax, uz - az);
          if (keep == nullptr || d < best) {
            keep = gathered.units[i];
            best = d;
          }
        }
      }
      t->shooter = keep;
    } else {
      t->shooter = nullptr;
    }
  }
  const bool blocked = self != nullptr && self->actionCost > kRbiCostMax;
  if (active) {
    // Walking comes before switching. The units gathered above still belong to the position before
    // this step; the next call catches up.
    const bool movedNow = rbInputFreeMove(t, list, true);
    PadState* pad = rbMainGetPad();
    if (!movedNow && pad != nullptr) {
      // In a list the A pair is left out; the combo takes both pairs.
      const uint32_t prev = list ? kRbPadPrevB : (kRbPadPrevA | kRbPadPrevB);
      const uint32_t next = list ? kRbPadNextB : (kRbPadNextA | kRbPadNextB);
      const int32_t dir = (pad->trigger & prev) != 0 ? -1 : ((pad->trigger & next) != 0 ? 1 : 0);
      if (dir != 0) {
        // With fewer than two units there is nothing to switch to, and above the cost limit the
        // combo cannot strike anyway.
        if (gathered.count < 2 || t->shooter == nullptr || blocked) {
          gameCorePlaySystemSe(6);
        } else {
          const bool party = rpgUnitIsParty(t->shooter);
          const int32_t size = rbSideSize(party);
          int32_t at = rbSideIndexOf(party, t->shooter);
          for (int32_t k = 0; k < size; ++k) {
            // Steps through the aimed unit's side in order, skipping those out of reach. Adding
            // size keeps the index from going negative: with 4 units, from 0 one step back is (0 -
            // 1 + 4) % 4 = 3. If no other unit fits, the last round can come back to the current
            // one.
            at = (at + dir + size) % size;
            RbCharaWork* c = rbSideUnitAt(party, at);
            if (c != nullptr && rbTargetListHas(&gathered, c->actor.unit)) {
              t->shooter = c->actor.unit;
              break;
            }
          }
          gameCorePlaySystemSe(3);
        }
      }
    }
    rbTurnTowardAim(false);
  }
  if (list) t->lastAimed = t->shooter;
  // Nothing to aim at and a skill that needs a target: no area is drawn and t->targets stays
  // empty.
  if (t->shooter == nullptr && t->noTarget == 0) {
    rbInputClearGround(t);
    return;
  }
  // Without a target the area stands around the actor, facing its way, on display 2 (the ring's);
  // the area display 3 of an earlier aimed skill goes.
  float sx = ax, sz = az;
  if (t->shooter != nullptr) {
    // The aimed unit goes in first; the others in the area are gathered after it.
    rbTargetListAdd(&t->targets, t->shooter);
    rbUnitGroundPos(t->shooter, &sx, &sz);
  } else {
    rbGroundHide(3, 0);
  }
  const float reach = dbCharaGetSkillRange(rbCharaGetRecord(a), skill) + a->actor.radius;
  // The arguments are x then z, so 0 points along +z and a target straight along +x gives a
  // quarter turn.
  const float angle = t->shooter != nullptr ? std::atan2(sx - ax, sz - az) : rbAimAngle();
  rbGatherInArea(skill, sx, sz, reach, angle, &t->targets);
  DbSkillArea area;
  rbSkillEffectGetArea(skill, &area);
  t->arenaWide = dbSkillAreaIsArenaWide(&area) ? 1 : 0;
  rbGroundShowBlocks(t->shooter != nullptr ? 3 : 2, sx, floor, sz, reach, angle, &area);
  // The combo's decide also depends on the cost limit. A list entry's does not, so a walk during
  // its confirmation does not lock it.
  if (!list && t->targets.count > 0 && !blocked) rbiEnable(t, kRbButtonDecide);
  if (list && t->targets.count > 0) rbiEnable(t, kRbButtonDecide);
  bool changed = t->targets.count != t->previousTargets.count;
  // Compared position by position, so the same units in another order count as a change as well.
  for (int32_t i = 0; !changed && i < t->targets.count; ++i) changed = t->targets.units[i] != t->previousTargets.units[i];
  if (changed) {
    // The first change after a new list is swallowed, so opening one does not sound like a target
    // switch.
    if ((t->flags & kRbTurnNewList) != 0) t->flags &= ~kRbTurnNewList;
    else if (active) gameCorePlaySystemSe(3);
    // Coming into reach is when a combo can strike: worth a line once, not every frame.
    if (!list && t->previousTargets.count == 0)
      QV_LOG_INFO("battle: %s's combo reaches %s", dbCharaGetName(rbCharaGetRecord(a)),
                  dbCharaGetName(rpgUnitGetRecord(t->shooter)));
  }
}

namespace {

// The battle under the settings screen is darkened by half.
int32_t rbiSettingsDimProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (msg == kWndMsgDrawAfterBack) {
    PrimSprite cover{};
    cover.width = 960.0f;
    cover.height = 544.0f;
    cover.scaleX = cover.scaleY = 1.0f;
    cover.a = 0.5f;
    // Black at half opacity over the full 960 by 544 screen, drawn after the window's back and
    // before the default handling.
    primDrawSprite(&cover, 0.0f, 0.0f, 0.0f);
  }
  return wndDefProc(win, msg, a, b);
}

void rbiOpenSettingsDim(RbTurnWork* t) {
  // One cover at most, so a repeated call neither stacks a second one nor loses the first handle.
  if (t->settingsDim != nullptr) return;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "RB_SettingsDim";
  desc.frameType = 0;
  desc.x = 480.0f;
  desc.y = 272.0f;
  desc.w = 960.0f;
  desc.h = 544.0f;
  desc.proc = rbiSettingsDimProc;
  desc.transProc = wndTransNone;
  t->settingsDim = wndCreate(&desc);
}

}  // namespace

void rbInputCloseSettingsDim(RbTurnWork* t) {
  if (t == nullptr || t->settingsDim == nullptr) return;
  wndClose(t->settingsDim);
  // Cleared so that the next opening creates a new cover and a second close does nothing.
  t->settingsDim = nullptr;
}

void rbInputDecide(RbTurnWork* t) {
  RbCharaWork* a = rbTurnGetActor();
  PadState* pad = rbMainGetPad();
  if (t == nullptr || a == nullptr || pad == nullptr) return;
  // The command windows see the frame's outcome whichever way it returns.
  struct CommandFrame {
    const RbTurnWork* turn;
    ~CommandFrame() {
      if (rbTurnGetUi().commandFrame != nullptr) rbTurnGetUi().commandFrame(turn);
    }
  } frame{t};
  // Lets quick changes of state run on in one call, so input is not lost to set-up steps. Example:
  // state 0 sets up, 1 sees the combo button and 13 starts timing it, three passes of four. The
  // limit keeps states from chasing each other endlessly.
  for (int guard = 0; guard < 4; ++guard) {
    const int32_t state = t->inputState;
    switch (state) {
      case 0: rbiStart(t, a); break;
      case 1: {
        const GameTitleHooks& title = gameTitleGetHooks();
        // While the settings are open no command is read. They close on the button or when the
        // screen has closed itself; in the second case settingsClose is not called again.
        if (t->settingsScreen) {
          const bool closeNow = (pad->trigger & kRbPadSettings) != 0 ||
                                (title.settingsIsOpen != nullptr && !title.settingsIsOpen());
          if (closeNow) {
            if (title.settingsClose != nullptr && title.settingsIsOpen != nullptr && title.settingsIsOpen()) title.settingsClose();
            t->settingsScreen = 0;
            rbInputCloseSettingsDim(t);
            gameCorePlaySystemSe(2);
          }
          return;
        }
        if ((pad->trigger & kRbPadSettings) != 0) {
          // The cover goes under the settings screen, which opens over it.
          rbiOpenSettingsDim(t);
          if (title.settingsOpen != nullptr && title.settingsOpen()) {
            t->settingsScreen = 1;
            gameCorePlaySystemSe(0);
          } else {
            // The cover was made first, so it must go again when the screen cannot be opened.
            rbInputCloseSettingsDim(t);
            gameCorePlaySystemSe(6);
          }
          return;
        }
        // Kept during a queued chain, where the actor goes on with its combo rather than choosing
        // anew.
        if ((t->flags & kRbTurnChainQueued) == 0) rbiReleaseNoLod(a);
        rbiCommand(t, a, pad);
        if ((t->inputState == 1 || t->inputState == 15) && t->phase == kRbPhaseCommand) return;
        // Of the states a command can lead to, the combo press alone runs on at once; the others
        // begin with the next call.
        if (t->inputState == 13) continue;
        return;
      }
      case 2: rbiFormStart(t, a); return;
      case 3: rbiFormWait(t, a); return;
      case 6:
      case 7:
        // A list chosen anew starts at its top; one returned to from the target choice keeps its place.
        if (rbTurnGetUi().listOpen != nullptr) rbTurnGetUi().listOpen(t->commandKind, t->inputState == 6);
        t->inputState = 8;
        continue;
      case 8: rbiListChoice(t, a); return;
      case 9: rbiConfirm(t, pad); return;
      case 10: rbiEscapeRoll(t, a); return;
      case 11:
      case 12: rbiAfterRoll(t, a, pad); return;
      case 13: rbiComboPress(t, a, pad); return;
      case 14: rbiCharging(t, a, pad); return;
      case 15: rbiEndHold(t, a, pad); return;
      case 16: rbiEscapeGauge(t, pad); return;
      default: return;
    }
    // Stops when the step changed nothing or the command phase is over; otherwise the new state
    // runs in this call.
    if (t->inputState == state || t->phase != kRbPhaseCommand) return;
  }
}
