/*
 * Runs a battle from the first entry blur to the exit as one root task with a numbered state.
 * Bring-up creates the sub-tasks, waits until they have suspended themselves, wakes and places
 * them, waits for the loads and then hands over to the turn manager; in the running state the
 * sub-tasks do the work. A pause remembers the state and the sub-tasks' states and returns to them
 * later. Wins, defeats and escapes store a result, stop the actions and switch to an exit state,
 * which ends the battle and destroys the work. Other modules hook in through a table of function
 * pointers and read the battle through accessors that give null when no battle is active.
 */
#include "game/battle/BattleMain.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbSaveImage.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbResult.h"
#include "game/battle/RbScreenEffect.h"
#include "game/battle/RbHexGrid.h"
#include "game/battle/RbField.h"
#include "game/battle/RbObject.h"
#include "game/battle/RbParts.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbStart.h"
#include "game/battle/RbSubTask.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgField.h"
#include "game/rpg/RpgServices.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/effect/ScreenFade.h"
#include "graphics/prim/Prim.h"
#include "graphics/ribbon/WeaponAuraField.h"
#include "graphics/texture/TexturePool.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmScript.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/SpeedWork.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/loader/Stcm2Loader.h"

namespace {

// Hooks of the other battle modules. Entries may be null, so each use tests its entry first and
// has a defined outcome without it.
BattleParts g_rbmParts;
// Limits the notice about an unregistered sub-task to one per index; rbMainSetParts arms it again.
bool g_rbmCreatorWarned[kRbSubTaskCount] = {};

// A load that never completes must not hold the battle's bring-up for ever.
constexpr float kRbmLoadTimeOut = 600.0f;
constexpr int32_t kRbmGameVolume = 1;

PruvTaskManager* rbmManager() { return gtfGetManager(); }

// Frame length in sixtieths of a second. Waits that add it up run in real time, so the load limit
// of 600 is ten seconds at 30 as well as at 60 frames per second.
float rbmFrameStep() {
  const float rate = sysGetFrameRate();
  return rate > 0.0f ? 60.0f / rate : 1.0f;
}

int rbmTaskState(const PruvTask* t) {
  PruvTaskManager* m = rbmManager();
  return t != nullptr && m != nullptr ? m->GetTaskState(t) : 0;
}

// Clears the caller's pointer as well, so killing the same slot twice does nothing.
void rbmKill(PruvTask*& t) {
  if (t != nullptr) gameCoreKillTask(t);
  t = nullptr;
}

void rbmEnter(BattleWork* w, int32_t state) {
  w->state = state;
  QV_LOG_INFO("battle: state %d", state);
}

// Creates a sub-task only if its slot is empty, so a state may ask again. A missing creator or a
// failed creation leaves the slot null, which the loops over the sub-tasks accept.
void rbmCreate(BattleWork* w, int32_t index) {
  if (w->subTasks[index] != nullptr) return;
  auto* create = g_rbmParts.create[index];
  if (create == nullptr) {
    if (!g_rbmCreatorWarned[index]) {
      g_rbmCreatorWarned[index] = true;
      QV_LOG_INFO("battle: nothing is registered for sub-task %d yet; its slot stays empty", index);
    }
    return;
  }
  if (create(w, &w->subTasks[index]) == nullptr) QV_LOG_WARN("battle: sub-task %d could not be created", index);
}

void rbmSetEnabled(PruvTask* t, bool on) {
  PruvTaskManager* m = rbmManager();
  if (t == nullptr || m == nullptr) return;
  if (on) m->EnableTask(t);
  else m->DisableTask(t);
}

Stcm2LoaderSlot* rbmFieldScript() { return g_rbmParts.fieldScript != nullptr ? g_rbmParts.fieldScript() : nullptr; }

void rbmRunChildren(BattleWork* w) {
  PruvTaskManager* m = rbmManager();
  if (m != nullptr && w->task != nullptr) m->Run(w->task, kPruvTaskRun);
}

// The jitter blur that dims the frozen battle picture while the battle is paused.
void rbmStartDim(BattleWork* w) {
  if (w->pauseEffect != nullptr) return;
  w->pauseEffect = AntiAlias_Create(-1000);
  if (w->pauseEffect == nullptr) return;
  AntiAlias_SetStrength(w->pauseEffect, 2.0f);
  ScrEff_SetActive(w->pauseEffect, true);
  ScrEff_SetTween(w->pauseEffect, kTweenEaseOut, 1.0f, 0.0f, 0.0f);
  ScrEff_SetDuration(w->pauseEffect, 15.0f);
}

// Enters the pause when the system is busy or the quick help is open, and tells rbmStep whether it
// did. Undone by rbmResume.
bool rbmPause(BattleWork* w) {
  if (rpgQuickHelpIsOpen(&w->quickHelp)) w->requestFlags |= kRbQuickHelpOpen;
  if (!sysIsBusy() && (w->requestFlags & kRbQuickHelpOpen) == 0) return false;
  dbPausePlayTime();
  w->pauseStep = 0;
  // The sub-tasks get one more run before they are switched off below.
  rbmRunChildren(w);
  if (g_rbmParts.drawSetVisible != nullptr) g_rbmParts.drawSetVisible(true);
  for (int32_t i = 0; i < kRbSubTaskCount; ++i) {
    PruvTask* t = w->subTasks[i];
    // An empty slot is noted as 1, one of the two values that are woken later; waking a null task
    // does nothing.
    w->savedTaskStates[i] = t != nullptr ? rbmTaskState(t) : 1;
    rbmSetEnabled(t, false);
  }
  // A resumeState other than 0 also marks the battle as paused, which rbmApplyExit relies on.
  w->resumeState = w->state;
  rbmEnter(w, kRbMainPauseFirst);
  // A result screen on its way out is not dimmed; the picture it leaves is the next scene's.
  if (!rbResultIsClosing()) rbmStartDim(w);
  return true;
}

void rbmResume(BattleWork* w) {
  if (rpgQuickHelpIsOpen(&w->quickHelp)) {
    w->requestFlags |= kRbQuickHelpOpen;
  } else {
    w->requestFlags &= ~kRbQuickHelpOpen;
  }
  // Both causes must be gone. Closing the quick help does not end the pause while the system is
  // still busy.
  if (sysIsBusy() || (w->requestFlags & kRbQuickHelpOpen) != 0) return;
  const int32_t back = w->resumeState;
  // Cleared before the battle goes on, so that a later exit request acts at once instead of being
  // stored for a resume.
  w->resumeState = 0;
  rbmEnter(w, back);
  if (g_rbmParts.drawEndScene != nullptr) g_rbmParts.drawEndScene();
  // The dim lifts over two frames and the effect ends itself; the battle lets go of it.
  if (w->pauseEffect != nullptr) {
    ScrEff_FadeOut(w->pauseEffect, kTweenEaseOut, 2.0f);
    ScrEff_SetEndWhenDone(w->pauseEffect);
    w->pauseEffect = nullptr;
  }
  dbResumePlayTime();
  rbmRunChildren(w);
  for (int32_t i = 0; i < kRbSubTaskCount; ++i) {
    // Only tasks that were active when the pause began are woken. One that had suspended itself
    // was saved with another value and stays asleep.
    if (w->savedTaskStates[i] == 4 || w->savedTaskStates[i] == 1) rbmSetEnabled(w->subTasks[i], true);
  }
}

// Switches the sub-tasks off without changing the battle's state, unlike rbmPause; rbmThaw is the
// counterpart.
void rbmFreeze(BattleWork* w) {
  for (int32_t i = 0; i < kRbSubTaskCount; ++i) {
    PruvTask* t = w->subTasks[i];
    w->savedTaskStates[i] = t != nullptr ? rbmTaskState(t) : 1;
    rbmSetEnabled(t, false);
  }
}

void rbmThaw(BattleWork* w) {
  for (int32_t i = 0; i < kRbSubTaskCount; ++i) {
    if (w->savedTaskStates[i] == 4 || w->savedTaskStates[i] == 1) rbmSetEnabled(w->subTasks[i], true);
  }
}

// Sends the battle to an exit state, at once or, during a pause, when the pause ends.
void rbmApplyExit(BattleWork* w, int32_t state) {
  if (w->resumeState == 0) {
    rbmEnter(w, state);
  } else {
    // Paused: the pop-up goes, so the pause ends straight into the exit.
    w->resumeState = state;
    rpgQuickHelpClose(&w->quickHelp);
  }
}

// Empty slots do not count, so a sub-task without a creator cannot block the bring-up. Those that
// exist must each suspend themselves, as the actor manager does before it places the actors.
bool rbmAllSuspended(const BattleWork* w) {
  for (PruvTask* t : w->subTasks) {
    if (t != nullptr && rbmTaskState(t) != 2) return false;
  }
  return true;
}

// What the battle's end needs of its sub-tasks, done while they live: killing BattleMain destroys
// its children before its own exit runs.
void rbmBeforeEnd(BattleWork* w) {
  // Several paths lead here, from the normal end, from giving up and from outside through
  // rbMainBeforeEnd, so the flag lets the work be done once.
  if (w == nullptr || w->endPrepared != 0) return;
  w->endPrepared = 1;
  // The list's work is reached through the interface.
  if (g_rbmParts.menuClose != nullptr) g_rbmParts.menuClose();
  // Ribbons the actors' weapons still hold go back to the field's pool.
  rpgWeaponAuraReleaseBattle();
}

// Ends a battle that cannot go on. It is left with the victory result, and the preparation has to
// come before rpgCoreEndBattle because it still needs the sub-tasks.
void rbmGiveUp(BattleWork* w, const char* reason) {
  QV_LOG_WARN("battle: %s; the battle ends without rewards", reason);
  rpgCoreSetBattleResult(kBattleResultVictory);
  w->state = kRbMainGone;
  rbmBeforeEnd(w);
  rpgCoreEndBattle();  // kills BattleMain: nothing of the work may be touched after this
}

// ---- States ----

int rbmScreenEffect(BattleWork* w) {
  // This sub-task comes first because the entry blur takes its two slots from it.
  rbmCreate(w, kRbTaskScreenEffect);
  w->entryBlur[0] = w->entryBlur[1] = -1;
  rbMainEntryBlurStart();
  rbmEnter(w, kRbMainFirstTasks);
  return 0;
}

// Returns 2 when the battle was given up (the work is gone).
int rbmFirstTasks(BattleWork* w) {
  rbMainEntryBlurUpdate();
  // Asked again each frame until the field part is ready and its drawing is set up.
  if (!rdMainIsPartReady() || !rpgCoreSetupPartDraw()) return 0;
  rpgCoreSetWorldVisible(false);
  if (!rpgCoreSetupBattleArena()) {
    // A placed, settled part that still has no arena never will.
    const RpgWorld* world = rpgCoreGetWorld();
    // Decides between waiting and giving up: while the world is missing, not placed or still
    // loading, the arena may yet become available.
    if (world == nullptr || (world->state & kRpgWorldPlaced) == 0 || rpgWorldIsLoading(world)) return 0;
    rbmGiveUp(w, "the arena cannot be set up (no enemy marker or no monster of the encounter)");
    return 2;
  }
  QV_LOG_INFO("battle: line-up of %d units", rpgCoreGetBattleUnitCount());
  rbmCreate(w, kRbTaskDraw);
  rbmCreate(w, kRbTaskCollision);
  if (w->subTasks[kRbTaskCharaManager] == nullptr) rbCharaMgrCreate(&w->subTasks[kRbTaskCharaManager], &w->charaMgr, w->actors);
  rbmCreate(w, kRbTaskScriptControl);
  rbmCreate(w, kRbTaskBattleStart);
  rbmEnter(w, kRbMainWaitSuspended);
  // Goes straight on to the next state within the same frame.
  return 1;
}

int rbmWaitSuspended(BattleWork* w) {
  rbMainEntryBlurUpdate();
  // The blur keeps creeping in the meantime, because it is updated before this test.
  if (!rbmAllSuspended(w)) return 0;
  rbMainEntryBlurEnd();
  rbmEnter(w, kRbMainPlace);
  return 0;
}

void rbmLoadAssistTextures(BattleWork* w) {
  for (int32_t slot = 0; slot < 4; ++slot) {
    const stChara* r = rbCharaGetRecord(rbCharaGetPartyBySlot(slot));
    // Empty formation slots are skipped, and a texture already requested is not loaded twice.
    if (r == nullptr || w->assistTextures[slot] != nullptr) continue;
    char path[64];
    // The id takes at least two digits and the form one more: id 3 in its normal form gives
    // chara030.tid, transformed chara031.tid.
    std::snprintf(path, sizeof path, "/BATTLE/PARTS/VS/assist/chara%02u%01u.tid",
                  static_cast<unsigned>(dbCharaGetId(r)), dbCharaIsTransformed(r) ? 1u : 0u);
    w->assistTextures[slot] = rpgServices().loadTexture(kRbmGameVolume, path, 3);
  }
}

// Banks per set; the "Hit" set reads one bank per level.
constexpr int32_t kRbmAnimBanks[kRbAnimSets] = {1, 1, 3, 1};

// Sets up the players and requests their texture and animation banks without waiting for them.
// rbmAnimTexturesReady, rbmBindAnimSets and rbmReleaseAnimSets do the rest.
void rbmCreateAnimSets(BattleWork* w) {
  for (int32_t i = 0; i < kRbAnimSets; ++i) {
    RbAnimSet& s = w->animSets[i];
    if (s.player != nullptr) continue;
    s.player = new (std::nothrow) SsaPlayer();
    if (s.player == nullptr) continue;
    s.player->Setup(static_cast<uint32_t>(kRbmAnimBanks[i]), 1);
    s.player->SetSpeed(1.0f);
    s.player->ClearLoop();
    s.player->ClearDrawFlag();
    s.player->SetRotation(0.0f, 0.0f, 0.0f);
    s.player->SetScale(1.0f, 1.0f);
    // The four sets use the consecutive parts 17 to 20.
    s.texture = static_cast<TextureRecord*>(rbLoadParts(17 + i, 0));
    // The requests are kept so that rbmReleaseAnimSets can cancel the ones still under way; they
    // fill the player passed here.
    for (int32_t b = 0; b < kRbmAnimBanks[i]; ++b) rbLoadAnim(&s.requests[b], i, b, s.player, b);
  }
}

bool rbmAnimTexturesReady(const BattleWork* w) {
  for (const RbAnimSet& s : w->animSets) {
    // A set without a texture passes as ready, so a failed request does not hold up the battle.
    if (s.texture != nullptr && !rpgServices().textureUsable(s.texture)) return false;
  }
  return true;
}

// The banks arrive on their own; the texture is handed over once it is drawable.
void rbmBindAnimSets(BattleWork* w) {
  for (RbAnimSet& s : w->animSets) {
    // The bound flag makes the hand-over happen once per set.
    if (s.bound != 0 || s.player == nullptr || s.texture == nullptr) continue;
    GpuTexture* g = texPoolGetReadyTexture(s.texture);
    if (g == nullptr) continue;
    s.player->SetTexture(0, g, gptGetWidth(s.texture), gptGetHeight(s.texture));
    s.bound = 1;
  }
}

// Cancels the loads before the player they fill is deleted. The final reset leaves the set empty,
// so it could be created anew.
void rbmReleaseAnimSets(BattleWork* w) {
  for (RbAnimSet& s : w->animSets) {
    for (FileLoadRequest*& r : s.requests) {
      if (r != nullptr) rpgServices().cancel(r);  // its completion frees the buffer
      r = nullptr;
    }
    if (s.texture != nullptr) rpgServices().releaseTexture(s.texture);
    delete s.player;
    s = RbAnimSet{};
  }
}

bool rbmAssistTexturesReady(const BattleWork* w) {
  for (const TextureRecord* t : w->assistTextures) {
    if (t != nullptr && !rpgServices().textureUsable(t)) return false;
  }
  return true;
}

// Runs once, after all sub-tasks have suspended themselves: wakes them, creates the rest, requests
// the actors' first lists and textures, and leaves the waiting to the next state.
int rbmPlace(BattleWork* w) {
  // The white overlay covers the set-up; rbmHud ends it.
  if (gameCoreIsColorOverlayIdle()) gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
  if ((w->requestFlags & kRbKeepPostEffect) == 0) rdMainApplyPartPostEffect();
  if ((w->requestFlags & kRbKeepLights) == 0) rdMainApplyPartLight();
  // Ends the suspension that the previous state waited for.
  for (PruvTask* t : w->subTasks) rbmSetEnabled(t, true);
  if (g_rbmParts.startPublish != nullptr) g_rbmParts.startPublish(rbCharaPickRandom(true, nullptr));
  rbmCreate(w, kRbTaskGroundArea);
  rbmCreate(w, kRbTaskCamera);
  rbmCreate(w, kRbTaskRangeCheck);
  rbmCreate(w, kRbTaskCursor);
  rbmCreate(w, kRbTaskTurnManager);
  rbmCreate(w, kRbTaskObjectCore);
  rbObjectShadowCreate(&w->objectShadowTask);
  // The list is emptied before the task is created, because the task is given its address.
  w->toonList = IsmDeferredToonList{};
  if (w->toonTask == nullptr) w->toonTask = ism2ObjCreateDrawToonTask(&w->toonList, -1);
  // The field may have left its script held; fallen enemies vanish through it during the battle.
  Stcm2LoaderSlot* field = rbmFieldScript();
  stcm2LoaderSetRunFlags(field, false, false);
  rbmLoadAssistTextures(w);
  rbmCreateAnimSets(w);
  // Parts 12 and 13, kept until rbmExit releases them.
  for (int32_t i = 0; i < 2; ++i) {
    if (w->transScripts[i] == nullptr) w->transScripts[i] = static_cast<Stcm2LoaderSlot*>(rbLoadParts(12 + i, 0));
  }
  rbMainShowActors(true);
  if (field != nullptr && (g_rbmParts.drawAddScript == nullptr || !g_rbmParts.drawAddScript(field)))
    QV_LOG_WARN("battle: the field script is not among the scene objects; battle scenes leave it running");
  // Both were woken or created above, but stay off until rbmHud has started the camera move.
  rbmSetEnabled(w->subTasks[kRbTaskCamera], false);
  rbmSetEnabled(w->subTasks[kRbTaskCollision], false);
  rbCharaMgrRequestBaseLists();
  // Starts the clock for the time limit in rbmLoadsDone.
  w->loadWait = 0.0f;
  rbmEnter(w, kRbMainHud);
  return 0;
}

// True when the ground, the first motion lists, the opening and the textures are done, or when the
// time limit has passed. A missing hook counts as done.
bool rbmLoadsDone(BattleWork* w) {
  const bool ground = g_rbmParts.groundIsReady == nullptr || g_rbmParts.groundIsReady();
  const bool lists = rbCharaMgrIsListALoaded();
  const bool start = g_rbmParts.startIsDone == nullptr || g_rbmParts.startIsDone();
  const bool assist = rbmAssistTexturesReady(w) && rbmAnimTexturesReady(w);
  if (ground && lists && start && assist) return true;
  // Counts only frames in which something is still outstanding.
  w->loadWait += rbmFrameStep();
  if (w->loadWait < kRbmLoadTimeOut) return false;
  QV_LOG_WARN("battle: gave up waiting for%s%s%s; the battle goes on", ground ? "" : " the ground grid",
              lists ? "" : " the actors' first motion list", start ? "" : " the opening scene");
  // Names each assist texture that did not arrive, since the warning above does not mention them.
  for (const TextureRecord* t : w->assistTextures) {
    if (t != nullptr && !rpgServices().textureUsable(t))
      QV_LOG_WARN("battle: gave up waiting for \"%s\"", rpgServices().textureName(t));
  }
  w->loadTimedOut = 1;
  return true;
}

// An event battle is won as soon as it has loaded, once: the win stops the loads this state waits for
// and starts the result sequence, which ends the battle in its own time however long the player reads
// it. Should nothing take the battle on from there, it ends without waiting.
int rbmEventBattle(BattleWork* w) {
  // Set before the win is triggered, so later frames go to the check below instead of winning
  // again.
  if (w->eventWon == 0) {
    w->eventWon = 1;
    rbMainEventBattleWin();
    return 0;
  }
  // A win without a result screen has moved the state to an exit by now. Still being in this state
  // without a result task means nothing will end the battle.
  if (w->subTasks[kRbTaskResult] == nullptr && w->state == kRbMainHud) {
    rbmGiveUp(w, "the event battle's result sequence is gone");
    return 2;
  }
  return 0;
}

// Called each frame until the loads are done, then builds the HUD and starts the battle.
int rbmHud(BattleWork* w) {
  gameCoreEndColorOverlay();
  // After the event win the loads are not asked about any more, since rbMainStopActions has killed
  // the tasks behind them.
  if (w->eventWon != 0) return rbmEventBattle(w);
  if (!rbmLoadsDone(w)) return 0;
  if (rpgCoreIsEventBattle()) return rbmEventBattle(w);
  // The wait above makes the textures drawable, so they can be bound here; after a time-out the
  // late ones are skipped.
  rbmBindAnimSets(w);
  if (g_rbmParts.hudCreate != nullptr) g_rbmParts.hudCreate(w);
  rbmCreate(w, kRbTaskMakerAura);
  rbmCreate(w, kRbTaskSkillName);
  for (int32_t i : {kRbTaskDamage, kRbTaskHit, kRbTaskTotalDamage}) rbmCreate(w, i);
  CrossFade_Start(kTweenEaseOut, 30.0f, 0x7fffffff);
  // From the field view the dungeon left to the battle's own view.
  rbCameraMoveFromFieldView(60.0f);
  rbmSetEnabled(w->subTasks[kRbTaskCamera], true);
  rbmSetEnabled(w->subTasks[kRbTaskCollision], true);
  if (g_rbmParts.drawAdd != nullptr) {
    // From here on the drawing sub-task knows each actor of the line-up.
    for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) g_rbmParts.drawAdd(a);
  }
  // The turns start last, when HUD, camera, collision and drawing are in place.
  if (g_rbmParts.turnManagerStart != nullptr) g_rbmParts.turnManagerStart();
  rbmEnter(w, kRbMainRun);
  return 0;
}

