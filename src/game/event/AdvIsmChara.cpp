// The model event character: its staged loader (body, textures, first motion, face, set-up, fit),
// its motion requests, the turn with its hop, and its release.

#include <cmath>
#include <cstring>

#include "anim2d/face/FaceAnime.h"
#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "game/core/GameCore.h"
#include "game/event/AdvIsmModel.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvUtil.h"
#include "middleware/fileload/FileLoadManager.h"
#include "model/object/IsmObjectSystem.h"

namespace {

constexpr int32_t kAdvIsmCharaPriority = 3;
constexpr int32_t kAdvIsmCharaAttachSlots = 5;
// Ten seconds at 60 frames: a load that has not ended by then has failed.
constexpr int32_t kAdvIsmCharaLoadLimit = 600;
// advIsmCharaHop multiplies this by at most 0.5, so a hop peaks at half of it.
constexpr float kAdvIsmHopHeight = 0.03f;
constexpr float kAdvIsmDegToRad = 3.14159265f / 180.0f;

// Nothing is freed here: what was loaded stays with the work until advCharaModelRelease. The
// failed state lies outside 3..11, so the load timer stops too.
void advIsmCharaFail(AdvIsmCharaWork* w, const char* why) {
  QV_LOG_WARN("event models: model %d %s; it shows nothing", w->body.modelId, why);
  w->state = kAdvIsmCharaFailed;
}

bool advIsmCharaSettled(const AdvIsmCharaWork* w) {
  return advIsmModelTexturesReady(&w->body) && advIsmFaceIsReady(&w->face);
}

// Keeps the position and scale left by the set-up as base values, so that later scaling starts
// from the same numbers and does not add up.
void advIsmCharaSetupModel(AdvIsmCharaWork* w) {
  advIsmModelSetup(&w->body);
  std::memcpy(w->basePos, w->body.transform.position, sizeof w->basePos);
  std::memcpy(w->baseScale, w->body.transform.scale, sizeof w->baseScale);
  w->scaleFactor = 1.0f;
  advIsmGetBounds(w->body.object, w->baseScale, false, w->boundsMin, w->boundsMax);
}

// Meant to run once, from state 11: the lift is added to basePos, so a second run would add it
// again.
void advIsmCharaFit(AdvIsmCharaWork* w) {
  AdvIsmTransform& t = w->body.transform;
  advIsmGetBounds(w->body.object, t.scale, true, w->boundsMin, w->boundsMax);
  for (int i = 0; i < 3; ++i) t.scale[i] = w->baseScale[i] * w->scaleFactor;
  // Taken anew because the lift below must come from a top measured at the scale just written.
  advIsmGetBounds(w->body.object, t.scale, true, w->boundsMin, w->boundsMax);
  advIsmCharaApplyTransform(w);
  w->basePos[1] += advIsmCharaLift(w->boundsMax[1]);
}

// Slot 1 serves as the idle motion: a one-shot motion that has ended falls back to it, while a
// looping one goes on.
void advIsmCharaReturnToIdle(AdvIsmCharaWork* w) {
  IsmObject* o = w->body.object;
  if (o != nullptr && !ism2ObjIsMotionLoop(o) && ism2ObjIsMotionEnd(o)) advIsmModelPlayMotion(&w->body, 1, 1.0f);
}

void advIsmCharaLoadStep(AdvIsmCharaWork* w) {
  if (w->state >= 3 && w->state <= 11 && ++w->loadFrames > kAdvIsmCharaLoadLimit) {
    advIsmCharaFail(w, "did not load in time");
    return;
  }
  switch (w->state) {
    case 2:
      w->loadFrames = 0;
      w->state = 3;
      break;
    case 3:
      if (!advIsmModelLoadChara(&w->body, kAdvIsmCharaPriority, kAdvIsmMotionEntries, kAdvIsmCharaAttachSlots)) {
        advIsmCharaFail(w, "cannot be requested");
        break;
      }
      w->state = 4;
      break;
    case 4:
      if (w->body.object == nullptr) {
        // A finished read without an object will never give one.
        if (w->body.request == nullptr) advIsmCharaFail(w, "is no model that can be used");
        break;
      }
      if (!advIsmCharaSettled(w)) break;
      advIsmModelLoadTextures(&w->body);
      w->state = 5;
      break;
    case 5:
      if (!advIsmModelTexturesReady(&w->body)) break;
      // The result is ignored: a first motion that cannot be queued does not hold up the
      // character.
      if (w->requested[kAdvIsmEventMotionFirst] == 0) advIsmMotionSlot(w, kAdvIsmEventMotionFirst);
      // Without a face canvas among the body's textures, states 6 to 8 have nothing to do and are
      // passed over.
      w->state = w->body.faceTexture < 0 ? 9 : 6;
      break;
    case 6:
      if (!advIsmModelTexturesReady(&w->body)) break;
      // A refused face load does not fail the character: with no face built, state 8 skips the
      // binding and the model runs without it.
      if (!advIsmFaceLoad(&w->face, w->body.modelId))
        QV_LOG_WARN("event models: model %d has no face animation to load", w->body.modelId);
      w->state = 7;
      break;
    case 7:
      if (!advIsmFaceIsReady(&w->face)) break;
      advIsmFaceLoadTextures(&w->face, w->body.modelId, w->body.textureSet);
      w->state = 8;
      break;
    case 8:
      if (!advIsmFaceIsReady(&w->face)) break;
      if (w->body.faceTexture >= 0 && w->face.face != nullptr) {
        advIsmFaceBindTextures(&w->face);
        ism2ObjSetFace(w->body.object, w->face.face, w->body.faceTexture);
        ism2ObjSetFacePattern(w->body.object, 0);
      }
      w->state = 9;
      break;
    case 9:
      if (!advIsmCharaSettled(w)) break;
      ism2ObjSetMotionMode(w->body.object, 0);
      if (w->requested[1] != 0 && !ism2ObjPlayMotion(w->body.object, 1, 1.0f, 0.0f)) {
        // Wait for slot 1 only while its file is still coming.
        if (w->motions[1].request != nullptr) break;
      } else if (w->requested[1] != 0) {
        w->body.motion = 1;
        w->body.motionSpeed = 1.0f;
      }
      advIsmCharaSetupModel(w);
      w->state = 10;
      break;
    case 10:
      // An empty step, so the fit runs two steps after the set-up.
      w->state = 11;
      break;
    case 11:
      advIsmCharaFit(w);
      w->state = kAdvIsmCharaRunning;
      break;
    case kAdvIsmCharaRunning:
      advIsmCharaReturnToIdle(w);
      break;
    default:
      break;
  }
}

}  // namespace

