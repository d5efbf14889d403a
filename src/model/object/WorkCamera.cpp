/*
 * Points the scene camera from two nodes of a model, an eye and a look-at point, and sets roll,
 * field of view, focus, bloom and glare from the same model's animated tracks. The state lives in
 * the work block of one task, so workCameraCreate must have run before the other calls have an
 * effect. Script commands and game code bind an existing object, create a rig from a file, or load
 * a numbered test rig. The task's update then steps from waiting through ready to running, and
 * holds itself paused after the wait until it is resumed. While running, it plays the rig's
 * motion, reads the nodes and passes the results to the core hooks.
 */
#include "model/object/WorkCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "middleware/fileload/FileLoadManager.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmObjectSystem.h"
#include "model/object/IsmScript.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/vm/Stcm2Vm.h"

namespace {

constexpr const char* kWorkCameraTaskName = "WorkCamera";
constexpr float kPi = 3.1415927f;
constexpr float kWorkCameraDegToRad = kPi / 180.0f;

// Set inside the task callback once the work block exists, so a non-null value also means that
// creation succeeded.
PruvTask* gWorkCameraTask = nullptr;
// Each hook is tested for null before it is called, so a partly filled set works; the two node
// hooks fall back to the ism2Obj functions.
WorkCameraCoreHooks gCore;

// Returns null before the task is created and after it is killed, which is why callers test the
// result and quietly do nothing.
WorkCameraWork* work() {
  PruvTaskManager* manager = gtfGetManager();
  if (gWorkCameraTask == nullptr || manager == nullptr) return nullptr;
  return static_cast<WorkCameraWork*>(manager->GetTaskWork(gWorkCameraTask));
}

void initWork(WorkCameraWork* w) {
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  // A negative slot means no motion is chosen: the update then skips the play call. Zero from the
  // memset would have meant slot 0.
  w->motionSlot = -1;
  w->motionSpeed = 1.0f;
  advIsmTransformInit(&w->transform);
}

void freeResource(void* block) {
  if (block != nullptr) mlMemory::FreeResource(block);
}

// Every file of the camera goes through here: the buffer rides along as user word 1 so that a
// completion without data (a stopped or failed load) can still give it back.
bool loadFile(FileLoadRequest** slot, const char* path, FsoCompletionFn done, int32_t p0, int32_t p1,
              intptr_t user) {
  // Size 0 returns false without a log line, so each caller decides whether an absent file
  // matters.
  const uint64_t size = fsoGetFileSize(kWorkCameraVolume, path);
  if (size == 0) return false;
  // Checked before the cast to size_t below, which would cut the size short where size_t has 32
  // bits.
  if (size > UINT32_MAX) {
    QV_LOG_WARN("camera: \"%s\" is too large to load", path);
    return false;
  }
  void* buffer = mlMemory::AllocResource(static_cast<size_t>(size), path);
  if (buffer == nullptr) {
    QV_LOG_WARN("camera: no memory for \"%s\" (%llu bytes)", path, static_cast<unsigned long long>(size));
    return false;
  }
  FileLoadParams params;
  params.params[0] = p0;
  params.params[1] = p1;
  params.user[0] = user;
  params.user[1] = reinterpret_cast<intptr_t>(buffer);
  params.capacity = size;
  params.callback = done;
  if (!fsoLoad(slot, kWorkCameraVolume, path, buffer, &params, kFsoDefaultPriority)) {
    // A refused load gives the buffer back here; after a successful start, the completion callback
    // is responsible for it.
    freeResource(buffer);
    return false;
  }
  return true;
}

// Completion of a test rig's model file. On success the buffer stays in use as the rig's file data
// until releaseRig frees it; on the other paths it is freed here.
int32_t modelLoaded(void* data, FileLoadRequest* request) {
  void* buffer = reinterpret_cast<void*>(fsoGetUserData(request, 1));
  auto* w = reinterpret_cast<WorkCameraWork*>(fsoGetUserData(request, 0));
  // A rig may have been created by another call while this file was loading. Overwriting the
  // pointer would lose that rig, so the late file is dropped instead.
  if (data == nullptr || w == nullptr || w->rig != nullptr) {
    freeResource(buffer);
    return 1;
  }
  const int32_t p0 = fsoGetParam(request, 0);
  const int32_t motions = p0 < 0 ? kWorkCameraTestMotions : p0;
  const int32_t attaches = p0 < 0 ? 1 : fsoGetParam(request, 1);
  const Ism2Image image{static_cast<uint8_t*>(data), static_cast<size_t>(fsoGetLoadedSize(request))};
  w->rig = ism2ObjCreate(image, motions, attaches, false, false);
  if (w->rig == nullptr) {
    QV_LOG_WARN("camera: the rig model of test %d cannot be used", w->testNumber);
    freeResource(buffer);
  }
  return 1;
}

// Completion of one test animation; parameter 0 is the motion slot. A bound motion keeps the
// buffer until unbindSlot frees it, otherwise it is freed here.
int32_t motionLoaded(void* data, FileLoadRequest* request) {
  void* buffer = reinterpret_cast<void*>(fsoGetUserData(request, 1));
  auto* w = reinterpret_cast<WorkCameraWork*>(fsoGetUserData(request, 0));
  const Ism2Image image{static_cast<uint8_t*>(data), static_cast<size_t>(fsoGetLoadedSize(request))};
  if (data == nullptr || w == nullptr || w->rig == nullptr || w->rig->runtime == nullptr ||
      !ism2ObjBindMotion(w->rig, fsoGetParam(request, 0), image, nullptr, 0))
    freeResource(buffer);
  return 1;
}

// File number n goes to motion slot n: test 7 with n = 3 loads "/camera_test/0007/anim003.ism2"
// into slot 3. An absent file just leaves its slot unbound.
void startTestAnimations(WorkCameraWork* w) {
  char path[64];
  for (int32_t n = kWorkCameraTestMotions - 1; n >= 0; --n) {
    std::snprintf(path, sizeof path, "/camera_test/%04u/anim%03d.ism2", static_cast<unsigned>(w->testNumber), n);
    loadFile(&w->motionLoads[n], path, motionLoaded, n, 0, reinterpret_cast<intptr_t>(w));
  }
}

// Unbinds first and then decides about the memory. A non-zero test number means the motion was
// loaded by this code and must be freed here; with 0 the data belongs to whoever supplied it.
void unbindSlot(WorkCameraWork* w, int32_t slot) {
  Ism2Image motion;
  Ism2SideData side;
  if (!ism2ObjUnbindMotion(w->rig, slot, &motion, &side) || w->testNumber == 0) return;
  freeResource(motion.data);
  freeResource(side.data);
}

// Drops the loads and the rig. It relies on testNumber still describing the current rig, so
// callers change that number after this call, not before.
void releaseRig(WorkCameraWork* w) {
  // The callbacks of these requests use w->rig, so the requests are released before the rig is.
  if (w->loadHandle != nullptr) fsoRelease(w->loadHandle, false);
  w->loadHandle = nullptr;
  for (FileLoadRequest*& load : w->motionLoads) {
    if (load != nullptr) fsoRelease(load, false);
    load = nullptr;
  }
  if (w->rig != nullptr) {
    // The rig's own slot count, not the stored one: a slot left bound would make the release refuse.
    for (int32_t i = w->rig->record->motionSlotCount - 1; i >= 0; --i) unbindSlot(w, i);
    ism2ObjDetachAll(w->rig);
    const Ism2Image file = ism2ObjRelease(w->rig);
    if (w->testNumber != 0) freeResource(file.data);
    w->rig = nullptr;
  }
  w->bound = nullptr;
}

// Returns to idle with no nodes, objects or offset. The motion slot, speed, transform and test
// number survive, so a slot chosen earlier is played again on the next rig.
void resetWork(WorkCameraWork* w) {
  releaseRig(w);
  w->eyeNode[0] = '\0';
  w->lookNode[0] = '\0';
  std::memset(w->eye, 0, sizeof w->eye);
  std::memset(w->look, 0, sizeof w->look);
  w->eyeObject = nullptr;
  w->lookObject = nullptr;
  w->distanceOffset = 0.0f;
  w->paused = 0;
  w->state = kWorkCameraIdle;
}

// Names are cut to 63 characters. Null becomes the empty name, which tells cameraFromNodes to use
// the stored position instead of a node.
void setNode(char (&field)[64], const char* name) {
  std::snprintf(field, sizeof field, "%s", name != nullptr ? name : "");
}

// Reads an animated value from the bound object, even when the eye or look node is taken from
// another object.
bool track(const WorkCameraWork* w, const char* node, float out[3]) {
  if (gCore.nodeTrack != nullptr) return gCore.nodeTrack(w->bound, node, out);
  return ism2ObjGetNodeAnimTrans(w->bound, node, out);
}

bool nodeWorld(const IsmObject* obj, const char* node, float out[3]) {
  if (gCore.nodeWorldPos != nullptr) return gCore.nodeWorldPos(obj, node, out);
  return ism2ObjGetNodeWorldPos(obj, node, &out[0], &out[1], &out[2], nullptr, nullptr, nullptr) != nullptr;
}

bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Reads parameters 1 to 4 and passes them back unchanged, so the call alters just the strength.
// Without the getter they are sent as 0.
void bloomOn(float strength) {
  if (gCore.setBloom != nullptr) {
    float p[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < 4 && gCore.getBloomParam != nullptr; ++i) p[i] = gCore.getBloomParam(i + 1);
    gCore.setBloom(strength, p[0], p[1], p[2], p[3]);
  }
  if (gCore.setBloomEnable != nullptr) gCore.setBloomEnable(true);
}

void glareOn(float strength) {
  if (gCore.setGlare != nullptr) gCore.setGlare(strength);
  if (gCore.setGlareEnable != nullptr) gCore.setGlareEnable(true);
}

void cameraFromNodes(WorkCameraWork* w) {
  // Works on copies, so the stored points stay as they were if the new pair turns out to be
  // unusable.
  float eye[3] = {w->eye[0], w->eye[1], w->eye[2]};
  float look[3] = {w->look[0], w->look[1], w->look[2]};
  if (w->eyeNode[0] != '\0') {
    nodeWorld(w->eyeObject != nullptr ? w->eyeObject : w->bound, w->eyeNode, eye);
  }
  if (w->lookNode[0] != '\0') {
    nodeWorld(w->lookObject != nullptr ? w->lookObject : w->bound, w->lookNode, look);
  }
  const float dx = eye[0] - look[0], dy = eye[1] - look[1], dz = eye[2] - look[2];
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  // No direction to look along: keep last frame's camera.
  if (distance == 0.0f) return;
  std::memcpy(w->eye, eye, sizeof eye);
  std::memcpy(w->look, look, sizeof look);

  if (gCore.setCameraTarget != nullptr) gCore.setCameraTarget(look[0], look[1], look[2]);
  // The sine and cosine sum in the pitch line is the horizontal distance. With the eye at (3, 4,
  // 0) and the look point at the origin, distance is 5, yaw is atan2(3, 0) = 1.571, the sum is 3
  // and pitch is -atan2(4, 3) = -0.927.
  const float yaw = std::atan2(dx, dz);
  const float pitch = -std::atan2(dy, std::sin(yaw) * dx + std::cos(yaw) * dz);
  if (gCore.setCameraPitch != nullptr) gCore.setCameraPitch(pitch);
  if (gCore.setCameraYaw != nullptr) gCore.setCameraYaw(yaw);
  if (gCore.setCameraDistance != nullptr) gCore.setCameraDistance(distance + w->distanceOffset);

  float v[3];
  // The track counts in half turns: a value of 0.5 gives a roll of 1.571 radians.
  if (track(w, "ROT_Z", v) && gCore.setCameraRoll != nullptr) gCore.setCameraRoll(v[0] * kPi);
  if (track(w, "FOVY", v) && v[0] > 0.0f && gCore.setFov != nullptr) gCore.setFov(v[0]);
  // The sign selects the action: negative turns depth of field off, positive turns it on at that
  // focus, and exactly 0 leaves it as it is.
  if (track(w, "FOCUS", v)) {
    if (v[0] < 0.0f) {
      if (gCore.setDofEnable != nullptr) gCore.setDofEnable(false);
    } else if (v[0] > 0.0f) {
      if (gCore.setDofEnable != nullptr) gCore.setDofEnable(true);
      if (gCore.setDofFocus != nullptr) gCore.setDofFocus(v[0]);
    }
  }
  if (track(w, "LENS", v) && v[0] >= 0.0f && gCore.setDofRange != nullptr) gCore.setDofRange(v[0]);

  float bloom[3], glare[3];
  const bool hasBloom = track(w, "BLOOM", bloom);
  const bool hasGlare = track(w, "GLARE", glare);
  // Two authored values stand for a fixed look rather than their own strengths.
  if (hasBloom && hasGlare &&
      ((within(bloom[0], 0.6499f, 0.6501f) && within(glare[0], 0.6499f, 0.6501f)) ||
       (within(bloom[0], 0.549f, 0.551f) && within(glare[0], 0.549f, 0.551f)))) {
    bloomOn(0.8f);
    glareOn(0.4f);
    // Leaves before the second components are looked at, so a negative one cannot switch the
    // effect off for these pairs.
    return;
  }
  // A negative second component switches bloom off, whatever the first one holds. Otherwise a
  // positive first component is the strength, and 0 or less changes nothing. Glare below follows
  // the same rule.
  if (hasBloom) {
    if (bloom[1] < 0.0f) {
      if (gCore.setBloomEnable != nullptr) gCore.setBloomEnable(false);
    } else if (bloom[0] > 0.0f) {
      bloomOn(bloom[0]);
    }
  }
  if (hasGlare) {
    if (glare[1] < 0.0f) {
      if (gCore.setGlareEnable != nullptr) gCore.setGlareEnable(false);
    } else if (glare[0] > 0.0f) {
      glareOn(glare[0]);
    }
  }
}

// Create allocates the work block, destroy releases it, and any other call runs one update, whose
// result of 1 ends the task.
int workCameraTaskCallback(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    auto* w = static_cast<WorkCameraWork*>(mlMemory::AllocInterface(sizeof(WorkCameraWork), kWorkCameraTaskName));
    if (w == nullptr) {
      QV_LOG_WARN("camera: no memory for the work of %s", kWorkCameraTaskName);
      return kPruvKill;
    }
    initWork(w);
    manager->SetTaskWork(task, w);
    gWorkCameraTask = task;
    return kPruvRunChildren;
  }
  auto* w = static_cast<WorkCameraWork*>(manager->GetTaskWork(task));
  if (type == kPruvTaskDestroy) {
    if (w != nullptr) {
      // Must come before the block is freed: pending load requests carry a pointer to it as user
      // word 0.
      releaseRig(w);
      mlMemory::FreeInterface(w);
      manager->SetTaskWork(task, nullptr);
    }
    // Compared first so that the end of an older task cannot clear the pointer to a newer one.
    if (gWorkCameraTask == task) gWorkCameraTask = nullptr;
    return kPruvRunChildren;
  }
  if (w == nullptr || workCameraUpdate(w) == 1) return kPruvKill;
  return kPruvRunChildren;
}

