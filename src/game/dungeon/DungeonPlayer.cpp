/*
 * Runs the party leader in a dungeon as a state machine kept in RdPlayerWork. rdPlayerTaskProc
 * passes the task's run messages to rdplStep, which acts on the current state. In control,
 * rdplControl tries the mode-switch buttons, then the decide button, and then walks through
 * rdplMoveStep. An object that starts a warp or an exit prompt is kept in usedObject until that
 * sequence ends. Set-up and rebinding both finish by disabling the task, so the next state runs
 * only once it is enabled again.
 */
#include "game/dungeon/DungeonPlayer.h"
#include "game/dungeon/ObjectContact.h"
#include "game/dungeon/DungeonMapView.h"

#include <cmath>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonDraw.h"
#include "game/dungeon/DungeonObject.h"
#include "game/dungeon/DungeonPartShift.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgField.h"
#include "game/rpg/RpgMove.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/effect/ScrEffTasks.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

constexpr uint32_t kRdpMenuButton = 0x1000;
constexpr uint32_t kRdpQuickHelpButton = 0x1;  // Select
// Added to the target's own radius, so an enemy of radius 1.0 can be struck from up to 3.0 away.
constexpr float kRdpAttackReach = 2.0f;
// The swing can strike while the actor's move timer is between these two values, both ends
// included.
constexpr float kRdpAttackFirstFrame = 14.0f;
constexpr float kRdpAttackLastFrame = 22.0f;
// The leader's cheer at an opened chest.
constexpr int32_t kRdpTreasureVoice = 71;

PruvTaskManager* rdplManager() { return gtfGetManager(); }

// Detaches the actor from its unit, for a rebind and for the task's end. The voice is stopped
// while the pointer is still there. Clearing the equipped flag makes rdplActorReady wait for the
// next unit's equipment instead of accepting the old unit's.
void rdplUnbind(RpgActor* a) {
  rdDrawForget(a);
  a->flags &= ~kRpgActorEquipped;
  if (a->unit != nullptr) rpgUnitStopVoice(a->unit);
  a->unit = nullptr;
}

// The leader's model is loaded, the world around it too, and its equipment is attached, which is
// what starts the body's draw: shown any earlier, the leader would stay invisible. Motions that never
// arrive (a unit without motion files) must not hold the dungeon's set-up, so they are not waited for.
bool rdplActorReady(RpgActor* a) {
  // A finished actor update is enough by itself. Otherwise an actor without a unit counts as
  // ready, since there is nothing to wait for, and one with a unit must meet all three loading
  // conditions.
  if (rpgActorUpdate(a)) return true;
  return a->unit == nullptr ||
         (!rpgCoreIsWorldLoading() && (a->flags & kRpgActorEquipped) != 0 && !rpgUnitIsLoading(a->unit));
}

// The struck enemy's level, raised by the reported missions as its battle would raise it.
int32_t rdplScaledEnemyLevel(int32_t slot) {
  RpgUnit* u = rpgCoreGetUnit(3, slot);
  if (u == nullptr || u->record == nullptr) return 0;
  // The scaling works on a copy, so the level can be asked for without changing the enemy's own
  // record.
  stChara copy = *u->record;
  dbCharaScaleLevel(&copy, dbGetMissionCount());
  return dbCharaGetLevel(&copy);
}

// Accepts a null task, because rdPlayerRequestRebind passes a task table entry that may be empty.
void rdplSetEnabled(PruvTask* task, bool on) {
  PruvTaskManager* m = rdplManager();
  if (m == nullptr || task == nullptr) return;
  if (on) {
    m->EnableTask(task);
  } else {
    m->DisableTask(task);
  }
}

// Jumps, landings, climbs, crawls and hangs are logged where they start, and the end of a climb,
// crawl or hang where the leader is on foot again: scripted runs wait on these lines.
void rdplLogMoves(const RpgActor* a, int32_t before, int32_t after) {
  if (before == after) return;
  const bool special = after == kRpgMoveClimb || after == kRpgMoveCrawl || after == kRpgMoveLedge;
  const bool wasSpecial = before == kRpgMoveClimb || before == kRpgMoveCrawl || before == kRpgMoveLedge;
  const bool airborne = after == kRpgMoveJump || after == kRpgMoveLand;
  if (!special && !wasSpecial && !airborne) return;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(a, &x, &y, &z);
  // The order of the tests decides the wording: going from a climb straight into a jump logs "is
  // on foot again", because wasSpecial is tested before the jump.
  const char* what = after == kRpgMoveClimb   ? "climbs a wall"
                     : after == kRpgMoveCrawl ? "crawls into a passage"
                     : after == kRpgMoveLedge ? "hangs from a ledge"
                     : wasSpecial             ? "is on foot again"
                     : after == kRpgMoveJump  ? "jumps"
                                              : "lands";
  QV_LOG_INFO("dungeon player: %s at (%.2f, %.2f, %.2f)", what, static_cast<double>(x), static_cast<double>(y),
              static_cast<double>(z));
}

