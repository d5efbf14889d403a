// RB_SkillEffect: one action played by its skill's effect script, its hits shown pass by pass; and the
// turn's effect seam, which creates, plays, feeds and ends these effects.

#include "game/battle/RbSkillEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbChara.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbRecords.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbField.h"
#include "game/battle/RbParts.h"
#include "game/battle/RbScript.h"
#include "game/battle/RbSubTask.h"
#include "game/battle/RbTurn.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgUnit.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/loader/Stcm2Loader.h"
#include "script/vm/Stcm2Image.h"

namespace {

// Plays a battle action as a skill effect held in a task slot and paces how the calculation's hit
// passes appear. The turn drives it through seam calls: prepare takes a slot and starts the script
// load, run starts the action once the load has settled and then reports whether it is over, and
// release lets the slot go. Meanwhile counted hits raise passesRequested, and the task's step
// raises passesShown until the two meet, then ends the calculation. The counters, state and flags
// in RbSkillEffectWork tie these paths together. A smaller task times the skill-name banner.
constexpr int32_t kRbfxPriority = 9500;
constexpr int32_t kRbfxThreadPriority = 100;

RbSkillEffectShow g_rbfxShow;

// Slot numbers start at 1 so that 0 can mean "no effect". Anything outside 1 to
// kRbSkillEffectCount gives null, which is what lets the public functions answer neutrally for a
// bad slot.
PruvTask** rbfxHandle(int32_t slot) {
  PruvTask** table = rbMainGetSubTasks();
  if (table == nullptr || slot < 1 || slot > kRbSkillEffectCount) return nullptr;
  return &table[kRbTaskSkillEffectFirst + slot - 1];
}

// The handle is checked before the work is asked for, so an empty slot gives null. Callers test
// this result instead of tracking which slots are live.
RbSkillEffectWork* rbfxWork(int32_t slot) {
  PruvTask** h = rbfxHandle(slot);
  if (h == nullptr || *h == nullptr) return nullptr;
  return static_cast<RbSkillEffectWork*>(rbSubTaskWork(kRbTaskSkillEffectFirst + slot - 1));
}

// These kinds skip the cost check and the file size lookup in rbSkillEffectPrepare, so their
// request keeps size 0 and no script is loaded for them.
bool rbfxSpecial(const stSkill* skill) {
  const int32_t kind = dbSkillGetAttackKind(skill);
  return kind == 9 || kind == 10;
}

// An effect made by rbSkillEffectCreateFor acts for its record. When that record has no actor in
// the battle, the turn's actor stands in, as it does for ordinary effects.
RbCharaWork* rbfxAttacker(const RbSkillEffectWork* w) {
  if ((w->flags & kRbFxForRecord) != 0) {
    if (RbCharaWork* a = rbCharaFindByRecord(w->record)) return a;
  }
  return rbTurnGetActor();
}

// The three-float global "HitPos" when the script holds room for all three.
void rbfxWriteHitPos(Stcm2LoaderSlot* script, const float pos[3]) {
  const Stcm2Image* image = stcm2LoaderGetImage(script);
  if (image == nullptr) return;
  // The export must be data of at least 12 bytes, three floats of 4, because the copy below writes
  // that much into the script's own memory. A script without the global is left alone.
  const int32_t n = image->findExport("HitPos");
  uint32_t bytes = 0;
  if (n < 0 || !image->isDataExport(n) || !image->dataObject(image->exportOffset(n), nullptr, nullptr, &bytes) ||
      bytes < 12u)
    return;
  if (void* p = stcm2LoaderFindGlobal(script, "HitPos")) std::memcpy(p, pos, 12);
}

void rbfxShowResult(RbCalcResult* r, RbCharaWork* actor, int32_t style) {
  if (g_rbfxShow.result != nullptr) g_rbfxShow.result(r, actor, style);
}

// The cost is paid here, when the action starts; rbSkillEffectPrepare only checks that it can be
// paid. Without an attacker nothing is begun and nothing is paid. Only the flags, record and skill
// of the work are read, so a work on the stack will do.
void rbfxBeginAction(RbSkillEffectWork* w) {
  RbCharaWork* attacker = rbfxAttacker(w);
  if (attacker == nullptr || attacker->actor.unit == nullptr) return;
  rbCalcBeginAction(attacker->actor.unit, w->skill);
  // A charged attack carries its charge as the group boost of its skill.
  if (const RbTurnWork* t = rbTurnGetWork(); t != nullptr && t->commandKind == kRbCmdCharge)
    rbCalcSetGroupBoost(attacker->actor.unit->turnWord);
  rpgUnitPaySkill(attacker->actor.unit, w->skill, nullptr);
}

// Finds the slot number for the log. A work that is in no slot, such as one stepped directly,
// gives 0.
int32_t rbfxSlotOfWork(const RbSkillEffectWork* w) {
  for (int32_t s = 1; s <= kRbSkillEffectCount; ++s) {
    if (rbfxWork(s) == w) return s;
  }
  return 0;
}

// Steps the effect each run and ends its task once two things hold: the state is finished and a
// release was asked for. Either alone keeps the task, so the turn can still query a finished
// effect and an early release does not cut off its passes.
int rbfxTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbSkillEffectWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  if (mode == kPruvTaskDestroy) {
    if (w->script != nullptr) {
      // The drawing side must drop the script before the loader releases it, or it would be left
      // holding a released one. rbSkillEffectEnd keeps the same order.
      rbDrawForget(w->script);
      stcm2LoaderRelease(w->script);
      w->script = nullptr;
    }
    w->skill = nullptr;
    rbSubTaskEnd(task, w);
  } else if (mode >= kPruvTaskRun) {
    rbSkillEffectStep(w);
    if (w->state == kRbFxFinished && (w->flags & kRbFxReleaseAsked) != 0) {
      const bool running = w->script != nullptr && !stcm2LoaderIsFinished(w->script);
      // A script may outlive the calculation, for example to finish its visuals, so it gets a
      // grace time. With a frame step of 1.0 the timer climbs from 0 to 301 before the task is
      // killed with the script still running.
      if (running && w->releaseTimer <= kRbSkillEffectReleaseFrames) {
        w->releaseTimer += rbFrameStep();
      } else {
        if (running) QV_LOG_WARN("battle: skill effect script cut off after %.0f frames", w->releaseTimer);
        m->KillTask(task);
      }
    }
  }
  return kPruvRunChildren;
}

