// The transformation, majesty transformation and aura sequences of a battle actor.

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/tables/DbTables.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbField.h"
#include "game/battle/RbParts.h"
#include "game/battle/RbScript.h"
#include "game/battle/RbSkillEffect.h"
#include "game/battle/RbSubTask.h"
#include "game/battle/RbTrans.h"
#include "game/battle/RbTurn.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/effect/ScrEffTasks.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/util/Tween.h"
#include "script/loader/Stcm2Loader.h"
#include "script/vm/Stcm2Image.h"

namespace {

constexpr int32_t kRbxThreadPriority = 100;
// A script that runs but never raises its variable, or a model switch that never starts, must not
// hold the battle.
constexpr float kRbxWaitFrames = 300.0f;
constexpr int32_t kRbxVoiceStart = 76;
constexpr int32_t kRbxVoiceDone = 77;
constexpr int32_t kRbxStatusNoLod = 19;
constexpr int32_t kRbxAuraMotion = 19;
constexpr int32_t kRbxAuraText = 7;
constexpr int32_t kRbxAssistPart = 30;
constexpr int32_t kRbxNoAssistChara = 6;
constexpr int32_t kRbxLoadPriority = 3;

Stcm2LoaderSlot* rbxScript(int32_t which) { return static_cast<Stcm2LoaderSlot*>(rbMainGetTransParts(which)); }

bool rbxRuns(Stcm2LoaderSlot* s) { return s != nullptr && stcm2LoaderGetState(s) == 3; }
bool rbxSettled(Stcm2LoaderSlot* s) { return s == nullptr || stcm2LoaderIsSettled(s); }
// A failed script counts as absent.
Stcm2LoaderSlot* rbxUsable(Stcm2LoaderSlot* s) { return s != nullptr && !stcm2LoaderIsFailed(s) ? s : nullptr; }

int32_t rbxPart(Stcm2LoaderSlot* s) {
  const void* p = stcm2LoaderFindGlobal(s, "nTransPart");
  int32_t v = 0;
  if (p != nullptr) v = *static_cast<const int32_t*>(p);
  return v;
}

void rbxNext(RbCharaWork* w, int32_t sub) {
  w->subState = sub;
  w->sequenceWait = 0.0f;
}

// True while the script runs and its progress is below `least`, within the bounded wait.
bool rbxWaitPart(RbCharaWork* w, Stcm2LoaderSlot* s, int32_t least) {
  if (!rbxRuns(s) || rbxPart(s) >= least) return false;
  w->sequenceWait += rbFrameStep();
  if (w->sequenceWait < kRbxWaitFrames) return true;
  QV_LOG_WARN("battle: the transformation script never reached part %d; the sequence goes on", least);
  return false;
}

bool rbxVoicesOff(const RbCharaWork* w) { return (w->actor.flags & kRpgActorVoicesOff) != 0; }

void rbxVoice(RbCharaWork* w, int32_t kind) {
  RpgUnit* u = w->actor.unit;
  rpgUnitStopVoice(u);
  if (!rbxVoicesOff(w) && rpgUnitPlayBattleVoice(u, kind)) w->actor.lastVoice = kind;
}

int32_t rbxPartySlot(const RbCharaWork* w) {
  for (int32_t slot = 0; slot < 4; ++slot) {
    if (rbCharaGetPartyBySlot(slot) == w) return slot;
  }
  return -1;
}

constexpr uint32_t kRbxAllLists = kRbCharaListBase | kRbCharaListA | kRbCharaListB | kRbCharaListC |
                                  kRbCharaListD | kRbCharaListE;

}  // namespace

TextureRecord* rbCharaReloadAssist(RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  BattleWork* bw = rbMainGetWork();
  const int32_t slot = rbxPartySlot(w);
  if (r == nullptr || bw == nullptr || slot < 0 || dbCharaGetId(r) == kRbxNoAssistChara) return nullptr;
  if (bw->assistTextures[slot] != nullptr) rpgServices().releaseTexture(bw->assistTextures[slot]);
  const int32_t value = dbCharaGetId(r) * 10 + (dbCharaIsTransformed(r) ? 1 : 0);
  bw->assistTextures[slot] = static_cast<TextureRecord*>(rbLoadParts(kRbxAssistPart, value));
  return bw->assistTextures[slot];
}