// Lets one frame pass between switching the sub-tasks off and beginning the paused scene.
int rbmPauseFirst(BattleWork* w) {
  if (w->pauseStep == 0) {
    w->pauseStep = 1;
    return 0;
  }
  w->pauseStep = 0;
  rbmEnter(w, kRbMainPaused);
  if (g_rbmParts.drawBeginScene != nullptr) g_rbmParts.drawBeginScene();
  return 0;
}

// A plain white sprite over the whole screen, under the white overlay the end starts.
int rbmCoreSkillEndDraw(PruvTaskManager*, int type, PruvTask*) {
  // Draws in the run pass only, not when the task is created or destroyed.
  if (type != kPruvTaskRun) return kPruvRunChildren;
  PrimSprite cover{};
  cover.width = 1280.0f;
  cover.height = 720.0f;
  cover.scaleX = cover.scaleY = 1.0f;
  cover.r = cover.g = cover.b = cover.a = 1.0f;
  primDrawSprite(&cover, 0.0f, 0.0f, 0.0f);
  return kPruvRunChildren;
}

// Takes two frames when the cover can be created: the first adds it, the second finds it there,
// starts the dim and moves on.
int rbmCoreSkillEnd(BattleWork* w) {
  if (w->coreSkillEndTask != nullptr) {
    w->pauseStep = 0;
    rbmStartDim(w);
    rbmEnter(w, kRbMainCoreSkillWait);
    return 0;
  }
  // A screen-wide cover that the end fade draws over.
  w->coreSkillEndTask = gameCoreAddDrawScreenTask("RB_CoreSkillEnd", 0, rbmCoreSkillEndDraw, nullptr);
  if (w->coreSkillEndTask == nullptr) {
    // Without its cover the end goes on regardless.
    rbmEnter(w, kRbMainCoreSkillWait);
  }
  return 0;
}

