// Assist cut-in: BattleBondAssist stops the battle while each assisting member (up to three) slides in
// as a layered animation carrying its assist picture, staggered in time, and one of them speaks; then
// every member plays its exit half and the battle resumes. One BattleBondAssistSsa child per member.

#include <cstring>

#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "database/state/DbParty.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbField.h"
#include "game/battle/hud/BattleHud.h"
#include "game/battle/hud/BiInternal.h"
#include "game/rpg/RpgDungeon.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/prim/Prim.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/util/Random.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"

namespace {

// Two cooperating state machines drive the cut-in. The sequence task goes from 1 (begin) through 2
// (showing) and 3 (waiting for the exits) to 0, and each member's own task goes from 1 through 2
// and 4 to 0. The sequence tells members to leave through biAssistCutFinish and polls them with
// biAssistCutIsDone. Members only read their own work block, and their window procedure draws from
// it. What biaBegin freezes is released at the end of state 3, so that state must be reached for
// the battle to go on.
constexpr int32_t kBiaFirstPart = 59;
constexpr int32_t kBiaVoice = 40;
constexpr float kBiaSpacing = 280.0f;
constexpr float kBiaStagger = 20.0f;
constexpr float kBiaHold = 100.0f;
constexpr float kBiaExitMax = 180.0f;

// The looping players all lie in the first half (0 to 7), so every player of the exit half counts
// towards its end.
bool biaLoops(int32_t i) { return i == 1 || i == 2 || i == 3 || i == 6 || i == 7; }

void biaSetEnabled(PruvTask* task, bool on) {
  PruvTaskManager* m = gtfGetManager();
  if (task == nullptr || m == nullptr) return;
  if (on) m->EnableTask(task);
  else m->DisableTask(task);
}

// Players 0 to 7 form the entry half and 8 to 14 the exit half. Drawing, advancing and the end
// test all take their range from here, so setting kAssistCutExitHalf switches them together.
int32_t biaHalfFirst(const BattleAssistCutWork* w) { return (w->flags & kAssistCutExitHalf) != 0 ? 8 : 0; }
int32_t biaHalfEnd(const BattleAssistCutWork* w) { return (w->flags & kAssistCutExitHalf) != 0 ? 15 : 8; }

void biaAdvanceHalf(BattleAssistCutWork* w) {
  for (int32_t i = biaHalfFirst(w); i < biaHalfEnd(w); ++i) biPlayerAdvance(w->players[i], false);
}

// The end value starts at 1, so a missing or looping player counts as ended. One player that still
// runs keeps the whole half open.
bool biaHalfEnded(const BattleAssistCutWork* w) {
  for (int32_t i = biaHalfFirst(w); i < biaHalfEnd(w); ++i) {
    uint8_t end = 1;
    if (w->players[i] != nullptr && !biaLoops(i)) w->players[i]->IsEnd(&end);
    if (end == 0) return false;
  }
  return true;
}

// ---- One member ----

int32_t biaCutProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* w = static_cast<BattleAssistCutWork*>(wndGetUserData(win));
  // Without kAssistCutWindowMade nothing is drawn, which covers both the delay before the entry
  // and the time after the exit, when the flags are zero.
  if (w == nullptr || msg != kWndMsgDrawAfterBack || (w->flags & kAssistCutWindowMade) == 0) return 0;
  primFlush();
  for (int32_t i = biaHalfFirst(w); i < biaHalfEnd(w); ++i)
    if (w->players[i] != nullptr) w->players[i]->Draw(w->x, 0.0f, 0.0f);
  return 0;
}

void biaCutMakeWindow(BattleAssistCutWork* w) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "BattleBondAssistSsaWindow";
  desc.frameType = 0;
  desc.proc = biaCutProc;
  desc.transProc = wndTransNone;
  w->window = wndCreate(&desc);
  if (w->window != nullptr) wndSetUserData(w->window, w);
  // The mark is set even when wndCreate failed. biaCutTask tests the pointer as well, so it tries
  // again on the next run.
  w->windowMade = 1;
  w->flags |= kAssistCutWindowMade;
}

int biaCutTask(PruvTaskManager*, int mode, PruvTask* task) {
  auto* w = static_cast<BattleAssistCutWork*>(biTaskWork(task));
  if (w == nullptr) return 0;
  if (mode == kPruvTaskCreate) {
    w->windowMade = 0;
  } else if (mode == kPruvTaskDestroy) {
    if (w->window != nullptr) {
      // The user data is detached before closing, so that a message arriving during or after the
      // close finds no work block that is about to be freed.
      wndSetUserData(w->window, nullptr);
      wndClose(w->window);
    }
    task->work = nullptr;
    // The players must go before the block, because their pointers live in it.
    for (SsaPlayer*& p : w->players) biPlayerRelease(&p);
    mlMemory::FreeInterface(w);
  } else if (mode == kPruvTaskRun) {
    biAssistCutStep(w, biFrameScale());
    // The step counts the member as shown once its delay has run (at once for the first member):
    // its window comes with it.
    if ((w->flags & kAssistCutWindowMade) != 0 && w->window == nullptr) biaCutMakeWindow(w);
  }
  return 0;
}