// One frame of movement, shared by the control and attack states. The position is stored before
// rpgMoveUpdate because the object push-out compares it with the new one to tell whether the
// leader came from the side, from above or from below. Coins and objects are tested afterwards, at
// the place the leader has reached.
void rdplMoveStep(RdPlayerWork* w) {
  RpgActor* a = &w->actor;
  rpgActorGetPos(a, &a->storedPosition[0], &a->storedPosition[1], &a->storedPosition[2]);
  const int32_t before = rpgActorGetMoveState(a);
  rpgMoveUpdate(a);
  rdplLogMoves(a, before, rpgActorGetMoveState(a));
  rdCollisionPickCoins(a);
  rdCollisionPickExCoins(a);
  rdCollisionAttackObjects(a);
}

// True only when the request was granted. A refused press therefore does not end the frame, and
// the leader still moves.
bool rdplCheckMenuButton() {
  const PadState* pad = rdMainGetFieldPad();
  if (pad == nullptr || (pad->trigger & kRdpMenuButton) == 0) return false;
  return rdPartShiftRequestMenu() != nullptr;
}

// Like the menu button, this reports a press only if the request went through.
bool rdplCheckQuickHelpButton() {
  const PadState* pad = rdMainGetFieldPad();
  return pad != nullptr && (pad->trigger & kRdpQuickHelpButton) != 0 && rdPartShiftRequestQuickHelp();
}

// Decide uses the guided object; with none it swings.
bool rdplCheckAction(RdPlayerWork* w) {
  const PadState* pad = rdMainGetFieldPad();
  if (pad == nullptr || (pad->trigger & padDecideMask) == 0) return false;
  // A message on screen takes the press first: decide closes it and neither uses an object nor
  // swings. The false result lets the leader keep moving in the same frame.
  if (!rdPlayerIsSpecialMotion() && rdMainHasMessage()) {
    rdMainDismissMessage();
    return false;
  }
  RdObjectWork* object = rdPlayerIsSpecialMotion() ? nullptr : rdGuideMessageGetObject();
  if (object == nullptr) {
    // The swing is only requested here. Returning false lets rdplMoveStep run next, and
    // rdplControl enters the attack state if the movement controller has then taken up the action.
    rpgActorSetMoveParam(&w->actor, kRpgMoveActionRequest);
    return false;
  }
  return rdPlayerUseObject(w, object);
}

// One frame under the player's control. The checks run in order of priority, and the first that
// succeeds ends the frame before the leader moves. Menu and quick help also need a free move
// state, while the map button needs only that no special motion runs.
void rdplControl(RdPlayerWork* w) {
  RpgActor* a = &w->actor;
  if (!rdPlayerIsSpecialMotion() && rpgActorIsFreeMoveState(a) &&
      (rdPartShiftOfferQuickHelp() || rdplCheckMenuButton() || rdplCheckQuickHelpButton()))
    return;
  if (!rdPlayerIsSpecialMotion() && rdPlayerCheckMapButton()) return;
  if (rdplCheckAction(w)) return;
  rdplMoveStep(w);
  // The move state is read after the step, so a swing request that the controller did not accept
  // leaves the player in control.
  if (rpgActorGetMoveState(a) == kRpgMoveAction) {
    w->state = kRdPlayerAttack;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    rpgActorGetPos(a, &x, &y, &z);
    QV_LOG_INFO("dungeon player: swings at (%.2f, %.2f, %.2f)", static_cast<double>(x), static_cast<double>(y),
                static_cast<double>(z));
  }
}