// ---- Commands ------------------------------------------------------------------------------------------

int cmdSet(Stcm2Vm* vm) {
  // Argument 0 picks the action: negative resets, positive loads that test. With 0, argument 2
  // decides: (0, file, 8, 0) creates a rig with 8 motion slots, while (0, handle, 0) binds the
  // object behind the handle.
  const int32_t mode = stcm2ArgInt(vm, 0);
  if (mode < 0) {
    workCameraReset();
  } else if (mode > 0) {
    workCameraLoadTest(mode);
  } else if (stcm2ArgInt(vm, 2) >= 1) {
    const Ism2Image file = ism2ScriptArgFile(vm, 1);
    if (file.data == nullptr)
      QV_LOG_WARN("camera: the rig file argument names no model file");
    else
      workCameraCreateModel(file, stcm2ArgInt(vm, 2), std::max(0, stcm2ArgInt(vm, 3)));
  } else {
    IsmObject* obj = ism2ScriptFindObject(stcm2ArgInt(vm, 1));
    if (obj == nullptr)
      QV_LOG_WARN("camera: handle %d names no live model object; nothing bound", stcm2ArgInt(vm, 1));
    else
      workCameraBind(obj);
  }
  return kStcm2ResultAdvance;
}

// Binding an object also enters the waiting state, so this yields until an update has run, even
// when no file is being loaded.
int cmdWaitLoad(Stcm2Vm*) { return workCameraIsLoading() ? kStcm2ResultYield : kStcm2ResultAdvance; }

