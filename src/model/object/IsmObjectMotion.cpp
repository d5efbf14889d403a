// Motion playback of model objects: the playhead, the side data it crosses (loops, branches, speed
// ramps, weapon trails, events) and the trail slots those start and release.

#include <cmath>

#include "graphics/ribbon/WeaponAura.h"
#include "model/file/Ism2Prepare.h"
#include "model/object/IsmObject.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "runtime/speed/SpeedWork.h"
#include "runtime/system/System.h"

namespace {

constexpr float kMotionFramesPerSecond = 120.0f;
constexpr int32_t kRibbonPoints = 6;

float gAnimSpeedScale = 1.0f;

bool ismObjectMotionLive(const IsmObject* obj) { return obj != nullptr && obj->record != nullptr; }

// Turns a playback speed into playhead frames for one engine frame, with 60 frames per second as
// the base: speed 1 gives 1.0 at 60, 2.0 at 30 and 0.5 at 120. A frame rate of zero or less counts
// as 60. gAnimSpeedScale then scales the step of every object alike.
float frameStep(float speed) {
  const float rate = sysGetFrameRate();
  return (rate > 0.0f ? 60.0f / rate : 1.0f) * speed * gAnimSpeedScale;
}

// Null when the object has no record, its current motion is outside the record's slots or that
// slot holds no side data. A non-null result therefore also proves that currentMotion is a valid
// index into motions, which ism2ObjIsMotionEnd relies on.
const Ism2SideData* currentSideData(const IsmObject* obj) {
  if (!ismObjectMotionLive(obj)) return nullptr;
  const int32_t slot = obj->currentMotion;
  if (slot < 0 || slot >= obj->record->motionSlotCount) return nullptr;
  const Ism2SideData& sd = obj->motions[slot].sideData;
  return sd ? &sd : nullptr;
}

// Only asks for the release; the slots keep their ribbons until advance() finds them finished and
// frees them. The releasing flag keeps a ribbon from being asked twice.
void requestReleaseAll(IsmObject* obj) {
  for (IsmTrailSlot& s : obj->trails.slots)
    if (s.ribbon != nullptr && (s.flags & kIsmTrailActive) != 0 && (s.flags & kIsmTrailReleasing) == 0) {
      weaponAuraRequestRelease(s.ribbon);
      s.flags |= kIsmTrailReleasing;
    }
}

void startTrail(IsmObject* obj, int32_t motionSlot, int32_t key) {
  IsmTrailSlot* freeSlot = nullptr;
  IsmTrailSlot* releasing = nullptr;
  for (IsmTrailSlot& s : obj->trails.slots) {
    // A trail of this key that is already releasing carries both flags and fails the test, so a
    // restart gets a ribbon of its own while the old tail runs out.
    if (s.ribbon != nullptr && s.flags == kIsmTrailActive && s.key == key) return;  // already running
    if (s.ribbon == nullptr) freeSlot = &s;
    else if ((s.flags & kIsmTrailReleasing) != 0) releasing = &s;
  }
  // An empty slot is preferred; without one, a releasing trail is cut short to make room. When
  // every slot holds a trail that is still active, the new one is dropped.
  IsmTrailSlot* s = freeSlot != nullptr ? freeSlot : releasing;
  if (s == nullptr) return;
  if (s->ribbon != nullptr) weaponAuraFree(s->ribbon);
  *s = IsmTrailSlot{};
  // The slot was cleared first, so a failed allocation leaves it empty rather than pointing at the
  // freed ribbon.
  WeaponAuraRibbon* ribbon = weaponAuraAlloc(obj->trails.core, obj->trails.outer, kRibbonPoints);
  if (ribbon == nullptr) return;
  *s = IsmTrailSlot{kIsmTrailActive, motionSlot, key, ribbon};
  const float* w = obj->trails.setup;
  weaponAuraSetup(ribbon, w[0], w[1], w[2], w[3]);
}

void releaseTrail(IsmObject* obj, int32_t key) {
  for (IsmTrailSlot& s : obj->trails.slots)
    if (s.ribbon != nullptr && s.key == key && s.flags == kIsmTrailActive) {
      weaponAuraRequestRelease(s.ribbon);
      s.flags |= kIsmTrailReleasing;
    }
}

// The object travels as the user pointer because the callback also needs eventUser.
// applySideData() checks eventFn before it hands this function on, so there is no null check here.
void forwardEvent(int32_t value, void* user) {
  auto* obj = static_cast<IsmObject*>(user);
  obj->eventFn(value, obj->eventUser);
}

// Speed ramps and events are looked up over the span from `from` to `to`, while trail actions
// depend on `to` alone. A trail's key is its index in the side data, which is how a release finds
// the trail its start made.
void applySideData(IsmObject* obj, const Ism2SideData& sd, float from, float to) {
  Ism2SdSpeedRamp ramp;
  if (ism2SdFindSpeedRamp(sd, from, to, &ramp)) speedWorkRamp(ramp.target, static_cast<float>(ramp.duration));
  const uint32_t trails = ism2SdGetTrailCount(sd);
  for (uint32_t i = 0; i < trails; ++i) {
    switch (ism2SdGetTrailAction(sd, i, to)) {
      case Ism2SdTrailAction::Release: releaseTrail(obj, static_cast<int32_t>(i)); break;
      case Ism2SdTrailAction::Start: startTrail(obj, obj->currentMotion, static_cast<int32_t>(i)); break;
      case Ism2SdTrailAction::None: break;
    }
  }
  if (obj->eventFn != nullptr) ism2SdFireEvents(sd, from, to, forwardEvent, obj);
}

// Moves the playhead by `step` through the current side data; gives the step the runtime should take.
float advance(IsmObject* obj, float step) {
  const Ism2SideData* sd = currentSideData(obj);
  if (sd == nullptr) {
    obj->frame += step;
    return step;
  }
  float from = obj->frame;
  const float to = from + step;
  obj->frame = to;
  float wrapped = 0.0f;
  int32_t jumpFrom = 0, jumpTo = 0;
  // The branch is tried only when no loop was taken. On a jump the side data is applied in two
  // spans: with jumpFrom 60, jumpTo 10 and wrapped 12, the first call covers `from` to 60 and the
  // one below covers 10 to 12, so the frames skipped between are not applied.
  if (ism2SdStepLoop(*sd, from, to, &wrapped, &jumpFrom, &jumpTo) ||
      ism2SdStepBranch(*sd, from, to, &wrapped, &jumpFrom, &jumpTo)) {
    applySideData(obj, *sd, from, static_cast<float>(jumpFrom));
    requestReleaseAll(obj);
    obj->runtime->Rewind();
    // The runtime restarts at 0 after the rewind, so the wrapped frame is the step it takes.
    obj->frame = wrapped;
    step = wrapped;
    from = static_cast<float>(jumpTo);
  }
  applySideData(obj, *sd, from, obj->frame);
  for (IsmTrailSlot& s : obj->trails.slots) {
    if (s.ribbon == nullptr) continue;
    if ((s.flags & kIsmTrailReleasing) != 0 && weaponAuraIsReleasing(s.ribbon)) {  // its tail has run out
      weaponAuraFree(s.ribbon);
      s = IsmTrailSlot{};
      continue;
    }
    weaponAuraRequestSample(s.ribbon);
  }
  return step;
}

}  // namespace