// Moves the player out of the partner of the warp in use, a body's radius along the partner's
// direction and facing it, with the camera behind it, under a cross-fade; arriving at an active
// partner makes its prompt open without the sound.
void rdplWarpArrive(RdPlayerWork* w) {
  CrossFade_Start(2, 15.0f, 0x7fffffff);
  const auto* from = static_cast<const RdObjectWork*>(w->usedObject);
  MarkerRecord* to = from != nullptr ? rdMarkerGetWarpPartner(from->marker) : nullptr;
  // Without a partner whose flag bit 0 is set, the leader stays where it is. rdplStep still goes
  // on to the warp-in, so the sequence ends normally.
  if (to == nullptr || (to->flags & 1u) == 0) return;
  RdWarpArrival at = rdPlayerWarpArrival(to->position, to->axis, w->actor.radius);
  rdCameraSetYaw(at.cameraYaw);
  rpgActorTeleport(&w->actor, at.position[0], at.position[1], at.position[2], at.yaw);
  rdMarkerSetWarpOpen(from->marker, true);
  // The partner found here is the marker the leader now stands at, so its prompt would otherwise
  // sound right after the arrival.
  if (rdMarkerIsWarpActive(to)) rdGuideMessageSetSilent();
  QV_LOG_INFO("dungeon player: warped to (%.2f, %.2f, %.2f) facing %.2f", static_cast<double>(at.position[0]),
              static_cast<double>(at.position[1]), static_cast<double>(at.position[2]), static_cast<double>(at.yaw));
}

void rdplExitPromptStep(RdPlayerWork* w) {
  // 0 while undecided, 1 yes, 2 no or cancelled.
  const int32_t answer = rpgPromptPoll();
  if (answer == 0) return;
  // The object is taken out and the state set back before the answer is looked at, so yes and no
  // both leave the prompt cleanly. Only yes with a marker also asks for the mode switch out of the
  // dungeon.
  const void* object = w->usedObject;
  w->usedObject = nullptr;
  w->state = kRdPlayerControl;
  const auto* exit = static_cast<const RdObjectWork*>(object);
  QV_LOG_INFO("dungeon player: exit prompt answered %s", answer == 1 ? "yes" : "no");
  if (answer == 1 && exit != nullptr && exit->marker != nullptr) {
    if (RdPartShiftRequest* r = rdPartShiftRequestWarp()) r->exitObject = exit->marker;
  }
}

// Only frames under the player's own control count: while held, warping or rebinding the unit
// may stand anywhere.
void rdplRememberPose(RdPlayerWork* w) {
  if (w->state < kRdPlayerControl || w->state > kRdPlayerAttackResolved || w->actor.unit == nullptr) return;
  float rx = 0.0f, rz = 0.0f;
  rpgActorGetPos(&w->actor, &w->lastPos[0], &w->lastPos[1], &w->lastPos[2]);
  rpgActorGetRot(&w->actor, &rx, &w->lastYaw, &rz);
  w->hasLastPose = true;
}