// ---- The turn's seam ----

int32_t rbfxSlotOf(const RbSkillSlot* s) {
  // The effect field carries a slot number cast to a pointer, not an address, so it must not be
  // dereferenced. Null and slot 0 are the same value and both mean no effect.
  return s != nullptr ? static_cast<int32_t>(reinterpret_cast<intptr_t>(s->effect)) : 0;
}

// False refuses the skill; true with a null effect lets the action go ahead without a task. That
// second case covers a skill whose script file is absent and also a failed creation, since slot 0
// is stored as null.
bool rbfxSeamPrepare(RbSkillSlot* s) {
  if (s->user == nullptr || s->skill == nullptr || dbSkillIsEmpty(s->skill)) return false;
  RbSkillEffectRequest req;
  if (!rbSkillEffectPrepare(s->skill, &req, nullptr)) {
    // A skill that can be paid but has no script plays without one.
    const bool scriptMissing = req.skill == s->skill;
    if (!scriptMissing) return false;
    s->effect = nullptr;
    return true;
  }
  const int32_t slot = rbSkillEffectCreate(s->skill, nullptr);
  s->effect = reinterpret_cast<void*>(static_cast<intptr_t>(slot));
  return true;
}

// Nothing happens at this point: rbfxSeamRun begins the action itself, because it has to wait
// until the script load has settled.
void rbfxSeamStart(RbSkillSlot*) {}

// The acting actor first and the other shooters after it as non-hit units, the targets as hit units;
// targets join the calculation. The turn's shooter is the unit the actor aims at, so the actor itself
// leads the list: the effect script plays the acting actor's motion from its first entry.
void rbfxFeed(int32_t slot, RpgUnit* user, RpgUnit* shooter, const RbTargetList* area, const RbTargetList* targets) {
  rbSkillEffectClearList(slot, kRbFxShoot);
  rbSkillEffectClearList(slot, kRbFxHit);
  if (RbCharaWork* a = rbCharaFindByUnit(user)) rbSkillEffectAddUnit(slot, a, kRbFxShoot);
  if (RbCharaWork* a = rbCharaFindByUnit(shooter)) rbSkillEffectAddUnit(slot, a, kRbFxShoot);
  for (int32_t i = 0; area != nullptr && i < area->count && i < kRbTargetMax; ++i) {
    // The shooter was added just above, so it is skipped here to keep it from entering the list a
    // second time.
    if (area->units[i] == shooter) continue;
    if (RbCharaWork* a = rbCharaFindByUnit(area->units[i])) rbSkillEffectAddUnit(slot, a, kRbFxShoot);
  }
  for (int32_t i = 0; targets != nullptr && i < targets->count && i < kRbTargetMax; ++i) {
    if (RbCharaWork* a = rbCharaFindByUnit(targets->units[i])) rbSkillEffectAddUnit(slot, a, kRbFxHit);
  }
}

