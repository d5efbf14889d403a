// The sound, voice and movie commands: script-carried sound-effect banks and their cues, music, event
// voices and the full-screen event movie.

#include "base/Log.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvMoviePlayer.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSeManage.h"
#include "game/event/AdvSound.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvVoice.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/vm/Stcm2Vm.h"
#include "ui/core/Wnd.h"

namespace {

// The two results a command gives the VM. kSndAgain keeps the script on the same command, which is
// then run again from its top, so the waits below hold no loop and simply test once per call.
constexpr int kSndDone = kStcm2ResultAdvance;
constexpr int kSndAgain = kStcm2ResultYield;
// advCmdMovie sets these four bits of inputLocks on its first step and sndMovieFinish clears the
// same four. Both must use this mask, or a lock would outlive the movie.
constexpr uint32_t kSndMovieLocks = 0xF;
constexpr uint32_t kSndMovieSkipButton = 0x8000;

// Sub-codes of the sound-effect command.
constexpr int32_t kSndBankLoad = 10000;
constexpr int32_t kSndBankProbe = 10100;
constexpr int32_t kSndCuePlay = 20000;
constexpr int32_t kSndWait = 30000;
constexpr int32_t kSndStop = 40000;
constexpr int32_t kSndBankUnload = 50000;

// The window of the movie in progress, kept here because advCmdMovie is re-entered until the movie
// ends. The window can go away on its own, so each use of a stored pointer is preceded by
// wndIsAlive.
WndObject* g_sndMovieWindow = nullptr;

// Without a part work there is nothing to quit, so the answer is false and the command goes on.
bool sndQuitting() {
  const AdvPartWork* p = advGetPartWork();
  return p != nullptr && (p->playMode & kAdvPlayQuit) != 0;
}

// Null when there is no resource work or its sound-effect task has no work. advCmdSe then finishes
// at once instead of holding the script.
const AdvManageWork* sndManager() {
  const AdvResourceWork* r = advGetResourceWork();
  return r != nullptr ? static_cast<const AdvManageWork*>(advTaskWork(r->se)) : nullptr;
}

// Every bank (at most 256) that `pick` accepts has its cues stopped.
template <typename Pick>
void sndStopBanks(const AdvManageWork* manager, bool fade, Pick pick) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr || manager == nullptr || manager->task == nullptr) return;
  int32_t n = 0;
  // n counts the children walked, including dead ones and those that pick rejects, so the limit is
  // on the walk and not on the number of banks stopped.
  for (PruvTask* t = tm->GetFirstChild(manager->task); t != nullptr && n < kAdvSeMaxBanks; t = tm->GetNext(t), ++n) {
    auto* bank = static_cast<AdvSeBank*>(tm->GetTaskWork(t));
    if (bank != nullptr && !tm->IsDead(t) && pick(bank)) advSeBankStopCues(bank, fade);
  }
}

// Both normal endings of a movie, a window that is gone and a window that has finished, go through
// here so that the input locks are given back.
int sndMovieFinish() {
  if (AdvPartWork* p = advGetPartWork(); p != nullptr) p->inputLocks &= ~kSndMovieLocks;
  return kSndDone;
}

}  // namespace