// One run of the task. A state either returns, which ends the frame, or continues into the next
// state within the same frame.
void rdplStep(PruvTask* task, RdPlayerWork* w) {
  RpgActor* a = &w->actor;
  // In returnState this value is a mark left by a completed rebind, not a state to go back to. The
  // first step after the task is enabled again puts the actor back into the draw list and clears
  // the mark.
  if (w->returnState == kRdPlayerRebindDone) {
    rdDrawAddActor(a);
    w->returnState = kRdPlayerControl;
  }
  rdplRememberPose(w);
  // Four passes cover the longest chain: with no effect to wait for, warp out, its wait, warp in
  // and its wait all run in one call. The bound also keeps a cycle of states from hanging the
  // frame.
  for (int32_t guard = 0; guard < 4; ++guard) {
    switch (w->state) {
      case kRdPlayerStarting:
        // Asked for on each waiting frame. A repeat changes nothing once motion 1 is current,
        // apart from dropping a queued motion.
        rdPlayerRequestMotion(a, 1);
        if (!rdplActorReady(a)) return;
        w->state = kRdPlayerEnter;
        rpgActorGetPos(a, &a->storedPosition[0], &a->storedPosition[1], &a->storedPosition[2]);
        if (a->unit != nullptr) {
          rpgUnitSetScale(a->unit, 1.0f, 1.0f, 1.0f);
          rpgUnitShow(a->unit);
          float rx = 0.0f, yaw = 0.0f, rz = 0.0f;
          rpgActorGetRot(a, &rx, &yaw, &rz);
          rpgActorSetRot(a, rx, yaw, rz, true);
          rpgActorSetYawTarget(a, rx, yaw, rz);
        }
        rpgActorSetColor(a, 1.0f, 1.0f, 1.0f, 1.0f);
        a->radius = 1.0f;
        QV_LOG_INFO("dungeon player: the leader is ready");
        // Set-up ends here with the state already at kRdPlayerEnter. The leader joins the draw
        // list and comes under control only when the task is enabled again.
        rdplSetEnabled(task, false);
        return;
      case kRdPlayerEnter:
        w->state = kRdPlayerControl;
        rdDrawAddActor(a);
        QV_LOG_INFO("dungeon player: in control");
        continue;
      case kRdPlayerControl:
        rdplControl(w);
        return;
      case kRdPlayerAttack:
      case kRdPlayerAttackResolved:
        rdplMoveStep(w);
        rdPlayerAttackHitEnemies(w);
        // Only a swing still in one of its two states may fall back to control. Any other state
        // set during the hit test is kept.
        if (w->state != kRdPlayerAttack && w->state != kRdPlayerAttackResolved) return;
        if (rpgActorGetMoveState(a) != kRpgMoveAction) {
          rdPlayerRequestStop(0);
          w->state = kRdPlayerControl;
          QV_LOG_INFO("dungeon player: the swing ends");
        }
        return;
      // Nothing here leads out of this state, so whoever sets it must also set the one that
      // follows.
      case kRdPlayerHeld:
        return;
      // Without a warp-effect script the waits pass at once.
      case kRdPlayerWarpOut:
        rdObjectStartWarpOut();
        w->state = kRdPlayerWarpOutWait;
        continue;
      case kRdPlayerWarpOutWait:
        // The leader leaves the draw list before the effect is waited for and returns to it after
        // the warp-in, so it is not drawn while it is moved.
        rdDrawForget(a);
        if (rdObjectWarpEffectBusy()) return;
        rdplWarpArrive(w);
        w->state = kRdPlayerWarpIn;
        continue;
      case kRdPlayerWarpIn:
        rdObjectStartWarpIn();
        w->state = kRdPlayerWarpInWait;
        continue;
      case kRdPlayerWarpInWait:
        if (rdObjectWarpEffectBusy()) return;
        rdDrawAddActor(a);
        // Kept until now because rdplWarpArrive finds the partner through it.
        w->usedObject = nullptr;
        w->state = kRdPlayerControl;
        return;
      case kRdPlayerExitPrompt:
        rdplExitPromptStep(w);
        return;
      case kRdPlayerRebind:
        w->state = kRdPlayerRebindWait;
        // The old unit has to be released before the pointer is replaced, or its voice could no
        // longer be stopped from here.
        rdplUnbind(a);
        a->unit = rpgCoreGetUnit(1, 0);
        continue;
      case kRdPlayerRebindWait:
        if (!rdplActorReady(a)) return;
        w->state = kRdPlayerRebindDone;
        continue;
      case kRdPlayerRebindDone: {
        // The interrupted state comes back, and returnState then carries the mark that the top of
        // this function looks for on the next run.
        w->state = w->returnState;
        w->returnState = kRdPlayerRebindDone;
        if (a->unit != nullptr) rpgUnitShow(a->unit);
        float x = 0.0f, y = 0.0f, z = 0.0f, rx = 0.0f, yaw = 0.0f, rz = 0.0f;
        rpgActorGetPos(a, &x, &y, &z);
        rpgActorGetRot(a, &rx, &yaw, &rz);
        // An event scene walks the leader's unit where its story needs it and the leader stays
        // there; after a battle, a menu or a save it stands where the player last had it.
        const uint32_t mode = rdPartShiftGetMode();
        const bool sceneMoved = mode == kRdModeLocationEvent || mode == kRdModeEntryEvent;
        if (w->hasLastPose && !sceneMoved) {
          x = w->lastPos[0];
          y = w->lastPos[1];
          z = w->lastPos[2];
          yaw = w->lastYaw;
        }
        rpgActorTeleport(a, x, y, z, yaw);
        QV_LOG_INFO("dungeon player: rebound at (%.2f, %.2f, %.2f), state %d", static_cast<double>(x),
                    static_cast<double>(y), static_cast<double>(z), w->state);
        rdplSetEnabled(task, false);
        return;
      }
      default:
        return;
    }
  }
}

}  // namespace