// Waits for the rig, binds once, then yields one more time. The command state remembers that the
// bind was done, so the next call advances instead of binding again.
int workCameraCmdBindMotion(Stcm2Vm* vm) {
  if (workCameraIsLoading()) return kStcm2ResultYield;
  int32_t* state = stcm2GetCommandState(vm);
  if (*state != 0) return kStcm2ResultAdvance;
  WorkCameraWork* w = work();
  if (w != nullptr && w->rig != nullptr) {
    const Ism2Image motion = ism2ScriptArgFile(vm, 1);
    const Ism2SideData side = ism2ScriptArgSideData(vm, 2);
    if (motion.data == nullptr || !ism2ObjBindMotion(w->rig, stcm2ArgInt(vm, 0), motion, side.data, side.size))
      QV_LOG_WARN("camera: motion slot %d of the rig cannot be bound", stcm2ArgInt(vm, 0));
  }
  *state = 1;
  return kStcm2ResultYield;
}

int workCameraCmdUnbindMotion(Stcm2Vm* vm) {
  // Moves on at once: a command that yields without end would hold its thread for good.
  workCameraUnbindMotion(stcm2ArgInt(vm, 0));
  return kStcm2ResultAdvance;
}

// Acts when argument 0 is 1; the sign of argument 1 then selects pause or resume, and 0 does
// nothing.
int cmdPause(Stcm2Vm* vm) {
  if (stcm2ArgInt(vm, 0) != 1) return kStcm2ResultAdvance;
  const int32_t direction = stcm2ArgInt(vm, 1);
  if (direction > 0)
    workCameraPause();
  else if (direction < 0)
    workCameraResume();
  return kStcm2ResultAdvance;
}

