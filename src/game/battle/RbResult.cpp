/*
 * Runs the victory sequence of a won battle as a state machine in a battle sub-task. rbrTask
 * dispatches the task modes: creation starts the screen effects, the leader's motion and the
 * jingle, each later call runs one rbrStep, and destruction tears everything down. The states go
 * in order from creating the result screen, through waiting for the pose, its key and its end, to
 * a closing fade and a poll of the screen. From kRbrWaitKey on, a missing or finished screen cuts
 * the sequence short through kRbrWin, which reports the win to the battle's main part. All
 * progress lives in RbResultWork, which also holds the result screen's own work.
 */
#include "game/battle/RbResult.h"

#include <cmath>

#include "base/Log.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbSubTask.h"
#include "game/battle/RbTrans.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "model/object/IsmObjectSystem.h"
#include "model/object/WorkCamera.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

constexpr int32_t kRbrKeyAndPriority = -10000;
constexpr int32_t kRbrTopPriority = 0x7fffffff;
constexpr float kRbrSweepFrames = 30.0f;
constexpr float kRbrFadeOutFrames = 60.0f;
constexpr int32_t kRbrMotionGood = 182;
constexpr int32_t kRbrMotionHard = 183;

enum RbrState : int32_t {
  kRbrCreateScreen = 0,
  kRbrWaitPose = 1,
  kRbrWaitKey = 2,
  kRbrWaitMotionEnd = 3,
  kRbrPrepareNext = 4,
  kRbrClose = 5,
  kRbrPoll = 6,
  kRbrWin = 7,
};

RbCharaWork* rbrLeader() { return rbCharaGetByIndex(0); }

// The screen test of states 2 to 6: a finished or missing screen ends the sequence.
bool rbrScreenRuns(RbResultWork* w) {
  // Setting kRbrWin here takes effect in the same call, because rbrStep tests for that state after
  // its switch. Callers must not write another state once this returns false, or the win would be
  // lost.
  if (w->screen == nullptr || brIsFinished(w->screen)) {
    w->state = kRbrWin;
    return false;
  }
  return true;
}

constexpr float kRbrPoseWaitMax = 600.0f;

IsmObject* rbrModel(RbCharaWork* a) { return a != nullptr ? rpgActorGetModel(&a->actor) : nullptr; }

bool rbrHasCameraNodes(const IsmObject* model) {
  const RpgServices& s = rpgServices();
  float m[16];
  return model != nullptr && s.nodeWorld != nullptr && s.nodeWorld(model, "EYE", m) && s.nodeWorld(model, "LOOK", m);
}

void rbrFixedCamera() {
  gameCoreSetCameraTarget(0.0f, 1.2f, 0.0f);
  gameCoreSetCameraPitch(0.0f);
  gameCoreSetCameraYaw(0.0f);
  gameCoreSetCameraRoll(0.0f);
  gameCoreSetCameraDistance(4.0f);
  gameCoreSetFovFromScale(7.0f);
}

// Puts the leader at the origin, unrotated and in full colour, where the fixed camera looks. The
// motion is written straight into the actor, and previousMotion changes just when the motion
// differs, so repeating the victory motion does not overwrite it with itself.
void rbrFaceFront(RbCharaWork* a, int32_t motion) {
  RpgActor* actor = &a->actor;
  rpgActorSetPos(actor, 0.0f, 0.0f, 0.0f);
  rpgActorSetRot(actor, 0.0f, 0.0f, 0.0f, false);
  if (actor->unit != nullptr) rpgUnitSetRotation(actor->unit, 0.0f, 0.0f, 0.0f, 0.0f);
  rpgActorSetColor(actor, 1.0f, 1.0f, 1.0f, 1.0f);
  rpgActorFade(actor, true, true);
  actor->queuedMotion = -1;
  if (actor->motion != motion) actor->previousMotion = actor->motion;
  actor->motion = motion;
  actor->flags |= 0x10u;
  rpgUnitStopVoice(actor->unit);
}

// Without the motionEnded service the motion counts as ended, so the sequence cannot stall on it.
bool rbrMotionEnded(RbCharaWork* a) {
  const RpgServices& s = rpgServices();
  return s.motionEnded == nullptr || s.motionEnded(rbrModel(a));
}

