// The child walks and lookups of the event managers, removal of their objects, busy tests and tween
// groups.

#include "game/event/AdvManage.h"

#include <cstddef>
#include <cstring>

#include "base/Log.h"
#include "game/event/AdvBgManage.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvEffectManage.h"
#include "game/event/AdvInfoManage.h"
#include "game/event/AdvSeManage.h"
#include "game/event/AdvStillManage.h"
#include "game/event/AdvIcon.h"
#include "game/event/AdvResource.h"
#include "anim2d/ma/MawPlay.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/system/System.h"
#include "ui/core/Wnd.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/cwd/CwdLoader.h"

// Word 1 is the field after a record's leading task handle.
static_assert(offsetof(AdvBgRecord, key) == sizeof(PruvTask*), "a background's key follows its draw task");
// advChildFindByWord1 reads the four bytes right after a leading task pointer, so a field moved in
// front of slot would make that lookup compare the wrong value.
static_assert(offsetof(AdvSeBank, slot) == sizeof(PruvTask*), "a bank's slot follows its task");
// advManageCreate writes the task through an AdvManageWork pointer at the start of the block,
// whatever the block's real type, so the common part has to come first.
static_assert(offsetof(AdvCharaManageWork, base) == 0, "the character manager's work starts with its task");

namespace {

// The order matters: IsDead is asked only about a task this manager owns, so a stale handle stops
// at Owns.
bool advLive(PruvTaskManager* manager, PruvTask* task) {
  return manager != nullptr && task != nullptr && manager->Owns(task) && !manager->IsDead(task);
}

// Checks the manager's task, not the memory of its work: manager->task is read first, so the
// pointer itself must still be valid.
PruvTask* advManagerTask(const AdvManageWork* manager) {
  PruvTaskManager* tm = gtfGetManager();
  if (manager == nullptr || !advLive(tm, manager->task)) return nullptr;
  return manager->task;
}

// Copies the bytes because the record's type is unknown here; memcpy avoids reading an int through
// a pointer to another type.
int32_t advWordAt(const void* work, size_t offset) {
  int32_t v = 0;
  std::memcpy(&v, static_cast<const uint8_t*>(work) + offset, sizeof v);
  return v;
}

// The first child (of at most `limit`) whose word at `offset` is key; its work into `work`.
PruvTask* advFindByWord(const AdvManageWork* manager, size_t offset, int32_t key, int32_t limit, void** work) {
  PruvTask* parent = advManagerTask(manager);
  if (parent == nullptr) return nullptr;
  PruvTaskManager* tm = gtfGetManager();
  int32_t n = 0;
  // The limit counts the children looked at, not the matches.
  for (PruvTask* child = tm->GetFirstChild(parent); child != nullptr && n < limit; child = tm->GetNext(child), ++n) {
    void* w = tm->GetTaskWork(child);
    // A child without work ends the search, so a null result does not prove that no later child
    // has the key.
    if (w == nullptr) return nullptr;
    if (advWordAt(w, offset) == key) {
      if (work != nullptr) *work = w;
      return child;
    }
  }
  return nullptr;
}

constexpr int32_t kAdvNoLimit = 0x7fffffff;

// Calls `act` once on every child of the manager. A child that is gone after `act` has shifted the
// rest down; one that is still there is stepped over.
template <typename Act>
void advForEachChild(const AdvManageWork* manager, int32_t limit, Act act) {
  PruvTask* parent = advManagerTask(manager);
  if (parent == nullptr) return;
  PruvTaskManager* tm = gtfGetManager();
  // Take children A, B, C. If act removes A, index 0 now holds B, which differs from previous and
  // is visited next. If A stays, index 0 gives A again, so i moves to 1 and B follows. This holds
  // only while act removes no child but the one it was given.
  PruvTask* previous = nullptr;
  int32_t i = 0;
  int32_t visits = 0;
  // Only real calls of act count towards the limit; stepping over a child that stayed does not.
  while (visits < limit) {
    PruvTask* child = tm->GetChild(parent, i);
    if (child == nullptr) return;
    if (child == previous) {
      ++i;
      continue;
    }
    previous = child;
    ++visits;
    act(child, tm->GetTaskWork(child));
  }
}

// Sets a container's run flags and pauses its sounds just as advEffectSetSuspendedOne does when
// all three of its switches are true.
void advCwStop(CwdLoaderSlot* slot) {
  if (slot == nullptr) return;
  cwlSetRunFlags(slot, true, true);
  cwlPauseSounds(slot, true, 7);
}

}  // namespace

