// RB_Turn: one actor's turn. The player's input or the enemy decision chooses an action; the action's
// skill effect plays, the fallen are settled, and a party member acts again while its cost stays at
// or below 750. A second creation path runs the revival action of a fallen party member.

#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbField.h"
#include "game/battle/RbHexGrid.h"
#include "game/battle/RbObject.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbScreenEffect.h"
#include "game/battle/RbScript.h"
#include "game/battle/RbSkillEffect.h"
#include "game/battle/RbTrans.h"
#include "game/battle/RbTurn.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/RpgBattleList.h"
#include "game/core/GameCore.h"
#include "game/core/GameTitle.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/effect/ScreenFade.h"
#include "middleware/sound/MmPlay.h"
#include "model/object/IsmScript.h"
#include "runtime/pad/Pad.h"
#include "runtime/pad/Touch.h"
#include "runtime/speed/SpeedWork.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/util/Tween.h"
#include "ui/common/UiBattleItemList.h"
#include "ui/core/Wnd.h"

// The running action's effect (targeting keeps the slots).
void rbTurnEffectStart(RbSkillSlot* s);
bool rbTurnEffectRun(RbSkillSlot* s, RpgUnit* shooter, const RbTargetList* area, const RbTargetList* targets);
void rbTurnEffectRelease(RbSkillSlot* s);
RbTurnWork* rbTurnBoundWork();