namespace {

bool rbxAssistReady(const RbCharaWork* w) {
  const BattleWork* bw = rbMainGetWork();
  const int32_t slot = rbxPartySlot(w);
  if (bw == nullptr || slot < 0 || bw->assistTextures[slot] == nullptr) return true;
  return rpgServices().textureUsable == nullptr || rpgServices().textureUsable(bw->assistTextures[slot]);
}

// sequenceSkipped: 0 none, kRbxSkipAsked while the turn's skip runs, kRbxSkipDone once the scene stopped.
constexpr uint8_t kRbxSkipDone = 1;
constexpr uint8_t kRbxSkipAsked = 2;

// The turn's scene skip: once the new form stands the turn may take a skip request; while the skip's
// steps run the sequence waits, then its scene stops. False when the sequence goes on this frame.
bool rbxSkipWaits(RbCharaWork* w, Stcm2LoaderSlot* s) {
  if (w->sequenceSkipped == kRbxSkipAsked) {
    if (rbTurnSkipBusy()) return true;
    rbCharaSkipSequence(w);
    return false;
  }
  if (w->sequenceSkipped == 0 && rbxRuns(s) && w->subState > 4 && rbTurnAcceptSkip()) {
    w->sequenceSkipped = kRbxSkipAsked;
    return true;
  }
  return false;
}

}  // namespace

void rbCharaSkipSequence(RbCharaWork* w) {
  if (w == nullptr || w->sequenceSkipped == kRbxSkipDone) return;
  w->sequenceSkipped = kRbxSkipDone;
  Stcm2LoaderSlot* s = rbxUsable(rbxScript(0));
  if (s != nullptr && rbxRuns(s)) stcm2LoaderStop(s, w->subState != 7);
  QV_LOG_INFO("battle: transformation scene skipped at sub-state %d", w->subState);
}

bool rbCharaTransformStep(RbCharaWork* w) {
  if (w == nullptr) return false;
  if (rbCameraIsMoving()) return true;
  if ((w->flags & kRbCharaMajesty) != 0) return rbCharaMajestyStep(w);
  Stcm2LoaderSlot* const raw = rbxScript(0);
  if (rbxSkipWaits(w, raw)) return true;
  Stcm2LoaderSlot* const s = w->sequenceSkipped == kRbxSkipDone ? nullptr : rbxUsable(raw);
  RpgUnit* u = w->actor.unit;
  stChara* r = rbCharaGetRecord(w);
  switch (w->subState) {
    case 0:
      if (!rbxSettled(raw)) return true;
      rbMotionListRelease(w, kRbListBase);
      if (s != nullptr) {
        const bool transformed = rbCharaIsTransformed(w);
        rbDrawStartThread(s, transformed ? "main_TransFree" : "main_TransStart", kRbxThreadPriority);
        rbFxReset(s);
        rbFxAddUnit(s, w, kRbFxShoot);
        stcm2LoaderSetGlobalInt(s, "nTransPart", 0);
      }
      rpgUnitStopVoice(u);
      if (u != nullptr && r != nullptr && dbCharaHasStatus(r, kRbxStatusNoLod)) {
        u->noLodLock = 1;
        rpgUnitSetNoLod(u, false);
      }
      rbScriptSetSceneMode(true);
      QV_LOG_INFO("battle: actor %d starts to %s", r != nullptr ? dbCharaGetId(r) : -1,
                  rbCharaIsTransformed(w) ? "turn back" : "transform");
      rbxNext(w, 1);
      return true;
    case 1:
      if (rbxWaitPart(w, s, 1)) return true;
      if (!rbCharaIsTransformed(w)) rbxVoice(w, kRbxVoiceStart);
      rbxNext(w, 2);
      [[fallthrough]];
    case 2: {
      const uint32_t target = rbCharaIsTransformed(w) ? 0u : 1u;
      if (u != nullptr) {
        if (target == 0) rpgUnitLoadNormalModel(u, kRpgLoadBasicMotions, kRbxLoadPriority);
        else rpgUnitLoadAlternateModel(u, kRbxLoadPriority);
      }
      if (u != nullptr && u->loadingSet == target) {
        rbxNext(w, 3);
        return true;
      }
      w->sequenceWait += rbFrameStep();
      if (w->sequenceWait < kRbxWaitFrames) return true;
      QV_LOG_WARN("battle: actor %d cannot switch its model; it stays as it was",
                  r != nullptr ? dbCharaGetId(r) : -1);
      if (s != nullptr && rbxRuns(s)) stcm2LoaderStop(s, true);
      rbxNext(w, 7);
      return true;
    }
    case 3:
      if (rpgUnitIsLoading(u) || rbxWaitPart(w, s, 2)) return true;
      rbCharaSetIdleMotion(w);
      rbCharaReleaseMotionSets(w);
      rbxNext(w, 4);
      return true;
    case 4:
      if (rpgUnitIsVoicePlaying(u) || !rbCharaPrepare(w)) return true;
      rbxNext(w, 5);
      rpgUnitShow(u);
      w->flags &= ~kRbxAllLists;
      stcm2LoaderSetGlobalInt(s, "nTransPart", 3);
      if (rbxRuns(s) && rbCharaIsTransformed(w)) rbxVoice(w, kRbxVoiceDone);
      return true;
    case 5:
      if (rbxWaitPart(w, s, 4)) return true;
      rbCharaReloadAssist(w);
      rbMotionListRequest(w, kRbListA);
      rbMotionListRequestOptional(w);
      rbxNext(w, 6);
      return true;
    case 6: {
      const bool lists = rbMotionListIsLoading(w, kRbListA) || rbMotionListIsLoading(w, kRbListB);
      bool script = rbxRuns(s) && !rbFxIsDone(s);
      if (script) {
        w->sequenceWait += rbFrameStep();
        if (w->sequenceWait >= kRbxWaitFrames) {
          QV_LOG_WARN("battle: the transformation script never ended; the sequence goes on");
          script = false;
        }
      }
      if (lists || !rbxAssistReady(w) || script || rpgUnitIsVoicePlaying(u)) return true;
      stcm2LoaderSetGlobalInt(s, "nTransPart", 6);
      rbxNext(w, 7);
      rbCharaSetIdleMotion(w);
      rbCharaReleaseExtraMotions(w);
      if (rbTurnGetWork() != nullptr && rbxRuns(s) && rbCharaIsTransformed(w)) {
        CrossFade_Start(kTweenEaseOut, 30.0f, 0x7fffffff);
        rbTurnResetAfterSkip();
        rbScriptSetSceneMode(true);
      }
      return true;
    }
    default:
      rbScriptSetSceneMode(false);
      rpgActorSyncPosition(&w->actor);
      if (u != nullptr && r != nullptr && dbCharaHasStatus(r, kRbxStatusNoLod)) {
        u->noLodLock = 0;
        rpgUnitUpdateNoLod(u);
      }
      QV_LOG_INFO("battle: actor %d %s its transformation", r != nullptr ? dbCharaGetId(r) : -1,
                  rbCharaIsTransformed(w) ? "ends" : "is out of");
      w->sequenceSkipped = 0;
      return false;
  }
}