// Argument 0 selects position, rotation or scale. Rotation arrives in degrees and is stored in
// radians, so 90 becomes 1.571. The update hands the result to the rig.
int cmdTransform(Stcm2Vm* vm) {
  WorkCameraWork* w = work();
  if (w == nullptr) return kStcm2ResultAdvance;
  const float v[3] = {stcm2ArgFloat(vm, 1), stcm2ArgFloat(vm, 2), stcm2ArgFloat(vm, 3)};
  float* part = nullptr;
  float scale = 1.0f;
  switch (stcm2ArgInt(vm, 0)) {
    case 1: part = w->transform.position; break;
    case 2: part = w->transform.rotation, scale = kWorkCameraDegToRad; break;
    case 3: part = w->transform.scale; break;
    default: return kStcm2ResultAdvance;
  }
  for (int k = 0; k < 3; ++k) part[k] = v[k] * scale;
  return kStcm2ResultAdvance;
}

int workCameraCmdPlay(Stcm2Vm* vm) {
  workCameraPlayMotion(stcm2ArgInt(vm, 0), stcm2ArgFloat(vm, 1));
  return kStcm2ResultAdvance;
}

int workCameraCmdMotionMode(Stcm2Vm* vm) {
  if (WorkCameraWork* w = work()) ism2ObjSetMotionMode(w->rig, stcm2ArgInt(vm, 0));
  return kStcm2ResultAdvance;
}