void ism2SetAnimSpeedScale(float factor) { gAnimSpeedScale = factor; }
float ism2GetAnimSpeedScale() { return gAnimSpeedScale; }

// The slot is checked before ism2SdPrepare sees the data, and a failed preparation leaves the
// slot's earlier side data in place.
bool ism2ObjSetMotionSideData(IsmObject* obj, int32_t slot, void* sideData, size_t sideSize) {
  if (!ismObjectMotionLive(obj) || slot < 0 || slot >= obj->record->motionSlotCount) return false;
  const Ism2SideData sd = ism2SdPrepare(sideData, sideSize);
  if (!sd) return false;
  obj->motions[slot].sideData = sd;
  return true;
}

bool ism2ObjSetMotionMode(IsmObject* obj, int32_t mode) {
  if (!ismObjectMotionLive(obj)) return false;
  obj->motionMode = mode;
  return true;
}

bool ism2ObjPlayMotion(IsmObject* obj, int32_t slot, float speed, float blend) {
  if (!ismObjectMotionLive(obj) || obj->record->motionSlotCount <= 0) return false;
  const uint32_t last = static_cast<uint32_t>(obj->record->motionSlotCount - 1);
  // The unsigned comparison catches negative slots too: with 4 slots, -1 becomes a huge value and
  // is clamped to 3, just as 9 is.
  if (static_cast<uint32_t>(slot) > last) slot = static_cast<int32_t>(last);
  if (obj->motions[slot].motion.data == nullptr) return false;
  // Asking for the motion that already plays does not restart it; the call just moves it on by one
  // step, so it can be made every frame. Starting over takes ism2ObjRewindMotion.
  if (slot != obj->currentMotion) {
    const float fade = obj->fadeState == 0 ? blend : 0.0f;
    obj->frame = 0.0f;
    requestReleaseAll(obj);
    obj->currentMotion = slot;
    obj->runtime->PlayBank(static_cast<uint32_t>(slot), kMotionFramesPerSecond, fade,
                           obj->motionMode == 0 || obj->motionMode == 1 ? 1u : 2u);
  }
  obj->speed = speed;
  float step = frameStep(speed);
  // Only mode 0 moves obj->frame and applies side data; in other modes the runtime gets the plain
  // step and the playhead stays where it was.
  if (obj->motionMode == 0) step = advance(obj, step);
  obj->runtime->SetSpeed(step);
  return true;
}