// Gives the dim one frame, then replaces it with the white overlay and goes to the normal end.
int rbmCoreSkillWait(BattleWork* w) {
  if (w->pauseStep == 0) {
    w->pauseStep = 1;
    return 0;
  }
  rbmKill(w->pauseEffect);
  gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
  rbmEnter(w, kRbMainEnd);
  return 0;
}

int rbmEnd(BattleWork* w) {
  const bool hudClosed = g_rbmParts.hudAllClosed == nullptr || g_rbmParts.hudAllClosed();
  const bool miniIdle = g_rbmParts.miniStatusIdle == nullptr || g_rbmParts.miniStatusIdle();
  // The HUD and the mini status must have finished closing, because ending the battle takes their
  // tasks away.
  if (!hudClosed || !miniIdle) return 0;
  QV_LOG_INFO("battle: exit with result %u", rpgCoreGetBattleResult());
  // After rpgCoreEndBattle the work is gone, so the state is set beforehand and 2 tells rbmStep to
  // stop at once.
  w->state = kRbMainGone;
  rbmBeforeEnd(w);
  rpgCoreEndBattle();  // kills BattleMain and frees the work
  return 2;
}

void rbmInit(BattleWork* w, PruvTask* task) {
  // rbMainGetWork returns null until this is set, so it has to come before calls that look the
  // battle up.
  w->task = task;
  w->resumeState = 0;
  // -1 stands for no screen-effect slot; 0 would be a real one.
  w->entryBlur[0] = w->entryBlur[1] = -1;
  speedWorkSetTarget(1.0f);
  ism2ScriptSetSpeed(1.0f);
  rbHexCreateList();
  if (rpgQuickHelpCreate(&w->quickHelp, task, 0x7FFFFFFD) == nullptr) QV_LOG_WARN("battle: no quick-help task");
  const RpgCore* core = rpgCoreGet();
  QV_LOG_INFO("battle: BattleMain starts%s",
              core != nullptr && (core->flags & kRpgCoreBattleOnlyDungeon) != 0 ? " in a battle-only dungeon" : "");
  rbmEnter(w, kRbMainScreenEffect);
}