int advCmdSe(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3020)) return kSndDone;
  const AdvManageWork* manager = sndManager();
  if (sndQuitting() || manager == nullptr) return kSndDone;
  // Argument 0 is the sub-code. Argument 3 changes meaning with it: the bank data for a load, the
  // cue for a play.
  const int32_t handleId = stcm2ArgInt(vm, 1), key = stcm2ArgInt(vm, 2), group = stcm2ArgInt(vm, 4);
  switch (stcm2ArgInt(vm, 0)) {
    case kSndBankLoad: {
      const int type = stcm2GetArgType(vm, 3);
      // An argument that is not of a data type gives a null pointer and a length of 0. The load is
      // still called with them.
      const void* data = (type == kStcm2TypeData || type == kStcm2TypeData3) ? stcm2GetArgInt(vm, 3) : nullptr;
      advSeBankLoadMem(manager, key, data, data != nullptr ? stcm2GetDataLength(vm, 3) : 0, group);
      return kSndDone;
    }
    case kSndBankProbe:
      // Acts only when the key has no bank yet and a slot is free. The new task is killed in the
      // same step and is given no sound data.
      if (advSeBankFind(manager, key) == nullptr && advSeBankFindFreeSlot(manager) >= 0) {
        PruvTask* t = advSeBankTaskCreate(manager->task, advSeBankFindFreeSlot(manager), key, group);
        advTaskKill(&t);
      }
      return kSndDone;
    case kSndCuePlay:
      if (AdvSeBank* bank = advSeBankFind(manager, key); bank != nullptr)
        advSeCuePlay(bank, stcm2ArgInt(vm, 3), stcm2ArgFloat(vm, 6));
      return kSndDone;
    case kSndWait:
      // A handle id other than 0 takes precedence and the key is then ignored. An id that names no
      // player ends the wait, so the script cannot hang on it.
      if (handleId != 0) {
        // Ids come from the script: only one this table handed out names a player.
        mmPlayHandle* h = advSoundHandleGet(handleId);
        return h != nullptr && advSound().isPlaying(h) ? kSndAgain : kSndDone;
      }
      return advSeBankIsPlaying(advSeBankFind(manager, key)) ? kSndAgain : kSndDone;
    case kSndStop: {
      if (handleId != 0) {
        if (mmPlayHandle* h = advSoundHandleGet(handleId); h != nullptr) {
          // The player is released first and its id is then taken out of the table, so that the id
          // no longer leads to a released player.
          advSound().release(h);
          advSoundHandleRemove(handleId);
        }
        return kSndDone;
      }
      const bool fade = stcm2ArgInt(vm, 5) != 0;
      // The narrowest selection wins: a key of 1 or more, then a group of 0 or more, then every
      // bank. Key 0 with group 2 stops the banks whose kind is 2, while key 0 with group -1 stops
      // them all. Group 0 is a real group, but key 0 means that no key was given.
      if (key >= 1) {
        sndStopBanks(manager, fade, [key](const AdvSeBank* b) { return b->key == key; });
      } else if (group >= 0) {
        sndStopBanks(manager, fade, [group](const AdvSeBank* b) { return b->kind == group; });
      } else {
        sndStopBanks(manager, fade, [](const AdvSeBank*) { return true; });
      }
      return kSndDone;
    }
    case kSndBankUnload:
      advSeBankRelease(advSeBankFind(manager, key));
      return kSndDone;
    default:
      return kSndDone;
  }
}

int advCmdBgm(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3021)) return kSndDone;
  const int32_t a1 = stcm2ArgInt(vm, 1);
  const AdvSoundPort& snd = advSound();
  switch (stcm2ArgInt(vm, 0)) {
    case 1:
      QV_LOG_INFO("events: music %d", a1);
      snd.bgmPlay(a1);
      return kSndDone;
    case 2:
      snd.bgmStop(1);
      return kSndDone;
    case 3:
      // Stop and wait in one sub-code. While music still plays, each run asks for the stop again
      // and yields; the run that finds a count of 0 lets the script go on.
      if (snd.bgmCountPlaying() <= 0) return kSndDone;
      snd.bgmStop(1);
      return kSndAgain;
    case 101:
      snd.bgmSetVolume(stcm2ArgFloat(vm, 3), a1);
      return kSndDone;
    default:
      return kSndDone;
  }
}