// Makes a manager task with a zeroed work block of the given size, which the task frees when it is
// destroyed. The block must at least hold an AdvManageWork; a null parent means the work root.
PruvTask* advManageCreate(PruvTask* parent, const char* name, int32_t bytes) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr || bytes < static_cast<int32_t>(sizeof(AdvManageWork))) return nullptr;
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return nullptr;
  // The work is attached before the first run so the creator can read it at once.
  PruvTask* task = tm->CreateTask(
      parent, 0, name, 0, 0,
      [](PruvTaskManager* m, int type, PruvTask* t) {
        void* w = m->GetTaskWork(t);
        if (type == kPruvTaskDestroy) {
          m->SetTaskWork(t, nullptr);
          if (w != nullptr) mlMemory::FreeInterface(w);
          return static_cast<int>(kPruvRunChildren);
        }
        // The create call comes before the block is attached below, so missing work is accepted
        // here. On a run call it ends the task.
        if (type == kPruvTaskCreate) return static_cast<int>(kPruvRunChildren);
        return static_cast<int>(w == nullptr ? kPruvKill : kPruvRunChildren);
      },
      nullptr);
  if (task == nullptr) return nullptr;
  void* block = mlMemory::AllocInterfaceHigh(static_cast<size_t>(bytes), name);
  if (block == nullptr) {
    QV_LOG_ERROR("events: no memory for the manager %s", name);
    // The task already exists at this point, so it is killed rather than left behind without work.
    tm->KillTask(task);
    return nullptr;
  }
  std::memset(block, 0, static_cast<size_t>(bytes));
  static_cast<AdvManageWork*>(block)->task = task;
  tm->SetTaskWork(task, block);
  return task;
}

// Callers may pass a null, dead or foreign handle and get null back, which lets the release
// functions below treat such tasks as having no work.
void* advTaskWork(PruvTask* task) {
  PruvTaskManager* tm = gtfGetManager();
  return advLive(tm, task) ? tm->GetTaskWork(task) : nullptr;
}

// Clears the caller's handle even when the task was already gone, so it cannot be used again.
void advTaskKill(PruvTask** task) {
  if (task == nullptr) return;
  PruvTaskManager* tm = gtfGetManager();
  if (advLive(tm, *task)) tm->KillTask(*task);
  *task = nullptr;
}

// ---- Lookups ----

bool advManageFindById(const AdvManageWork* manager, int32_t id, PruvTask** task, void** work) {
  void* w = nullptr;
  PruvTask* t = advFindByWord(manager, 0, id, kAdvNoLimit, &w);
  if (t == nullptr) return false;
  if (task != nullptr) *task = t;
  if (work != nullptr) *work = w;
  return true;
}

PruvTask* advChildFindByWord0(const AdvManageWork* manager, int32_t key) {
  return advFindByWord(manager, 0, key, kAdvNoLimit, nullptr);
}

// For records that begin with a task pointer, such as backgrounds and sound banks; the word
// compared is the one behind that pointer.
PruvTask* advChildFindByWord1(const AdvManageWork* manager, int32_t key) {
  return advFindByWord(manager, sizeof(PruvTask*), key, kAdvNoLimit, nullptr);
}

// Looks at no more than kAdvSeMaxBanks children, the same limit that advSeSetPaused walks with.
PruvTask* advSeBankFindByKey(const AdvManageWork* manager, int32_t key) {
  return advFindByWord(manager, offsetof(AdvSeBank, key), key, kAdvSeMaxBanks, nullptr);
}

AdvCharacter* advCharaFindById(AdvCharaManageWork* manager, int32_t id) {
  void* w = nullptr;
  return manager != nullptr && advManageFindById(&manager->base, id, nullptr, &w) ? static_cast<AdvCharacter*>(w)
                                                                                   : nullptr;
}