// Creation puts the work into its starting state and binds the leader's unit, which is group 1,
// index 0. The work must have been handed over at creation, since each message acts on it.
int rdPlayerTaskProc(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdPlayerWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskCreate) {
    w->state = kRdPlayerStarting;
    w->returnState = kRdPlayerControl;
    w->flags = 0;
    w->usedObject = nullptr;
    rpgActorInit(&w->actor);
    w->actor.radius = 1.0f;
    w->actor.unit = rpgCoreGetUnit(1, 0);
  } else if (type == kPruvTaskDestroy) {
    rdplUnbind(&w->actor);
    // The slot is cleared only while it still names this task, so a newer task stored there is not
    // lost.
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
  } else if (type >= kPruvTaskRun) {
    rdplStep(task, w);
  }
  return kPruvRunChildren;
}

// The slot goes into the work before the task exists, so that destruction can clear it. The work
// stays the caller's and has to outlive the task.
PruvTask* rdPlayerCreate(PruvTask** slot, RdPlayerWork* work) {
  if (work == nullptr) return nullptr;
  work->slot = slot;
  PruvTask* t = rdMainCreateSubTask("RD_Player", 10000, 10000, rdPlayerTaskProc, work);
  if (slot != nullptr) *slot = t;
  return t;
}

// The work is part of the shared dungeon data and exists without the task. The task table is
// therefore checked too, and callers get null rather than stale state when no player runs.
RdPlayerWork* rdPlayerGetWork() {
  DungeonShared* s = rdMainGetShared();
  PruvTask** table = rdMainGetTaskTable();
  return s != nullptr && table != nullptr && table[kRdEntryPlayer] != nullptr ? &s->player : nullptr;
}

// Without a player task this query and the next two answer true, so code that waits for the player
// is not held up. The motion queries answer false in that case.
bool rdPlayerIsStarted() {
  const RdPlayerWork* w = rdPlayerGetWork();
  return w == nullptr || w->state != kRdPlayerStarting;
}
bool rdPlayerIsInControl() {
  const RdPlayerWork* w = rdPlayerGetWork();
  return w == nullptr || w->state == kRdPlayerControl;
}
// Relies on the order of the enum: everything before kRdPlayerHeld counts, which takes in starting
// and entering as well as control and both attack states.
bool rdPlayerIsFieldActive() {
  const RdPlayerWork* w = rdPlayerGetWork();
  return w == nullptr || w->state < kRdPlayerHeld;
}
bool rdPlayerIsInMotion7() {
  const RdPlayerWork* w = rdPlayerGetWork();
  return w != nullptr && w->actor.motion == 7;
}
// Motion 6 counts only during its lead-in, which the model does not report yet: the whole motion.
bool rdPlayerIsSpecialMotion() {
  const RdPlayerWork* w = rdPlayerGetWork();
  return w != nullptr && (w->actor.motion == 4 || w->actor.motion == 5 || w->actor.motion == 6);
}
// Narrower than rdPlayerIsSpecialMotion, as motion 6 does not count here.
bool rdPlayerIsSpecialMotionCommitted() {
  const RdPlayerWork* w = rdPlayerGetWork();
  return w != nullptr && (w->actor.motion == 4 || w->actor.motion == 5);
}

void rdPlayerRequestStop(int32_t value) {
  RdPlayerWork* w = rdPlayerGetWork();
  if (w == nullptr || (w->flags & kRdPlayerStopRequested) != 0) return;
  w->flags |= kRdPlayerStopRequested;
  (void)value;
}