int cmdDistOffset(Stcm2Vm* vm) {
  workCameraSetDistOffset(stcm2ArgFloat(vm, 0));
  return kStcm2ResultAdvance;
}

}  // namespace

void workCameraSetCoreHooks(const WorkCameraCoreHooks& hooks) { gCore = hooks; }
const WorkCameraCoreHooks& workCameraGetCoreHooks() { return gCore; }

bool workCameraCreate(int32_t key, int32_t priority) {
  if (gWorkCameraTask != nullptr) return true;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) return false;
  manager->CreateTask(gtfWork(), 0, kWorkCameraTaskName, key, priority, workCameraTaskCallback, nullptr);
  // The callback sets the pointer during creation, so this is false when the work block could not
  // be allocated.
  return gWorkCameraTask != nullptr;
}

// Clears the pointer at once, so later calls find no camera; the destroy callback gets its task as
// an argument and does not need it.
void workCameraKill() {
  PruvTaskManager* manager = gtfGetManager();
  if (gWorkCameraTask != nullptr && manager != nullptr) manager->KillTask(gWorkCameraTask);
  gWorkCameraTask = nullptr;
}

WorkCameraWork* workCameraGetWork() { return work(); }

void workCameraReset() {
  if (WorkCameraWork* w = work()) resetWork(w);
}