void rbfxLogUse(RpgUnit* user, const stSkill* skill, int32_t targets, int32_t slot) {
  QV_LOG_INFO("battle: %s uses %s on %d targets (skill effect %d)", dbCharaGetName(rpgUnitGetRecord(user)),
              dbSkillGetName(skill), targets, slot);
}

// Answers true once the action is over and false while it loads or plays. The start is done once,
// guarded by kRbFxPlayed, so further calls only look at the state.
bool rbfxSeamRun(RbSkillSlot* s, RpgUnit* shooter, const RbTargetList* area, const RbTargetList* targets) {
  const int32_t slot = rbfxSlotOf(s);
  RbSkillEffectWork* w = rbfxWork(slot);
  RpgUnit* user = s->user != nullptr ? s->user->actor.unit : nullptr;
  if (w == nullptr) {
    // No effect (no script file, or every slot taken): the whole action as one final pass.
    if (s->effect != nullptr || user == nullptr) return true;
    // A temporary work on the stack lets the normal pass display serve an action without a task.
    // The order matters: begin, add targets, run the whole calculation, show it, and only then end
    // it, because ending forgets the targets.
    RbSkillEffectWork bare{};
    bare.skill = s->skill;
    bare.state = kRbFxPlaying;
    rbfxBeginAction(&bare);
    for (int32_t i = 0; targets != nullptr && i < targets->count && i < kRbTargetMax; ++i)
      rbCalcAddTarget(targets->units[i]);
    rbfxLogUse(user, s->skill, targets != nullptr ? targets->count : 0, 0);
    rbCalcRunAction();
    bare.flags |= kRbFxFinalPass;
    // Both counters are set to 1 so that this single pass counts as the first one, which is the
    // condition for the element markers in rbSkillEffectShowPass.
    bare.passesRequested = bare.passesShown = 1;
    rbSkillEffectShowPass(&bare);
    rbCalcEndAction();
    return true;
  }
  if ((w->flags & kRbFxPlayed) == 0) {
    // The targets are not fed until the load settles, since the script's unit lists can be filled
    // only on a loaded script.
    if (w->state == kRbFxLoading) return false;
    RbCharaWork* hit = targets != nullptr && targets->count > 0 ? rbCharaFindByUnit(targets->units[0]) : nullptr;
    if (w->state == kRbFxCreated) {
      // No script: begin, feed and complete at once.
      w->flags |= kRbFxPlayed;
      w->state = kRbFxPlaying;
      rbfxBeginAction(w);
      rbfxFeed(slot, user, shooter, area, targets);
      for (int32_t i = 0; targets != nullptr && i < targets->count && i < kRbTargetMax; ++i)
        rbCalcAddTarget(targets->units[i]);
      if (user != nullptr) rbfxLogUse(user, s->skill, targets != nullptr ? targets->count : 0, slot);
      // This runs the calculation and shows it as the final pass at once, but leaves the state at
      // ending. The task's next step ends the calculation and marks the effect finished.
      rbSkillEffectEnd(slot);
    } else {
      if (!rbSkillEffectPlay(slot, hit)) {
        rbSkillEffectEnd(slot);
      } else {
        // Feeding comes after a successful play, because play resets the script's effect data and
        // begins the calculation that the targets are added to.
        rbfxFeed(slot, user, shooter, area, targets);
        if (user != nullptr) rbfxLogUse(user, s->skill, targets != nullptr ? targets->count : 0, slot);
      }
    }
  }
  return rbSkillEffectIsFinished(slot);
}

// An effect that never played has no passes to wait for and is killed directly. A played one is
// only marked, and its task goes away after it finishes.
void rbfxSeamRelease(RbSkillSlot* s) {
  const int32_t slot = rbfxSlotOf(s);
  RbSkillEffectWork* w = rbfxWork(slot);
  if (w == nullptr) return;
  if ((w->flags & kRbFxPlayed) == 0) rbSkillEffectKill(slot);
  else rbSkillEffectRelease(slot);
}

}  // namespace

// Replaces the whole set of display callbacks, so entries left null in the new set go silent even
// if the previous set had them.
void rbSkillEffectSetShow(const RbSkillEffectShow& show) { g_rbfxShow = show; }