namespace {

void rbtResetActors();

constexpr int32_t kRbtRevivalSkill = 7100;
constexpr int32_t kRbtStatusNoLod = 19;
constexpr float kRbtWaitFrames = 300.0f;
constexpr int32_t kRbtVoiceTargetFell = 64;
constexpr int32_t kRbtHudPlates = 1;

RbTurnUi g_rbtUi;
// One turn runs at a time: its item list (after a special-1 skill) and its message window.
WndObject* g_rbtItemList = nullptr;
WndObject* g_rbtMessage = nullptr;
constexpr int32_t kRbtKnockBackText = 35;
constexpr int32_t kRbtMessageText = 36;

float rbtStep() {
  const float rate = sysGetFrameRate();
  return rate > 0.0f ? 60.0f / rate : 1.0f;
}

RbCharaWork* rbtActor() { return rbTurnGetActor(); }

bool rbtPressed(uint32_t mask) {
  PadState* pad = rbMainGetPad();
  return pad != nullptr && (pad->trigger & mask) != 0;
}

bool rbtFeverPicked() {
  const RbTurnManagerWork* m = rbTurnManagerGetWork();
  return m != nullptr && m->feverPicked != 0;
}

// The party status, the order column, the fever frame and the field objects, as a command shows them.
void rbtShowField() {
  for (int32_t e : {0, 2, 12}) rbMainHudShow(e, true);
  rbObjectsRequest(true);
}

void rbtPhaseStart(RbTurnWork* t) {
  RbCharaWork* a = rbtActor();
  if (a == nullptr) {
    t->phase = kRbPhaseEnd;
    return;
  }
  // A full gauge first brings out the fever crystal, unless the one taken is about to start its fever.
  if (dbGetFeverGauge() >= kDbFeverGaugeMax && !rpgBattleFeverActive() && rbObjectFindFever() == nullptr &&
      t->feverSpawnTried == 0 && !rbtFeverPicked()) {
    t->savedPhase = kRbPhaseStart;
    t->phase = kRbPhaseFever;
    return;
  }
  rbCharaMgrShowAllInvolved();
  if (!rbCharaMgrIsListALoaded()) return;
  t->shooter = nullptr;
  t->phase = kRbPhaseCommand;
  t->inputState = 0;
  stChara* rec = rbCharaGetRecord(a);
  if (dbCharaGetAbility(rec, 113) != 0) rpgActorGetPos(&a->actor, &t->moveOrigin[0], &t->moveOrigin[1], &t->moveOrigin[2]);
  if (!rbCharaUpdateMoveRange(a, true)) t->phase = kRbPhaseMessage;
  t->moved = 0;
  t->costAfterMove = -1;
  rpgActorGetPos(&a->actor, &t->startPos[0], &t->startPos[1], &t->startPos[2]);
  if (a->actor.unit != nullptr) a->actor.unit->turnWord = 0;
  rbScriptSetSceneMode(false);
  rbTurnPrepareNextCombos(t);
  rbRangeHide();
  rbTargetListClear(&t->targets);
  rbSkillNameHide();
  // Whatever the last action or a battle script hid comes back for the command.
  rbtShowField();
  if ((t->flags & kRbTurnRestoreHp84) != 0) {
    const int32_t maxHp = dbCharaGetMaxHp(rec);
    if (dbCharaGetHp(rec) < maxHp) {
      RbCalcResult heal;
      std::memset(&heal, 0, sizeof heal);
      heal.flags = kRbHealed;
      rbHpChange(&heal) = maxHp - dbCharaGetHp(rec);
      rbDamageShowResult(&heal, a, 1);
      dbCharaSetHp(rec, maxHp);
    }
    t->flags &= ~kRbTurnRestoreHp84;
  }
  if (t->phase == kRbPhaseCommand) {
    // The cursor marks the actor and the targets its command gathers.
    rbCursorShow(true);
    if (t->isParty) rbInputDecide(t);
    else rbAiDecide(t);
  }
}

// A wait of a phase on something outside the turn; false once it is over or has lasted 5 seconds
// (a window or a motion that never settles must not hold the battle).
bool rbtWaitFor(RbTurnWork* t, bool busy) {
  if (!busy) {
    t->phaseWait = 0.0f;
    return false;
  }
  t->phaseWait += rbtStep();
  if (t->phaseWait < kRbtWaitFrames) return true;
  QV_LOG_WARN("battle: the turn's phase %d gave up waiting", t->phase);
  t->phaseWait = 0.0f;
  return false;
}

bool rbtSceneMode() {
  const BattleParts& p = rbMainGetParts();
  return p.isSceneMode != nullptr && p.isSceneMode();
}

// The effect's own character takes the actor's place and turns its way; a couple partner loaded for
// the action stands beside the actor, facing the same way.
void rbtPlacePartners(RbTurnWork* t, RbCharaWork* a, RbCharaWork* named) {
  float p[3], r[3];
  rpgActorGetPos(&a->actor, &p[0], &p[1], &p[2]);
  rpgActorGetRot(&a->actor, &r[0], &r[1], &r[2]);
  if (named != nullptr && named != a) {
    rpgActorSetPos(&named->actor, p[0], p[1], p[2]);
    rpgActorSetRot(&named->actor, r[0], r[1], r[2], true);
  }
  for (int32_t i = 0; i < t->area.count; ++i) {
    RbCharaWork* b = rbCharaFindByUnit(t->area.units[i]);
    if (b == nullptr || b == a || b == named || !rbCharaIsSpawned(b)) continue;
    // To the actor's right: its yaw points along +z turned by the yaw, so the side is (cos, -sin).
    const float side = a->actor.radius + b->actor.radius;
    rpgActorSetPos(&b->actor, p[0] + std::cos(r[1]) * side, p[1], p[2] - std::sin(r[1]) * side);
    rpgActorSetRot(&b->actor, r[0], r[1], r[2], false);
  }
}

void rbtPhasePrepare(RbTurnWork* t) {
  RbCharaWork* a = rbtActor();
  if (a == nullptr) {
    t->phase = kRbPhaseEnd;
    return;
  }
  if (!rbTurnTowardAim(false)) return;
  if (t->effect == nullptr || t->effect->state == kRbSlotEmpty) {
    t->phase = kRbPhaseStart;
    return;
  }
  // The camera settles on the action, the charged attack's gauge and order finish showing it, and the
  // motions the action plays are in: the area units' list C, the targets' list D.
  bool busy = !rbtSceneMode() && (rbCameraIsMoving() || rbCameraIsTurning());
  if (t->commandKind == kRbCmdCharge)
    busy = busy || biApGaugeIsBusy(rbMainGetHudApGauge()) || biOrderIsBusy(rbMainGetHudActionOrder(), 0x1);
  for (int32_t i = 0; !busy && i < t->area.count; ++i)
    busy = rbMotionListIsLoading(rbCharaFindByUnit(t->area.units[i]), kRbListC);
  for (int32_t i = 0; !busy && i < t->targets.count; ++i)
    busy = rbMotionListIsLoading(rbCharaFindByUnit(t->targets.units[i]), kRbListD);
  // A partner loaded for the action (a couple partner, or the character the effect was made for)
  // stands before the action starts.
  RbCharaWork* named = rbCharaFindByRecord(rbTurnEffectCharacter(t->effect));
  for (int32_t i = 0; !busy && i < t->area.count; ++i) {
    RbCharaWork* p = rbCharaFindByUnit(t->area.units[i]);
    busy = p != nullptr && rbCharaIsSpawned(p) && !rbCharaIsStanding(p);
  }
  busy = busy || (named != nullptr && !rbCharaIsStanding(named));
  if (rbtWaitFor(t, busy)) return;
  rbtPlacePartners(t, a, named);
  t->assistCount = t->commandKind == kRbCmdCharge ? rbTurnGatherAssists(rbCharaGetRecord(a), t->assistIds) : 0;
  t->phase = t->assistCount > 0 ? kRbPhaseAssist : kRbPhaseLaunch;
  if (t->assistCount > 0) QV_LOG_INFO("battle: %d assist member(s) join the charged attack", t->assistCount);
  if (t->commandKind == kRbCmdCombo) {
    t->chainTimer = 0.0f;
    t->flags &= ~kRbTurnChainQueued;
    t->flags |= kRbTurnChainAllowed;
  }
}

void rbtPhaseAssist(RbTurnWork* t) {
  t->assistTask = g_rbtUi.assistCreate != nullptr ? g_rbtUi.assistCreate(t->assistCount, t->assistIds) : nullptr;
  t->phase = kRbPhaseLaunch;
}

void rbtPhaseLaunch(RbTurnWork* t) {
  if (t->assistTask != nullptr) {
    if (g_rbtUi.assistBusy != nullptr && g_rbtUi.assistBusy(t->assistTask)) return;
    if (g_rbtUi.assistKill != nullptr) g_rbtUi.assistKill(t->assistTask);
    t->assistTask = nullptr;
  }
  if (rbtActor() == nullptr && t->commandKind != kRbCmdRevival) {
    t->phase = kRbPhaseEnd;
    return;
  }
  t->phase = kRbPhaseRunning;
  rbRangeHide();
  rbScriptSetSceneMode(true);
  rbCalcSetAssists(t->assistCount, t->assistIds);
  if (t->effect != nullptr) rbSkillNameShow(dbSkillGetName(t->effect->skill), 180.0f);
  RpgUnit* unit = rbTurnGetActorUnit();
  // A unit under status 19 keeps its full detail through the action.
  if (unit != nullptr && rbCharaHasStatus(rbtActor(), kRbtStatusNoLod)) {
    unit->noLodLock = 1;
    rpgUnitSetNoLod(unit, false);
  }
  if (t->commandKind == kRbCmdCombo && unit != nullptr) unit->costCarry = rpgUnitCostRate(unit, false);
  // The charged attack plays without the gauges, the order, the status and the commands.
  if (t->commandKind == kRbCmdCharge) {
    for (int32_t e : {10, 0, 2, 12, 6}) rbMainHudShow(e, false);
  }
  if (t->commandKind != kRbCmdCombo) rbObjectsRequest(false);
}

bool rbtSkipAsked() {
  if (rpgCoreGetBattleFlag15()) return false;
  const PadState* pad = rbMainGetPad();
  const TouchPanelRecord* front = touchGetPanel(0);
  return (pad != nullptr && (pad->held & kRbPadSkip) != 0) || (front != nullptr && front->touching != 0);
}

// The skip: the scene pauses under a cover of the last picture, which fades away once the field is
// back in the battle's own view; the effect itself still runs to its end.
void rbtSkipBegin(RbTurnWork* t) {
  gameCorePlaySystemSe(2);
  rbDrawBeginScene(0);
  if (ScreenFade_GetAlpha() > 0.9999f) {
    ScreenFade_StartAlpha(1.0f, 0.0f, 0, kTweenEaseOut);
    t->skipStep = 2;
    return;
  }
  int32_t index = -1;
  if (RbScreenEffectSlot* slot = rbScreenEffectTakeSlot(&index); slot != nullptr) {
    slot->effect = CrossFade_Create(-1000);
    if (slot->effect != nullptr) {
      ScrEff_SetActive(slot->effect, true);
      ScrEff_SetTween(slot->effect, kTweenEaseOut, 1.0f, 0.0f, 0.0f);
      t->effectSlot = index;
    }
  }
  t->skipStep = 1;
}

void rbtSkipStart(RbTurnWork* t) {
  t->phase = kRbPhaseSkipping;
  rbtSkipBegin(t);
}

// The skip's steps: a frame under the cover, then the field back and the cover fading out.
void rbtSkipAdvance(RbTurnWork* t) {
  if (t->skipStep == 1) {
    t->skipStep = 2;
    return;
  }
  if (t->skipStep == 2) {
    t->skipStep = 0;
    rbObjectsRequest(false);
    rbDrawEndScene(0);
    rbTurnResetAfterSkip();
    rbScriptSetSceneMode(true);
    if (t->effectSlot >= 0) {
      rbScreenEffectFadeOut(t->effectSlot);
      t->effectSlot = -1;
    }
  }
}

void rbtPhaseRunning(RbTurnWork* t) {
  RpgUnit* shooter = t->shooter != nullptr ? t->shooter : rbTurnGetActorUnit();
  if (rbtSkipAsked()) {
    rbtSkipStart(t);
    return;
  }
  if (rbTurnEffectRun(t->effect, shooter, &t->area, &t->targets)) t->phase = kRbPhaseAfter;
}

void rbtPhaseSkipping(RbTurnWork* t) {
  if (t->skipStep == 1) {
    rbtSkipAdvance(t);
    return;
  }
  rbtSkipAdvance(t);
  RpgUnit* shooter = t->shooter != nullptr ? t->shooter : rbTurnGetActorUnit();
  if (!rbTurnEffectRun(t->effect, shooter, &t->area, &t->targets)) return;
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) rbCharaSetIdleMotion(a);
  QV_LOG_INFO("battle: the action's scene was skipped");
  t->phase = kRbPhaseAfter;
}