// ---- The sequence ----

void biaFreeze(bool frozen) {
  biaSetEnabled(rbMainGetHudFeverFrame(), !frozen);
  biaSetEnabled(rdMainGetUnitStatusTask(), !frozen);
}

void biaBegin(BattleAssistWork* w) {
  w->elapsed = 0.0f;
  BattleWork* battle = rbMainGetWork();
  for (int32_t i = 0; i < w->count; ++i) {
    // Without a battle work the picture is null, and the member still appears, only without its
    // own texture. Entries of children past the count stay null from the zeroed block.
    TextureRecord* picture = battle != nullptr ? battle->assistTextures[w->slots[i]] : nullptr;
    w->children[i] =
        biAssistCutCreate(w->task, i, picture, biAssistMemberX(i, w->count), biAssistMemberDelay(i));
  }
  if (w->count > 0) {
    // The mask keeps the random value between 0 and 65535, so the remainder is a valid index and
    // never negative. The count test around it prevents a division by zero.
    const int32_t pick = static_cast<int32_t>(randGet() & 0xffff) % w->count;
    w->speaker = rbCharaGetPartyBySlot(w->slots[pick]);
    if (w->speaker != nullptr) {
      rpgUnitStopVoice(w->speaker->actor.unit);
      biVoicePlay(w->speaker, kBiaVoice, -1);
    }
  }
  rbDrawSetVisible(true);
  rbMainFreezeSubTasks();
  biaFreeze(true);
  // With no members the sequence still passes through the showing and exit states: it lasts 100
  // frames, and the null children count as done.
  w->state = 2;
  QV_LOG_INFO("battle: assist cut-in of %d members", w->count);
}

bool biaSkipAsked() {
  PadState* pad = rbMainGetPad();
  return pad != nullptr && (padGetTrigger(pad, 0x2000 | 0x4000) != 0 || padGetHold(pad, 0x100) != 0);
}

int biaTask(PruvTaskManager*, int mode, PruvTask* task) {
  auto* w = static_cast<BattleAssistWork*>(biTaskWork(task));
  if (w == nullptr) return 0;
  if (mode == kPruvTaskDestroy) {
    task->work = nullptr;
    mlMemory::FreeInterface(w);
    return 0;
  }
  if (mode != kPruvTaskRun) return 0;
  switch (w->state) {
    case 1: biaBegin(w); break;
    case 2: {
      // This is read before a skip stops the voice; biAssistShowingStep lets a skip win over a
      // speaker who still talks.
      const bool talks = w->speaker != nullptr && biVoiceIsPlaying(w->speaker);
      const bool skip = w->elapsed > 0.0f && biaSkipAsked();
      if (skip && w->speaker != nullptr) biVoiceStop(w->speaker);
      if (!biAssistShowingStep(w, biFrameScale(), skip, talks)) break;
      for (PruvTask* child : w->children) biAssistCutFinish(child);
      break;
    }
    case 3: {
      // All members must have left before any is killed. A member that finishes early keeps its
      // task but draws nothing meanwhile.
      for (PruvTask* child : w->children)
        if (!biAssistCutIsDone(child)) return 0;
      for (PruvTask*& child : w->children) {
        if (child != nullptr) biTaskKill(child);
        child = nullptr;
      }
      // This undoes biaBegin: the scene ends, the sub tasks thaw and the two HUD tasks are enabled
      // again. Only then does state 0 make biAssistIsBusy answer false.
      rbDrawEndScene(1);
      rbMainThawSubTasks();
      biaFreeze(false);
      w->state = 0;
      QV_LOG_INFO("battle: assist cut-in done");
      break;
    }
    default: break;
  }
  return 0;
}

}  // namespace

// Centres the row around zero: three members stand at -280, 0 and 280, two at -140 and 140, and a
// single one at 0.
float biAssistMemberX(int32_t i, int32_t count) {
  return static_cast<float>(i) * kBiaSpacing - static_cast<float>(count - 1) * (kBiaSpacing / 2.0f);
}

float biAssistMemberDelay(int32_t i) { return static_cast<float>(i) * kBiaStagger; }

// Returns true only on the step that moves the sequence to state 3. Three members show for 3 * 20
// + 100 = 160 frames, longer while the speaker talks. A skip ends it at once, but not on the first
// step, when no time has passed yet.
bool biAssistShowingStep(BattleAssistWork* w, float frameScale, bool skipAsked, bool speakerTalks) {
  if (w == nullptr || w->state != 2) return false;
  const bool skip = skipAsked && w->elapsed > 0.0f;
  w->elapsed += frameScale;
  const bool done = skip || (w->elapsed >= static_cast<float>(w->count) * kBiaStagger + kBiaHold && !speakerTalks);
  if (done) w->state = 3;
  return done;
}