// Returns true when the object takes over the frame, and rdplControl then skips the movement step.
// Chests, hidden objects, gather points and refused kinds return false, so the leader walks on.
bool rdPlayerUseObject(RdPlayerWork* w, RdObjectWork* object) {
  if (w == nullptr || object == nullptr) return false;
  QV_LOG_INFO("dungeon player: uses %s", rdObjectTaskName(object->kind));
  bool handled = false;
  switch (object->kind) {
    case kRdObjSave:
      gameCorePlaySystemSe(0);
      rdPartShiftRequestSave();
      handled = true;
      break;
    case kRdObjLocation:
      gameCorePlaySystemSe(0);
      if (RdPartShiftRequest* r = rdPartShiftRequestFlagEvent()) r->marker = object->marker;
      handled = true;
      break;
    case kRdObjWarp:
      gameCorePlaySystemSe(0);
      // Stored for rdplWarpArrive, which runs in a later state and finds the partner marker
      // through this object.
      w->usedObject = object;
      w->state = kRdPlayerWarpOut;
      rdPlayerRequestMotion(&w->actor, 1);
      rdGuideMessageClose();
      handled = true;
      break;
    case kRdObjOutDungeon:
    case kRdObjOutBack:
    case kRdObjOutNext: {
      const int32_t text = object->kind == kRdObjOutDungeon ? 36 : (object->kind == kRdObjOutBack ? 35 : 34);
      const char* s = dbGetStrDungeon(text);
      gameCorePlaySystemSe(0);
      rpgPromptOpen(s != nullptr ? s : "");
      // Leaving takes a deliberate move to the first choice.
      rpgPromptSetCursorSecond();
      w->usedObject = object;
      w->state = kRdPlayerExitPrompt;
      rdGuideMessageClose();
      rdGuideMessageSetSilent();
      rdPlayerRequestMotion(&w->actor, 1);
      // The movement step does not run during the prompt, so the leader is put into the standing
      // state here.
      rpgActorSetMoveState(&w->actor, kRpgMoveStand);
      QV_LOG_INFO("dungeon player: exit prompt open");
      handled = true;
      break;
    }
    case kRdObjTreasure:
    case kRdObjHidden:
    case kRdObjGather:
      // The leader keeps walking: a chest or a gather point opened in passing does not hold the frame.
      gameCorePlaySystemSe(0);
      rdObjectUse(object);
      break;
    default:
      // The flag and any kind nothing handles refuse.
      gameCorePlaySystemSe(6);
      break;
  }
  if (object->kind == kRdObjTreasure) {
    RpgActor* a = &w->actor;
    // The cheer does not cut into a line the leader is already speaking, and is left out when the
    // actor's voices are off.
    if ((a->flags & kRpgActorVoicesOff) == 0 && !rpgUnitIsVoicePlaying(a->unit)) {
      rpgUnitPlayBattleVoice(a->unit, kRdpTreasureVoice);
      a->lastVoice = kRdpTreasureVoice;
    }
  }
  return handled;
}

// A queued motion is dropped even if the wanted motion is already current. In that case
// previousMotion and the changed flag stay as they are, so a caller may repeat the request on each
// frame.
void rdPlayerRequestMotion(RpgActor* a, int32_t motion) {
  if (a == nullptr) return;
  a->queuedMotion = -1;
  if (a->motion == motion) return;
  a->previousMotion = a->motion;
  a->motion = motion;
  a->flags |= kRpgActorMotionChanged;
}

// Starts the change to a new leader unit. The task is enabled first because set-up or an earlier
// rebind may have left it disabled, and the steps would then not run.
void rdPlayerRequestRebind() {
  RdPlayerWork* w = rdPlayerGetWork();
  if (w == nullptr) return;
  if (PruvTask** table = rdMainGetTaskTable()) rdplSetEnabled(table[kRdEntryPlayer], true);
  // A second request during a rebind keeps the state remembered by the first. Otherwise the rebind
  // would return into itself. A rebind from the exit prompt returns to the prompt, while motion 7
  // returns to control. The motion has to be read before the request below replaces it.
  if (w->state < kRdPlayerRebind) w->returnState = w->actor.motion == 7 ? kRdPlayerControl : w->state;
  w->state = kRdPlayerRebind;
  rdPlayerRequestMotion(&w->actor, 1);
}

int32_t rdPlayerHighestPartyLevel() { return dbGetPartyMaxLevel(); }

// Against an enemy of level 15, a party level of 25 is enough and 24 is not. Plan 8 changes the
// outcome only when plan 7 is done as well.
RdWeakStrike rdPlayerWeakStrike(bool plan7, bool plan8, int32_t partyLevel, int32_t enemyLevel) {
  if (!plan7 || partyLevel < enemyLevel + 10) return kRdWeakNone;
  return plan8 ? kRdWeakBattle : kRdWeakDefeated;
}

int32_t rdPlayerPickAttackTarget(const Vector3& p, float yaw, const RdAttackTarget* targets, int32_t count) {
  // The cosine of 45 degrees, about 0.707. A larger cosine means a smaller angle, so the test
  // below drops a target exactly on the edge.
  static const float kCone = std::cos(0.25f * 3.14159265358979f);
  int32_t best = -1;
  for (int32_t i = 0; targets != nullptr && i < count; ++i) {
    const RdAttackTarget& t = targets[i];
    const float dx = t.position.x - p.x, dy = t.position.y - p.y, dz = t.position.z - p.z;
    // The height difference counts too, so an enemy well above or below can be out of reach
    // although it is close on the map.
    const auto d = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
    if (d > t.radius + kRdpAttackReach) continue;
    if (geoFacingCosine(p, t.position, yaw) <= kCone) continue;
    if (t.slot > best) best = t.slot;
  }
  return best;
}