bool rbtPhaseAfter(RbTurnWork* t) {
  if (t->commandKind == kRbCmdSkill && rpgCoreGetBattleFlag15()) {
    QV_LOG_INFO("battle: the first action of this battle ends it as an escape");
    gameCoreStartColorOverlayFast(1.0f, 1.0f, 1.0f);
    t->phase = kRbPhaseEnd;
    rbMainEscape();
    return false;
  }
  t->phase = kRbPhaseSettle;
  rbTurnResetPresentation();
  rbScriptSetCameraMode(false);
  if (t->effect != nullptr && dbSkillGetSpecialNo(t->effect->skill) == 1) {
    RpgUnit* shooter = t->shooter != nullptr ? t->shooter : rbTurnGetActorUnit();
    g_rbtItemList = uiBattleItemListCreate(rpgUnitGetRecord(shooter));
    gameCorePlaySystemSe(12);
    t->phase = kRbPhaseItemList;
    return false;
  }
  return true;
}

void rbtPhaseItemList(RbTurnWork* t) {
  if (g_rbtItemList != nullptr) uiBattleItemListInput(g_rbtItemList);
  if (rbtPressed(padDecideMask | padCancelMask)) t->phase = kRbPhaseItemListClose;
}

void rbtPhaseItemListClose(RbTurnWork* t) {
  PadState* pad = rbMainGetPad();
  if (pad != nullptr && (pad->held & (padDecideMask | padCancelMask)) != 0) return;
  gameCorePlaySystemSe(2);
  if (g_rbtItemList != nullptr) uiBattleItemListClose(g_rbtItemList);
  g_rbtItemList = nullptr;
  t->phase = kRbPhaseSettle;
}