// Fills the request and tells whether an effect can be made. The cost is checked first, then the
// skill's id and path, then the file's size. On failure request->skill tells the reasons apart: it
// is set only when the missing or empty script file was the sole obstacle.
bool rbSkillEffectPrepare(const stSkill* skill, RbSkillEffectRequest* request, stChara* record) {
  if (request == nullptr) return false;
  // Clearing first keeps request->skill null on the earlier refusals; rbfxSeamPrepare reads it
  // even after a false answer.
  std::memset(request, 0, sizeof *request);
  if (skill == nullptr) return false;
  RbCharaWork* a = rbTurnGetActor();
  const bool special = rbfxSpecial(skill);
  if (a != nullptr && !special && a->actor.unit != nullptr) {
    // A given record replaces the one of the acting unit in the cost check, though the unit itself
    // remains the turn's actor.
    const stChara* check = record != nullptr ? record : rpgUnitGetRecord(a->actor.unit);
    if (!rpgUnitCanAffordSkill(a->actor.unit, check, skill)) return false;
    // These two conditions block only skills with a cost; a skill that costs nothing passes them.
    if (dbSkillGetCost(skill) != 0 && (rbCharaHasStatus(a, 2) || rpgUnitOpponentHasAbility56(a->actor.unit)))
      return false;
  }
  if (dbSkillGetId(skill) == 0) return false;
  int32_t volume = 0;
  if (!pathSkill(skill, &volume, request->path, static_cast<int32_t>(sizeof request->path))) return false;
  request->volume = volume;
  if (!special) {
    request->size = fsoGetFileSize(volume, request->path);
    if (request->size == 0) {
      // Marks a skill that could be paid for but has no script (see the seam).
      request->skill = skill;
      return false;
    }
  }
  request->skill = skill;
  return true;
}

// Takes the first free entry and returns its number from 1, or 0 on failure. Preparation runs
// again here, so a caller need not have called it, and nothing is created for a skill that is
// refused.
int32_t rbSkillEffectCreate(const stSkill* skill, stChara* record) {
  RbSkillEffectRequest req;
  if (!rbSkillEffectPrepare(skill, &req, record)) return 0;
  BattleWork* battle = rbMainGetWork();
  PruvTask** table = rbMainGetSubTasks();
  if (battle == nullptr || table == nullptr) return 0;
  for (int32_t i = 0; i < kRbSkillEffectCount; ++i) {
    PruvTask** handle = &table[kRbTaskSkillEffectFirst + i];
    if (*handle != nullptr) continue;
    if (rbSubTaskCreate(battle, handle, "RB_SkillEffect", kRbfxPriority, kRbfxPriority, rbfxTask,
                        sizeof(RbSkillEffectWork)) == nullptr)
      return 0;
    auto* w = static_cast<RbSkillEffectWork*>(rbSubTaskWork(kRbTaskSkillEffectFirst + i));
    if (w == nullptr) return 0;
    w->skill = skill;
    w->request = req;
    // A size of 0 or of 4194304 bytes and up starts no load and leaves the state as created, so
    // the action is later completed at once instead of waiting for a script.
    if (req.size >= 1 && req.size < static_cast<uint64_t>(kRbSkillEffectScriptMax)) {
      w->state = kRbFxLoading;
      w->script = stcm2LoaderLoad(req.volume, req.path, 2, 3);
    }
    return i + 1;
  }
  QV_LOG_WARN("battle: every skill-effect slot is taken");
  return 0;
}

// The record is attached after creation and changes who attacks: from then on rbfxAttacker looks
// the record up first. If creation fails, the work is null and 0 is returned.
int32_t rbSkillEffectCreateFor(stChara* record, const stSkill* skill) {
  const int32_t slot = rbSkillEffectCreate(skill, record);
  if (RbSkillEffectWork* w = rbfxWork(slot)) {
    w->flags |= kRbFxForRecord;
    w->record = record;
    w->startSkill = skill;
  }
  return slot;
}

RbSkillEffectWork* rbSkillEffectGetWork(int32_t slot) { return rbfxWork(slot); }
const stSkill* rbSkillEffectGetSkill(int32_t slot) {
  const RbSkillEffectWork* w = rbfxWork(slot);
  return w != nullptr ? w->skill : nullptr;
}
stChara* rbSkillEffectGetRecord(int32_t slot) {
  const RbSkillEffectWork* w = rbfxWork(slot);
  return w != nullptr && (w->flags & kRbFxForRecord) != 0 ? w->record : nullptr;
}

// Counts the hits of the skill in the running calculation, not of the slot's own skill, which only
// has to exist. For example, 3 hits plus 2 alternate ones give 5 when the alternate hits are in
// use.
int32_t rbSkillEffectGetHitTotal(int32_t slot) {
  if (rbfxWork(slot) == nullptr) return 0;
  const RbCalcWork* c = rbCalcGetWork();
  const stSkill* skill = c != nullptr ? c->skill : nullptr;
  if (skill == nullptr) return 0;
  int32_t n = dbSkillGetHitCount(skill);
  if (rbCalcUsesAltHits()) n += dbSkillGetHitCount2(skill);
  return n;
}