// The reset has to come first, because it clears the node names, the state and the bound pointer
// that are set after it.
IsmObject* workCameraBind(IsmObject* obj) {
  WorkCameraWork* w = work();
  if (w == nullptr) return nullptr;
  resetWork(w);
  setNode(w->eyeNode, "EYE");
  setNode(w->lookNode, "LOOK");
  w->state = kWorkCameraWaiting;
  w->bound = obj;
  return obj;
}

void workCameraLoadTest(int32_t number) {
  WorkCameraWork* w = work();
  if (w == nullptr) return;
  resetWork(w);
  setNode(w->eyeNode, "EYE");
  setNode(w->lookNode, "LOOK");
  w->state = kWorkCameraWaiting;
  // Set after the reset, which still needs the previous number to decide whether the old rig's
  // buffers are to be freed.
  w->testNumber = number;
  char path[64];
  std::snprintf(path, sizeof path, "/camera_test/%04u/model.ism2", static_cast<unsigned>(number));
  // A failed start leaves loadHandle null, so the next update that runs still leaves the waiting
  // state and scripts waiting on it do not hang.
  if (!loadFile(&w->loadHandle, path, modelLoaded, kWorkCameraTestMotions, 1, reinterpret_cast<intptr_t>(w)))
    QV_LOG_INFO("camera: test rig \"%s\" is not there", path);
}

void workCameraCreateModel(Ism2Image file, int32_t motionSlots, int32_t attachSlots) {
  WorkCameraWork* w = work();
  if (w == nullptr) return;
  // A rig made before would otherwise be lost with everything it holds.
  IsmObject* bound = w->bound;
  // Compared before releaseRig, which clears both pointers. An outside object stays bound across
  // the change of rig, but a pointer to the old rig must not.
  const bool boundRig = bound == w->rig;
  if (w->rig != nullptr) releaseRig(w);
  w->bound = boundRig ? nullptr : bound;
  // Zero marks the file memory as the caller's, so releasing this rig later will not free it.
  w->testNumber = 0;
  w->motionSlotCount = motionSlots;
  w->rig = ism2ObjCreate(file, motionSlots, attachSlots, false, false);
  if (w->rig == nullptr) QV_LOG_WARN("camera: the rig model cannot be created");
}