bool rbtKnockBacksIdle() {
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (!rbCharaIsKnockBackIdle(a)) return false;
  }
  return true;
}

// Every target the action hit is pushed back by the skill's distance; true when one was.
bool rbtStartKnockBacks(RbTurnWork* t) {
  const stSkill* skill = t->effect != nullptr ? t->effect->skill : nullptr;
  if (skill == nullptr || !dbSkillHasKnockBack(skill)) return false;
  bool started = false;
  for (int32_t i = 0; i < t->targets.count; ++i) {
    RbCharaWork* a = rbCharaFindByUnit(t->targets.units[i]);
    if (!rbCharaGetHitFlag(a)) continue;
    rbCharaClearHitFlag(a);
    rbCharaStartKnockBack(a, dbSkillGetKnockBack(skill));
    started = true;
  }
  return started;
}

bool rbtPhaseSettle(RbTurnWork* t) {
  if (!rbCharaMgrStartTransforms() || !rbCharaMgrStartAuras()) return false;
  for (int32_t i = 0; i < t->targets.count;) {
    RbCharaWork* a = rbCharaFindByUnit(t->targets.units[i]);
    if (a != nullptr && rbCharaIsDown(a)) {
      rbCharaKnockOut(a);
      t->targets.units[i] = t->targets.units[--t->targets.count];
      t->flags |= kRbTurnTargetFell;
      continue;
    }
    ++i;
  }
  RbCharaWork* actor = rbtActor();
  if (rbBattleOutcome() == 0) {
    if (!rbtKnockBacksIdle()) return false;
    if (rbtStartKnockBacks(t)) {
      QV_LOG_INFO("battle: the targets are knocked back");
      rbSkillNameShow(dbGetStrBattle(kRbtKnockBackText), 60.0f);
      return false;
    }
    const int32_t kind = t->effect != nullptr ? dbSkillGetAttackKind(t->effect->skill) : -1;
    if (kind >= 0 && kind <= 3) {
      if (rbCharaHasStatus(actor, 21)) dbCharaSetStatusCount(rbCharaGetRecord(actor), 21, 0);
      for (int32_t i = 0; i < t->targets.count; ++i) {
        RbCharaWork* a = rbCharaFindByUnit(t->targets.units[i]);
        if (rbCharaHasStatus(a, 20)) dbCharaSetStatusCount(rbCharaGetRecord(a), 20, 0);
      }
    }
  }
  if ((t->flags & kRbTurnTargetFell) != 0 && actor != nullptr && actor->actor.unit != nullptr) {
    rpgUnitStopVoice(actor->actor.unit);
    if ((actor->actor.flags & kRpgActorVoicesOff) == 0) rpgUnitPlayBattleVoice(actor->actor.unit, kRbtVoiceTargetFell);
  }
  const int32_t special = t->effect != nullptr ? dbSkillGetSpecialNo(t->effect->skill) : 0;
  rbTurnEffectRelease(t->effect);
  t->effect = nullptr;
  // What the action hid comes back: a charged attack's status, order and fever frame, the objects.
  rbtShowField();
  RpgUnit* unit = rbTurnGetActorUnit();
  t->flags &= ~kRbTurnChainAllowed;
  t->chainTimer = 0.0f;
  if (t->commandKind != kRbCmdRevival && t->isParty && special != 6 && unit != nullptr &&
      unit->actionCost <= kRbActAgainCost && rbBattleOutcome() == 0) {
    t->flags |= kRbTurnActAgain;
    t->phase = kRbPhaseStart;
    QV_LOG_INFO("battle: %s acts again (cost %d)", dbCharaGetName(rpgUnitGetRecord(unit)), unit->actionCost);
  } else {
    t->phase = kRbPhaseEnd;
  }
  return false;
}

void rbtCloseMessage() {
  if (g_rbtMessage != nullptr) wndClose(g_rbtMessage);
  g_rbtMessage = nullptr;
}

void rbtPhaseMessage(RbTurnWork* t) {
  const char* text = dbGetStrBattle(kRbtMessageText);
  rbtCloseMessage();
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "RB_TurnMessageWnd";
  desc.style = 0x8001E0;
  desc.frameType = 5;
  desc.x = 480.0f;
  desc.y = 272.0f;
  g_rbtMessage = wndCreate(&desc);
  if (g_rbtMessage != nullptr) {
    wndSetTextSpacing(g_rbtMessage, 0.0f, 0.0f);
    wndSetTextString(g_rbtMessage, text != nullptr ? text : "");
  }
  QV_LOG_INFO("battle: turn message \"%s\"", text != nullptr ? text : "");
  t->phase = kRbPhaseMessageWait;
}