// Clean-up when the root task is destroyed, however the battle ended. It puts the shared speeds
// back to normal and releases what the states created, skipping whatever was never made or is
// already gone.
void rbmExit(BattleWork* w) {
  speedWorkSetTarget(1.0f);
  ism2ScriptSetSpeed(1.0f);
  ScreenFade_StartAlpha(0.0f, 0.0f, 0, 0);
  // The field's mini status comes back compact and hidden until the field shows it.
  rpgMiniStatusShow(false, true);
  rpgMiniStatusHideAndSetCompact(true);
  if (g_rbmParts.hudCloseAll != nullptr) g_rbmParts.hudCloseAll();
  // Threads the battle started in the field script (vanishing enemies) end with it.
  if (Stcm2LoaderSlot* field = rbmFieldScript()) {
    stcm2LoaderStop(field, true);
    stcm2LoaderSetRunFlags(field, false, false);
  }
  // Goes backwards through the slots, so sub-tasks with higher indexes, the actors among them
  // where they come later, go first.
  for (int32_t i = kRbSubTaskCount - 1; i >= 0; --i) rbmKill(w->subTasks[i]);
  rbmKill(w->coreSkillEndTask);
  rbmKill(w->objectShadowTask);
  rbmKill(w->pauseEffect);
  rbmKill(w->toonTask);
  for (TextureRecord*& t : w->assistTextures) {
    if (t != nullptr) rpgServices().releaseTexture(t);
    t = nullptr;
  }
  rbmReleaseAnimSets(w);
  for (Stcm2LoaderSlot*& s : w->transScripts) {
    if (s == nullptr) continue;
    // The draw list must drop the script before it is released, or it would keep a pointer to it.
    rbDrawForget(s);
    stcm2LoaderRelease(s);
    s = nullptr;
  }
  w->entryBlur[0] = w->entryBlur[1] = -1;
  // Outstanding work on the hex list has to finish before the battle's memory goes.
  rbHexWaitIdle();
  rpgQuickHelpDestroy(&w->quickHelp);
  w->state = kRbMainGone;
}

