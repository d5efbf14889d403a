// The event sound-effect tree: banks copied from script data into the sound layer's slots, and their
// cues, each a task that waits for its bank, plays once and ends with its sound.

#include "game/event/AdvSeManage.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "game/event/AdvSound.h"
#include "middleware/sound/MmCore.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

// A cue normally moves up through these values one step at a time. Their order matters:
// advSeBankStopCues compares with kSeCueEnded to find the cues that have not ended yet.
constexpr uint8_t kSeCueIdle = 0;
constexpr uint8_t kSeCueWaiting = 1;
constexpr uint8_t kSeCueStarted = 2;
constexpr uint8_t kSeCuePlaying = 3;
constexpr uint8_t kSeCueEnded = 4;
constexpr uint8_t kSeCueDone = 5;

// The loop is cleared before the player is released, and the handle is nulled so that the end
// step, a stop and the destruction can each call this without releasing it twice.
void seCueDropHandle(AdvSeCue* cue) {
  if (cue->handle == nullptr) return;
  advSound().clearLoop(cue->handle);
  advSound().release(cue->handle);
  cue->handle = nullptr;
}

void seCueReset(AdvSeCue* cue) {
  seCueDropHandle(cue);
  cue->cue = -1;
  cue->volume = 1.0f;
  cue->fading = 0;
}

// The bank is looked up through the parent task on each step, so the cue holds no pointer that
// could outlive the bank's record.
const AdvSeBank* seBankOfCue(PruvTaskManager* tm, PruvTask* cueTask) {
  PruvTask* bank = tm->GetParent(cueTask);
  return bank != nullptr ? static_cast<const AdvSeBank*>(tm->GetTaskWork(bank)) : nullptr;
}

int seCueTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* cue = static_cast<AdvSeCue*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterfaceHigh(sizeof(AdvSeCue), tm->GetTaskName(task));
    if (block == nullptr) return kPruvKill;
    cue = static_cast<AdvSeCue*>(block);
    *cue = AdvSeCue{nullptr, -1, -1, 1.0f, kSeCueIdle, 0};
    // The cue starts idle with slot and cue at -1. advSeCuePlay fills it in once CreateTask
    // returns, and a step that ran before that would leave it untouched.
    tm->SetTaskWork(task, cue);
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    tm->SetTaskWork(task, nullptr);
    if (cue != nullptr) {
      seCueReset(cue);
      mlMemory::FreeInterface(cue);
    }
    return kPruvRunChildren;
  }
  // A finished cue makes the step return false; the kill then reaches the destroy branch, which
  // frees the record.
  if (cue == nullptr || !advSeCueStep(cue, seBankOfCue(tm, task))) return kPruvKill;
  return kPruvRunChildren;
}

void seBankDrop(AdvSeBank* bank) {
  // A failed bank still carries its slot number, but its image never went in, so there is nothing
  // of its own to release.
  if (bank->slot >= 0 && bank->state != kAdvSeBankFailed && advSound().bankIsLoaded(bank->slot))
    advSound().bankRelease(bank->slot);
  // With the slot at -1 a second drop does nothing. That happens when advSeBankRelease drops the
  // bank and then kills its task.
  bank->slot = -1;
  bank->key = -1;
  bank->state = kAdvSeBankEmpty;
}

int seBankTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* bank = static_cast<AdvSeBank*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterfaceHigh(sizeof(AdvSeBank), tm->GetTaskName(task));
    if (block == nullptr) return kPruvKill;
    bank = static_cast<AdvSeBank*>(block);
    *bank = AdvSeBank{task, -1, -1, 0, kAdvSeBankEmpty};
    tm->SetTaskWork(task, bank);
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    // The cue tasks under it have ended (and let their players go) by now.
    tm->SetTaskWork(task, nullptr);
    if (bank != nullptr) {
      bank->task = nullptr;
      seBankDrop(bank);
      mlMemory::FreeInterface(bank);
    }
    return kPruvRunChildren;
  }
  // The bank has no work of its own per frame; its task exists to hold the record and to be the
  // parent of the cues.
  return bank == nullptr ? kPruvKill : kPruvRunChildren;
}

// Gives the manager's task only while it is still owned and alive, so callers can treat null as
// having no manager.
PruvTask* seManagerTask(const AdvManageWork* manager) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr || manager == nullptr || manager->task == nullptr || !tm->Owns(manager->task) ||
      tm->IsDead(manager->task))
    return nullptr;
  return manager->task;
}