AdvEffectRecord* advEffectFindById(const AdvManageWork* manager, int32_t id, PruvTask** task) {
  void* w = nullptr;
  PruvTask* t = advFindByWord(manager, 0, id, kAdvNoLimit, &w);
  if (t == nullptr) return nullptr;
  if (task != nullptr) *task = t;
  return static_cast<AdvEffectRecord*>(w);
}

AdvInfo* advInfoFindById(const AdvManageWork* manager, int32_t id) {
  void* w = nullptr;
  return advFindByWord(manager, 0, id, kAdvNoLimit, &w) != nullptr ? static_cast<AdvInfo*>(w) : nullptr;
}

// ---- Removal ----

void advEffectRelease(PruvTask* task) {
  auto* e = static_cast<AdvEffectRecord*>(advTaskWork(task));
  if (e != nullptr) {
    if (e->kind == kAdvEffectContainer) {
      advCwStop(e->cw.slot);
    } else if (e->kind == kAdvEffectSsa) {
      e->ssa.flags = static_cast<uint8_t>((e->ssa.flags & ~kAdvSsaShown) | kAdvSsaPaused);
    }
  }
  advTaskKill(&task);
}

void advEffectKill(const AdvManageWork* manager, int32_t id) {
  advForEachChild(manager, kAdvNoLimit, [id](PruvTask* child, void* w) {
    if (w != nullptr && static_cast<AdvEffectRecord*>(w)->id == id) advEffectRelease(child);
  });
}

void advEffectKillAll(const AdvManageWork* manager) {
  advForEachChild(manager, kAdvNoLimit, [](PruvTask* child, void*) { advEffectRelease(child); });
}

// With links -1, 3 and 5, key -1 releases the effects linked to 3 and 5, while key 3 releases only
// the first of them. A child without work is released for any key.
void advEffectKillKeyed(const AdvManageWork* manager, int32_t key) {
  advForEachChild(manager, kAdvNoLimit, [key](PruvTask* child, void* w) {
    const auto* e = static_cast<const AdvEffectRecord*>(w);
    if (e == nullptr || (key == -1 ? e->charaLink >= 0 : e->charaLink == key)) advEffectRelease(child);
  });
}

// Releases the effects whose messageLink is 0 or more. Unlike advEffectKillKeyed, it leaves a
// child without work alone.
void advEffectKillLinked(const AdvManageWork* manager) {
  advForEachChild(manager, kAdvNoLimit, [](PruvTask* child, void* w) {
    if (w != nullptr && static_cast<const AdvEffectRecord*>(w)->messageLink >= 0) advEffectRelease(child);
  });
}

// With a positive time the background fades and its task lives on; otherwise the task is killed
// now. A second call during the fade also kills it, since a closing background does not start
// another fade.
void advBgClose(PruvTask* task, float seconds) {
  auto* bg = static_cast<AdvBgRecord*>(advTaskWork(task));
  if (bg != nullptr && seconds > 0.0f && bg->state != kAdvBgClosing) {
    advTweenStart(&bg->alpha, 0.0f, seconds);
    // The key is given up at once, so a lookup for the old key no longer finds a background that
    // is on its way out.
    bg->key = -1;
    bg->state = kAdvBgClosing;
    return;
  }
  advTaskKill(&task);
}

void advBgCloseAll(const AdvManageWork* manager, float seconds) {
  advForEachChild(manager, kAdvNoLimit, [seconds](PruvTask* child, void*) { advBgClose(child, seconds); });
}

// Unlike advBgClose, a second call with a positive time starts the fade again instead of killing
// the task.
void advStillClose(PruvTask* task, float seconds) {
  auto* s = static_cast<AdvStillRecord*>(advTaskWork(task));
  if (s == nullptr) {
    advTaskKill(&task);
    return;
  }
  // The id, both states and the MA part are given up before the time is looked at, so a still that
  // fades keeps only its picture.
  s->id = -1;
  s->state = kAdvStillClosing;
  s->ma.state = kAdvStillMaClosing;
  advStillReleaseMa(s);
  if (seconds > 0.0f) {
    advTweenStart(&s->control.alpha, 0.0f, seconds);
    return;
  }
  advTaskKill(&task);
}