// Runs states until one wants to wait. A state returns 1 to continue in this frame, 0 to wait for
// the next and 2 when the work no longer exists; the guard stops a chain after 16 states.
void rbmStep(BattleWork* w) {
  for (int guard = 0; guard < 16; ++guard) {
    // Only the states from the first tasks to the running battle can be paused. The test relies on
    // their order in the enum and keeps the pause and exit states out.
    if (w->state >= kRbMainFirstTasks && w->state <= kRbMainRun && rbmPause(w)) return;
    int r = 0;
    switch (w->state) {
      case kRbMainScreenEffect: r = rbmScreenEffect(w); break;
      case kRbMainFirstTasks: r = rbmFirstTasks(w); break;
      case kRbMainWaitSuspended: r = rbmWaitSuspended(w); break;
      case kRbMainPlace: r = rbmPlace(w); break;
      case kRbMainHud: r = rbmHud(w); break;
      // Nothing to do here: the sub-tasks carry the running battle.
      case kRbMainRun: r = 0; break;
      case kRbMainPauseFirst: r = rbmPauseFirst(w); break;
      case kRbMainPaused: rbmResume(w); break;
      case kRbMainCoreSkillEnd: r = rbmCoreSkillEnd(w); break;
      case kRbMainCoreSkillWait: r = rbmCoreSkillWait(w); break;
      case kRbMainEnd: r = rbmEnd(w); break;
      default: break;
    }
    // Covers 2 as well, after which w must not be touched.
    if (r != 1) return;
  }
}

}  // namespace

// Copies the table, so the caller's object need not live on.
void rbMainSetParts(const BattleParts& parts) {
  g_rbmParts = parts;
  for (bool& w : g_rbmCreatorWarned) w = false;
}
const BattleParts& rbMainGetParts() { return g_rbmParts; }

// ---- Creation and control ----

PruvTask* rbMainCreate(void* work) {
  // The task works directly on the memory passed in, which must last until the battle has ended.
  if (work == nullptr) return nullptr;
  return gameCoreCreateRootTask(0, "BattleMain", 0, 0, rbMainTask, work);
}

// Task callback: creation sets the work up, destruction cleans it up, and any other mode advances
// the state machine.
int rbMainTask(PruvTaskManager* manager, int mode, PruvTask* task) {
  auto* w = static_cast<BattleWork*>(manager != nullptr ? manager->GetTaskWork(task) : nullptr);
  if (w == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate: rbmInit(w, task); break;
    case kPruvTaskDestroy: rbmExit(w); break;
    default: rbmStep(w); break;
  }
  return kPruvRunChildren;
}

void rbMainBeforeEnd() { rbmBeforeEnd(rbMainGetWork()); }

// The gate for the public functions: null when no battle is active or BattleMain has not been
// initialised yet.
BattleWork* rbMainGetWork() {
  if (!rpgCoreIsBattleActive()) return nullptr;
  auto* w = static_cast<BattleWork*>(rpgCoreGetBattleWork());
  return w != nullptr && w->task != nullptr ? w : nullptr;
}