template <typename Act>
void seForEachCue(const AdvSeBank* bank, Act act) {
  // The callback must leave the cue's task in place, because the walk asks for the next sibling
  // after the callback returns. It may change the record, as both callers in this file rely on.
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr || bank == nullptr || bank->task == nullptr) return;
  for (PruvTask* t = tm->GetFirstChild(bank->task); t != nullptr; t = tm->GetNext(t)) {
    if (tm->IsDead(t)) continue;
    if (auto* c = static_cast<AdvSeCue*>(tm->GetTaskWork(t)); c != nullptr) act(c);
  }
}

}  // namespace

PruvTask* advSeManageCreate(PruvTask* parent) {
  return advManageCreate(parent, "AdvSeManage", static_cast<int32_t>(sizeof(AdvManageWork)));
}

PruvTask* advSeBankTaskCreate(PruvTask* parent, int32_t slot, int32_t key, int32_t kind) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr) return nullptr;
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return nullptr;
  char name[64];
  // Slot 7, key 12 and kind 0 give the name "AdvSe_7_12_0".
  std::snprintf(name, sizeof name, "AdvSe_%d_%d_%d", slot, key, kind);
  PruvTask* task = tm->CreateTask(parent, 0, name, 0, 0, seBankTask, nullptr);
  auto* bank = task != nullptr ? static_cast<AdvSeBank*>(tm->GetTaskWork(task)) : nullptr;
  // A task whose record could not be allocated is of no use, so it is killed and the caller sees
  // null.
  if (bank == nullptr) {
    if (task != nullptr) tm->KillTask(task);
    return nullptr;
  }
  bank->slot = slot;
  bank->key = key;
  bank->kind = kind;
  return task;
}

AdvSeBank* advSeBankFind(const AdvManageWork* manager, int32_t key) {
  PruvTask* t = advSeBankFindByKey(manager, key);
  return t != nullptr ? static_cast<AdvSeBank*>(advTaskWork(t)) : nullptr;
}

int32_t advSeBankFindFreeSlot(const AdvManageWork* manager) {
  PruvTaskManager* tm = gtfGetManager();
  PruvTask* parent = seManagerTask(manager);
  // The search goes from the top slot down. A slot must pass two tests: the sound layer has
  // nothing loaded in it, and no live bank task claims it. The second test matters for a failed
  // bank, which holds its slot number with nothing loaded there.
  for (int32_t slot = kMmBankSlots - 1; slot >= 0; --slot) {
    if (advSound().bankIsLoaded(slot)) continue;
    bool taken = false;
    int32_t n = 0;
    for (PruvTask* t = parent != nullptr ? tm->GetFirstChild(parent) : nullptr; t != nullptr && n < kAdvSeMaxBanks;
         t = tm->GetNext(t), ++n) {
      const auto* b = static_cast<const AdvSeBank*>(tm->GetTaskWork(t));
      if (b != nullptr && !tm->IsDead(t) && b->slot == slot) {
        taken = true;
        break;
      }
    }
    if (!taken) return slot;
  }
  return -1;
}

AdvSeBank* advSeBankLoadMem(const AdvManageWork* manager, int32_t key, const void* data, uint32_t size, int32_t group) {
  PruvTask* parent = seManagerTask(manager);
  // A key can belong to one bank at a time. A failed bank keeps its key as well, so it must be
  // released before the same key can be loaded again.
  if (parent == nullptr || advSeBankFind(manager, key) != nullptr) return nullptr;
  const int32_t slot = advSeBankFindFreeSlot(manager);
  if (slot < 0) {
    QV_LOG_WARN("events: no free slot for sound bank %d", key);
    return nullptr;
  }
  // The task is made before the image is loaded, so that a refused image still leaves a bank whose
  // state tells its cues to end.
  PruvTask* task = advSeBankTaskCreate(parent, slot, key, group);
  auto* bank = static_cast<AdvSeBank*>(advTaskWork(task));
  if (bank == nullptr) return nullptr;
  // The sound layer checks the image within the length the script gave.
  if (data == nullptr || size == 0 || !advSound().bankLoad(slot, data, size)) {
    QV_LOG_WARN("events: sound bank %d (%u bytes) cannot be loaded; its cues end at once", key, size);
    bank->state = kAdvSeBankFailed;
    return bank;
  }
  bank->state = kAdvSeBankLoaded;
  QV_LOG_INFO("events: sound bank %d loaded into slot %d", key, slot);
  return bank;
}