// Tests once whether a voice wait is over. cutShort is written only when the wait ends: 1 for a
// decide press, 0 for a voice that ended by itself. While the result is kSndAgain it keeps its old
// value.
int advVoiceWait(int32_t slot, int32_t decideEnds, int32_t* cutShort) {
  const AdvSoundPort& snd = advSound();
  const PadState* pad = padGet(0);
  // The press is tested before the voice, so a press in the same call in which the voice ends
  // still reports 1. It also ends the wait for a slot past the last one, although no voice is
  // stopped then.
  if (decideEnds > 0 && pad != nullptr && padGetTrigger(pad, padDecideMask) != 0) {
    if (slot < 0) {
      snd.voiceStopAll();
    } else if (slot < kAdvVoiceSlots) {
      snd.voiceStop(0, slot);
    }
    if (cutShort != nullptr) *cutShort = 1;
    return kSndDone;
  }
  // The range test comes first, so a slot past the last one never reaches voiceIsPlaying and ends
  // the wait at once.
  if (slot >= kAdvVoiceSlots || !snd.voiceIsPlaying(slot)) {
    if (cutShort != nullptr) *cutShort = 0;
    return kSndDone;
  }
  return kSndAgain;
}

int advCmdVoice(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3024)) return kSndDone;
  const int32_t a2 = stcm2ArgInt(vm, 2);
  switch (stcm2ArgInt(vm, 0)) {
    case 1:
      advEventVoicePlay(stcm2ArgInt(vm, 1), -1);
      return kSndDone;
    case 2:
      if (a2 < 0) {
        advSound().voiceStopAll();
      } else if (a2 < kAdvVoiceSlots) {
        advSound().voiceStop(1, a2);
      }
      return kSndDone;
    case 3: {
      int32_t cut = 0;
      const int result = advVoiceWait(a2, stcm2ArgInt(vm, 3), &cut);
      // Argument 4 carries the answer back to the script and is left alone while the wait goes on.
      if (result == kSndDone) stcm2SetArgInt(vm, 4, cut);
      return result;
    }
    default:
      return kSndDone;
  }
}

int advCmdMovie(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3029)) return kSndDone;
  // The step lives in the VM's state for this command and survives from run to run: 0 opens the
  // movie, 1 waits for it.
  int32_t* step = stcm2GetCommandState(vm);
  if (step == nullptr || sndQuitting()) return kSndDone;
  if (*step == 0) {
    if (AdvPartWork* p = advGetPartWork(); p != nullptr) {
      p->inputLocks |= kSndMovieLocks;
      advPartClearModes(p);
      advPartResumeScene();
    }
    const int32_t kind = stcm2ArgInt(vm, 0);
    // With null outputs the call only asks whether this kind has a movie. If it has none, the
    // command still yields once, and a run that then finds no window takes the locks off again.
    if (advMoviePath(kind, nullptr, nullptr)) {
      if (stcm2ArgInt(vm, 1) != 0) {
        advSound().seStopAll();
        advSound().voiceStopAll();
        advSound().bgmStop(0);
      }
      // A window left from an earlier movie must go before its pointer is overwritten, since
      // nothing else here could reach it afterwards.
      if (g_sndMovieWindow != nullptr && wndIsAlive(g_sndMovieWindow)) wndDestroy(g_sndMovieWindow);
      g_sndMovieWindow = advMovieWindowCreate(kind);
      // A movie the script plays can also be skipped by the skip button.
      advMovieWindowAddSkipButtons(g_sndMovieWindow, kSndMovieSkipButton);
    } else {
      QV_LOG_WARN("events: movie kind %d plays nothing", kind);
    }
    *step = 1;
    return kSndAgain;
  }
  // Covers a window that was never created as well as one destroyed elsewhere. The test must stay
  // ahead of wndIsFinished, which needs a living window.
  if (g_sndMovieWindow == nullptr || !wndIsAlive(g_sndMovieWindow)) {
    g_sndMovieWindow = nullptr;
    return sndMovieFinish();
  }
  if (!wndIsFinished(g_sndMovieWindow)) return kSndAgain;
  wndClose(g_sndMovieWindow);
  g_sndMovieWindow = nullptr;
  return sndMovieFinish();
}
