// The character commands: 3100/3110 with its sub-codes, the peek 3170, the portrait flags 3180 and
// the character shake 3251.

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvResource.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/vm/Stcm2Vm.h"

namespace {

// Done lets the script advance. Again yields, and the same handler is later entered from its top,
// so anything it must remember between calls has to live in the command state.
constexpr int kCharaDone = kStcm2ResultAdvance;
constexpr int kCharaAgain = kStcm2ResultYield;
constexpr float kCharaShowSeconds = 0.25f;
constexpr int32_t kCharaShadePriority = -5;

// Without a running part there are no mode flags, so the commands behave as in normal play.
uint32_t charaPlayMode() {
  const AdvPartWork* p = advGetPartWork();
  return p != nullptr ? p->playMode : 0;
}

bool charaSkip() { return (charaPlayMode() & kAdvPlaySkip) != 0; }

// A time from a script that is not a finite non-negative number is no time.
float charaSeconds(float s) { return std::isfinite(s) && s > 0.0f ? s : 0.0f; }

// Out of range values are clamped before the division: 51 gives 0.2, 300 gives 1.0 and -5 gives 0.
float charaByte(int32_t v) { return static_cast<float>(std::clamp(v, 0, 255)) / 255.0f; }

// The portrait swap: the old face leaves frozen while the new one loads, then both unfreeze and the new
// one shows.
int charaSwap(int32_t* step, AdvCharaManageWork* charas, AdvCharacter* c, int32_t file) {
  // A negative file becomes 0, which step 0 rejects like a request for the face already shown: the
  // swap ends without touching the portrait.
  if (file < 0) file = 0;
  switch (*step) {
    case 0:
      if (c->kind != kAdvCharaPortrait || file == 0 || static_cast<uint32_t>(file) == c->mp.faceId) return kCharaDone;
      if (advCharaMpSwapStart(charas, c, file) == nullptr) return kCharaDone;
      *step = 1;
      return kCharaAgain;
    case 1: {
      // From here on c is the new portrait. The caller looks the id up again on each entry, and
      // advCharaMpSwapStart gave the old one id -1 and the new one the script's id.
      if (c->state != kAdvCharaIdle && c->state != kAdvCharaSettled) return kCharaAgain;
      PruvTaskManager* tm = gtfGetManager();
      // Clears the frozen flag on all the manager's characters, which lets the old portrait resume
      // its exit. The new one is shown on the next entry, so the two changes fall in separate
      // calls.
      for (PruvTask* t = tm->GetFirstChild(charas->base.task); t != nullptr; t = tm->GetNext(t))
        if (auto* other = static_cast<AdvCharacter*>(tm->GetTaskWork(t)); other != nullptr)
          other->flags &= static_cast<uint8_t>(~kAdvCharaFrozen);
      *step = 2;
      return kCharaAgain;
    }
    default:
      c->flags |= kAdvCharaShown;
      return kCharaDone;
  }
}

// Carries out one sub-code. Those handled before the lookup find their character themselves or,
// like 10, accept a negative id for all of them. The rest need an existing character and finish at
// once without one, so a wrong id cannot stall the script.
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
    // Colour as bytes, with the time in argument 6: 255, 51, 0 becomes 1.0, 0.2, 0. Sub-code 132
    // takes plain floats from argument 6 on, so its time moves to argument 9.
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
      // Changes the character's place among the 2D draws. The slide that follows reaches models
      // alone, since advCharaApplyDraw uses slideZ for no other kind. An argument of 0 undoes
      // both.
      if (PruvTaskManager* tm = gtfGetManager(); tm != nullptr && advTaskWork(c->drawTask) != nullptr)
        tm->SetTaskPriority(c->drawTask, a2 != 0 ? kCharaShadePriority : 0);
      advTweenStart(&c->slideZ, a2 != 0 ? 0.5f : 0.0f, charaSeconds(a6));
      break;
    case 300:
    case 301:
      // Skipping drops a motion that has not been started. Once the step has moved on, the command
      // runs to its end so that its wait is not cut off halfway.
      if (*step == 0 && (charaPlayMode() & (kAdvPlaySkip | kAdvPlaySkipConfirmed)) != 0) return kCharaDone;
      if (c->kind == kAdvCharaMa) {
        if (a2 >= 0) advMaPlayLip(c, a2);
      } else if (c->kind == kAdvCharaPortrait && sub == 300) {
        return advCharaMpQueueMotion(step, c, a2, a3) != 0 ? kCharaDone : kCharaAgain;
      } else if (c->kind == kAdvCharaPortrait) {
        // Queued as 300 does, without waiting for the portrait to take it.
        if (a2 == 0) advMpQueueFlush(&c->mp.work);
        else if (a2 > 0 && !advMpQueueRequest(&c->mp, a2, a3))
          QV_LOG_WARN("events: portrait character %d cannot queue motion %d", id, a2);
      }
      break;
    case 400:
      return advCharaFace(step, charas, c, a2) != 0 ? kCharaDone : kCharaAgain;
    case 410:
      return advCharaEyeTween(step, charas, c, a6, a7, charaSeconds(stcm2ArgFloat(vm, 8))) != 0 ? kCharaDone
                                                                                                 : kCharaAgain;
    case 600:
      return advCharaVoiceById(step, id, a2) != 0 ? kCharaDone : kCharaAgain;
    // Waits until the portrait's motion queue is idle, which gives a script that used 301 a way to
    // catch up later. Other kinds have no such queue and finish at once.
    case 302:
      return c->kind == kAdvCharaPortrait && advMpQueueBusy(&c->mp.work) ? kCharaAgain : kCharaDone;
    case 500:
      return charaSwap(step, charas, c, a2);
    default:
      break;
  }
  return kCharaDone;
}

}  // namespace