// Starts a load for an effect that knows its file but holds no script. Refusing when one is
// already held keeps that script from being overwritten and lost.
bool rbSkillEffectLoad(int32_t slot) {
  RbSkillEffectWork* w = rbfxWork(slot);
  if (w == nullptr || w->script != nullptr || w->request.size == 0) return false;
  w->state = kRbFxLoading;
  w->script = stcm2LoaderLoad(w->request.volume, w->request.path, 2, 3);
  return w->script != nullptr;
}

// True as soon as a script file is known, loaded or not. rbSkillEffectIsRequested needs a loader
// slot as well, and rbSkillEffectIsLoaded also needs the load to have settled, which includes a
// load that failed.
bool rbSkillEffectHasScript(int32_t slot) {
  const RbSkillEffectWork* w = rbfxWork(slot);
  return w != nullptr && (w->script != nullptr || w->request.size != 0);
}
bool rbSkillEffectIsRequested(int32_t slot) {
  const RbSkillEffectWork* w = rbfxWork(slot);
  return w != nullptr && w->script != nullptr;
}
bool rbSkillEffectIsLoaded(int32_t slot) {
  const RbSkillEffectWork* w = rbfxWork(slot);
  return w != nullptr && w->script != nullptr && w->state != kRbFxLoading;
}

void rbSkillEffectClearList(int32_t slot, int32_t list) {
  if (!rbSkillEffectIsLoaded(slot) || (list != kRbFxShoot && list != kRbFxHit)) return;
  rbFxClearList(rbfxWork(slot)->script, list);
}

bool rbSkillEffectAddUnit(int32_t slot, RbCharaWork* actor, int32_t list) {
  if (actor == nullptr || (list != kRbFxShoot && list != kRbFxHit)) return false;
  RbSkillEffectWork* w = rbfxWork(slot);
  if (w == nullptr) return false;
  if (rbSkillEffectIsLoaded(slot)) rbFxAddUnit(w->script, actor, list);
  // The calculation gets its target even when no script is loaded, so an effect without visuals
  // still hits the right units.
  if (list == kRbFxHit) return rbCalcAddTarget(actor->actor.unit);
  return true;
}

// Starts the script's main thread and then the action. Up to the thread's start a failure returns
// false with state and flags unchanged and no cost paid.
bool rbSkillEffectPlay(int32_t slot, RbCharaWork* hitActor) {
  if (!rbSkillEffectIsLoaded(slot)) return false;
  RbSkillEffectWork* w = rbfxWork(slot);
  if (stcm2LoaderIsFailed(w->script)) return false;
  if (rbDrawStartThread(w->script, "main", kRbfxThreadPriority) < 0) return false;
  w->flags |= kRbFxPlayed;
  w->state = kRbFxPlaying;
  rbFxReset(w->script);
  if (const RbScriptControlWork* c = rbScriptGetControl()) stcm2LoaderSetGlobalInt(w->script, "CameraID", c->cameraThread);
  // Without an attacker the script still plays, but no calculation is begun and HitPos stays as
  // the script has it.
  if (rbfxAttacker(w) == nullptr) return true;
  if (hitActor != nullptr) {
    float pos[3] = {};
    rpgActorGetPos(&hitActor->actor, &pos[0], &pos[1], &pos[2]);
    rbfxWriteHitPos(w->script, pos);
  }
  rbfxBeginAction(w);
  return true;
}

// Concerns only the script: it ended, or it reported itself done. Passes may still be waiting to
// show; rbSkillEffectIsFinished answers for those and for the calculation as well.
bool rbSkillEffectIsDone(int32_t slot) {
  const RbSkillEffectWork* w = rbfxWork(slot);
  if (w == nullptr || w->script == nullptr) return true;
  return stcm2LoaderIsFinished(w->script) || rbFxIsDone(w->script);
}

bool rbSkillEffectIsFinished(int32_t slot) {
  const RbSkillEffectWork* w = rbfxWork(slot);
  return w == nullptr || w->state == kRbFxFinished;
}

void rbSkillEffectRelease(int32_t slot) {
  if (RbSkillEffectWork* w = rbfxWork(slot)) w->flags |= kRbFxReleaseAsked;
}