SsaPlayer* rbMainGetAnimSet(int32_t set) {
  BattleWork* w = rbMainGetWork();
  return w != nullptr && set >= 0 && set < kRbAnimSets ? w->animSets[set].player : nullptr;
}

void rbMainKeepPostEffect() {
  // Read in rbmPlace, so it must be set before that state is reached. The flag for the lights
  // below works the same way.
  if (BattleWork* w = rbMainGetWork()) w->requestFlags |= kRbKeepPostEffect;
}
void rbMainKeepLights() {
  if (BattleWork* w = rbMainGetWork()) w->requestFlags |= kRbKeepLights;
}

void rbMainShowActors(bool show) {
  if (rbMainGetWork() == nullptr) return;
  // The arena is one of the scene objects: shown with the actors, hidden with them.
  // Registered once: showing the world again would re-apply the part's lights over the battle's.
  if (show) {
    if (!rbDrawContains(rpgCoreGetWorld())) rbDrawAddWorld();
  } else {
    rbDrawForget(rpgCoreGetWorld());
    rbCollisionAreaFade(false);
  }
  constexpr uint32_t kGone = kRbCharaKnockedOut | kRbCharaLying;
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    // An actor that is both knocked out and lying is left alone; with only one of the two flags it
    // is still handled.
    if ((a->flags & kGone) == kGone) continue;
    if (a->actor.unit != nullptr && rpgActorGetModel(&a->actor) != nullptr) rbCharaHideShadow(a, show);
  }
}

// The entry blur: a fading blur (A) that widens as it fades and a creeping blur (B) that grows until
// the actors are prepared, each in a screen-effect slot.
namespace {

constexpr float kRbmBlurCentreX = 480.0f;  // the display centre (640, 360) in design coordinates
constexpr float kRbmBlurCentreY = 272.0f;

// Takes a screen-effect slot and puts a scale blur into it. On failure the result is null, and
// when the blur cannot be created the index goes back to -1.
PruvTask* rbmStartBlur(int32_t priority, float strength, int32_t* index) {
  RbScreenEffectSlot* slot = rbScreenEffectTakeSlot(index);
  if (slot == nullptr) return nullptr;
  PruvTask* t = ScaleBlur_Create(priority);
  if (t == nullptr) {
    *index = -1;
    return nullptr;
  }
  ScaleBlur_SetScale(t, 1.0f);
  ScaleBlur_SetStrength(t, 1.0f);
  ScaleBlur_SetCenter(t, kRbmBlurCentreX, kRbmBlurCentreY);
  ScaleBlur_SetSamples(t, 5);
  ScrEff_SetActive(t, true);
  ScrEff_SetTween(t, kTweenEaseOut, strength, 0.0f, 0.0f);
  slot->effect = t;
  return t;
}

}  // namespace

void rbMainEntryBlurStart() {
  BattleWork* w = rbMainGetWork();
  if (w == nullptr) return;
  // The first blur begins to fade at once, while the second stays until rbMainEntryBlurEnd.
  if (PruvTask* a = rbmStartBlur(0x7ffffffd, 1.0f, &w->entryBlur[0])) ScrEff_FadeOut(a, kTweenEaseOut, 60.0f);
  rbmStartBlur(0x7ffffffe, 0.5f, &w->entryBlur[1]);
  QV_LOG_INFO("battle: entry blur in screen-effect slots %d and %d", w->entryBlur[0], w->entryBlur[1]);
}

void rbMainEntryBlurUpdate() {
  BattleWork* w = rbMainGetWork();
  if (w == nullptr) return;
  if (PruvTask* a = rbScreenEffectGet(w->entryBlur[0])) {
    TweenCurve widen;
    widen.type = kTweenEaseOut;
    widen.start = 1.0f;
    widen.end = 1.35f;
    widen.duration = 1.0f;
    // The fade's own value serves as the time on a curve of length 1. The scale thus follows the
    // fade instead of a clock: 1 at value 0 and 1.35 at value 1.
    widen.time = ScrEff_GetTweenValue(a);
    rbMainSetBlur(a, tweenGetValue(widen));
    if (ScrEff_IsTweenDone(a)) {
      rbScreenEffectMarkReleased(w->entryBlur[0]);
      // Forgetting the index keeps rbMainEntryBlurEnd from releasing the slot a second time.
      w->entryBlur[0] = -1;
    }
  }
  if (PruvTask* b = rbScreenEffectGet(w->entryBlur[1])) {
    // Grows by 0.0005 per sixtieth of a second, so by 0.03 per second at any frame rate.
    rbMainSetBlur(b, ScaleBlur_GetScale(b) + rbmFrameStep() * 0.0005f);
  }
}

void rbMainEntryBlurEnd() {
  BattleWork* w = rbMainGetWork();
  if (w == nullptr) return;
  // A ends by its own fade; B fades now. The slot owner empties both once their fades are done.
  if (w->entryBlur[0] >= 0) rbScreenEffectMarkReleased(w->entryBlur[0]);
  if (PruvTask* b = rbScreenEffectGet(w->entryBlur[1])) {
    ScrEff_FadeOut(b, kTweenEaseOut, 60.0f);
    rbScreenEffectMarkReleased(w->entryBlur[1]);
  }
  w->entryBlur[0] = w->entryBlur[1] = -1;
}