int advCmdChara(Stcm2Vm* vm) {
  // Nothing is started while the part is quitting: the command counts as done and the script runs
  // on.
  if (!advCmdHasArgs(vm, 3100) || (charaPlayMode() & kAdvPlayQuit) != 0) return kCharaDone;
  AdvCharaManageWork* charas = advResourceGetCharaWork();
  if (charas == nullptr) return kCharaDone;
  return charaSub(vm, charas, stcm2ArgInt(vm, 0), stcm2ArgInt(vm, 1));
}

int advCmdCharaPeek(Stcm2Vm* vm) {
  if (advCmdHasArgs(vm, 3170)) (void)advCharaFindById(advResourceGetCharaWork(), stcm2ArgInt(vm, 0));
  return kCharaDone;
}

int advCmdMpFlags(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3180)) return kCharaDone;
  AdvCharacter* c = advCharaFindById(advResourceGetCharaWork(), stcm2ArgInt(vm, 0));
  if (c == nullptr || c->kind != kAdvCharaPortrait || stcm2ArgInt(vm, 1) != 1) return kCharaDone;
  const int32_t mode = stcm2ArgInt(vm, 2);
  const auto bits = static_cast<uint32_t>(stcm2ArgInt(vm, 3));
  // The sign of the mode chooses between setting and clearing, and 0 changes nothing. With flags
  // 0x6 and bits 0x2, a mode of -1 leaves 0x4.
  if (mode > 0) c->mp.flags |= bits;
  else if (mode < 0) c->mp.flags &= ~bits;
  return kCharaDone;
}