bool rbCharaMajestyStep(RbCharaWork* w) {
  if (w == nullptr) return false;
  Stcm2LoaderSlot* const raw = rbxScript(0);
  Stcm2LoaderSlot* const s = rbxUsable(raw);
  RbCharaWork* p = w->partner;
  switch (w->subState) {
    case 0:
      if (!rbxSettled(raw)) return true;
      rbMotionListRelease(w, kRbListBase);
      if (s != nullptr) {
        rbDrawStartThread(s, "main_TransMaje", kRbxThreadPriority);
        rbFxReset(s);
        rbFxAddUnit(s, w, kRbFxShoot);
        stcm2LoaderSetGlobalInt(s, "nTransPart", 0);
        stcm2LoaderSetGlobalFloat(s, "fTransMajeScale", std::max(w->actor.radius, 1.0f));
      }
      rbScriptSetSceneMode(true);
      rbxNext(w, 1);
      return true;
    case 1:
      if (rbxWaitPart(w, s, 1)) return true;
      rbxNext(w, 2);
      return true;
    case 2:
      rbxNext(w, 3);
      return true;
    case 3:
      if (rbxWaitPart(w, s, 2)) return true;
      rbCharaSetIdleMotion(w);
      rbCharaReleaseMotionSets(w);
      rbxNext(w, 4);
      return true;
    case 4: {
      if (p != nullptr && !rbCharaIsStanding(p)) return true;
      if (p != nullptr) {
        rbCharaWake(p);
        rbCharaClearSpawnFlags(p);
      }
      if (rbMainGetParts().drawRemove != nullptr) rbMainGetParts().drawRemove(w);
      rbxNext(w, 5);
      if (p != nullptr) {
        float x, y, z, rx, ry, rz;
        rpgActorGetPos(&w->actor, &x, &y, &z);
        rpgActorGetRot(&w->actor, &rx, &ry, &rz);
        rpgActorSetPos(&p->actor, x, y, z);
        rpgActorSetRot(&p->actor, rx, ry, rz, true);
        p->actor.storedPosition[0] = x;
        p->actor.storedPosition[1] = y;
        p->actor.storedPosition[2] = z;
      }
      rbScriptSetSceneMode(false);
      rbScriptSetSceneMode(true);
      w->flags &= ~kRbxAllLists;
      stcm2LoaderSetGlobalInt(s, "nTransPart", 3);
      return true;
    }
    case 5:
      if (rbxWaitPart(w, s, 4)) return true;
      if (p != nullptr) {
        rbMotionListRequest(p, kRbListA);
        rbMotionListRequestOptional(p);
      }
      rbxNext(w, 6);
      return true;
    case 6:
      if (rbxRuns(s) && !rbFxIsDone(s)) {
        w->sequenceWait += rbFrameStep();
        if (w->sequenceWait < kRbxWaitFrames) return true;
        QV_LOG_WARN("battle: the majesty script never ended; the sequence goes on");
      }
      stcm2LoaderSetGlobalInt(s, "nTransPart", 6);
      rbxNext(w, 7);
      rbCharaSetIdleMotion(w);
      rbCharaReleaseExtraMotions(w);
      return true;
    default:
      rbScriptSetSceneMode(false);
      return false;
  }
}

