/*
 * Script command handlers that set up an event scene, change its part mode, make the script wait
 * and tear the scene down again, with smaller ones for prefetch, help, the frame and hand-offs to
 * the game core. A handler returns kAdvDone to let the script go on, or kAdvAgain to be run again;
 * those that span several runs keep their progress in the command state word. Setup creates the
 * resource root, waits for it and marks the part running, which the timed wait depends on. The end
 * command first clears talk and effects, then kills the root.
 */
#include "game/event/AdvCmdScene.h"

#include <cstring>

#include "base/Log.h"
#include "database/state/DbCharaPreload.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/core/GameSceneFlow.h"
#include "game/event/AdvBgManage.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvCommandTable.h"
#include "game/event/AdvFade.h"
#include "game/event/AdvFrame.h"
#include "game/event/AdvLog.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvOverlay.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTalk.h"
#include "game/rpg/RpgCore.h"
#include "graphics/effect/ScreenFade.h"
#include "graphics/effect/TimeLeap.h"
#include "graphics/prim/Prim.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/vm/Stcm2Vm.h"
#include "ui/pass/UiMouse.h"

namespace {

constexpr int kAdvDone = kStcm2ResultAdvance;
constexpr int kAdvAgain = kStcm2ResultYield;

// Sub-codes of the wait command.
constexpr int32_t kAdvWaitTime = 1;
constexpr int32_t kAdvWaitBusy = 2;
constexpr int32_t kAdvWaitLocks = 3;
constexpr int32_t kAdvWaitDecide = 4;
constexpr int32_t kAdvWaitReplay = 5;
// The fade waits reuse the fade command's own sub-codes, so the wait command can hand its
// arguments to advCmdFade unchanged.
constexpr int32_t kAdvWaitFadeColour = kAdvCmdFadeColour;
constexpr int32_t kAdvWaitFadePattern = kAdvCmdFadePattern;
constexpr int32_t kAdvWaitFrame = 201;

// The busy wait keeps its elapsed microseconds in the command state (capped below the bit that marks
// it reported).
constexpr int32_t kAdvBusyReportMicros = 30000000;
// Bits 0 to 29 hold the time and bit 30 the mark, so the state never turns negative. The cap is
// about 1073 seconds, well above the 30 second report limit.
constexpr int32_t kAdvBusyElapsedMax = 0x3FFFFFFF;
constexpr uint32_t kAdvBusyReported = 0x40000000u;

constexpr float kAdvFrameSeconds = 0.5f;

// Set by the first help command that finds no open hook and never cleared, so the message appears
// once per run of the program.
bool g_advNoHelpLogged = false;

// False for an opcode without a table row or a call with fewer arguments than its row asks for.
// The handlers then return kAdvDone, so a malformed command is passed over and does not stall the
// script. Extra arguments are accepted.
bool advCmdArgs(Stcm2Vm* vm, uint32_t opcode) {
  const AdvCommandInfo* row = advCommandInfo(opcode);
  return row != nullptr && advArgCount(vm) >= row->argCount;
}

int32_t advInt(Stcm2Vm* vm, int n) { return stcm2ArgInt(vm, n); }
float advFloat(Stcm2Vm* vm, int n) { return stcm2ArgFloat(vm, n); }

bool advDungeonIsOpen() { return advServices().getSceneMode() == kGameSceneDungeon; }

AdvFadeWork* advFadeWork() {
  AdvResourceWork* r = advGetResourceWork();
  return r != nullptr ? static_cast<AdvFadeWork*>(advTaskWork(r->fade)) : nullptr;
}

AdvFrameWork* advFrameWork() {
  AdvResourceWork* r = advGetResourceWork();
  return r != nullptr ? static_cast<AdvFrameWork*>(advTaskWork(r->frame)) : nullptr;
}

// ---- Busy kinds ----

uint32_t advBusyOf(uint32_t kinds) {
  // The result is a subset of the kinds asked for. A root that is neither fresh nor ready counts
  // as busy; without a root the answer is 0, so a busy wait cannot hang on a scene that does not
  // exist.
  AdvResourceWork* r = advGetResourceWork();
  uint32_t bits = 0;
  if ((kinds & kAdvBusyResource) != 0 && r != nullptr && r->state != kAdvResourceFresh && r->state != kAdvResourceReady)
    bits |= kAdvBusyResource;
  if (r == nullptr) return bits;
  // Only a moving fade is busy. A screen held dark by a finished fade does not block the wait.
  if ((kinds & kAdvBusyFade) != 0)
    if (const AdvFadeWork* f = advFadeWork(); f != nullptr && advTweenIsMoving(&f->level)) bits |= kAdvBusyFade;
  if ((kinds & kAdvBusyBg) != 0 && advBgIsBusy(advResourceGetManager(r->bg))) bits |= kAdvBusyBg;
  if ((kinds & kAdvBusyChara) != 0 && advCharaManageGetBusy(advResourceGetCharaWork()) != 0) bits |= kAdvBusyChara;
  if ((kinds & kAdvBusyEffect) != 0 && advEffectIsBusy(advResourceGetEffectWork(r))) bits |= kAdvBusyEffect;
  if ((kinds & kAdvBusyStill) != 0 && advStillIsBusy(advResourceGetManager(r->stills))) bits |= kAdvBusyStill;
  if ((kinds & kAdvBusyChapter) != 0 && advOverlayChapterBusy()) bits |= kAdvBusyChapter;
  if ((kinds & kAdvBusyCaption) != 0 && advOverlayCaptionBusy()) bits |= kAdvBusyCaption;
  return bits;
}

// Uses a tween in the part as a timer: the first run starts it and later runs only ask whether it
// still moves. Its value is not read, so the 0 to 2 span has no bearing on the length. A part that
// is not running does not wait at all.
int advWaitTimed(Stcm2Vm* vm, AdvPartWork* p, int32_t* step) {
  if (p == nullptr || p->state != kAdvPartRunning || step == nullptr) return kAdvDone;
  if (*step == 0) {
    float seconds = advFloat(vm, 5);
    // Skipping cuts the wait to nothing only in a dungeon part; elsewhere the wait keeps its full
    // length here.
    if ((p->playMode & kAdvPlaySkip) != 0 && p->partMode == kAdvPartModeDungeon) seconds = 0.0f;
    advTweenInit(&p->waitTimer, 0.0f);
    if (seconds > 0.0f) advTweenStartFrom(&p->waitTimer, 0.0f, 2.0f, seconds);
    *step = 1;
  }
  return advTweenIsMoving(&p->waitTimer) ? kAdvAgain : kAdvDone;
}

// Argument 1 picks the kinds, any negative value meaning all eight low bits. The busy bits are
// written back to argument 3 on every run, so with argument 2 at zero the command is a plain query
// that advances at once.
int advWaitBusy(Stcm2Vm* vm, int32_t* step) {
  const int32_t kinds = advInt(vm, 1);
  const uint32_t bits = advBusyOf(kinds < 0 ? 0xFFu : static_cast<uint32_t>(kinds));
  stcm2SetArgInt(vm, 3, static_cast<int32_t>(bits));
  if (advInt(vm, 2) == 0 || bits == 0) return kAdvDone;
  if (step != nullptr) {
    const float rate = frameRateGet();
    // Each run adds one frame's time. At 60 frames per second that is 16666 microseconds, so the
    // report comes on run 1801, after 1800 runs have reached 29998800. The sum is 64 bits wide so
    // that it can be capped before it is stored, and a rate of zero or less counts as 60.
    int64_t elapsed = (*step & kAdvBusyElapsedMax) + static_cast<int64_t>(1000000.0f / (rate > 0.0f ? rate : 60.0f));
    if (elapsed > kAdvBusyElapsedMax) elapsed = kAdvBusyElapsedMax;
    const bool reported = (*step & static_cast<int32_t>(kAdvBusyReported)) != 0;
    *step = static_cast<int32_t>(elapsed) | (reported ? static_cast<int32_t>(kAdvBusyReported) : 0);
    // The report does not end the wait. Without the mark it would be logged again on every later
    // run, as the elapsed time stays above the limit.
    if (!reported && elapsed >= kAdvBusyReportMicros) {
      QV_LOG_WARN("events: a busy wait still waits after 30 s on kinds 0x%02x", bits);
      *step |= static_cast<int32_t>(kAdvBusyReported);
    }
  }
  return kAdvAgain;
}

// The mouse is tested against the same mask as the pad, and is read only when pad 0 has no decide
// trigger.
bool advDecidePressed() {
  const PadState* pad = padGet(0);
  if (pad != nullptr && padGetTrigger(pad, padDecideMask) != 0) return true;
  UiMouseInput mouse;
  uiMouseReadInput(&mouse);
  return (mouse.bits & padDecideMask) != 0;
}

}  // namespace