int advCmdCharaShake(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3251)) return kCharaDone;
  AdvCharaManageWork* charas = advResourceGetCharaWork();
  int32_t* step = stcm2GetCommandState(vm);
  const int32_t id = stcm2ArgInt(vm, 0);
  // Applies fn to one character, or for a negative id to the manager's children in turn, stopping
  // at a child without a record. The starting pass and the waiting pass both use it, so they cover
  // the same choice of characters.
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
    // One moving axis on one chosen character is enough to keep the script waiting.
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
  // Skipping halves a shake where the show and hide times drop to zero, so it still plays briefly.
  if (charaSkip()) seconds *= 0.5f;
  each([&](AdvCharacter* c) {
    // The axes are bits: 1 shakes x, 2 shakes y and 3 both. Zero or a negative value stops both
    // axes.
    if (axes < 1) {
      advShakeClear(&c->shakeX);
      advShakeClear(&c->shakeY);
      return;
    }
    if ((axes & 1) != 0) advShakeSet(&c->shakeX, lower, upper, period, seconds);
    if ((axes & 2) != 0) advShakeSet(&c->shakeY, lower, upper, period, seconds);
  });
  // The script waits only if argument 6 asks for it and the shake has a length. Without a length
  // there is no end to wait for.
  if (stcm2ArgInt(vm, 6) != 0 && seconds > 0.0f) {
    *step = 1;
    return kCharaAgain;
  }
  return kCharaDone;
}

// ---- Model characters ----

namespace {

// Characters of another kind come back as null, so the model commands below pass over them without
// touching model data.
AdvCharacter* charaModel(Stcm2Vm* vm) {
  AdvCharacter* c = advCharaFindById(advResourceGetCharaWork(), stcm2ArgInt(vm, 0));
  return c != nullptr && c->kind == kAdvCharaModel ? c : nullptr;
}

// The table entry of a script motion number, -1 when it lies outside the table.
int32_t charaModelEntry(int32_t m) {
  const int32_t entry = advIsmScriptMotionEntry(m);
  return entry >= 0 && entry < kAdvIsmMotionEntries ? entry : -1;
}

// Requested now or before.
bool charaModelRequest(AdvCharacter* c, int32_t entry) {
  // The requested mark is tested first, so a motion already asked for is not requested a second
  // time.
  return c->ism.requested[entry] != 0 || advIsmMotionSlot(&c->ism, entry);
}

// The motion's file has been read and nothing was bound: it will never play.
bool charaModelMotionLost(const AdvCharacter* c, int32_t entry) {
  const int32_t slot = advIsmMotionSlotOf(entry);
  const IsmObject* o = c->ism.body.object;
  // Without a slot or a body object the motion has nowhere to go and counts as lost. A request
  // still pending does not, which keeps advCmdIsmMotionPlay retrying.
  if (slot < 0 || o == nullptr) return true;
  return c->ism.motions[slot].request == nullptr && slot < o->record->motionSlotCount &&
         o->motions[slot].motion.data == nullptr;
}

}  // namespace

int advCmdIsmTween(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3151)) return kCharaDone;
  if (AdvCharacter* c = charaModel(vm); c != nullptr) {
    float seconds = charaSeconds(stcm2ArgFloat(vm, 2));
    if (charaSkip()) seconds *= 0.5f;
    advTweenStart(&c->ism.turn, stcm2ArgFloat(vm, 1), seconds);
  }
  return kCharaDone;
}

int advCmdIsmMotionLoad(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3152)) return kCharaDone;
  AdvCharacter* c = charaModel(vm);
  const int32_t entry = charaModelEntry(stcm2ArgInt(vm, 1));
  // Only starts the load, so that a later play command finds the file ready. A refusal is ignored
  // here and reported when the motion is to be played.
  if (c != nullptr && entry >= 0) charaModelRequest(c, entry);
  return kCharaDone;
}