// Brings the battle to a halt before a result or an exit: ends effects and a status on all units,
// then kills the sub-tasks except a few and one party actor. keepDraw spares the drawing sub-task
// as well.
void rbMainStopActions(bool keepDraw) {
  BattleWork* w = rbMainGetWork();
  if (w == nullptr) return;
  const RpgServices& s = rpgServices();
  const bool defeatSafe = rpgCoreIsDefeatSafe();
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    RpgUnit* u = a->actor.unit;
    if (u == nullptr) continue;
    // Both sets: the switch is off whichever set is shown.
    for (const RpgUnitModelPart& part : u->parts) s.setPowerupFx(part.model, false);
    s.bodyFxFade(rpgUnitGetModel(u, 2), false, true);
    stChara* r = rpgUnitGetRecord(u);
    // The status is removed together with the drawing lock that goes with it, so it does not
    // outlast the battle.
    if (r != nullptr && dbCharaHasStatus(r, 19)) {
      dbCharaSetStatusCount(r, 19, 0);
      dbCharaSetStatusValue(r, 19, 0);
      u->noLodLock = 0;
      rpgUnitSetNoLod(u, false);
    }
  }
  if (g_rbmParts.feverEndNow != nullptr) g_rbmParts.feverEndNow();
  if (defeatSafe) {
    for (int32_t slot = 0; slot < 4; ++slot) {
      RbCharaWork* a = rbCharaGetPartyBySlot(slot);
      stChara* r = rbCharaGetRecord(a);
      // Where a defeat is allowed, fallen party members with 0 HP leave the battle with 1.
      if (r != nullptr && rbCharaIsDown(a) && dbCharaGetHp(r) == 0) dbCharaSetHp(r, 1);
    }
  }
  RbCharaWork* keep = g_rbmParts.turnCurrentActor != nullptr ? g_rbmParts.turnCurrentActor() : nullptr;
  // The actor whose turn it is stays if it is a standing party member; otherwise a random standing
  // one does.
  if (keep == nullptr || !rbCharaIsParty(keep) || rbCharaIsDown(keep)) keep = rbCharaPickRandom(true, nullptr);
  PruvTask* keepTask = keep != nullptr && keep->handleSlot != nullptr ? *keep->handleSlot : nullptr;
  // Actors are sub-tasks too, so this loop empties the lookups down to the kept one. The work on
  // units and records above must therefore come first.
  for (int32_t i = 0; i < kRbSubTaskCount; ++i) {
    // These four are needed for the result: the HUD, the scripts, the manager behind the actor
    // lookups and the result screen itself.
    if (i == kRbTaskHud || i == kRbTaskScriptControl || i == kRbTaskCharaManager || i == kRbTaskResult) continue;
    if (i == kRbTaskDraw && keepDraw) continue;
    if (w->subTasks[i] == nullptr || w->subTasks[i] == keepTask) continue;
    rbmKill(w->subTasks[i]);
  }
  rpgMiniStatusShow(false, false);
  if (g_rbmParts.hudCloseAll != nullptr) g_rbmParts.hudCloseAll();
}

// ---- Exits ----

void rbMainRequestExit(int32_t state) {
  if (BattleWork* w = rbMainGetWork()) rbmApplyExit(w, state);
}

// Stores a result from 0 to 3 without ending the battle. False without a battle or with another
// code.
bool rbMainSetResult(int32_t code) {
  if (rbMainGetWork() == nullptr) return false;
  if (code < 0 || code > 3) {
    QV_LOG_WARN("battle: result code %d refused", code);
    return false;
  }
  rpgCoreSetBattleResult(static_cast<uint32_t>(code));
  return true;
}

namespace {
// Common path of win, defeat and escape. The actions are stopped before the exit state is
// requested, so no sub-task acts on a battle that is ending.
void rbmFinish(uint32_t result, bool overlay, int32_t exitState) {
  BattleWork* w = rbMainGetWork();
  if (w == nullptr) return;
  rpgCoreSetBattleResult(result);
  rbMainStopActions(false);
  if (overlay) gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
  QV_LOG_INFO("battle: exit requested, result %u", result);
  rbmApplyExit(w, exitState);
}
}  // namespace

void rbMainWin() {
  // Without an encounter position there is nothing to win, and the call has no effect; rbMainLose
  // does the same.
  if (rbMainGetWork() == nullptr || rdMainGetEncounterPos() == nullptr) return;
  rbmFinish(kBattleResultVictory, true, kRbMainEnd);
}

void rbMainLose() {
  if (rbMainGetWork() == nullptr || rdMainGetEncounterPos() == nullptr) return;
  rbmFinish(kBattleResultDefeat, true, kRbMainEnd);
}

// Starts no overlay itself: the exit goes through the cover and the dim, and rbmCoreSkillWait
// starts the overlay after them.
void rbMainEscape() { rbmFinish(kBattleResultEscapeExit, false, kRbMainCoreSkillEnd); }

void rbMainWinWithResult() {
  BattleWork* w = rbMainGetWork();
  if (w == nullptr) return;
  // The draw list stays: it animates the actors it holds, and the leader poses through it until the
  // result ends in rbMainWin, which stops it.
  rbMainStopActions(true);
  // All actors but one have just been killed, so index 0 is the party member that was kept, if
  // there was one.
  RbCharaWork* first = rbCharaGetByIndex(0);
  const RbBattleRewards* rewards = first != nullptr ? rbCalcGetRewards(first->actor.unit) : nullptr;
  if (rewards == nullptr || g_rbmParts.resultCreate == nullptr || !g_rbmParts.resultCreate(w)) {
    // Without rewards or a result screen the battle ends as a plain win, which also stops the
    // drawing kept above.
    rbMainWin();
    return;
  }
  // Closes an open pop-up, which would otherwise pause the battle under the result screen.
  rpgQuickHelpClose(&w->quickHelp);
}

// Wins without a fight: sets the enemies' HP to 0, credits each defeat to the first standing party
// member and goes on to the result.
void rbMainEventBattleWin() {
  BattleWork* w = rbMainGetWork();
  if (w == nullptr) return;
  RbCharaWork* party = nullptr;
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (party == nullptr && rbCharaIsParty(a) && !rbCharaIsDown(a)) party = a;
  }
  // The tally needs the enemies' units, so it is done before rbMainWinWithResult kills the actors.
  for (int32_t n = 0; RbCharaWork* e = rbCharaGetEnemy(n); ++n) {
    if (stChara* r = rbCharaGetRecord(e)) dbCharaSetHp(r, 0);
    rbCalcTallyDefeat(e->actor.unit, rbCharaGetRecord(party));
  }
  rbmKill(w->subTasks[kRbTaskTurn]);
  rbMainWinWithResult();
}

// ---- Small operations and accessors ----

void rbMainSetFlag4(uint32_t* word, bool on) {
  if (word == nullptr) return;
  if (on) *word |= 0x4u;
  else *word &= ~0x4u;
}

void* rbMainAlloc(uint32_t size, const char* tag) { return mlMemory::AllocInterface(size, tag); }

// Gives null when memory runs out. The player goes back through rbMainFreeSsaPlayer.
SsaPlayer* rbMainNewSsaPlayer() { return new (std::nothrow) SsaPlayer(); }
void rbMainFreeSsaPlayer(SsaPlayer* player) { delete player; }