bool rbCharaAuraStep(RbCharaWork* w) {
  if (w == nullptr) return false;
  if (rbCameraIsMoving()) return true;
  Stcm2LoaderSlot* const raw = rbxScript(1);
  Stcm2LoaderSlot* const s = rbxUsable(raw);
  stChara* r = rbCharaGetRecord(w);
  switch (w->subState) {
    case 0: {
      if (r != nullptr && dbCharaHasAura(r)) {
        dbCharaSetAura(r, false);
        QV_LOG_INFO("battle: actor %d drops its aura", dbCharaGetId(r));
        rbxNext(w, 7);
        return false;
      }
      if (!rbxSettled(raw)) return true;
      if (!rpgActorIsMotionReady(&w->actor, kRbxAuraMotion)) {
        // A motion that never loads must not hold the battle: the scene goes on without its pose.
        w->sequenceWait += rbFrameStep();
        if (w->sequenceWait < kRbxWaitFrames) return true;
        QV_LOG_WARN("battle: actor %d's aura motion never came in; the aura goes on without it",
                    r != nullptr ? dbCharaGetId(r) : -1);
      }
      rbSkillNameShow(dbGetStrBattle(kRbxAuraText), 180.0f);
      if (s != nullptr) {
        rbDrawStartThread(s, "main", kRbxThreadPriority);
        rbFxReset(s);
        stcm2LoaderSetGlobalInt(s, "g_IsTransAuraStartTiming", 0);
        float pos[3];
        rpgActorGetPos(&w->actor, &pos[0], &pos[1], &pos[2]);
        if (void* hit = stcm2LoaderFindGlobal(s, "HitPos")) {
          // Only as far as the script's export holds three floats.
          const Stcm2Image* image = stcm2LoaderGetImage(s);
          const int32_t n = image != nullptr ? image->findExport("HitPos") : -1;
          uint32_t bytes = 0;
          if (n >= 0 && image->dataObject(image->exportOffset(n), nullptr, nullptr, &bytes) && bytes >= 12)
            std::memcpy(hit, pos, 12);
        }
        rbFxAddUnit(s, w, kRbFxShoot);
        rbFxAddUnit(s, w, kRbFxHit);
      }
      rpgUnitStopVoice(w->actor.unit);
      rbScriptSetSceneMode(true);
      QV_LOG_INFO("battle: actor %d raises its aura", r != nullptr ? dbCharaGetId(r) : -1);
      rbxNext(w, 6);
      return true;
    }
    case 6: {
      int32_t timing = 0;
      if (const void* p = stcm2LoaderFindGlobal(s, "g_IsTransAuraStartTiming")) timing = *static_cast<const int32_t*>(p);
      if (timing != 0) {
        if (r != nullptr) dbCharaSetAura(r, true);
        stcm2LoaderSetGlobalInt(s, "g_IsTransAuraStartTiming", 0);
      }
      if (rbxRuns(s)) {
        w->sequenceWait += rbFrameStep();
        if (w->sequenceWait < kRbxWaitFrames) return true;
        QV_LOG_WARN("battle: the aura script never ended; the sequence goes on");
        stcm2LoaderStop(s, true);
      }
      // Without a script (or one that never said when) the aura still comes on.
      if (r != nullptr && !dbCharaHasAura(r) && (s == nullptr || w->sequenceWait >= kRbxWaitFrames))
        dbCharaSetAura(r, true);
      rbCharaSetIdleMotion(w);
      if (rbTurnGetWork() != nullptr) rbTurnResetAfterSkip();
      rbScriptSetSceneMode(false);
      rbxNext(w, 7);
      return true;
    }
    default:
      rbScriptSetSceneMode(false);
      return false;
  }
}