void rbtPhaseMessageWait(RbTurnWork* t) {
  const bool decide = rbtPressed(padDecideMask), cancel = rbtPressed(padCancelMask);
  if (!decide && !cancel) return;
  gameCorePlaySystemSe(decide ? 0 : 2);
  rbtCloseMessage();
  CrossFade_Start(kTweenEaseOut, 30.0f, 0x7fffffff);
  if (RbCharaWork* a = rbtActor()) rpgActorSetPos(&a->actor, t->moveOrigin[0], t->moveOrigin[1], t->moveOrigin[2]);
  t->phase = kRbPhaseStart;
}

// The gauge is full: the crystal appears with its effect, the camera on it.
void rbtPhaseFever(RbTurnWork* t) {
  t->feverSpawnTried = 1;
  RbObjectWork* crystal = rbObjectSpawnFever();
  if (crystal == nullptr) {
    QV_LOG_WARN("battle: no room for the fever crystal; the turn goes on");
    t->phase = t->savedPhase;
    return;
  }
  rbObjectSpawnFeverEffect(crystal);
  t->feverWait = 0.0f;
  t->phase = kRbPhaseFeverWait;
  const float at[3] = {crystal->x, crystal->y, crystal->z};
  rbCollisionSetFocusObject(crystal, at);
  rbCameraResetOffset();
  mmSePlayUnique(1, 26);
}

void rbtPhaseFeverWait(RbTurnWork* t) {
  // An effect whose script never reports done must not hold the turn.
  constexpr float kWaitMax = 300.0f;
  RbObjectWork* effect = rbObjectFindLive(kRbObjectFeverEffect, 0);
  t->feverWait += rbtStep();
  if (effect != nullptr && !rbObjectIsEffectDone(effect) && t->feverWait < kWaitMax) return;
  if (effect != nullptr) rbObjectCollect(effect);
  rbCollisionClearFocus();
  t->phase = t->savedPhase;
}

void rbtPhaseEnd(RbTurnWork* t) {
  // The gauge and the order window finish showing the turn first, unless the battle is decided.
  const bool hudBusy = biApGaugeIsBusy(rbMainGetHudApGauge()) || biOrderIsBusy(rbMainGetHudActionOrder(), 0x1);
  if (rbBattleOutcome() == 0 && rbtWaitFor(t, hudBusy)) return;
  rbCharaMgrShowAllInvolved();
  RbCharaWork* a = rbtActor();
  if (a != nullptr) {
    RpgUnit* u = a->actor.unit;
    if (u != nullptr && u->noLodLock != 0 && rbCharaHasStatus(a, kRbtStatusNoLod)) {
      u->noLodLock = 0;
      rpgUnitUpdateNoLod(u);
    }
    if (rbtWaitFor(t, rbMotionListIsLoading(a, kRbListB))) return;
  }
  if (a != nullptr && !rbCharaIsDown(a)) rbCharaQueueIdleMotion(a);
  rbCursorShow(false);
  rbSkillNameHide();
  rbMarkClearAll();
  rbTurnKill(t);
}

void rbtPhases(RbTurnWork* t) {
  for (int guard = 0; guard < 8; ++guard) {
    const int32_t phase = t->phase;
    bool more = false;
    switch (phase) {
      case kRbPhaseStart: rbtPhaseStart(t); break;
      case kRbPhaseCommand: {
        if (t->isParty) rbInputDecide(t);
        else rbAiDecide(t);
        // A decided action is staged without the enemy plates; the next command brings them back.
        if (t->phase != kRbPhaseCommand) {
          rbInputClearGround(t);
          rbMainHudShow(kRbtHudPlates, false);
        }
        break;
      }
      case kRbPhasePrepare: rbtPhasePrepare(t); break;
      case kRbPhaseAssist: rbtPhaseAssist(t); break;
      case kRbPhaseLaunch: rbtPhaseLaunch(t); break;
      case kRbPhaseRunning: rbtPhaseRunning(t); break;
      case kRbPhaseSkipping: rbtPhaseSkipping(t); break;
      case kRbPhaseAfter: more = rbtPhaseAfter(t); break;
      case kRbPhaseSettle: more = rbtPhaseSettle(t); break;
      case kRbPhaseMessage: rbtPhaseMessage(t); break;
      case kRbPhaseMessageWait: rbtPhaseMessageWait(t); break;
      case kRbPhaseEnd: rbtPhaseEnd(t); return;
      case kRbPhaseFever: rbtPhaseFever(t); break;
      case kRbPhaseFeverWait: rbtPhaseFeverWait(t); break;
      case kRbPhaseItemList: rbtPhaseItemList(t); break;
      case kRbPhaseItemListClose: rbtPhaseItemListClose(t); break;
      default: return;
    }
    // Phases 7 and 8 go on within the frame when they move on; so does the end.
    if (!more && t->phase != kRbPhaseEnd && !(phase == kRbPhaseRunning && t->phase == kRbPhaseAfter)) return;
  }
}

void rbtChainCheck(RbTurnWork* t) {
  if ((t->flags & kRbTurnChainAllowed) == 0) return;
  t->chainTimer += rbtStep();
  if (t->chainTimer < 1.0f) return;
  if (rbtPressed(padDecideMask)) t->flags |= kRbTurnChainQueued;
  if (rbtPressed(padCancelMask)) t->flags &= ~kRbTurnChainQueued;
}

}  // namespace

void rbTurnSetUi(const RbTurnUi& ui) { g_rbtUi = ui; }