uint32_t advSceneBusyBits(int32_t kinds) { return advBusyOf(kinds < 0 ? 0xFFu : static_cast<uint32_t>(kinds)); }

void advPartSetMode(AdvPartWork* part, uint32_t mode) {
  if (part == nullptr) return;
  // Read before the switch replaces it, because leaving mode 2 must skip the view reset below.
  const uint32_t old = part->partMode;
  advPartClearModes(part);
  advPartResumeScene();
  advPartSwitchMode(part, mode);
  if (!advPartModeResetsView(mode) || old == 2) return;
  if ((part->playMode & kAdvPlayReplay) == 0) {
    gameCoreEndColorOverlay();
    return;
  }
  // A backdrop that already exists is kept, so repeated mode changes in a replay do not stack up
  // tasks.
  if (part->backdropTask == nullptr) part->backdropTask = advBgCreateBackdrop(part->task);
}

// Closing only fades the alpha out and leaves the insets and the visible flag alone. Opening needs
// the frame texture and its size; if either is missing, the frame stays as it was.
void advFrameOpen(bool open, bool instant) {
  AdvFrameWork* f = advFrameWork();
  if (f == nullptr) return;
  if (!open) {
    advTweenStart(&f->alpha, 0.0f, instant ? 0.0f : kAdvFrameSeconds);
    return;
  }
  AdvResourceWork* r = advGetResourceWork();
  int32_t w = 0, h = 0;
  if (r == nullptr || r->frameTexture == nullptr || !advServices().textureSize(r->frameTexture, &w, &h)) return;
  for (SpriteDrawParam* s : {&f->first, &f->second}) {
    sprDrawParamInit(s, static_cast<float>(w), static_cast<float>(h));
    s->texture = r->frameTexture;
  }
  // The insets start at the full texture size and run to zero while the alpha rises. A 256 by 64
  // texture goes from 256 and 64 to 0 in half a second, or in zero seconds when instant.
  advTweenInit(&f->insetX, static_cast<float>(w));
  advTweenInit(&f->insetY, static_cast<float>(h));
  advTweenStart(&f->insetX, 0.0f, instant ? 0.0f : kAdvFrameSeconds);
  advTweenStart(&f->insetY, 0.0f, instant ? 0.0f : kAdvFrameSeconds);
  advTweenStart(&f->alpha, 1.0f, instant ? 0.0f : kAdvFrameSeconds);
  f->flags |= kAdvFrameVisible;
}