// Not for a work that still owns loads or objects: the memset drops their pointers without
// releasing them.
void advIsmCharaInit(AdvIsmCharaWork* work) {
  if (work == nullptr) return;
  std::memset(static_cast<void*>(work), 0, sizeof *work);
  advIsmModelInit(&work->body);
  for (AdvIsmAttach& a : work->attaches) advIsmModelInit(&a.model);
  work->scaleFactor = 1.0f;
  for (float& s : work->baseScale) s = 1.0f;
}

int32_t advIsmCharaStep(AdvIsmCharaWork* work) {
  if (work == nullptr) return 0;
  advIsmCharaLoadStep(work);
  // Tests the pointer and not the state, since the face can exist before the loader reaches the
  // running state.
  if (work->face.face != nullptr) {
    advIsmFaceLipStep(&work->face);
    advTweenStep(&work->face.eyeX);
    advTweenStep(&work->face.eyeY);
    faceAnimeSetEyeOffset(work->face.face, work->face.eyeX.current, work->face.eyeY.current);
  }
  for (AdvIsmAttach& a : work->attaches) advIsmAttachStep(&a);
  return 0;
}

// Progress runs from 0 to 1 and is folded at the middle. For a turn from 0 to 90, current 45 gives
// 0.5 and a hop of 0.015; current 67.5 gives 0.75, folded to 0.25, and a hop of 0.0075. The early
// return also keeps the division from a zero span.
float advIsmCharaHop(const AdvTween* turn) {
  if (turn == nullptr || turn->current == turn->target || turn->start == turn->target) return 0.0f;
  float t = 1.0f - (turn->current - turn->target) / (turn->start - turn->target);
  if (t > 0.5f) t = 1.0f - t;
  return t * kAdvIsmHopHeight;
}

