// What the commands share of event characters before the characters' own loaders and drawing exist:
// the busy bits, appearance and exit on the record, and the per-character operations the line
// procedures call. A character that is not there makes every operation finish at once.

#include "game/event/AdvCharaManage.h"

#include "game/event/AdvResource.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

bool advCharaLoading(const AdvCharacter* c) {
  return (c->pictureState >= 1 && c->pictureState <= 3) || (c->maState >= 1 && c->maState <= 5) ||
         (c->mp.state >= 1 && c->mp.state <= 5) || (c->ism.state >= 1 && c->ism.state <= 11);
}

}  // namespace

int32_t advCharaGetBusy(const AdvCharacter* chara) {
  if (chara == nullptr) return 0;
  int32_t bits = 0;
  if (advTweenIsMoving(&chara->alpha)) bits |= 0x1;
  if (advTweenIsMoving(&chara->x) || advTweenIsMoving(&chara->slideX)) bits |= 0x2;
  if (advTweenIsMoving(&chara->y) || advTweenIsMoving(&chara->slideY)) bits |= 0x4;
  if (advTweenIsMoving(&chara->ism.turn)) bits |= 0x8;
  if (advCharaLoading(chara)) bits |= 0x10;
  if (chara->state == kAdvCharaLeaving) bits |= 0x20;
  return bits;
}

int32_t advCharaManageGetBusy(AdvCharaManageWork* manager) {
  PruvTaskManager* tm = gtfGetManager();
  if (manager == nullptr || tm == nullptr || manager->base.task == nullptr || !tm->Owns(manager->base.task)) return 0;
  int32_t bits = 0;
  const int n = tm->GetChildCount(manager->base.task);
  for (int i = 0; i < n; ++i) {
    PruvTask* child = tm->GetChild(manager->base.task, i);
    const auto* c = child != nullptr ? static_cast<const AdvCharacter*>(tm->GetTaskWork(child)) : nullptr;
    if (c == nullptr) break;
    bits |= advCharaGetBusy(c);
  }
  return bits;
}

void advCharaFadeIn(AdvCharacter* chara, float seconds) {
  if (chara == nullptr) return;
  advTweenStart(&chara->alpha, 1.0f, seconds);
  chara->flags |= kAdvCharaShown;
}

void advCharaSetSlot(AdvCharacter* chara, int32_t slot, int32_t entryCode, float seconds) {
  if (chara == nullptr) return;
  (void)entryCode;  // the entry edges come with the characters' placement
  chara->slotOffset = static_cast<float>(slot);
  advTweenStart(&chara->x, static_cast<float>(slot), seconds);
}

void advCharaAppear(AdvCharacter* chara, int32_t slot, int32_t entryCode, float seconds) {
  advCharaSetSlot(chara, slot, entryCode, seconds);
  advCharaFadeIn(chara, seconds);
}

void advCharaStartExit(AdvCharacter* chara, int32_t exitCode, float seconds) {
  if (chara == nullptr) return;
  (void)exitCode;
  advTweenStart(&chara->alpha, 0.0f, seconds);
  chara->state = kAdvCharaLeaving;
  chara->id = -1;
}

void advCharaRemove(PruvTask** slot, int32_t exitCode, float seconds, bool freeze) {
  if (slot == nullptr) return;
  auto* c = static_cast<AdvCharacter*>(advTaskWork(*slot));
  if (c != nullptr && (seconds > 0.0f || freeze)) {
    advCharaStartExit(c, exitCode, seconds);
    return;
  }
  advTaskKill(slot);
}

int32_t advCharaMotion(int32_t* step, int32_t id, int32_t motion, int32_t value, int32_t flags) {
  (void)flags;
  AdvCharacter* c = advCharaFindById(advResourceGetCharaWork(), id);
  if (c == nullptr) return 1;
  return advCharaMotionStep(step, c, motion, value);
}

int32_t advCharaMpQueueMotion(int32_t* step, AdvCharacter* chara, int32_t motion, int32_t value) {
  (void)step;
  (void)chara;
  (void)motion;
  (void)value;
  return 1;  // portrait motions come with the portrait characters
}

void advCharaMpStopMotion(int32_t id) { (void)advCharaFindById(advResourceGetCharaWork(), id); }

int32_t advCharaExpression(int32_t* step, int32_t id, int32_t expression) {
  (void)step;
  (void)expression;
  (void)advCharaFindById(advResourceGetCharaWork(), id);
  return 1;
}

int32_t advCharaFace(int32_t* step, AdvCharaManageWork* manager, AdvCharacter* chara, int32_t pattern) {
  (void)step;
  (void)manager;
  (void)chara;
  (void)pattern;
  return 1;
}

int32_t advCharaEyeTween(int32_t* step, AdvCharaManageWork* manager, AdvCharacter* chara, float x, float y,
                         float seconds) {
  (void)step;
  (void)manager;
  (void)chara;
  (void)x;
  (void)y;
  (void)seconds;
  return 1;
}

void advCharaMpSwapById(int32_t id, int32_t file) {
  (void)file;
  (void)advCharaFindById(advResourceGetCharaWork(), id);
}

int32_t advCharaVoiceById(int32_t* step, int32_t id, int32_t voice) {
  (void)step;
  (void)voice;
  (void)advCharaFindById(advResourceGetCharaWork(), id);
  return 1;
}