int32_t rbTurnGatherAssists(const stChara* actor, int32_t out[3]) {
  int32_t partners[8] = {};
  const int32_t partnerCount = actor != nullptr ? dbCharaListFormationPartners(actor, partners) : 0;
  RpgUnit* order[kRpgActionOrderSlots] = {};
  if (partnerCount == 0 || !rpgCoreGetActionOrder(order)) return 0;
  int32_t n = 0;
  for (int32_t i = 1; i <= 3; ++i) {
    stChara* rec = order[i] != nullptr ? rpgUnitGetRecord(order[i]) : nullptr;
    if (rec == nullptr || !dbCharaIsPlayer(rec) || dbCharaIsDead(rec) || dbCharaHasStatus(rec, 1)) break;
    const int32_t id = dbCharaGetId(rec);
    bool partner = false;
    for (int32_t k = 0; k < partnerCount && !partner; ++k) partner = partners[k] == id;
    if (!partner) break;
    out[n++] = id;
  }
  return n;
}

void rbTurnNoteFeverStart() {
  if (RbTurnManagerWork* m = rbTurnManagerGetWork()) m->feverPicked = 1;
  if (RbTurnWork* t = rbTurnGetWork()) t->feverBegun = 1;
}
void rbTurnClearFeverPick() {
  if (RbTurnManagerWork* m = rbTurnManagerGetWork()) m->feverPicked = 0;
}
const RbTurnUi& rbTurnGetUi() { return g_rbtUi; }

bool rbTurnAcceptSkip() {
  RbTurnWork* t = rbTurnGetWork();
  if (t == nullptr || t->skipStep != 0 || t->effectSlot >= 0 || !rbtSkipAsked()) return false;
  rbtSkipBegin(t);
  return true;
}

void rbTurnSkipStep(RbTurnWork* t) {
  if (t != nullptr) rbtSkipAdvance(t);
}

RbTurnWork* rbTurnGetWork() {
  if (RbTurnWork* bound = rbTurnBoundWork()) return bound;
  PruvTask** t = rbMainGetSubTasks();
  if (t == nullptr || t[kRbTaskTurn] == nullptr) return nullptr;
  return static_cast<RbTurnWork*>(rbMainGetTurnWork());
}

bool rbTurnIsParty() {
  RbTurnWork* t = rbTurnGetWork();
  return t == nullptr || t->isParty != 0;
}

void rbTurnInit(RbTurnWork* t, RbCharaWork* actor) {
  PruvTask** slot = t->slot;
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  t->slot = slot;
  t->isParty = actor != nullptr && rbCharaIsParty(actor) ? 1 : 0;
  t->feverBegun = rbtFeverPicked() && t->isParty != 0 ? 1 : 0;
  rbtResetActors();
  stChara* rec = rbCharaGetRecord(actor);
  const stSkill* all[kRbSpecialMax];
  const int32_t n = rec != nullptr ? dbCharaListSkillsBy(rec, kDbListAll | 0x3, all, kRbSpecialMax) : 0;
  for (int32_t i = 0; i < n && t->specialCount < kRbSpecialMax; ++i) {
    if (dbSkillGetGroup(all[i]) == 3) t->specialSkills[t->specialCount++] = all[i];
  }
  t->effectSlot = -1;
  t->comboCount = 0;
  t->costAfterMove = -1;
}

void rbTurnExit(RbTurnWork* t) {
  if (!t->isParty) rbAiExit();
  rbtCloseMessage();
  // A settings screen opened from the command closes with the turn, and its cover with it.
  if (t->settingsScreen != 0) {
    const GameTitleHooks& title = gameTitleGetHooks();
    if (title.settingsClose != nullptr && title.settingsIsOpen != nullptr && title.settingsIsOpen()) title.settingsClose();
    t->settingsScreen = 0;
  }
  rbInputCloseSettingsDim(t);
  if (g_rbtItemList != nullptr) uiBattleItemListClose(g_rbtItemList);
  g_rbtItemList = nullptr;
  rbtResetActors();
  rbCharaMgrShowAllInvolved();  // a turn cut short (the battle ends) leaves no one darkened
  rbTurnReleaseSlots(t);
  t->effect = nullptr;
  rbMarkClearAll();
  t->effectSlot = -1;
}

constexpr int32_t kRbtPhaseDone = 16;

void rbTurnKill(RbTurnWork* t) {
  if (t->phase == kRbtPhaseDone) return;
  t->phase = kRbtPhaseDone;
  // A turn with a task ends through its callback's result; a bound one (tests) ends here.
  if (t->slot == nullptr) rbTurnExit(t);
}

void rbTurnStep(RbTurnWork* t) {
  if (t == nullptr) return;
  rbtChainCheck(t);
  rbtPhases(t);
}

PruvTask* rbTurnCreate() {
  BattleWork* w = rbMainGetWork();
  if (w == nullptr || w->subTasks[kRbTaskTurn] != nullptr) return nullptr;
  w->turn.slot = &w->subTasks[kRbTaskTurn];
  PruvTask* task = gameCoreCreateTask(w->task, 0, "RB_Turn", 14000, 14000, rbTurnTask, &w->turn);
  w->subTasks[kRbTaskTurn] = task;
  return task;
}