// Gathers the enemies present, picks one and either defeats it on the spot or asks for its battle.
// Outside the action state or the strike frames it does nothing, so rdplStep can call it on each
// frame of a swing.
void rdPlayerAttackHitEnemies(RdPlayerWork* w) {
  if (w == nullptr) return;
  RpgActor* a = &w->actor;
  if (rpgActorGetMoveState(a) != kRpgMoveAction) return;
  const float t = a->move.timer;
  if (t < kRdpAttackFirstFrame || t > kRdpAttackLastFrame) return;
  Vector3 p{};
  rpgActorGetPos(a, &p.x, &p.y, &p.z);
  float rx = 0.0f, yaw = 0.0f, rz = 0.0f;
  rpgActorGetRot(a, &rx, &yaw, &rz);
  RdAttackTarget targets[kRdEnemySlots];
  int32_t n = 0;
  for (int32_t i = 0; i < kRdEnemySlots; ++i) {
    const RpgActor* e = rdEnemyGetActor(i);
    if (e == nullptr) continue;
    // Empty slots are skipped, so the array index and the slot differ: with enemies in slots 0 and
    // 2, the second entry holds slot 2. The slot is stored because the later calls need it.
    targets[n].slot = i;
    rpgActorGetPos(e, &targets[n].position.x, &targets[n].position.y, &targets[n].position.z);
    targets[n].radius = e->radius;
    ++n;
  }
  const int32_t slot = rdPlayerPickAttackTarget(p, yaw, targets, n);
  if (slot < 0) return;
  // Stays 0 for an ordinary battle. A weak enemy whose battle still takes place sets it to 1, and
  // the request passes it on.
  uint8_t extra = 0;
  if (dbIsPlan7Done()) {
    const RdWeakStrike outcome =
        rdPlayerWeakStrike(true, dbIsPlanDone(8), rdPlayerHighestPartyLevel(), rdplScaledEnemyLevel(slot));
    if (outcome == kRdWeakDefeated) {
      rdPlayerRequestStop(1);
      QV_LOG_INFO("dungeon player: the field attack defeats weak enemy %d", slot);
      rdEnemyDefeat(slot);
      w->state = kRdPlayerAttackResolved;
      return;
    }
    if (outcome == kRdWeakBattle) {
      rdPlayerRequestStop(1);
      extra = 1;
    }
  }
  RdPartShiftRequest* r = rdPartShiftRequestEncounter();
  // If the encounter is not granted, no battle follows and the swing simply plays to its end in
  // the resolved state.
  if (r == nullptr) {
    w->state = kRdPlayerAttackResolved;
    return;
  }
  r->contactKind = 2;
  r->enemy = rdEnemyGetWork(slot);
  r->battleExtra = extra;
  QV_LOG_INFO("dungeon player: the field attack strikes enemy %d first", slot);
  rdPlayerRequestStop(1);
}

RdWarpArrival rdPlayerWarpArrival(const float position[3], const float direction[3], float radius) {
  constexpr float kTwoPi = 6.28318531f;
  float d[3] = {direction[0], direction[1], direction[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero direction is left at zero: the player then lands exactly on the marker with yaw 0, and
  // the camera yaw is pi.
  if (len > 0.0f) {
    for (float& v : d) v /= len;
  }
  RdWarpArrival out;
  for (int i = 0; i < 3; ++i) out.position[i] = position[i] + radius * d[i];
  // Yaw 0 faces +z and grows towards +x: direction (1, 0, 0) gives pi/2 and a camera yaw of 3
  // pi/2.
  out.yaw = std::atan2(d[0], d[2]);
  // Half a turn is added to look from behind. A yaw of pi reaches the full turn and wraps to 0,
  // keeping the result below 2 pi.
  float cam = out.yaw + 3.14159265f;
  while (cam >= kTwoPi) cam -= kTwoPi;
  while (cam < 0.0f) cam += kTwoPi;
  out.cameraYaw = cam;
  return out;
}