// Cuts an effect short without losing results. The script goes in any state, but the calculation
// is completed only from the playing state, so a second call does not show the final pass again.
void rbSkillEffectEnd(int32_t slot) {
  RbSkillEffectWork* w = rbfxWork(slot);
  if (w == nullptr) return;
  if (w->script != nullptr) {
    rbDrawForget(w->script);
    stcm2LoaderRelease(w->script);
    w->script = nullptr;
  }
  if (w->state != kRbFxPlaying) return;
  w->state = kRbFxEnding;
  // A round already computed for a hit query has to be shown and applied before the rest of the
  // action is run over it.
  if ((w->flags & kRbFxPassWaiting) != 0) rbSkillEffectShowPass(w);
  rbCalcRunAction();
  w->flags |= kRbFxFinalPass;
  rbSkillEffectShowPass(w);
}

void rbSkillEffectEndAll(bool onlyDone) {
  for (int32_t s = 1; s <= kRbSkillEffectCount; ++s) {
    const RbSkillEffectWork* w = rbfxWork(s);
    if (w == nullptr || (w->flags & kRbFxPlayed) == 0) continue;
    if (onlyDone && !rbSkillEffectIsDone(s)) continue;
    rbSkillEffectEnd(s);
  }
}

// Ends the task without completing the calculation or showing passes; the destroy branch of
// rbfxTask releases the script.
void rbSkillEffectKill(int32_t slot) {
  PruvTask** h = rbfxHandle(slot);
  PruvTaskManager* m = gtfGetManager();
  if (h != nullptr && *h != nullptr && m != nullptr) m->KillTask(*h);
}

bool rbSkillEffectWantsCameraLook(int32_t slot) {
  const RbSkillEffectWork* w = rbfxWork(slot);
  if (w == nullptr || w->script == nullptr) return false;
  const auto* v = static_cast<const int32_t*>(stcm2LoaderFindGlobal(w->script, "EffectCameraLookTarget"));
  return v != nullptr && *v != 0;
}

// The turn may still name a slot whose task has gone, so the work is checked too and 0 is returned
// in that case.
int32_t rbSkillEffectCurrent() {
  const RbTurnWork* t = rbTurnGetWork();
  if (t == nullptr || t->effect == nullptr) return 0;
  const int32_t slot = rbfxSlotOf(t->effect);
  return rbfxWork(slot) != nullptr ? slot : 0;
}

void rbSkillEffectCountHit() {
  RbSkillEffectWork* w = rbfxWork(rbSkillEffectCurrent());
  if (w == nullptr) return;
  ++w->targetCounter;
  const int32_t targets = rbCalcGetTargetCount();
  // A pass is requested once per full round of targets: with 3 targets the third call requests it
  // and the count restarts at 0. With no targets each call requests one.
  if (w->targetCounter >= (targets > 0 ? targets : 1)) {
    ++w->passesRequested;
    w->targetCounter = 0;
  }
}

bool rbSkillEffectIsHitBy(int32_t actorKey) {
  RbSkillEffectWork* w = rbfxWork(rbSkillEffectCurrent());
  if (w == nullptr) return false;
  // Outstanding passes must be shown first, so that the answer concerns the coming round and not
  // one that was asked for earlier.
  rbSkillEffectCatchUp(w);
  if ((w->flags & kRbFxFinalPass) != 0 || (w->flags & kRbFxPassWaiting) == 0) return false;
  const RbCharaWork* a = rbCharaFindByThread(actorKey);
  if (a == nullptr) return false;
  const int32_t n = rbCalcGetTargetCount();
  for (int32_t i = 0; i < n && i < kRbCalcTargetMax; ++i) {
    if (rbCalcGetTarget(i) != a->actor.unit) continue;
    const RbCalcResult* r = rbCalcGetResult(i);
    return r != nullptr && (r->flags & kRbMiss) == 0;
  }
  return false;
}

// The area is reset before the other checks, so after a false answer for a missing actor or skill
// it holds default values, not old ones.
bool rbSkillEffectGetArea(const stSkill* skill, DbSkillArea* area) {
  if (area == nullptr) return false;
  *area = DbSkillArea{};
  RbCharaWork* a = rbTurnGetActor();
  if (a == nullptr || skill == nullptr) return false;
  return dbCharaGetSkillArea(rbCharaGetRecord(a), skill, area);
}