PruvTask* rbTurnCreateRevival(RpgUnit* unit) {
  PruvTask* task = rbTurnCreate();
  RbTurnWork* t = rbTurnGetWork();
  if (task == nullptr || t == nullptr) return nullptr;
  t->reviver = unit;
  t->shooter = unit;
  rbTargetListClear(&t->targets);
  rbTargetListAdd(&t->targets, unit);
  if (!rbTurnPrepareSlot(t, 3, dbSearchSkill(kRbtRevivalSkill)) || !rbTurnCommit(3, kRbCmdRevival)) {
    gameCoreKillTask(task);
    return nullptr;
  }
  return task;
}

int rbTurnTask(PruvTaskManager* manager, int mode, PruvTask* task) {
  auto* t = static_cast<RbTurnWork*>(manager != nullptr ? manager->GetTaskWork(task) : nullptr);
  if (t == nullptr) return kPruvRunChildren;
  if (mode == kPruvTaskCreate) {
    rbTurnInit(t, rbtActor());
  } else if (mode == kPruvTaskDestroy) {
    rbTurnExit(t);
    if (t->slot != nullptr) *t->slot = nullptr;
    t->slot = nullptr;
  } else if (mode >= kPruvTaskRun) {
    rbTurnStep(t);
    if (t->phase == kRbtPhaseDone) return kPruvKill;
  }
  return kPruvRunChildren;
}

void rbTurnAllowChain(bool on) {
  RbTurnWork* t = rbTurnGetWork();
  if (t == nullptr) return;
  t->chainTimer = 0.0f;
  if (on) {
    t->flags |= kRbTurnChainAllowed;
    t->flags &= ~kRbTurnChainQueued;
  } else {
    t->flags &= ~kRbTurnChainAllowed;
  }
}

namespace {

// What a turn's start and end put back: speeds, actor poses, scene mode.
void rbtResetActors() {
  speedWorkSetTarget(1.0f);
  rbCharaMgrResetAfterAction();
  if (rbMainGetWork() != nullptr) rbMainShowActors(true);
  rbScriptSetSceneMode(false);
}

// After an action: everything the effect's scripts may have changed goes back to the battle's view.
// `keepSlot` is a screen-effect slot that stays (the skip's cover), -1 for none.
void rbtResetAfterAction(int32_t keepSlot) {
  speedWorkSetTarget(1.0f);
  ism2ScriptSetSpeed(1.0f);
  rbCharaMgrResetAfterAction();
  rbCameraRestore();
  if (rbMainGetWork() != nullptr) rbMainShowActors(true);
  rpgCoreSetColorBalance(1.0f, 1.0f, 1.0f);
  if (ScreenFade_IsVisible()) ScreenFade_StartAlpha(0.0f, 0.5f, 0, kTweenEaseOut);
  for (int32_t i = 0; i < kRbScreenEffectSlots; ++i)
    if (i != keepSlot) rbScreenEffectFadeOut(i);
  rbScriptSetSceneMode(false);
  gameCoreStopJingle();
}

}  // namespace

void rbTurnResetPresentation() { rbtResetAfterAction(-1); }

void rbTurnResetAfterSkip() {
  const RbTurnWork* t = rbTurnGetWork();
  rbtResetAfterAction(t != nullptr ? t->effectSlot : -1);
}

// ---- Range display ----
// While a party member chooses, the units in the action's range glow with a pulsing rim light and are
// marked on their plates, panels and in the action order.