// The state goes from 0 (create the root) to 1 (wait for its loads), then 3 (mode applied) and,
// for a replay that enters a dungeon, 4 (entry requested). Argument 1 is the dungeon to enter for
// a replay's dungeon part; for other part modes, zero there opens the frame.
int advCmdSetup(Stcm2Vm* vm) {
  if (!advCmdArgs(vm, 3001)) return kAdvDone;
  AdvPartWork* p = advGetPartWork();
  if (p == nullptr) {
    // Without a part the normal path below is not reached, so play time is resumed here.
    dbResumePlayTime();
    return kAdvDone;
  }
  int32_t* step = stcm2GetCommandState(vm);
  if (step == nullptr) return kAdvDone;
  const int32_t mode = advInt(vm, 0);
  const int32_t arg = advInt(vm, 1);
  if (*step == 0) {
    advResourceCreate(nullptr);
    *step = 1;
    return kAdvAgain;
  }
  if (*step == 1) {
    // The root's own loads end on failure too, so this wait ends.
    const AdvResourceWork* r = advGetResourceWork();
    if (r != nullptr && r->state != kAdvResourceFresh && r->state != kAdvResourceReady) return kAdvAgain;
    ScreenFade_StartAlpha(0.0f, 0.0f, 0, 0);
    // A time leap still running is stopped and its overlay ended at once, before the new mode is
    // applied.
    if (effTimeLeapIsBusy()) {
      TimeLeapStopParams stop{};
      effTimeLeapStop(&stop);
      gameCoreEndColorOverlayNow();
    }
    advPartSetMode(p, mode < 0 ? 0u : static_cast<uint32_t>(mode));
    advPartApplyRequests(p);
    *step = 3;
  }
  if (mode == kAdvPartModeDungeon) {
    if (!advDungeonIsOpen()) {
      if ((p->playMode & kAdvPlayReplay) != 0 && arg > 0) {
        if (*step == 3) {
          // A leader of 0 means no snapshot is held yet. It is taken before advFixReplayParty, so
          // it keeps the party as it was before that call, and a snapshot already held is not
          // overwritten.
          if (p->snapshot.leader == 0) advPartySnapshotTake(&p->snapshot);
          advFixReplayParty();
          if (!gameCoreEnterDungeonWith(arg, 0, p->eventId, kAdvDungeonEntryFlag)) {
            QV_LOG_WARN("event %d: dungeon %d cannot be entered for the replay", p->eventId, arg);
            p->state = kAdvPartEnd;
          }
          *step = 4;
        }
        // State 4 keeps the entry from being requested twice while the command waits for the
        // dungeon to open. After a failed entry it keeps yielding too, with the part already set
        // to end.
        return kAdvAgain;
      }
      QV_LOG_WARN("event %d: a dungeon part without an open dungeon ends", p->eventId);
      p->state = kAdvPartEnd;
      // Yields although the part has ended, so the script does not run on into commands that
      // expect a dungeon.
      return kAdvAgain;
    }
    // In a replay this command does not start the part itself; it waits until the part's state has
    // become running.
    if ((p->playMode & kAdvPlayReplay) != 0 && p->state != kAdvPartRunning) return kAdvAgain;
  } else if (advGetResourceWork() != nullptr && arg == 0) {
    advFrameOpen(true, false);
  }
  p->state = kAdvPartRunning;
  dbResumePlayTime();
  QV_LOG_INFO("event %d: the scene is set up (part mode %d)", p->eventId, mode);
  return kAdvDone;
}