// Passes are paced: one may show every 2 frames; a pass is computed when shown, or ahead of time
// when a script asks whether a unit is hit.
void rbSkillEffectStep(RbSkillEffectWork* w) {
  if (w == nullptr) return;
  switch (w->state) {
    case kRbFxLoading:
      if (stcm2LoaderIsSettled(w->script)) w->state = kRbFxSettled;
      return;
    case kRbFxPlaying:
    case kRbFxEnding: {
      // Counting down and showing are separate branches. With a frame step of 1.0 a pass sets the
      // delay to 2, two steps bring it to 0, and the third shows the next pass. The small
      // threshold keeps a rounding remainder from costing another step.
      if (w->passDelay > 0.001f) {
        w->passDelay -= rbFrameStep();
      } else if (w->passesShown < w->passesRequested) {
        w->passDelay = kRbSkillEffectPassGap;
        ++w->passesShown;
        rbSkillEffectShowPass(w);
      }
      if (w->state == kRbFxPlaying) {
        const bool done = w->script == nullptr || stcm2LoaderIsFinished(w->script) || rbFxIsDone(w->script);
        if (done) w->state = kRbFxEnding;
        return;
      }
      // Requests made before the script ended are still paced out one by one; the calculation is
      // ended only after the last of them has shown.
      if (w->passesShown < w->passesRequested) return;
      // A pass a script computed ahead (asking whether a unit is hit) but never asked to see still
      // lands, as when the effect is cut short.
      if ((w->flags & kRbFxPassWaiting) != 0) {
        ++w->passesRequested;
        ++w->passesShown;
        rbSkillEffectShowPass(w);
      }
      // The calculation forgets its targets when it ends: the missing passes are run and shown first.
      const RbCalcWork* c = rbCalcGetWork();
      if (c != nullptr && c->targetCount > 0 && c->pass < rbCalcPassLimit()) {
        rbCalcRunAction();
        w->flags |= kRbFxFinalPass;
        rbSkillEffectShowPass(w);
      }
      rbCalcEndAction();
      w->state = kRbFxFinished;
      QV_LOG_INFO("battle: skill effect %d finished after %d passes", rbfxSlotOfWork(w), w->passesShown);
      return;
    }
    default: return;
  }
}

// Shows one round. A waiting round is shown as it stands, otherwise one is computed now, and if
// none comes nothing is shown. A final pass computes nothing, because each place that sets
// kRbFxFinalPass has called rbCalcRunAction just before.
void rbSkillEffectShowPass(RbSkillEffectWork* w) {
  if (w == nullptr) return;
  if ((w->flags & kRbFxFinalPass) != 0) {
    w->passesRequested = w->passesShown;
  } else if ((w->flags & kRbFxPassWaiting) == 0) {
    if (rbCalcHitRound()) w->flags |= kRbFxPassWaiting;
  }
  if ((w->flags & (kRbFxPassWaiting | kRbFxFinalPass)) == 0) return;
  const int32_t n = rbCalcGetTargetCount();
  int32_t hits = 0;
  for (int32_t i = 0; i < n && i < kRbCalcTargetMax; ++i) {
    RbCharaWork* a = rbCharaFindByUnit(rbCalcGetTarget(i));
    RbCalcResult* r = rbCalcGetResult(i);
    if (r == nullptr) continue;
    const bool missed = (r->flags & kRbMiss) != 0;
    if (!missed) {
      rbCharaSetHitFlag(a);
      ++hits;
      if ((r->flags & kRbDamage) != 0) rbMarkFlash(rbCalcGetTarget(i));
      // The factor is compared in ten-thousandths: 1.5 becomes 15000 and gets a marker, 1.0
      // becomes 10000 and gets none. Requiring passesRequested to be 1 keeps later passes from
      // repeating it.
      const int32_t factor = static_cast<int32_t>(r->elementFactor * 10000.0f);
      if (w->passesRequested == 1 && factor != 10000) rbfxShowResult(r, a, 3);
    }
    rbfxShowResult(r, a, 1);
  }
  if (RbCalcResult* self = rbCalcGetSelfResult()) {
    if (RpgUnit* attacker = rbCalcGetAttacker()) rbfxShowResult(self, rbCharaFindByUnit(attacker), 1);
  }
  const bool final = (w->flags & kRbFxFinalPass) != 0;
  if (!final) rbCalcApplyPass();
  const int32_t roundHits = rbCalcTakeRoundHits();
  QV_LOG_INFO("battle: skill effect pass %d%s: %d of %d targets hit", w->passesShown, final ? " (final)" : "", hits,
              n);
  if (roundHits != 0 && rbCalcAttackerIsParty()) {
    if (g_rbfxShow.hits != nullptr) g_rbfxShow.hits(roundHits);
    const int64_t chain = rbCalcGetChainDamage();
    // The 64-bit chain sum is capped at 2147483647; a sum of 3000000000 would otherwise turn
    // negative in the cast.
    if (g_rbfxShow.chainDamage != nullptr) g_rbfxShow.chainDamage(static_cast<int32_t>(chain > 0x7FFFFFFF ? 0x7FFFFFFF : chain));
  }
  w->flags &= ~kRbFxPassWaiting;
}