void advStillCloseAll(const AdvManageWork* manager, float seconds) {
  advForEachChild(manager, kAdvNoLimit, [seconds](PruvTask* child, void*) { advStillClose(child, seconds); });
}

// Releases the records only; no task is killed in this walk.
void advInfoCloseAll(const AdvManageWork* manager) {
  advForEachChild(manager, kAdvNoLimit, [](PruvTask*, void* w) {
    if (w != nullptr) advInfoRecordRelease(static_cast<AdvInfo*>(w));
  });
}

// ---- Busy tests ----

bool advBgIsBusy(const AdvManageWork* manager) {
  bool busy = false;
  advForEachChild(manager, kAdvNoLimit, [&busy](PruvTask*, void* w) {
    const auto* bg = static_cast<const AdvBgRecord*>(w);
    if (bg != nullptr && (bg->state == kAdvBgRequest || bg->state == kAdvBgWaiting || advTweenIsMoving(&bg->alpha)))
      busy = true;
  });
  return busy;
}

bool advBgShakeIsBusy(const AdvManageWork* manager) {
  bool busy = false;
  advForEachChild(manager, kAdvNoLimit, [&busy](PruvTask*, void* w) {
    const auto* bg = static_cast<const AdvBgRecord*>(w);
    if (bg != nullptr && (advShakeIsMoving(&bg->shakeX) || advShakeIsMoving(&bg->shakeY))) busy = true;
  });
  return busy;
}

// Bit 0x1 stands for a moving tween and kAdvStillBusyState for a picture or MA part that has not
// settled; both can be set together. A null still gives 0, so children without work never count as
// busy.
uint32_t advStillGetBusy(const AdvStillRecord* still) {
  if (still == nullptr) return 0;
  const AdvStillControl& c = still->control;
  uint32_t bits = 0;
  // Depth and colour do not hold a wait: nothing the player sees waits on them.
  for (const AdvTween* t : {&c.anchorX, &c.anchorY, &c.posX, &c.posY, &c.scaleX, &c.scaleY, &c.alpha})
    if (advTweenIsMoving(t)) bits |= 0x1;
  // The picture and the MA part share the idle value but each has its own second resting state, so
  // the two tests are not interchangeable.
  const bool pictureIdle = still->state == kAdvStillIdle || still->state == kAdvStillShown;
  const bool maIdle = still->ma.state == kAdvStillIdle || still->ma.state == kAdvStillMaIdle;
  if (!pictureIdle || !maIdle) bits |= kAdvStillBusyState;
  return bits;
}

bool advStillIsBusy(const AdvManageWork* manager) {
  bool busy = false;
  advForEachChild(manager, kAdvNoLimit, [&busy](PruvTask*, void* w) {
    if (advStillGetBusy(static_cast<const AdvStillRecord*>(w)) != 0) busy = true;
  });
  return busy;
}

bool advEffectIsBusy(const AdvManageWork* manager) {
  bool busy = false;
  advForEachChild(manager, kAdvNoLimit, [&busy](PruvTask*, void* w) {
    const auto* e = static_cast<const AdvEffectRecord*>(w);
    if (e == nullptr) return;
    // Both parts are tested whatever the effect's kind, so the part a kind does not use must stay
    // in one of the resting states, or the effect would never stop being busy.
    const int8_t cw = e->cw.state;
    const int8_t ssa = e->ssa.state;
    if ((cw != 0 && cw != 3 && cw != 4) || (ssa != 0 && ssa != kAdvSsaRunning)) busy = true;
  });
  return busy;
}

// ---- Tween groups ----

void advVec3Tween(AdvTween* xyz, float x, float y, float z, float seconds) {
  if (xyz == nullptr) return;
  advTweenStart(&xyz[0], x, seconds);
  advTweenStart(&xyz[1], y, seconds);
  advTweenStart(&xyz[2], z, seconds);
}

