#pragma once
// "RB_ScreenEffect": four numbered slots that hold the battle's full-screen effects (cross-fade, scale
// blur, jitter), so that scripts can name them by number, the entry blur can run in two of them and
// every effect pauses with the battle's script scenes. A slot released by its user fades out and is
// emptied by the owner once the fade is done; until then it can be neither taken nor addressed.

#include <cstdint>

struct BattleWork;
struct PruvTask;

constexpr int32_t kRbScreenEffectSlots = 4;

struct RbScreenEffectSlot {
  PruvTask* effect;
  uint8_t released;
};

struct RbScreenEffectWork {
  PruvTask** handleSlot;
  RbScreenEffectSlot slots[kRbScreenEffectSlots];
};

PruvTask* rbScreenEffectCreate(BattleWork* battle, PruvTask** slot);
RbScreenEffectWork* rbScreenEffectGetWork();
// The first empty slot (its number to `index`), for the caller to store its effect in; null and -1
// when all four are taken.
RbScreenEffectSlot* rbScreenEffectTakeSlot(int32_t* index);
// The slot's effect; null for a number outside 0..3 or a released slot.
PruvTask* rbScreenEffectGet(int32_t index);
void rbScreenEffectMarkReleased(int32_t index);
// -1: every slot holding an effect.
void rbScreenEffectFadeOut(int32_t index);
void rbScreenEffectKill(int32_t index);
void rbScreenEffectPauseAll();
void rbScreenEffectResumeAll();