// Here `step` is used as given, without the frame-rate and gAnimSpeedScale factors that
// ism2ObjPlayMotion applies to a speed.
bool ism2ObjRewindMotion(IsmObject* obj, float step) {
  if (!ismObjectMotionLive(obj)) return false;
  obj->frame = 0.0f;
  requestReleaseAll(obj);
  obj->runtime->Rewind();
  if (obj->motionMode == 0) step = advance(obj, step);
  obj->runtime->SetSpeed(step);
  return true;
}

bool ism2ObjGetFrame(const IsmObject* obj, float* out) {
  if (!ismObjectMotionLive(obj) || out == nullptr) return false;
  *out = obj->frame;
  return true;
}

bool ism2ObjSetMotionEventCallback(IsmObject* obj, IsmMotionEventFn fn, int32_t user) {
  if (!ismObjectMotionLive(obj)) return false;
  obj->eventFn = fn;
  obj->eventUser = user;
  return true;
}

// A motion without side data has no known end and counts as ended, so a caller waiting for the end
// does not wait forever.
bool ism2ObjIsMotionEnd(const IsmObject* obj) {
  const Ism2SideData* sd = currentSideData(obj);
  return sd == nullptr || obj->motions[obj->currentMotion].motion.data == nullptr || ism2SdIsMotionEnd(*sd, obj->frame);
}

bool ism2ObjIsMotionLoop(const IsmObject* obj) {
  const Ism2SideData* sd = currentSideData(obj);
  return sd != nullptr && ism2SdIsMotionLoop(*sd);
}

int32_t ism2ObjGetMotionKeyCount(const IsmObject* obj) {
  const Ism2SideData* sd = currentSideData(obj);
  return sd != nullptr ? static_cast<int32_t>(ism2SdGetKeyCount(*sd, obj->frame)) : 0;
}

int32_t ism2ObjGetMotionKeyFrame(const IsmObject* obj, int32_t slot, int32_t n) {
  if (!ismObjectMotionLive(obj) || slot < 0 || slot >= obj->record->motionSlotCount || n < 0) return 0;
  const Ism2SideData& sd = obj->motions[slot].sideData;
  return sd ? ism2SdGetKeyFrame(sd, static_cast<uint32_t>(n)) : 0;
}

bool ism2ObjGetMotionSwitch(const IsmObject* obj, bool* on) {
  const Ism2SideData* sd = currentSideData(obj);
  return sd != nullptr && on != nullptr && ism2SdGetSwitch(*sd, obj->frame, on);
}

bool ism2ObjGetMotionValue(const IsmObject* obj, int32_t* value) {
  const Ism2SideData* sd = currentSideData(obj);
  return sd != nullptr && value != nullptr && ism2SdGetValue(*sd, obj->frame, value);
}

bool ism2ObjGetMotionPair(const IsmObject* obj, bool* flagA, bool* flagB, float* a, float* b) {
  const Ism2SideData* sd = currentSideData(obj);
  Ism2SdPair pair;
  if (sd == nullptr || !ism2SdGetPair(*sd, obj->frame, &pair)) return false;
  if (flagA != nullptr) *flagA = pair.flagA;
  if (flagB != nullptr) *flagB = pair.flagB;
  if (a != nullptr) *a = pair.a;
  if (b != nullptr) *b = pair.b;
  return true;
}

bool ism2ObjGetMotionEvent(const IsmObject* obj, int32_t id, int32_t* value, float* time) {
  const Ism2SideData* sd = currentSideData(obj);
  return sd != nullptr && value != nullptr && time != nullptr &&
         ism2SdGetTimedEvent(*sd, id, obj->frame, obj->speed, frameStep(obj->speed), value, time);
}