// Start and target are equal and the time is zero, so the value is set outright and a movement
// under way is replaced.
void advVec3Set(AdvTween* xyz, float x, float y, float z) {
  if (xyz == nullptr) return;
  advTweenStartFrom(&xyz[0], x, x, 0.0f);
  advTweenStartFrom(&xyz[1], y, y, 0.0f);
  advTweenStartFrom(&xyz[2], z, z, 0.0f);
}

void advPairTween(AdvTween* a, AdvTween* b, float x, float y, float seconds) {
  advTweenStart(a, x, seconds);
  advTweenStart(b, y, seconds);
}

void advTripleTween(AdvTween* r, AdvTween* g, AdvTween* b, float x, float y, float z, float seconds) {
  advTweenStart(r, x, seconds);
  advTweenStart(g, y, seconds);
  advTweenStart(b, z, seconds);
}


// ---- Manager-wide operations ----

namespace {

// Positive mode adds bits, negative mode removes them, and 0 replaces the whole value. With flags
// 0x05 and bits 0x06 the results are 0x07, 0x01 and 0x06.
uint8_t advApplyBits8(uint8_t flags, uint8_t bits, int32_t mode) {
  if (mode > 0) return static_cast<uint8_t>(flags | bits);
  if (mode < 0) return static_cast<uint8_t>(flags & ~bits);
  return bits;
}

constexpr uint32_t kAdvSoundKinds = 7;
constexpr float kAdvIconX = 1220.0f;
constexpr float kAdvIconY = 56.0f;
constexpr int32_t kAdvMaFrameRate = 60;

}  // namespace

void advCharaSetFlagsAll(AdvCharaManageWork* manager, uint8_t bits, int32_t mode) {
  if (manager == nullptr) return;
  advForEachChild(&manager->base, kAdvNoLimit, [bits, mode](PruvTask*, void* w) {
    if (w != nullptr) advCharaUpdateFlags(static_cast<AdvCharacter*>(w), bits, mode);
  });
}

void advCharaUpdateFlags(AdvCharacter* chara, uint8_t bits, int32_t mode) {
  if (chara != nullptr) chara->flags = advApplyBits8(chara->flags, bits, mode);
}

void advCharaClearSkipFlag(AdvCharaManageWork* manager) { advCharaSetFlagsAll(manager, kAdvCharaSkip, -1); }

void advStillSetFlagsAll(const AdvManageWork* manager, uint32_t bits, int32_t mode) {
  // Mode 0 changes nothing here, while for characters it replaces all the flags.
  if (mode == 0) return;
  advForEachChild(manager, kAdvNoLimit, [bits, mode](PruvTask*, void* w) {
    auto* s = static_cast<AdvStillRecord*>(w);
    if (s == nullptr) return;
    s->flags = mode > 0 ? (s->flags | bits) : (s->flags & ~bits);
  });
}

void advStillSetSkip(const AdvManageWork* manager, bool on) { advStillSetFlagsAll(manager, kAdvStillFast, on ? 1 : -1); }

// For a container, a and b are passed on as run flags and c pauses the sounds. For an SSA effect a
// hides, b pauses and c has no effect. Passing false shows or resumes the effect whatever its
// earlier state, as no count or old value is kept.
void advEffectSetSuspendedOne(AdvEffectRecord* effect, bool a, bool b, bool c) {
  if (effect == nullptr) return;
  if (effect->kind == kAdvEffectContainer) {
    if (effect->cw.slot == nullptr) return;
    cwlSetRunFlags(effect->cw.slot, a, b);
    cwlPauseSounds(effect->cw.slot, c, kAdvSoundKinds);
  } else if (effect->kind == kAdvEffectSsa) {
    uint8_t f = effect->ssa.flags;
    f = a ? static_cast<uint8_t>(f & ~kAdvSsaShown) : static_cast<uint8_t>(f | kAdvSsaShown);
    f = b ? static_cast<uint8_t>(f | kAdvSsaPaused) : static_cast<uint8_t>(f & ~kAdvSsaPaused);
    effect->ssa.flags = f;
  }
}

void advEffectSetSuspended(const AdvManageWork* manager, bool a, bool b, bool c) {
  advForEachChild(manager, kAdvNoLimit, [a, b, c](PruvTask*, void* w) {
    advEffectSetSuspendedOne(static_cast<AdvEffectRecord*>(w), a, b, c);
  });
}