// The blur's scale and strength always get the same value here.
void rbMainSetBlur(PruvTask* task, float value) {
  if (task == nullptr) return;
  ScaleBlur_SetScale(task, value);
  ScaleBlur_SetStrength(task, value);
}

void rbMainClearToonList() {
  if (BattleWork* w = rbMainGetWork()) w->toonList = IsmDeferredToonList{};
}
IsmDeferredToonList* rbMainGetToonList() {
  BattleWork* w = rbMainGetWork();
  return w != nullptr ? &w->toonList : nullptr;
}

// Pairs with rbMainThawSubTasks, which wakes only the tasks that were active before.
void rbMainFreezeSubTasks() {
  if (BattleWork* w = rbMainGetWork()) rbmFreeze(w);
}
void rbMainThawSubTasks() {
  if (BattleWork* w = rbMainGetWork()) rbmThaw(w);
}

// Hands out the live array: entries become null as sub-tasks end, and the pointer is dead once the
// battle is over.
PruvTask** rbMainGetSubTasks() {
  BattleWork* w = rbMainGetWork();
  return w != nullptr ? w->subTasks : nullptr;
}

PruvTask** rbMainGetExtraTasks() {
  BattleWork* w = rbMainGetWork();
  return w != nullptr ? &w->coreSkillEndTask : nullptr;
}

// Pad input reaches the battle only in the running state. During bring-up, pause and exit this is
// null, and rbCharaFreeMove, for one, tests for it.
PadState* rbMainGetPad() {
  BattleWork* w = rbMainGetWork();
  return w != nullptr && w->state == kRbMainRun ? padGet(0) : nullptr;
}

bool rbMainHasLeadEnemy() { return rbMainGetWork() != nullptr && rpgCoreGetLeadEnemyType() != 0; }

void rbMainStopUnitVoice(const stChara* chara) {
  RbCharaWork* a = rbMainGetWork() != nullptr ? rbCharaFindByRecord(chara) : nullptr;
  if (a == nullptr) return;
  rpgUnitStopVoice(a->actor.unit);
  // The flag also silences later voices: rbCharaFreeMove checks it before it plays the jump voice.
  a->actor.flags |= kRpgActorVoicesOff;
}

const RbBattleRewards* rbMainGetResultRecord() {
  // The rewards are found through the unit of the first actor, so there are none when no actor is
  // left.
  RbCharaWork* first = rbMainGetWork() != nullptr ? rbCharaGetByIndex(0) : nullptr;
  return first != nullptr ? rbCalcGetRewards(first->actor.unit) : nullptr;
}

QuickHelp* rbMainGetQuickHelp() {
  BattleWork* w = rbMainGetWork();
  return w != nullptr ? &w->quickHelp : nullptr;
}

void* rbMainGetGemScript(int32_t i) {
  // Indexes 0 to 5 map to the global scripts 5 to 10; the two accessors below take the next two,
  // 11 and 12.
  return rbMainGetWork() != nullptr && i >= 0 && i <= 5 ? rpgCoreGetGlobalScript(i + 5) : nullptr;
}
void* rbMainGetGemEffectScript() { return rbMainGetWork() != nullptr ? rpgCoreGetGlobalScript(11) : nullptr; }
void* rbMainGetFeverEffectScript() { return rbMainGetWork() != nullptr ? rpgCoreGetGlobalScript(12) : nullptr; }

void* rbMainGetTurnWork() {
  BattleWork* w = rbMainGetWork();
  return w != nullptr ? &w->turn : nullptr;
}
void* rbMainGetStartWork() { return rbStartGetWork(); }
void* rbMainGetDamagePool() { return rbMainGetWork() != nullptr ? rbDamageGetPool() : nullptr; }
void* rbMainGetDropPool() { return rbMainGetWork() != nullptr ? rbDropItemGetPool() : nullptr; }
void* rbMainGetHitPool() { return rbMainGetWork() != nullptr ? rbHitGetPool() : nullptr; }
void* rbMainGetTotalDamagePool() { return rbMainGetWork() != nullptr ? rbTotalDamageGetPool() : nullptr; }
void* rbMainGetHud() {
  BattleWork* w = rbMainGetWork();
  // The HUD's work lies inside the battle's and exists from the start, so its handle slot tells
  // whether the HUD was really created.
  return w != nullptr && w->hud.handleSlot != nullptr ? &w->hud : nullptr;
}
namespace {
// Restores the type that rbMainGetHud hides, for the accessors below, which give null as long as
// there is no HUD.
BattleHudWork* rbmHudWork() { return static_cast<BattleHudWork*>(rbMainGetHud()); }
}  // namespace
PruvTask* rbMainGetHudActionOrder() { return rbmHudWork() != nullptr ? rbmHudWork()->orderTask : nullptr; }
PruvTask* rbMainGetHudEnemyStatus() { return rbmHudWork() != nullptr ? rbmHudWork()->enemyStatusTask : nullptr; }
PruvTask* rbMainGetHudSkillBoard() { return rbmHudWork() != nullptr ? rbmHudWork()->skillBoardTask : nullptr; }
PruvTask* rbMainGetHudApGauge() { return rbmHudWork() != nullptr ? rbmHudWork()->apGaugeTask : nullptr; }
PruvTask* rbMainGetHudFeverTime() { return rbmHudWork() != nullptr ? rbmHudWork()->feverTimeTask : nullptr; }
PruvTask* rbMainGetHudFeverFrame() { return rbmHudWork() != nullptr ? rbmHudWork()->feverFrameTask : nullptr; }
void* rbMainGetAuraWork() { return rbMainGetWork() != nullptr ? rbSubTaskWork(kRbTaskMakerAura) : nullptr; }
void* rbMainGetGlueWork() { return rbmHudWork() != nullptr ? &rbmHudWork()->menu : nullptr; }
void* rbMainGetTransParts(int32_t which) {
  BattleWork* w = rbMainGetWork();
  return w != nullptr && which >= 0 && which < 2 ? w->transScripts[which] : nullptr;
}

// False can mean that no HUD hook is registered or that the hook itself answered no.
bool rbMainHudShow(int32_t element, bool on) { return g_rbmParts.hudShow != nullptr && g_rbmParts.hudShow(element, on); }
bool rbMainHudIsShown(int32_t element) { return g_rbmParts.hudIsShown != nullptr && g_rbmParts.hudIsShown(element); }