void advIsmCharaApplyTransform(AdvIsmCharaWork* work) {
  if (work == nullptr || work->body.object == nullptr) return;
  ism2ObjSetTransform(work->body.object, &work->body.transform);
  if (work->body.motion >= 0)
    ism2ObjPlayMotion(work->body.object, work->body.motion, work->body.motionSpeed, 8.0f);
}

void advIsmCharaAnimate(AdvIsmCharaWork* work) {
  if (work == nullptr || work->body.object == nullptr) return;
  advTweenStep(&work->turn);
  const float distance = gameCoreGetCameraDistance();
  // A model as far to the side as the camera is distant gets -45 degrees, about -0.785 rad. The
  // turn is held in degrees and is converted before it is added.
  const float yaw = -std::atan2(work->body.transform.position[0], distance) + work->turn.current * kAdvIsmDegToRad;
  work->hop = advIsmCharaHop(&work->turn);
  work->body.transform.rotation[0] = 0.0f;
  work->body.transform.rotation[1] = yaw;
  work->body.transform.rotation[2] = 0.0f;
  advIsmCharaApplyTransform(work);
}

void advCharaModelRelease(AdvIsmCharaWork* work) {
  if (work == nullptr) return;
  // Pending motion reads would bind into a freed object: cancel them first.
  for (AdvIsmMotionHolder& h : work->motions) {
    advLoadTicketClose(&h);
    if (h.request != nullptr) advServices().fileCancel(h.request);
    h = AdvIsmMotionHolder{};
  }
  for (AdvIsmAttach& a : work->attaches) {
    // Detaching needs both objects, so it comes before either is freed.
    if (work->body.object != nullptr && a.model.object != nullptr) ism2ObjDetach(work->body.object, a.model.object);
    advIsmModelFree(&a.model);
    a.state = 0;
  }
  // The face is taken off while the body object still exists; the face itself is freed last.
  if (work->body.object != nullptr) ism2ObjSetFace(work->body.object, nullptr, -1);
  advIsmModelFree(&work->body);
  advIsmModelRelease(&work->face);
  work->state = 0;
}

// Entry 184 gives slot 1 and entry 283 slot 100, while entries below 184 keep their index. Entries
// 1 and 184 therefore share a slot.
int32_t advIsmMotionSlotOf(int32_t index) {
  if (index < 0 || index >= kAdvIsmMotionEntries) return -1;
  return index >= kAdvIsmEventMotionFirst ? index - (kAdvIsmEventMotionFirst - 1) : index;
}

bool advIsmMotionSlot(AdvIsmCharaWork* work, int32_t index) {
  const int32_t slot = advIsmMotionSlotOf(index);
  if (work == nullptr || slot < 0 || work->requested[index] != 0 || work->body.object == nullptr) return false;
  AdvIsmMotionHolder& h = work->motions[slot];
  if (h.request != nullptr) return false;  // the slot's previous file is still coming
  // Set before the read is queued, because the completion binds to the holder's object.
  h.object = work->body.object;
  if (!advIsmLoadMotion(&h, work->body.modelId, dbGetMotionFileNo(index), kAdvIsmCharaPriority, slot)) return false;
  // Marked after the read is queued, so a refused request can be tried again.
  work->requested[index] = 1;
  return true;
}

// With N = 100, number 5 gives entry 188 and number 102 gives entry 186.
int32_t advIsmScriptMotionEntry(int32_t m) {
  const int32_t n = dbGetMotionFileNo(kAdvIsmEventMotionFirst);
  return m < n ? m + (kAdvIsmEventMotionFirst - 1) : m - n + kAdvIsmEventMotionFirst;
}

// With N = 100, numbers 5 and 102 give slots 5 and 3, the same slots advIsmMotionSlotOf gives for
// their entries 188 and 186.
int32_t advIsmScriptMotionPlayIndex(int32_t m) {
  const int32_t n = dbGetMotionFileNo(kAdvIsmEventMotionFirst);
  return m < n ? m : m - n + 1;
}

// A top at 1.40 gives 0.12. An object without geometry has a top of 0 and is not raised.
float advIsmCharaLift(float top) { return top > 0.0f && top < kAdvIsmLiftTop ? kAdvIsmLiftTop - top : 0.0f; }