// Works two levels down: the manager's children are banks, and each bank's children are cues
// holding the sound handles. tm needs no test inside, because the walk calls nothing unless the
// task manager exists.
void advSeSetPaused(const AdvManageWork* manager, bool pause) {
  PruvTaskManager* tm = gtfGetManager();
  advForEachChild(manager, kAdvSeMaxBanks, [tm, pause](PruvTask* bank, void*) {
    for (PruvTask* cue = tm->GetFirstChild(bank); cue != nullptr; cue = tm->GetNext(cue)) {
      const auto* c = static_cast<const AdvSeCue*>(tm->GetTaskWork(cue));
      if (c != nullptr && c->handle != nullptr) mmHandlePause(c->handle, pause ? 1 : 0);
    }
  });
}

void advInfoSetSuspended(const AdvManageWork* manager, bool on) {
  advForEachChild(manager, kAdvNoLimit, [on](PruvTask*, void* w) {
    auto* info = static_cast<AdvInfo*>(w);
    if (info != nullptr) info->flags = on ? (info->flags | kAdvInfoSuspended) : (info->flags & ~kAdvInfoSuspended);
  });
}

void advInfoSetAlpha(const AdvManageWork* manager, float alpha) {
  advForEachChild(manager, kAdvNoLimit, [alpha](PruvTask*, void* w) {
    const auto* info = static_cast<const AdvInfo*>(w);
    // The window can die before its record, so it is checked before each use.
    if (info != nullptr && info->window != nullptr && wndIsAlive(info->window)) wndSetAlpha(info->window, alpha);
  });
}

void advIconShow(AdvIconWork* icon, int32_t kind) {
  if (icon == nullptr) return;
  AdvSsaWork& s = icon->ssa;
  s.offsetX = kAdvIconX;
  s.offsetY = kAdvIconY;
  s.offsetZ = 0.0f;
  if (SsaPlayer* player = s.block.player; player != nullptr) {
    player->SetFrameRatio(0.0f);
    // A kind outside the player's banks leaves the current animation in place, rewound to its
    // start.
    if (kind >= 0 && kind < s.block.bankCount) player->SetAnimation(static_cast<uint32_t>(kind), false);
    // A hidden icon that is not paused gets one update here, so it already has the new animation's
    // pose when it appears. The test has to come before the shown flag is set below, or it could
    // never pass.
    if ((s.flags & kAdvSsaShown) == 0 && (s.flags & kAdvSsaPaused) == 0) player->Update(sysGetFrameRate());
  }
  s.flags |= kAdvSsaShown;
}

void advIconHide(AdvResourceWork* resource) {
  if (resource == nullptr) return;
  // The icon is reached through its task, so an icon that is already gone is simply skipped.
  auto* icon = static_cast<AdvIconWork*>(advTaskWork(resource->icon));
  if (icon == nullptr) return;
  icon->ssa.flags &= static_cast<uint8_t>(~kAdvSsaShown);
  icon->shownKind = kAdvIconNone;
}

// ---- Character and still steps ----

int32_t advCharaShowAt(int32_t id, int32_t slot, int32_t pattern, float seconds) {
  AdvCharacter* c = advCharaFindById(advResourceGetCharaWork(), id);
  if (c == nullptr) return 1;
  if (c->state != kAdvCharaIdle && c->state != kAdvCharaSettled) return 0;
  advCharaAppear(c, slot, pattern, seconds);
  // A model character leaves here with a motion index of at least 1; a higher index chosen earlier
  // is kept.
  if (c->kind == kAdvCharaModel && c->ism.motionIndex < 1) c->ism.motionIndex = 1;
  return 1;
}