int advCmdIsmMotionPlay(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3153)) return kCharaDone;
  int32_t* step = stcm2GetCommandState(vm);
  // Both outcomes below yield once and end here on the next entry: step 2 after the motion has
  // started, -1 after its request was refused. Step 1 means the file is still awaited.
  if (*step < 0 || *step >= 2) return kCharaDone;
  AdvCharacter* c = charaModel(vm);
  const int32_t m = stcm2ArgInt(vm, 1);
  const int32_t entry = charaModelEntry(m);
  const int32_t index = advIsmScriptMotionPlayIndex(m);
  if (c == nullptr || entry < 0) return kCharaDone;
  IsmObject* o = c->ism.body.object;
  if (*step == 0) {
    if (!charaModelRequest(c, entry)) {
      QV_LOG_WARN("events: model character %d cannot load motion %d", c->id, m);
      *step = -1;
      return kCharaAgain;
    }
    const int32_t mode = stcm2ArgInt(vm, 3);
    // Maps the script's mode to the object's: 0 becomes 1, a positive value 0 and a negative one
    // 2. It happens at step 0 alone, so retries do not set it again.
    ism2ObjSetMotionMode(o, mode == 0 ? 1 : mode > 0 ? 0 : 2);
  }
  if (o != nullptr && ism2ObjPlayMotion(o, index, 1.0f, stcm2ArgFloat(vm, 2))) {
    c->ism.body.motion = index;
    c->ism.body.motionSpeed = 1.0f;
    // This records the motion as current, and advCmdIsmMotionWait compares against it.
    c->ism.motionIndex = index;
    c->ism.motionWeight = 1.0f;
    *step = 2;
    return kCharaAgain;
  }
  // Retrying is only worth it while the file is still coming.
  if (charaModelMotionLost(c, entry)) {
    QV_LOG_WARN("events: model character %d has no motion %d to play", c->id, m);
    return kCharaDone;
  }
  *step = 1;
  return kCharaAgain;
}

int advCmdIsmMotionWait(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3154)) return kCharaDone;
  AdvCharacter* c = charaModel(vm);
  const int32_t m = stcm2ArgInt(vm, 1);
  if (c == nullptr || stcm2ArgInt(vm, 2) <= 0) return kCharaDone;
  if (c->ism.motionIndex == advIsmScriptMotionPlayIndex(m) || ism2ObjIsMotionLoop(c->ism.body.object))
    return kCharaDone;
  const int32_t entry = charaModelEntry(m);
  // A motion that failed to load never becomes current.
  if (entry < 0 || c->ism.state == kAdvCharaIsmFailed || charaModelMotionLost(c, entry)) return kCharaDone;
  return kCharaAgain;
}

int advCmdIsmAttach(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3155)) return kCharaDone;
  int32_t* step = stcm2GetCommandState(vm);
  AdvCharacter* c = charaModel(vm);
  const int32_t slot = stcm2ArgInt(vm, 1);
  if (c == nullptr || slot < 0 || slot >= kAdvIsmAttachSlots) return kCharaDone;
  AdvIsmAttach& a = c->ism.attaches[slot];
  switch (*step) {
    case 0:
    case 1: {
      // Whatever hung in this slot is freed before the new ids are written. State 1 then asks for
      // the load, which step 2 waits for.
      advIsmModelFree(&a.model);
      advIsmModelInit(&a.model);
      advCmdText(vm, 4, a.name, sizeof a.name);  // at most 63 characters and the terminator
      a.model.modelId = a.model.textureId = stcm2ArgInt(vm, 2);
      a.model.textureSet = stcm2ArgInt(vm, 3);
      a.state = 1;
      *step = 2;
      return kCharaAgain;
    }
    case 2:
      // States 0 and 5 are the two in which loading is over. The attachment is made from 5 alone,
      // so a load that ends in 0 finishes the command with nothing attached.
      if (a.state != 0 && a.state != 5) return kCharaAgain;
      *step = 3;
      [[fallthrough]];
    case 3:
      // A failed attachment has no object: nothing to hang on the body.
      if (a.state == 5 && ism2ObjAttach(c->ism.body.object, a.name, a.model.object, 1, nullptr))
        ism2ObjSetAttachFlags(c->ism.body.object, a.name, 1);
      *step = 4;
      return kCharaAgain;
    default:
      return kCharaDone;
  }
}
