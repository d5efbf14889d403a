/*
 * Keeps a small table of running screen effects and hands its slots out by number. The table is
 * the work of a sub task, and the public functions reach it through rbScreenEffectGetWork, which
 * first drops handles whose effect has ended. A caller takes an empty slot, stores its effect
 * there and later fades, releases or kills it by number. A fade only marks the slot as released;
 * the task's update empties it once the tween is done, so until then the slot stays occupied.
 */
#include "game/battle/RbScreenEffect.h"

#include "game/battle/BattleMain.h"
#include "game/battle/RbSubTask.h"
#include "graphics/effect/ScrEff.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

constexpr int32_t kRseKeyAndPriority = 9400;
constexpr float kRseFadeFrames = 30.0f;

// An effect can end on its own (its system gone, its pass failed). Its task record is reused once it
// is freed, so a handle must be dropped while the record still reads as dead, or a later kill would
// hit whatever task took the record.
void rseSweep(RbScreenEffectWork* w) {
  for (RbScreenEffectSlot& s : w->slots) {
    if (s.effect != nullptr && ScrEff_GetTask(s.effect) == nullptr) s = RbScreenEffectSlot{};
  }
}

void rseEmpty(RbScreenEffectSlot& s) {
  if (s.effect != nullptr) ScrEff_Kill(s.effect);
  s = RbScreenEffectSlot{};
}

int rseTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbScreenEffectWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  if (mode == kPruvTaskCreate) {
    // Prepared at once: BattleMain enables it again when the battle is placed.
    m->DisableTask(task);
  } else if (mode == kPruvTaskDestroy) {
    // Swept first so that the kills below reach only effects that still run. The slots are read
    // out of w, so rbSubTaskEnd gets it after the loop.
    rseSweep(w);
    for (RbScreenEffectSlot& s : w->slots) rseEmpty(s);
    rbSubTaskEnd(task, w);
  } else {
    rseSweep(w);
    for (RbScreenEffectSlot& s : w->slots) {
      // An unreleased slot is left alone even when its tween is done, since its user still holds
      // the effect.
      if (s.effect != nullptr && s.released != 0 && ScrEff_IsTweenDone(s.effect)) rseEmpty(s);
    }
  }
  return kPruvRunChildren;
}

RbScreenEffectSlot* rseSlot(int32_t index) {
  RbScreenEffectWork* w = rbScreenEffectGetWork();
  return w != nullptr && index >= 0 && index < kRbScreenEffectSlots ? &w->slots[index] : nullptr;
}

void rseFadeOut(RbScreenEffectSlot& s) {
  // A second call must not start the 30 frames again, or repeated calls would keep pushing the end
  // away.
  if (s.effect == nullptr || s.released != 0) return;
  ScrEff_FadeOut(s.effect, kTweenEaseOut, kRseFadeFrames);
  s.released = 1;
}

}  // namespace

PruvTask* rbScreenEffectCreate(BattleWork* battle, PruvTask** slot) {
  return rbSubTaskCreate(battle, slot, "RB_ScreenEffect", kRseKeyAndPriority, kRseKeyAndPriority, rseTask,
                         sizeof(RbScreenEffectWork));
}

RbScreenEffectWork* rbScreenEffectGetWork() {
  auto* w = static_cast<RbScreenEffectWork*>(rbSubTaskWork(kRbTaskScreenEffect));
  if (w != nullptr) rseSweep(w);
  return w;
}

RbScreenEffectSlot* rbScreenEffectTakeSlot(int32_t* index) {
  if (index != nullptr) *index = -1;
  RbScreenEffectWork* w = rbScreenEffectGetWork();
  if (w == nullptr) return nullptr;
  for (int32_t i = 0; i < kRbScreenEffectSlots; ++i) {
    RbScreenEffectSlot& s = w->slots[i];
    if (s.effect != nullptr) continue;
    // rbScreenEffectMarkReleased can also mark an empty slot; a new effect that inherited the mark
    // would be hidden from rbScreenEffectGet and emptied after its first tween.
    s.released = 0;
    if (index != nullptr) *index = i;
    // Nothing is reserved: until the caller stores an effect here, the next call returns the same
    // slot.
    return &s;
  }
  return nullptr;
}

PruvTask* rbScreenEffectGet(int32_t index) {
  const RbScreenEffectSlot* s = rseSlot(index);
  return s != nullptr && s->released == 0 ? s->effect : nullptr;
}

void rbScreenEffectMarkReleased(int32_t index) {
  if (RbScreenEffectSlot* s = rseSlot(index)) s->released = 1;
}

void rbScreenEffectFadeOut(int32_t index) {
  if (index == -1) {
    if (RbScreenEffectWork* w = rbScreenEffectGetWork()) {
      for (RbScreenEffectSlot& s : w->slots) rseFadeOut(s);
    }
    return;
  }
  if (RbScreenEffectSlot* s = rseSlot(index)) rseFadeOut(*s);
}

// Unlike rbScreenEffectGet this ignores the released mark, so it also cuts short a running fade.
void rbScreenEffectKill(int32_t index) {
  if (index == -1) {
    if (RbScreenEffectWork* w = rbScreenEffectGetWork()) {
      for (RbScreenEffectSlot& s : w->slots) rseEmpty(s);
    }
    return;
  }
  if (RbScreenEffectSlot* s = rseSlot(index)) rseEmpty(*s);
}

void rbScreenEffectPauseAll() {
  if (RbScreenEffectWork* w = rbScreenEffectGetWork()) {
    for (RbScreenEffectSlot& s : w->slots) ScrEff_Pause(s.effect);
  }
}

void rbScreenEffectResumeAll() {
  if (RbScreenEffectWork* w = rbScreenEffectGetWork()) {
    for (RbScreenEffectSlot& s : w->slots) ScrEff_Resume(s.effect);
  }
}