// Runs in two phases kept in *step: the first call releases the linked effects and returns 0, and
// later calls wait until the characters are idle, then remove them and return 1. A negative id
// means all characters.
int32_t advCharaLeave(int32_t* step, int32_t id, int32_t exitCode, float seconds) {
  if (step == nullptr) return 1;
  AdvResourceWork* r = advGetResourceWork();
  if (*step == 0) {
    // Any negative id is turned into -1, the one value advEffectKillKeyed reads as every linked
    // effect; -2 would otherwise match nothing.
    if (r != nullptr) advEffectKillKeyed(static_cast<const AdvManageWork*>(advTaskWork(r->effects)), id < 0 ? -1 : id);
    *step = 1;
    return 0;
  }
  if (*step != 1) return 1;
  AdvCharaManageWork* charas = advResourceGetCharaWork();
  if (id < 0) {
    // For all characters the wait covers the whole manager, so one busy character holds back the
    // removal of the others.
    if (advCharaManageGetBusy(charas) != 0) return 0;
    if (charas != nullptr) {
      advForEachChild(&charas->base, kAdvNoLimit, [exitCode, seconds](PruvTask* child, void*) {
        advCharaRemove(&child, exitCode, seconds, false);
      });
    }
  } else {
    PruvTask* task = nullptr;
    void* w = nullptr;
    // A character that no longer exists counts as having left, and the step still finishes.
    if (charas != nullptr && advManageFindById(&charas->base, id, &task, &w)) {
      if (advCharaGetBusy(static_cast<const AdvCharacter*>(w)) != 0) return 0;
      advCharaRemove(&task, exitCode, seconds, false);
    }
  }
  *step = 2;
  return 1;
}

// An MA character starts its motion at once and ignores a negative one. A portrait returns 0 for
// as long as advCharaMpQueueMotion does. Other kinds have nothing to do here and finish straight
// away.
int32_t advCharaMotionStep(int32_t* step, AdvCharacter* chara, int32_t motion, int32_t value) {
  if (chara == nullptr) return 1;
  if (chara->kind == kAdvCharaMa) {
    if (motion >= 0) advMaPlayLip(chara, motion);
  } else if (chara->kind == kAdvCharaPortrait) {
    if (advCharaMpQueueMotion(step, chara, motion, value) == 0) return 0;
  }
  return 1;
}

int32_t advCharaEyeTweenStep(int32_t* step, AdvCharacter* chara, float x, float y, float seconds) {
  return advCharaEyeTween(step, advResourceGetCharaWork(), chara, x, y, seconds);
}

int32_t advCharaFaceStep(int32_t* step, AdvCharacter* chara, int32_t pattern) {
  return advCharaFace(step, advResourceGetCharaWork(), chara, pattern);
}

// Returns -1 without a still, 0 while its picture or MA part has not settled, and 1 once the fade
// has started. Moving tweens do not hold it back, though advStillGetBusy reports them.
int32_t advStillFadeIn(AdvStillRecord* still, float seconds) {
  if (still == nullptr) return -1;
  const bool pictureIdle = still->state == kAdvStillIdle || still->state == kAdvStillShown;
  const bool maIdle = still->ma.state == kAdvStillIdle || still->ma.state == kAdvStillMaIdle;
  if (!pictureIdle || !maIdle) return 0;
  advTweenStart(&still->control.alpha, 1.0f, seconds);
  return 1;
}

// ---- MA and SSA steps ----

void advMaPlay(AdvCharacter* chara, int32_t motion) {
  if (chara != nullptr && chara->ma.work != nullptr) mawPlay(chara->ma.work, motion, kAdvMaFrameRate);
}

void advMaPlayLip(AdvCharacter* chara, int32_t motion) {
  if (chara == nullptr) return;
  advMaPlay(chara, motion);
  // The motion is recorded even when the character has no MA work and nothing was played.
  chara->maMotion = motion;
}

// Stopping means playing motion 0 and recording it, so the character goes on animating instead of
// freezing.
void advMaStopLip(AdvCharacter* chara) {
  if (chara == nullptr) return;
  advMaPlay(chara, 0);
  chara->maMotion = 0;
}

// Only the pause flag holds an effect still. A hidden one that is not paused keeps advancing, so
// it is further along when shown again.
void advSsaUpdate(AdvSsaWork* effect, float frameRate) {
  if (effect == nullptr || (effect->flags & kAdvSsaPaused) != 0 || effect->block.player == nullptr) return;
  effect->block.player->Update(frameRate);
}
