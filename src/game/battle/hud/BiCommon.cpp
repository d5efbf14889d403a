// Fades and task helpers of the HUD windows.

#include <algorithm>

#include "anim2d/ssa/SsaPlayer.h"
#include "database/core/DbShared.h"
#include "game/battle/BattleMain.h"
#include "game/battle/hud/BattleHud.h"
#include "game/battle/hud/BiInternal.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"

// Gives the HUD windows their fades, task calls and animation players. A new fade starts from the
// current value, so it can be turned round halfway without a jump; biFadeAdvance then moves its
// time, and the getters judge either its target or its end. The task and player helpers accept
// null, so callers need not check whether a creation succeeded.
void biFadeTo(TweenCurve* fade, float end, float frames, uint32_t curve) {
  if (fade == nullptr) return;
  fade->start = tweenGetValue(*fade);
  fade->end = end;
  fade->time = 0.0f;
  fade->duration = frames;
  fade->type = curve;
  fade->amplitude = 0.0f;
}

void biFadeSet(TweenCurve* fade, float value) {
  if (fade == nullptr) return;
  *fade = TweenCurve{};
  // The duration is zero, so biFadeDone holds at once and the value stays put.
  fade->start = fade->end = value;
}

bool biFadeHeadsFor(const TweenCurve& fade, float value) { return fade.end == value; }

void biWindowStartOpening(uint32_t* flags, TweenCurve* fade, bool hasWindow) {
  *flags &= ~(kBiHidden | kBiClosing);
  *flags |= kBiOpening;
  // An existing window keeps its present alpha; a new one starts from zero.
  biFadeSet(fade, hasWindow ? tweenGetValue(*fade) : 0.0f);
}

void biWindowStartClosing(uint32_t* flags, TweenCurve* fade) {
  *flags &= ~kBiOpening;
  *flags |= kBiHidden | kBiClosing;
  biFadeSet(fade, tweenGetValue(*fade));
}
bool biFadeDone(const TweenCurve& fade) { return fade.time >= fade.duration; }

void biFadeAdvance(TweenCurve* fade, float frames) {
  if (fade == nullptr) return;
  // Time stops at the duration, which is what biFadeDone compares against.
  fade->time = std::min(fade->time + frames, fade->duration);
}

float biFrameScale() {
  const float rate = sysGetFrameRate();
  // Durations count sixtieths of a second: at 30 frames per second each step counts 2. An unusable
  // rate counts as 1.
  return rate > 0.0f ? 60.0f / rate : 1.0f;
}

PruvTask* biTaskCreate(PruvTask* parent, const char* name, int32_t priority, BiTaskCallback callback, void* work) {
  PruvTaskManager* m = gtfGetManager();
  return m != nullptr ? m->CreateTask(parent, kPruvCreateUnique, name, 0, priority, callback, work) : nullptr;
}

void biTaskKill(PruvTask* task) {
  if (PruvTaskManager* m = gtfGetManager(); m != nullptr && task != nullptr) m->KillTask(task);
}

void* biTaskWork(PruvTask* task) { return task != nullptr ? task->work : nullptr; }

// Makes a private copy, so that frame and loop changes do not reach the shared table. The result
// may be null and is given back through biPlayerRelease.
SsaPlayer* biPartPlayerCopy(int32_t entry, bool loop) {
  DbBattleParts* parts = dbGetBattlePartsBlock();
  if (parts == nullptr || entry < 0 || entry >= kDbBattlePartWords) return nullptr;
  const SsaPlayer* source = parts->words[entry].player;
  if (source == nullptr) return nullptr;
  SsaPlayer* p = rbMainNewSsaPlayer();
  if (p == nullptr) return nullptr;
  p->CopyFrom(source);
  p->SetFrame(0.0f);
  if (loop) {
    p->SetLoop();
  } else {
    p->ClearLoop();
  }
  return p;
}

void biPlayerRelease(SsaPlayer** player) {
  if (player == nullptr || *player == nullptr) return;
  rbMainFreeSsaPlayer(*player);
  *player = nullptr;
}

void biPlayerAdvance(SsaPlayer* player, bool paused) {
  if (player != nullptr) player->Update(paused ? 0.0f : sysGetFrameRate());
}

void biPlayerDraw(SsaPlayer* player, float x, float y, float alpha) {
  if (player == nullptr || alpha <= 0.0f) return;
  player->SetAlpha(alpha);
  player->Draw(x, y, 0.0f);
}