// State 0 repeats until the backlog is closed and the scene is visible, then clears the modes,
// talk and effects. States 1 and 2 let two runs pass, state 3 kills the root, and the run after
// that advances the script.
int advCmdEnd(Stcm2Vm* vm) {
  AdvPartWork* p = advGetPartWork();
  int32_t* step = stcm2GetCommandState(vm);
  if (step == nullptr) return kAdvDone;
  AdvSystemWork* sys = advSystemExists() ? advGetSystemWork() : nullptr;
  switch (*step) {
    case 0: {
      const bool backlog = (sys != nullptr && advLogIsOpen(&sys->log)) || (p != nullptr && (p->playMode & kAdvPlayBacklog) != 0);
      if (backlog) return kAdvAgain;
      if (sys != nullptr) advLogEntryClear(&sys->log.staged);
      if (p != nullptr && !advPartIsSceneVisible(p)) return kAdvAgain;
      advSystemClearRequests();
      if (p != nullptr) {
        advPartClearModes(p);
        p->playMode &= ~(kAdvPlayDungeon | kAdvPlaySkipConfirmed);
      }
      if (AdvResourceWork* r = advGetResourceWork(); r != nullptr) {
        advTalkKill(&r->talk);
        advEffectKillAll(advResourceGetEffectWork(r));
      }
      QV_LOG_INFO("events: the scene ends");
      *step = 1;
      return kAdvAgain;
    }
    case 1:
    case 2:
      // These idle runs separate the killing of talk and effects from the killing of the root
      // through which they are reached.
      ++*step;
      return kAdvAgain;
    case 3:
      advResourceKill();
      *step = 4;
      return kAdvAgain;
    default:
      return kAdvDone;
  }
}

int advCmdPartMode(Stcm2Vm* vm) {
  if (!advCmdArgs(vm, 3003)) return kAdvDone;
  AdvPartWork* p = advGetPartWork();
  const int32_t mode = advInt(vm, 0);
  advPartSetMode(p, mode < 0 ? 0u : static_cast<uint32_t>(mode));
  advPartApplyRequests(p);
  return kAdvDone;
}

// Argument 0 picks the sub-command. The lock, replay and frame ones do not wait, and an unknown
// code advances the script.
int advCmdWait(Stcm2Vm* vm) {
  if (!advCmdArgs(vm, 3005)) return kAdvDone;
  AdvPartWork* p = advGetPartWork();
  int32_t* step = stcm2GetCommandState(vm);
  switch (advInt(vm, 0)) {
    case kAdvWaitTime:
      return advWaitTimed(vm, p, step);
    case kAdvWaitBusy:
      return advWaitBusy(vm, step);
    case kAdvWaitLocks:
      advPartSetInputLock(p, static_cast<uint32_t>(advInt(vm, 1)), advInt(vm, 2));
      return kAdvDone;
    case kAdvWaitDecide:
      if (!advDecidePressed()) return kAdvAgain;
      QV_LOG_INFO("events: the decide wait is passed");
      return kAdvDone;
    case kAdvWaitReplay:
      // The answer replaces argument 1: 1 in a replay, otherwise 0, also when there is no part.
      stcm2SetArgInt(vm, 1, p != nullptr && (p->playMode & kAdvPlayReplay) != 0 ? 1 : 0);
      return kAdvDone;
    case kAdvWaitFadeColour:
    case kAdvWaitFadePattern:
      return advCmdFade(vm);
    case kAdvWaitFrame:
      if (AdvFrameWork* f = advFrameWork(); f != nullptr) {
        // The sign decides: positive shows the frame, negative hides it and zero leaves it. Only
        // the flag changes, with no fade.
        if (advInt(vm, 1) > 0) f->flags |= kAdvFrameVisible;
        if (advInt(vm, 1) < 0) f->flags &= ~kAdvFrameVisible;
      }
      return kAdvDone;
    default:
      return kAdvDone;
  }
}