// A null argument resets the camera whatever is bound.
void workCameraResetIfBound(const IsmObject* obj) {
  WorkCameraWork* w = work();
  if (w != nullptr && (obj == nullptr || obj == w->bound)) resetWork(w);
}

// Drops the camera's raw pointers to an object that is going away. An eye or look node whose
// object is forgotten is looked up on the bound object from then on.
void workCameraForgetObject(const IsmObject* obj) {
  WorkCameraWork* w = work();
  if (w == nullptr || obj == nullptr) return;
  if (w->bound == obj) resetWork(w);
  if (w->eyeObject == obj) w->eyeObject = nullptr;
  if (w->lookObject == obj) w->lookObject = nullptr;
}

void workCameraPause() {
  WorkCameraWork* w = work();
  if (w == nullptr) return;
  w->paused = 1;
  ism2SetCulling(true);
}

void workCameraResume() {
  WorkCameraWork* w = work();
  if (w == nullptr) return;
  w->paused = 0;
  ism2SetCulling(false);
}

bool workCameraIsPaused() {
  const WorkCameraWork* w = work();
  return w != nullptr && w->paused != 0;
}

// Covers the wait for the model file; test animations start after this state and are not waited
// for.
bool workCameraIsLoading() {
  const WorkCameraWork* w = work();
  return w != nullptr && w->state == kWorkCameraWaiting;
}

// The slot is stored even without a rig, and the update plays it once there is one. A negative
// slot stops the update from issuing further play calls.
void workCameraPlayMotion(int32_t slot, float blend) {
  WorkCameraWork* w = work();
  if (w == nullptr) return;
  w->motionSlot = slot;
  if (w->rig != nullptr && slot >= 0) ism2ObjPlayMotion(w->rig, slot, w->motionSpeed, blend);
}

void workCameraRewind(bool pause) {
  WorkCameraWork* w = work();
  if (w == nullptr) return;
  ism2ObjRewindMotion(w->rig, 0.0f);
  w->motionSpeed = 1.0f;
  if (pause) workCameraPause();
}

void workCameraSetSpeed(float speed) {
  if (WorkCameraWork* w = work()) w->motionSpeed = speed;
}

// Added to the distance passed to the core; the stored eye position is not moved.
void workCameraSetDistOffset(float offset) {
  if (WorkCameraWork* w = work()) w->distanceOffset = offset;
}

void workCameraSetEyeNode(const char* name) {
  if (WorkCameraWork* w = work()) setNode(w->eyeNode, name);
}
void workCameraSetEyeObject(IsmObject* obj) {
  if (WorkCameraWork* w = work()) w->eyeObject = obj;
}
// The node name must be cleared as well, otherwise the next update would replace this position
// with the node's.
void workCameraSetEyePos(float x, float y, float z) {
  WorkCameraWork* w = work();
  if (w == nullptr) return;
  w->eyeNode[0] = '\0';
  w->eyeObject = nullptr;
  w->eye[0] = x, w->eye[1] = y, w->eye[2] = z;
}
void workCameraSetLookNode(const char* name) {
  if (WorkCameraWork* w = work()) setNode(w->lookNode, name);
}
void workCameraSetLookObject(IsmObject* obj) {
  if (WorkCameraWork* w = work()) w->lookObject = obj;
}
void workCameraSetLookPos(float x, float y, float z) {
  WorkCameraWork* w = work();
  if (w == nullptr) return;
  w->lookNode[0] = '\0';
  w->lookObject = nullptr;
  w->look[0] = x, w->look[1] = y, w->look[2] = z;
}

