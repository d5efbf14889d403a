// The character commands: 3100/3110 with its sub-codes, the peek 3170, the portrait flags 3180 and
// the character shake 3251.

#include <algorithm>
#include <cmath>

#include "game/event/AdvCharaManage.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvResource.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/vm/Stcm2Vm.h"

namespace {

constexpr int kCharaDone = kStcm2ResultAdvance;
constexpr int kCharaAgain = kStcm2ResultYield;
constexpr float kCharaShowSeconds = 0.25f;
constexpr int32_t kCharaShadePriority = -5;

uint32_t charaPlayMode() {
  const AdvPartWork* p = advGetPartWork();
  return p != nullptr ? p->playMode : 0;
}

bool charaSkip() { return (charaPlayMode() & kAdvPlaySkip) != 0; }

// A time from a script that is not a finite non-negative number is no time.
float charaSeconds(float s) { return std::isfinite(s) && s > 0.0f ? s : 0.0f; }

float charaByte(int32_t v) { return static_cast<float>(std::clamp(v, 0, 255)) / 255.0f; }

int charaSub(Stcm2Vm* vm, AdvCharaManageWork* charas, int32_t id, int32_t sub) {
  int32_t* step = stcm2GetCommandState(vm);
  const int32_t a2 = stcm2ArgInt(vm, 2);
  const int32_t a3 = stcm2ArgInt(vm, 3);
  const float a6 = stcm2ArgFloat(vm, 6);
  const float a7 = stcm2ArgFloat(vm, 7);
  const float showTime = charaSkip() ? 0.0f : kCharaShowSeconds;
  if (sub == 0) {
    advCharaCreate(charas, a2, id, a3, stcm2ArgInt(vm, 4));
    return kCharaDone;
  }
  if (sub == 1) return advCharaShowAt(id, a2, a3, showTime) != 0 ? kCharaDone : kCharaAgain;
  if (sub == -1) return advCharaLeave(step, id, a2, showTime) != 0 ? kCharaDone : kCharaAgain;
  if (sub == 10) {
    if (id < 0)
      advCharaSetFlagsAll(charas, static_cast<uint8_t>(a2), a3);
    else
      advCharaUpdateFlags(advCharaFindById(charas, id), static_cast<uint8_t>(a2), a3);
    return kCharaDone;
  }
  if (sub == 100) {
    advCharaSetModelSlotById(charas, id, a2, charaSeconds(a6));
    return kCharaDone;
  }
  AdvCharacter* c = advCharaFindById(charas, id);
  if (c == nullptr) return kCharaDone;
  switch (sub) {
    case 120:
      advTweenStart(&c->scale, a6, charaSeconds(a7));
      break;
    case 131:
      advTripleTween(&c->red, &c->green, &c->blue, charaByte(a2), charaByte(a3), charaByte(stcm2ArgInt(vm, 4)),
                     charaSeconds(a6));
      break;
    case 132:
      advTripleTween(&c->red, &c->green, &c->blue, a6, a7, stcm2ArgFloat(vm, 8), charaSeconds(stcm2ArgFloat(vm, 9)));
      break;
    case 140:
      advTweenStart(&c->alpha, a6, charaSeconds(a7));
      break;
    case 200:
      if (PruvTaskManager* tm = gtfGetManager(); tm != nullptr && advTaskWork(c->drawTask) != nullptr)
        tm->SetTaskPriority(c->drawTask, a2 != 0 ? kCharaShadePriority : 0);
      advTweenStart(&c->slideZ, a2 != 0 ? 0.5f : 0.0f, charaSeconds(a6));
      break;
    case 300:
    case 301:
      if (*step == 0 && (charaPlayMode() & (kAdvPlaySkip | kAdvPlaySkipConfirmed)) != 0) return kCharaDone;
      if (c->kind == kAdvCharaMa) {
        if (a2 >= 0) advMaPlayLip(c, a2);
      } else if (c->kind == kAdvCharaPortrait && sub == 300) {
        return advCharaMpQueueMotion(step, c, a2, a3) != 0 ? kCharaDone : kCharaAgain;
      }
      break;
    case 400:
      return advCharaFace(step, charas, c, a2) != 0 ? kCharaDone : kCharaAgain;
    case 410:
      return advCharaEyeTween(step, charas, c, a6, a7, charaSeconds(stcm2ArgFloat(vm, 8))) != 0 ? kCharaDone
                                                                                                 : kCharaAgain;
    case 600:
      return advCharaVoiceById(step, id, a2) != 0 ? kCharaDone : kCharaAgain;
    default:
      break;  // 302 and 500 concern portraits, which load nothing yet
  }
  return kCharaDone;
}

}  // namespace

int advCmdChara(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3100) || (charaPlayMode() & kAdvPlayQuit) != 0) return kCharaDone;
  AdvCharaManageWork* charas = advResourceGetCharaWork();
  if (charas == nullptr) return kCharaDone;
  return charaSub(vm, charas, stcm2ArgInt(vm, 0), stcm2ArgInt(vm, 1));
}

int advCmdCharaPeek(Stcm2Vm* vm) {
  if (advCmdHasArgs(vm, 3170)) (void)advCharaFindById(advResourceGetCharaWork(), stcm2ArgInt(vm, 0));
  return kCharaDone;
}

int advCmdCharaShake(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3251)) return kCharaDone;
  AdvCharaManageWork* charas = advResourceGetCharaWork();
  int32_t* step = stcm2GetCommandState(vm);
  const int32_t id = stcm2ArgInt(vm, 0);
  auto each = [&](auto fn) {
    if (id >= 0) {
      if (AdvCharacter* c = advCharaFindById(charas, id); c != nullptr) fn(c);
      return;
    }
    PruvTaskManager* tm = gtfGetManager();
    if (charas == nullptr || tm == nullptr || advTaskWork(charas->base.task) == nullptr) return;
    for (PruvTask* t = tm->GetFirstChild(charas->base.task); t != nullptr; t = tm->GetNext(t)) {
      auto* c = static_cast<AdvCharacter*>(tm->GetTaskWork(t));
      if (c == nullptr) break;
      fn(c);
    }
  };
  if (*step == 1) {
    bool moving = false;
    each([&moving](AdvCharacter* c) {
      moving = moving || advTweenIsMoving(&c->shakeX.duration) || advTweenIsMoving(&c->shakeY.duration);
    });
    return moving ? kCharaAgain : kCharaDone;
  }
  const int32_t axes = stcm2ArgInt(vm, 1);
  const float lower = stcm2ArgFloat(vm, 2);
  const float upper = stcm2ArgFloat(vm, 3);
  const float period = stcm2ArgFloat(vm, 4);
  float seconds = charaSeconds(stcm2ArgFloat(vm, 5));
  if (charaSkip()) seconds *= 0.5f;
  each([&](AdvCharacter* c) {
    if (axes < 1) {
      advShakeClear(&c->shakeX);
      advShakeClear(&c->shakeY);
      return;
    }
    if ((axes & 1) != 0) advShakeSet(&c->shakeX, lower, upper, period, seconds);
    if ((axes & 2) != 0) advShakeSet(&c->shakeY, lower, upper, period, seconds);
  });
  if (stcm2ArgInt(vm, 6) != 0 && seconds > 0.0f) {
    *step = 1;
    return kCharaAgain;
  }
  return kCharaDone;
}