// Shows outstanding passes at once, ignoring the pacing, then computes one round ahead and marks
// it as waiting. With 3 requested and 1 shown, two passes appear here and the next request shows
// the prepared round without computing it again.
void rbSkillEffectCatchUp(RbSkillEffectWork* w) {
  if (w == nullptr) return;
  while (w->passesShown < w->passesRequested) {
    w->passDelay = kRbSkillEffectPassGap;
    ++w->passesShown;
    rbSkillEffectShowPass(w);
  }
  if ((w->flags & kRbFxFinalPass) != 0) {
    w->passesRequested = w->passesShown;
  } else if ((w->flags & kRbFxPassWaiting) == 0) {
    if (rbCalcHitRound()) w->flags |= kRbFxPassWaiting;
  }
}

// ---- Banner ----
// RB_SkillName keeps the banner's timer; the interface's skill board shows and hides the text.

namespace {
// The timer starts at -1 because 0 already counts as shown.
RbSkillNameWork g_rbfxNameIdle{nullptr, -1.0f, 0.0f, {}};

// The task's work, or a stand-in outside a battle so that callers need not check.
RbSkillNameWork* rbfxName() {
  auto* w = static_cast<RbSkillNameWork*>(rbSubTaskWork(kRbTaskSkillName));
  return w != nullptr ? w : &g_rbfxNameIdle;
}

int rbfxNameTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbSkillNameWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  if (mode == kPruvTaskCreate) {
    w->timer = -1.0f;
  } else if (mode == kPruvTaskDestroy) {
    rbSubTaskEnd(task, w);
  } else {
    rbSkillNameStep(w);
  }
  return kPruvRunChildren;
}

PruvTask* rbfxNameCreate(BattleWork* battle, PruvTask** slot) {
  PruvTask* t = rbSubTaskCreate(battle, slot, "RB_SkillName", 9450, 9450, rbfxNameTask, sizeof(RbSkillNameWork));
  if (auto* w = static_cast<RbSkillNameWork*>(rbSubTaskWork(kRbTaskSkillName))) w->timer = -1.0f;
  return t;
}
}  // namespace

PruvTask* rbSkillNameCreate(PruvTask** slot, RbSkillNameWork*) { return rbfxNameCreate(rbMainGetWork(), slot); }

void rbSkillNameShow(const char* text, float frames) {
  const RbTurnUi& ui = rbTurnGetUi();
  // Only with the interface's skill board.
  if (ui.banner == nullptr || !rbMainHudShow(4, true)) return;
  RbSkillNameWork* w = rbfxName();
  // An older banner is taken down before its timer and text are overwritten, so the interface gets
  // a hide before the new banner.
  rbSkillNameHide();
  w->timer = 0.0f;
  // The text is copied, cut to 127 characters, and the copy is handed on, so the banner does not
  // depend on the caller's string.
  std::snprintf(w->text, sizeof w->text, "%s", text != nullptr ? text : "");
  w->duration = frames;
  ui.banner(w->text, static_cast<int32_t>(frames));
}

void rbSkillNameHide() {
  RbSkillNameWork* w = rbfxName();
  if (w->timer < 0.0f) return;
  w->timer = -1.0f;
  if (rbTurnGetUi().bannerHide != nullptr) rbTurnGetUi().bannerHide();
}

bool rbSkillNameIsShown() { return rbfxName()->timer >= 0.0f; }

// Hides the banner when its time is up: a duration of 60 with steps of 1.0 ends on the 60th step.
// It clears the given work directly, since rbSkillNameHide acts on the task's own work, which may
// be another one.
void rbSkillNameStep(RbSkillNameWork* work) {
  RbSkillNameWork* w = work != nullptr ? work : rbfxName();
  if (w->timer < 0.0f) return;
  w->timer += rbFrameStep();
  if (w->duration <= w->timer) {
    w->timer = -1.0f;
    if (rbTurnGetUi().bannerHide != nullptr) rbTurnGetUi().bannerHide();
  }
}

// Only the banner gets a creator here, as effect tasks are made on demand by rbSkillEffectCreate.
// The seam is set even when parts is null.
void rbSkillEffectRegister(BattleParts* parts) {
  if (parts != nullptr) parts->create[kRbTaskSkillName] = rbfxNameCreate;
  RbSkillEffectApi api;
  api.prepare = rbfxSeamPrepare;
  api.start = rbfxSeamStart;
  api.run = rbfxSeamRun;
  api.release = rbfxSeamRelease;
  api.character = [](const RbSkillSlot* s) { return rbSkillEffectGetRecord(rbfxSlotOf(s)); };
  rbSkillEffectSetApi(api);
}