// The blur sits one priority step below the cross-fade. Its centre starts at x 100 and rbrStep
// moves it to 1180 over 30 frames at a constant height of 360; kRbrWaitPose waits for that sweep.
void rbrInit(RbResultWork* w) {
  w->crossFade = CrossFade_Create(kRbrTopPriority);
  ScrEff_SetTween(w->crossFade, kTweenEaseOut, 1.0f, 0.0f, 0.0f);
  ScrEff_SetActive(w->crossFade, true);
  w->blur = ScaleBlur_Create(kRbrTopPriority - 1);
  ScaleBlur_SetScale(w->blur, 1.025f);
  ScaleBlur_SetStrength(w->blur, 1.025f);
  ScaleBlur_SetSamples(w->blur, 15);
  ScaleBlur_SetCenter(w->blur, 100.0f, 360.0f);
  ScrEff_SetActive(w->blur, true);
  ScrEff_SetTween(w->blur, kTweenEaseOut, 0.25f, 15.0f, 0.0f);
  w->blurCenterX = TweenCurve{};
  w->blurCenterX.type = kTweenEaseOut;
  w->blurCenterX.start = 100.0f;
  w->blurCenterX.end = 1180.0f;
  w->blurCenterX.duration = kRbrSweepFrames;
  if (RbCharaWork* a = rbrLeader()) {
    // rbrStep derives the motion from the same result record, so the motion it waits for is the
    // one requested here.
    const int32_t motion = rbResultVictoryMotion(rbMainGetResultRecord());
    rbCharaMarkExtraMotions(a);
    rpgActorRequestMotion(&a->actor, motion, true);
    if (IsmObject* model = rbrModel(a)) workCameraBind(model);
    QV_LOG_INFO("battle result: victory motion %d", motion);
  }
  gameCorePlayJingle(1);
}

void rbrStep(RbResultWork* w) {
  if (w->blur != nullptr) {
    w->blurCenterX.time += rbFrameStep();
    ScaleBlur_SetCenter(w->blur, tweenGetValue(w->blurCenterX), 360.0f);
  }
  if (!gameCoreIsJinglePlaying()) gameCoreStopJingle();
  RbCharaWork* leader = rbrLeader();
  // The draw list animates the actors it holds; a leader outside it poses here (an actor runs its own
  // motion only where there is no draw list at all).
  const BattleParts& parts = rbMainGetParts();
  if (leader != nullptr && parts.drawAdd != nullptr && (parts.drawContains == nullptr || !parts.drawContains(leader)))
    rpgActorUpdateMotion(&leader->actor, true, true);
  const int32_t motion = rbResultVictoryMotion(rbMainGetResultRecord());
  // A state set inside the switch runs on the next step, except kRbrWin, which is handled right
  // below it.
  switch (w->state) {
    case kRbrCreateScreen:
      // The screen works in w->screenWork, inside this task's own work, so it has to be destroyed
      // before that work is given up.
      w->screen = brCreate(*w->handleSlot, &w->screenWork, 0);
      if (w->screen == nullptr) QV_LOG_WARN("battle result: the result screen cannot be created");
      w->state = kRbrWaitPose;
      break;
    case kRbrWaitPose: {
      const bool swept = w->blurCenterX.time >= w->blurCenterX.duration;
      const bool motionReady = leader == nullptr || !rpgActorIsMotionRequested(&leader->actor, motion);
      // The wait counts from the first step in this state, so the time spent on the sweep and on
      // loading is part of it.
      w->poseWait += rbFrameStep();
      // The camera has come up on the leader's model (it waits there, paused, for the close-up).
      const bool released = !workCameraIsLoading();
      // The sweep and the loaded screen are required without a time limit; just the pose and the
      // camera may time out. If the screen is loaded at 40 frames but the pose never settles, the
      // close-up starts at 600; if loading itself takes 700, the pose gets no extra wait.
      if (!swept || !brIsLoaded(w->screen)) break;
      if ((!released || !motionReady) && w->poseWait < kRbrPoseWaitMax) break;
      if (!released || !motionReady) QV_LOG_WARN("battle result: the pose or its camera did not settle; the close-up goes on");
      w->state = kRbrWaitKey;
      ScrEff_FadeOut(w->blur, kTweenEaseOut, kRbrFadeOutFrames);
      ScrEff_FadeOut(w->crossFade, kTweenEaseOut, kRbrFadeOutFrames);
      // The fixed close-up stands for a leader without camera nodes. The captured screen hides the
      // scene until now, so the leader's own camera starts here, as the blur fades, and films the pose
      // until the result ends.
      rbrFixedCamera();
      workCameraResume();
      ism2SetCulling(false);
      if (leader != nullptr) rbrFaceFront(leader, motion);
      brStart(w->screen);
      QV_LOG_INFO("battle result: close-up camera");
      // This check serves the log alone and changes nothing in the sequence.
      if (const WorkCameraWork* c = workCameraGetWork();
          c != nullptr && c->bound != nullptr && c->bound == rbrModel(leader) && rbrHasCameraNodes(c->bound))
        QV_LOG_INFO("battle result: the leader's own camera films its pose");
      break;
    }
    case kRbrWaitKey: {
      if (!rbrScreenRuns(w)) break;
      if (leader == nullptr) {
        w->state = kRbrWaitMotionEnd;
        break;
      }
      IsmObject* model = rbrModel(leader);
      const RpgServices& s = rpgServices();
      // The victory voice is timed by a key in the motion. A passed key lets it play now, and so
      // does a motion with no key, meaning a missing service or a key frame of 0 or less. With a
      // key at frame 40, the state holds until the key count is no longer zero.
      const bool keyPassed = s.motionKeyCount != nullptr && s.motionKeyCount(model) != 0;
      const bool noKey = s.motionKeyFrame == nullptr || s.motionKeyFrame(model, 1) <= 0;
      if (keyPassed || noKey) {
        w->state = kRbrWaitMotionEnd;
        RpgActor* a = &leader->actor;
        // The voice is skipped when the actor's voices are off or one is already playing; the
        // state has moved on either way.
        if ((a->flags & kRpgActorVoicesOff) == 0 && !rpgUnitIsVoicePlaying(a->unit)) {
          const int32_t voice = rbResultVictoryVoice(rbMainGetResultRecord(), rbMainHasLeadEnemy());
          rpgUnitPlayBattleVoice(a->unit, voice);
          a->lastVoice = voice;
          QV_LOG_INFO("battle result: victory voice %d", voice);
        }
      } else if (rbrMotionEnded(leader)) {
        // The motion ended before its key came, so the sequence goes on without a voice.
        w->state = kRbrWaitMotionEnd;
      }
      break;
    }
    case kRbrWaitMotionEnd:
      if (rbrScreenRuns(w) && (leader == nullptr || rbrMotionEnded(leader))) w->state = kRbrPrepareNext;
      break;
    case kRbrPrepareNext:
      // The alternate scene surface is on from here until kRbrPoll turns it off, one state after
      // the final fade is created. If the screen ends in between, the win branch below turns it
      // off instead.
      grSetUseAltSceneSurface(1);
      if (rbrScreenRuns(w)) w->state = kRbrClose;
      break;
    case kRbrClose:
      if (!rbrScreenRuns(w)) break;
      w->state = kRbrPoll;
      // Once finalFade is set, rbResultIsClosing reports true.
      w->finalFade = CrossFade_Create(kRbrTopPriority);
      ScrEff_SetTween(w->finalFade, kTweenEaseOut, 1.0f, 0.0f, 0.0f);
      ScrEff_SetActive(w->finalFade, true);
      if (PruvTask** tasks = rbMainGetSubTasks(); tasks != nullptr && tasks[kRbTaskDraw] != nullptr)
        gameCoreKillTask(tasks[kRbTaskDraw]);
      break;
    case kRbrPoll:
      grSetUseAltSceneSurface(0);
      // The result is ignored because the call itself moves the state to kRbrWin when the screen
      // finishes.
      rbrScreenRuns(w);
      break;
    default:
      break;
  }
  // rbrTask stops stepping once the state is kRbrWin, so rbMainWin is called once per sequence.
  if (w->state == kRbrWin) {
    grSetUseAltSceneSurface(0);
    QV_LOG_INFO("battle result: victory sequence done");
    rbMainWin();
  }
}