// A negative slot unbinds all of them. With 8 slots, -1 runs from 7 down to 0, while 2 runs the
// loop once for slot 2.
void workCameraUnbindMotion(int32_t slot) {
  WorkCameraWork* w = work();
  if (w == nullptr || w->rig == nullptr) return;
  const int32_t count = w->rig->record->motionSlotCount;
  if (slot >= count) return;
  for (int32_t i = slot < 0 ? count - 1 : slot; i >= (slot < 0 ? 0 : slot); --i) unbindSlot(w, i);
  QV_LOG_DEBUG("camera: rig motion slot %d unbound", slot);
}

int32_t workCameraUpdate(WorkCameraWork* w) {
  if (w == nullptr) return 1;
  // Holds every state, waiting included, so a paused camera does not finish loading either.
  if (sysIsBusy() || w->paused != 0) return 0;
  switch (w->state) {
    case kWorkCameraIdle:
      return 0;
    case kWorkCameraWaiting:
      if (w->loadHandle != nullptr) return 0;
      if (w->rig != nullptr && w->testNumber != 0) {
        w->motionSlotCount = kWorkCameraTestMotions;
        startTestAnimations(w);
      }
      // Discards a transform that a script set while the camera was still waiting.
      advIsmTransformInit(&w->transform);
      // The rig carries the camera; it is never meant to be seen.
      w->transform.color[0] = w->transform.color[1] = w->transform.color[2] = 1.0f;
      w->transform.color[3] = 0.0f;
      // The camera does not start by itself: a resume is needed to reach the ready state. The flag
      // is set directly, so culling is not touched as it is in workCameraPause.
      w->paused = 1;
      w->state = kWorkCameraReady;
      return 0;
    case kWorkCameraReady:
      if (w->rig != nullptr) {
        ism2ObjStartDraw(w->rig, 0, nullptr);
        ism2ObjStopDraw(w->rig);
        ism2ObjSetMotionMode(w->rig, 1);
        // From here a rig takes the place of any object bound before it as the source of nodes and
        // tracks.
        w->bound = w->rig;
      }
      // Leaves the switch instead of returning, so the first camera is computed in this same
      // update.
      w->state = kWorkCameraRunning;
      break;
    case kWorkCameraRunning:
      break;
    case kWorkCameraEnding:
      w->state = kWorkCameraIdle;
      return 1;
    default:
      return 0;
  }
  // Issued on each running update, which is how a new value from workCameraSetSpeed reaches the
  // rig.
  if (w->rig != nullptr && w->motionSlot >= 0) ism2ObjPlayMotion(w->rig, w->motionSlot, w->motionSpeed, 8.0f);
  cameraFromNodes(w);
  // Set after the nodes were read, so a changed transform can affect the camera on the next update
  // at the earliest.
  if (w->rig != nullptr) ism2ObjSetTransform(w->rig, &w->transform);
  return 0;
}

void workCameraRegisterCommands(Stcm2Vm* vm, uint32_t base) {
  if (vm == nullptr) return;
  // A failure here does not stop the registration: the handlers cope with a missing work block, so
  // scripts still run past their camera commands.
  if (!workCameraCreate(0, 0)) QV_LOG_WARN("camera: the task %s cannot be created; camera commands do nothing", kWorkCameraTaskName);
  stcm2RegisterCommand(vm, base + 0, cmdSet);
  stcm2RegisterCommand(vm, base + 1, cmdWaitLoad);
  stcm2RegisterCommand(vm, base + 2, workCameraCmdBindMotion);
  stcm2RegisterCommand(vm, base + 3, workCameraCmdUnbindMotion);
  stcm2RegisterCommand(vm, base + 4, cmdPause);
  stcm2RegisterCommand(vm, base + 5, cmdTransform);
  stcm2RegisterCommand(vm, base + 6, workCameraCmdPlay);
  stcm2RegisterCommand(vm, base + 7, workCameraCmdMotionMode);
  // The numbers between base + 7 and base + 16 are not registered here; with a base of 1850 this
  // one is 1866.
  stcm2RegisterCommand(vm, base + 16, cmdDistOffset);
}