namespace {
struct RbRangeWork {
  PruvTask** handleSlot;
  float pulse;  // frames into the 120-frame pulse
};
RbRangeWork g_rbRange;

constexpr float kRbrPulseFrames = 120.0f;
constexpr float kRbrPlainColour[3] = {1.0f, 1.0f, 1.0f};
constexpr float kRbrPlainPower[3] = {0.55f, 0.45f, 1.0f};
constexpr float kRbrTargetColour[3] = {3.0f, -0.5f, -0.5f};
constexpr int32_t kRbrListMax = 32;

// The parts of the unit's shown model set.
template <typename F>
void rbrEachPart(RpgUnit* u, F f) {
  const int32_t first = (u->currentSet & 1u) != 0 ? 5 : 0;
  const int32_t last = (u->currentSet & 1u) != 0 ? 20 : 4;
  for (int32_t i = first; i <= last; ++i)
    if (u->parts[i].model != nullptr) f(u->parts[i].model);
}

void rbrPlainRim(RpgUnit* u, bool powerupOff) {
  const RpgServices& s = rpgServices();
  rbrEachPart(u, [&](IsmObject* m) {
    if (powerupOff && s.setPowerupFx != nullptr) s.setPowerupFx(m, false);
    if (s.setPowerupRim != nullptr) s.setPowerupRim(m, kRbrPlainColour, kRbrPlainPower);
  });
}

void rbrGlow(RpgUnit* u, float v) {
  if (u == nullptr) return;
  const RpgServices& s = rpgServices();
  const float power[3] = {0.8f + 0.4f * v, 0.3f, 0.0f};
  rbrEachPart(u, [&](IsmObject* m) {
    if (s.setPowerupFx != nullptr) s.setPowerupFx(m, true);
    if (s.setPowerupRim != nullptr) s.setPowerupRim(m, kRbrTargetColour, power);
  });
  u->highlight = 1;
}

// The plain colour keeping the alpha (a fading actor keeps fading); the aura keeps its powerup.
void rbrPlain(RbCharaWork* a) {
  RpgUnit* u = a->actor.unit;
  if (u == nullptr) return;
  const float shade = rbCharaInvolvedShade(a);
  rpgActorSetColor(&a->actor, shade, shade, shade, u->colour[3]);
  const stChara* r = rpgUnitGetRecord(u);
  rbrPlainRim(u, r == nullptr || !dbCharaHasAura(r));
  u->highlight = 0;
}

bool rbrInList(const RbTargetList& l, const RpgUnit* u) {
  for (int32_t i = 0; i < l.count; ++i)
    if (l.units[i] == u) return true;
  return false;
}

void rbrMark(RpgUnit* u, bool on) {
  rbMarkInRange(u, on);
  rbMarkPlate(u, on, false);
}

void rbRangeStep(RbRangeWork* r) {
  RbTurnWork* t = rbTurnGetWork();
  RbCharaWork* actor = rbTurnGetActor();
  if (t == nullptr || actor == nullptr) {
    rbRangeHide();
    return;
  }
  float ax = 0.0f, ay = 0.0f, az = 0.0f;
  rpgActorGetPos(&actor->actor, &ax, &ay, &az);
  for (int32_t d : {1, 2})
    if (rbGroundIsShown(d) && t->arenaWide == 0) rbGroundSetCentre(d, ax, ay, az);
  rbMarkClear(true);
  rbMarkClear(false);
  RbCharaWork* table[kRbrListMax] = {};
  uint8_t marks[kRbrListMax] = {};
  int32_t actors = 0;
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    rbrPlain(a);
    if (actors < kRbrListMax) table[actors++] = a;
  }
  if (rbTurnIsParty()) {
    r->pulse += rbtStep();
    if (r->pulse >= kRbrPulseFrames) r->pulse = 0.0f;
    const float v = 0.5f - 0.5f * std::cos(6.2831853f * r->pulse / kRbrPulseFrames);
    RpgUnit* list[kRbrListMax];
    int32_t n = 0;
    for (int32_t i = 0; i < t->area.count && n < kRbrListMax; ++i) list[n++] = t->area.units[i];
    for (int32_t i = 0; i < t->targets.count && n < kRbrListMax; ++i) {
      RpgUnit* u = t->targets.units[i];
      bool seen = false;
      for (int32_t k = 0; k < n && !seen; ++k) seen = list[k] == u;
      if (!seen) list[n++] = u;
    }
    for (int32_t i = 0; i < n; ++i) {
      RpgUnit* u = list[i];
      if (u == nullptr) continue;
      if (rbrInList(t->targets, u)) {
        rbrGlow(u, v);
        for (int32_t k = 0; k < actors; ++k)
          if (table[k]->actor.unit == u) marks[k] = 1;
      }
      rbrMark(u, true);
    }
    if (t->shooter != nullptr) {
      rbrGlow(t->shooter, v);
      rbMarkInRange(t->shooter, true);
    } else if (rbGroundIsShown(3) && t->arenaWide == 0) {
      rbGroundSetCentre(3, ax, ay, az);
    }
  }
  const RbTurnUi& ui = rbTurnGetUi();
  for (int32_t k = 0; k < actors; ++k)
    if (ui.markOrder != nullptr && table[k]->actor.unit != nullptr) ui.markOrder(table[k]->actor.unit, marks[k] != 0);
  if (!rbCharaIsParty(actor) && ui.markInTurn != nullptr && actor->actor.unit != nullptr)
    ui.markInTurn(actor->actor.unit, true);
}

int rbRangeTask(PruvTaskManager* manager, int mode, PruvTask* task) {
  auto* r = static_cast<RbRangeWork*>(manager != nullptr ? manager->GetTaskWork(task) : nullptr);
  if (r == nullptr) return kPruvRunChildren;
  if (mode == kPruvTaskDestroy) {
    if (r->handleSlot != nullptr) *r->handleSlot = nullptr;
  } else if (mode >= kPruvTaskRun) {
    rbRangeStep(r);
  }
  return kPruvRunChildren;
}
}  // namespace

PruvTask* rbRangeCreate(PruvTask** slot) {
  BattleWork* w = rbMainGetWork();
  if (w == nullptr || slot == nullptr) return nullptr;
  g_rbRange.handleSlot = slot;
  g_rbRange.pulse = 0.0f;
  *slot = gameCoreCreateTask(w->task, 0, "RB_RangeCheck", 400, 400, rbRangeTask, &g_rbRange);
  return *slot;
}

void rbRangeShow() {
  PruvTask** t = rbMainGetSubTasks();
  PruvTaskManager* m = gtfGetManager();
  if (t != nullptr && m != nullptr && t[kRbTaskRangeCheck] != nullptr) m->EnableTask(t[kRbTaskRangeCheck]);
  g_rbRange.pulse = 0.0f;
}

// Every glow off; an actor with the aura keeps its powerup in the aura's own rim.
void rbRangeHide() {
  PruvTask** t = rbMainGetSubTasks();
  PruvTaskManager* m = gtfGetManager();
  if (t != nullptr && m != nullptr && t[kRbTaskRangeCheck] != nullptr) m->DisableTask(t[kRbTaskRangeCheck]);
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (a->actor.unit != nullptr && a->actor.unit->highlight != 0) rbrPlain(a);
  }
}