void rbrTerm(PruvTask* task, RbResultWork* w) {
  for (PruvTask** e : {&w->blur, &w->crossFade, &w->finalFade}) {
    if (*e != nullptr) ScrEff_Kill(*e);
    *e = nullptr;
  }
  // The screen goes before rbSubTaskEnd receives w, since its work is embedded there.
  brDestroy(w->screen);
  w->screen = nullptr;
  workCameraReset();
  gameCoreStopJingle();
  rbSubTaskEnd(task, w);
}

int rbrTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbResultWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  if (mode == kPruvTaskCreate) rbrInit(w);
  else if (mode == kPruvTaskDestroy) rbrTerm(task, w);
  else if (w->state != kRbrWin) rbrStep(w);
  return kPruvRunChildren;
}

bool rbrCreateHook(BattleWork* battle) {
  return battle != nullptr && rbResultCreate(battle, &battle->subTasks[kRbTaskResult]) != nullptr;
}

}  // namespace

PruvTask* rbResultCreate(BattleWork* battle, PruvTask** handleSlot) {
  // An occupied slot is refused, so a second request while the sequence runs returns null and
  // leaves the running task alone.
  if (battle == nullptr || handleSlot == nullptr || *handleSlot != nullptr) return nullptr;
  return rbSubTaskCreate(battle, handleSlot, "RB_Result", kRbrKeyAndPriority, kRbrKeyAndPriority, rbrTask,
                         sizeof(RbResultWork));
}

RbResultWork* rbResultGetWork() { return static_cast<RbResultWork*>(rbSubTaskWork(kRbTaskResult)); }

bool rbResultIsClosing() {
  const RbResultWork* w = rbResultGetWork();
  return w != nullptr && w->finalFade != nullptr;
}

int32_t rbResultVictoryMotion(const RbBattleRewards* rewards) {
  return rewards != nullptr && rewards->grade == 2 ? kRbrMotionHard : kRbrMotionGood;
}

int32_t rbResultVictoryVoice(const RbBattleRewards* rewards, bool leadEnemy) {
  // Grade 2 is tested first, so a hard win over a leading enemy gives 65, not 67. A null record
  // falls through to the choice by enemy.
  if (rewards != nullptr && rewards->grade == 2) return 65;
  return leadEnemy ? 67 : 66;
}

void rbResultFillParts(BattleParts* parts) {
  if (parts == nullptr) return;
  parts->resultCreate = rbrCreateHook;
  parts->resultIsClosing = rbResultIsClosing;
}