void biAssistCutStep(BattleAssistCutWork* w, float frameScale) {
  if (w == nullptr) return;
  // State 1 falls through into state 2 within the same step, so a member without delay is shown on
  // its first step.
  if (w->state == 1) w->state = 2;
  if (w->state == 2) {
    // The delay runs to its end even if the finish flag is already set. A member with a delay of
    // 40 that is told to leave at 10 still waits for 40 and then goes straight into its exit half.
    if (w->elapsed < w->delay) {
      w->elapsed += frameScale;
      return;
    }
    // The window is made by the task; a step without one still counts the member as shown.
    if (w->windowMade == 0) {
      w->windowMade = 1;
      w->flags |= kAssistCutWindowMade;
    }
    if ((w->flags & kAssistCutFinish) != 0) {
      w->flags |= kAssistCutExitHalf;
      w->state = 4;
      w->elapsed = 0.0f;  // from here the exit's own time
    }
    biaAdvanceHalf(w);
  } else if (w->state == 4) {
    // An exit animation that never reports its end (one without data never does) must not hold the
    // frozen battle: the member leaves after kBiaExitMax frames at the latest.
    w->elapsed += frameScale;
    // The end is tested before the flags are cleared, since biaHalfEnded needs kAssistCutExitHalf
    // to look at the right players.
    const bool ended = biaHalfEnded(w);
    if (ended || w->elapsed >= kBiaExitMax) {
      if (!ended) QV_LOG_WARN("battle: an assist member's exit never ended; it leaves after %.0f frames", kBiaExitMax);
      // Clearing the flags stops the drawing and keeps biaCutTask from making a window again;
      // state 0 is what biAssistCutIsDone waits for.
      w->flags = 0;
      w->state = 0;
    }
    biaAdvanceHalf(w);
  }
  if (w->window != nullptr) wndBringToFront(w->window);
}

PruvTask* biAssistCreate(PruvTask* parent, int32_t count, const int32_t* charaIds, int32_t priority) {
  auto* w = static_cast<BattleAssistWork*>(mlMemory::AllocInterfaceHigh(sizeof(BattleAssistWork), "BattleBondAssistData"));
  if (w == nullptr) return nullptr;
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  w->state = 1;
  // Turns character ids into formation slots, keeping the order of the ids and dropping zeros and
  // characters outside the formation. Ids 7, 0, 9 with a formation of 9, 5, 7 give slots 2 and 0
  // and a count of 2.
  for (int32_t i = 0; i < count && charaIds != nullptr && w->count < kAssistMembers; ++i) {
    for (int32_t slot = 0; slot < 4; ++slot) {
      if (charaIds[i] == 0 || dbGetFormationMember(slot) != charaIds[i]) continue;
      w->slots[w->count++] = slot;
      break;
    }
  }
  w->task = biTaskCreate(parent, "BattleBondAssist", priority, biaTask, w);
  if (w->task == nullptr) mlMemory::FreeInterface(w);
  return w->task;
}

// Returns null so that the caller can clear its handle in the same statement.
PruvTask* biAssistKill(PruvTask* task) {
  if (task != nullptr) biTaskKill(task);
  return nullptr;
}

bool biAssistIsBusy(PruvTask* task) {
  const auto* w = static_cast<const BattleAssistWork*>(biTaskWork(task));
  return w != nullptr && w->state != 0;
}

PruvTask* biAssistCutCreate(PruvTask* parent, int32_t index, TextureRecord* picture, float x, float delay) {
  auto* w = static_cast<BattleAssistCutWork*>(
      mlMemory::AllocInterfaceHigh(sizeof(BattleAssistCutWork), "BattleBondAssistSsaData"));
  if (w == nullptr) return nullptr;
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  w->delay = delay;
  for (int32_t i = 0; i < kAssistPlayers; ++i) w->players[i] = biPartPlayerCopy(kBiaFirstPart + i, biaLoops(i));
  int32_t width = 0;
  int32_t height = 0;
  const RpgServices& s = rpgServices();
  GpuTexture* gpu = picture != nullptr && s.textureGpu != nullptr ? s.textureGpu(picture, &width, &height) : nullptr;
  // Player 4 belongs to the entry half and 12 to the exit half, so the same picture stays with the
  // member through both.
  for (int32_t i : {4, 12})
    if (gpu != nullptr && w->players[i] != nullptr) w->players[i]->SetTexture(0, gpu, width, height);
  w->x = x;
  PruvTask* task = biTaskCreate(parent, "BattleBondAssistSsa", index, biaCutTask, w);
  if (task == nullptr) {
    // No task exists to run the destroy branch, so the players and the block are released here.
    for (SsaPlayer*& p : w->players) biPlayerRelease(&p);
    mlMemory::FreeInterface(w);
    return nullptr;
  }
  w->state = 1;
  return task;
}

void biAssistCutFinish(PruvTask* task) {
  auto* w = static_cast<BattleAssistCutWork*>(biTaskWork(task));
  // Only a member in state 2 takes the request, so one that is already leaving or gone is not
  // disturbed.
  if (w != nullptr && w->state == 2) w->flags |= kAssistCutFinish;
}

bool biAssistCutIsDone(PruvTask* task) {
  const auto* w = static_cast<const BattleAssistCutWork*>(biTaskWork(task));
  // A member whose creation failed counts as done, otherwise the sequence would wait for it for
  // ever.
  return w == nullptr || w->state == 0;
}