// Nothing sounds yet when this returns: the cue is only set to waiting, and its own steps start it
// once the bank is in. Each call makes a new task, so playing the same cue twice gives two
// independent cues.
AdvSeCue* advSeCuePlay(AdvSeBank* bank, int32_t cue, float volume) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr || bank == nullptr || bank->task == nullptr) return nullptr;
  char name[64];
  std::snprintf(name, sizeof name, "ADV_SE_%d_%d", bank->key, cue);
  PruvTask* task = tm->CreateTask(bank->task, 0, name, 0, 0, seCueTask, nullptr);
  auto* c = task != nullptr ? static_cast<AdvSeCue*>(tm->GetTaskWork(task)) : nullptr;
  if (c == nullptr) return nullptr;
  c->slot = bank->slot;
  c->cue = bank->state == kAdvSeBankAnyCue ? -1 : cue;
  c->volume = volume;
  c->state = kSeCueWaiting;
  return c;
}

// Advances by at most one state per call. A waiting cue whose bank is loaded but which gets no
// player goes through started, playing, ended and done in four calls, and the fifth returns false.
bool advSeCueStep(AdvSeCue* cue, const AdvSeBank* bank) {
  if (cue == nullptr) return false;
  const AdvSoundPort& snd = advSound();
  switch (cue->state) {
    case kSeCueIdle:
      return true;
    case kSeCueWaiting:
      if (bank != nullptr && bank->state == kAdvSeBankFailed) {
        // Its bank will never arrive: waits on this cue end.
        QV_LOG_WARN("events: cue %d of bank %d ends: its bank did not load", cue->cue, bank->key);
        cue->state = kSeCueEnded;
        return true;
      }
      // A negative slot names no bank to wait for, so such a cue goes straight on to playing.
      if (cue->slot >= 0 && !snd.bankIsLoaded(cue->slot)) return true;
      if (cue->handle == nullptr) {
        cue->handle = snd.cuePlay(cue->slot, cue->cue);
        QV_LOG_INFO("events: cue %d of bank %d starts", cue->cue, bank != nullptr ? bank->key : -1);
      }
      cue->state = kSeCueStarted;
      return true;
    case kSeCueStarted:
      // The cue sounds once its player has prepared (or at once when there is none).
      if (cue->handle != nullptr && snd.loopPlaying(cue->handle) == 0) return true;
      if (cue->handle != nullptr) {
        // The cue's own volume is applied here, once the player reports that it has prepared, not
        // at the moment cuePlay is called.
        snd.setVolume(cue->handle, cue->volume, 0);
        snd.endLoop(cue->handle, 1);
      }
      cue->state = kSeCuePlaying;
      return true;
    case kSeCuePlaying:
      if (cue->handle != nullptr && snd.isPlaying(cue->handle)) return true;
      cue->state = kSeCueEnded;
      return true;
    case kSeCueEnded:
      // The player is released one step before the task is told to end, so the done state holds no
      // handle.
      seCueDropHandle(cue);
      cue->state = kSeCueDone;
      return true;
    default:
      return false;
  }
}

// A waiting cue counts as playing, so a script that waits for the sound does not run past one that
// has yet to start. A failed bank cannot hold it up for long, because the next step moves its cues
// to the ended state.
bool advSeBankIsPlaying(const AdvSeBank* bank) {
  bool playing = false;
  seForEachCue(bank, [&playing](AdvSeCue* c) {
    if (c->state == kSeCueWaiting || (c->handle != nullptr && advSound().isPlaying(c->handle))) playing = true;
  });
  return playing;
}

void advSeBankStopCues(AdvSeBank* bank, bool fade) {
  seForEachCue(bank, [fade](AdvSeCue* c) {
    if (fade) {
      if (c->handle != nullptr) advSound().setVolume(c->handle, 0.0f, 1);
      c->fading = 1;
    } else {
      // The task itself outlives an immediate stop by two steps: one takes it from ended to done,
      // the next returns false and ends it.
      seCueDropHandle(c);
      // A cue still waiting for its bank must not start after the stop.
      if (c->state < kSeCueEnded) c->state = kSeCueEnded;
    }
  });
}

void advSeBankRelease(AdvSeBank* bank) {
  if (bank == nullptr) return;
  // The cues let go of their players before the slot is released, since those players use the bank
  // in it. The record is freed along with the task, so the caller must not use the pointer
  // afterwards.
  advSeBankStopCues(bank, false);
  PruvTask* task = bank->task;
  seBankDrop(bank);
  PruvTaskManager* tm = gtfGetManager();
  if (tm != nullptr && task != nullptr && tm->Owns(task) && !tm->IsDead(task)) tm->KillTask(task);
}