int advCmdPrefetch(Stcm2Vm* vm) {
  if (!advCmdArgs(vm, 3006)) return kAdvDone;
  const AdvPartWork* p = advGetPartWork();
  // A replay skips every kind of prefetch.
  if (p != nullptr && (p->playMode & kAdvPlayReplay) != 0) return kAdvDone;
  const int32_t sub = advInt(vm, 0);
  const int32_t arg = advInt(vm, 1);
  if (sub == 1 && arg > 0) {
    rpgCoreCheckDungeon(arg);
  } else if (sub == 2) {
    for (int32_t slot = 0; slot < 4; ++slot) {
      const int32_t id = dbGetFormationSlotId(slot);
      // An empty formation slot is passed over, and the remaining slots are still preloaded.
      if (id <= 0) continue;
      if (const stChara* c = dbSearchPartyMember(id); c != nullptr) dbCharaPreloadModel(c, arg != 0);
    }
  } else if (sub == 4 && arg > 0) {
    if (const stChara* monster = dbSearchCharaMonster(arg); monster != nullptr)
      dbCharaPreloadModel(monster, false);
    else
      QV_LOG_WARN("events: prefetch of unknown monster %d", arg);
  }
  return kAdvDone;
}

int advCmdInputOff(Stcm2Vm* vm) {
  if (!advCmdArgs(vm, 3007)) return kAdvDone;
  if (AdvPartWork* p = advGetPartWork(); p != nullptr) p->inputOff = advInt(vm, 0) != 0 ? 1 : 0;
  return kAdvDone;
}

int advCmdEnding(Stcm2Vm*) {
  QV_LOG_INFO("events: the ending starts");
  gameCoreStartEnding();
  return kAdvDone;
}

int advCmdEndingIf(Stcm2Vm* vm) {
  if (!advCmdArgs(vm, 3012)) return kAdvDone;
  // Only the exact value 1 starts the ending; other non-zero values do not.
  if (advInt(vm, 0) == 1) return advCmdEnding(vm);
  return kAdvDone;
}

int advCmdFrame(Stcm2Vm* vm) {
  if (!advCmdArgs(vm, 3015)) return kAdvDone;
  advFrameOpen(advInt(vm, 0) != 0, advInt(vm, 1) != 0);
  return kAdvDone;
}

int advCmdLeaveDungeon(Stcm2Vm*) {
  if (!advDungeonIsOpen()) return kAdvDone;
  if (const GameSceneFlowHooks& flow = gameSceneFlowGetHooks(); flow.leaveDungeonQuietly != nullptr)
    flow.leaveDungeonQuietly();
  return kAdvDone;
}

int advCmdChapterSave(Stcm2Vm*) {
  QV_LOG_INFO("events: the chapter save starts");
  gameCoreStartChapterSave();
  return kAdvDone;
}

int advCmdHelp(Stcm2Vm* vm) {
  if (!advCmdArgs(vm, 3067)) return kAdvDone;
  AdvPartWork* p = advGetPartWork();
  AdvResourceWork* r = advGetResourceWork();
  int32_t* step = stcm2GetCommandState(vm);
  if (p == nullptr || r == nullptr || step == nullptr || (p->playMode & kAdvPlayReplay) != 0) return kAdvDone;
  if (*step == 0) {
    // This must run only once per command. A second pass would save the 0xF set below as the
    // player's locks, and the restore at the end would leave input locked.
    p->savedInputLocks = p->inputLocks;
    p->inputLocks = 0xF;
    advPartClearModes(p);
    advPartResumeScene();
    const int32_t entry = advInt(vm, 0);
    // A help screen already open is not opened again, but the command still waits for it.
    if (entry > 0 && r->help == nullptr) {
      const AdvScreenHooks& screens = advScreenHooks();
      r->help = screens.openHelp != nullptr ? screens.openHelp(entry) : nullptr;
      if (r->help == nullptr && screens.openHelp == nullptr && !g_advNoHelpLogged) {
        QV_LOG_INFO("events: there is no help browser; help entry %d does not open", entry);
        g_advNoHelpLogged = true;
      }
    }
  }
  // Waits until r->help becomes null, which this handler does not do itself. If no screen opened,
  // the state is still 0 and the locks are restored in the same run.
  if (*step <= 1 && r->help != nullptr) {
    *step = 1;
    return kAdvAgain;
  }
  p->inputLocks = p->savedInputLocks;
  return kAdvDone;
}
