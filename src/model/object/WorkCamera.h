#pragma once
// The scripted camera: the task "WorkCamera" plays a camera rig (a model whose node "EYE" carries the
// eye and "LOOK" the point looked at, plus nodes whose animated translation carries roll, field of
// view, focus, lens, bloom and glare) or follows the nodes of any other model object, and writes the
// result into the game camera and post effects every frame. Events and battles drive it directly;
// scripts through the camera command set (workCameraRegisterCommands).

#include <cstdint>

#include "model/object/IsmObject.h"

struct FileLoadRequest;
struct PruvTask;
struct Stcm2Vm;

// What the camera writes into the game core (which lives above the model layer and fills this in).
// Calls whose pointer is null are skipped.
struct WorkCameraCoreHooks {
  void (*setCameraTarget)(float x, float y, float z) = nullptr;
  void (*setCameraPitch)(float radians) = nullptr;
  void (*setCameraYaw)(float radians) = nullptr;
  void (*setCameraRoll)(float radians) = nullptr;
  void (*setCameraDistance)(float distance) = nullptr;
  void (*setFov)(float degrees) = nullptr;
  void (*setDofEnable)(bool on) = nullptr;
  void (*setDofFocus)(float focus) = nullptr;  // also turns depth of field on
  void (*setDofRange)(float range) = nullptr;
  void (*setBloom)(float strength, float p1, float p2, float p3, float p4) = nullptr;
  float (*getBloomParam)(int32_t n) = nullptr;  // n 1..4: the parameters setBloom keeps
  void (*setBloomEnable)(bool on) = nullptr;
  void (*setGlare)(float strength) = nullptr;
  void (*setGlareEnable)(bool on) = nullptr;
  // Node reads of the bound object and the eye and look objects: a node's world position, and the
  // animated translation a track carries. Null reads the model object itself; a model that lives
  // behind another layer's services is read through them.
  bool (*nodeWorldPos)(const IsmObject* obj, const char* name, float out[3]) = nullptr;
  bool (*nodeTrack)(const IsmObject* obj, const char* name, float out[3]) = nullptr;
};
void workCameraSetCoreHooks(const WorkCameraCoreHooks& hooks);
const WorkCameraCoreHooks& workCameraGetCoreHooks();


// The volume of the camera test folders and their files.
constexpr int32_t kWorkCameraVolume = 14;
constexpr int32_t kWorkCameraTestMotions = 32;

enum WorkCameraState : uint8_t {
  kWorkCameraIdle = 0,
  kWorkCameraWaiting = 1,
  kWorkCameraReady = 2,
  kWorkCameraRunning = 3,
  kWorkCameraEnding = 4,
};

struct WorkCameraWork {
  FileLoadRequest* loadHandle;  // pending load of the rig file
  IsmObject* rig;               // owned
  int32_t testNumber;           // non-zero: the rig's model and motion files are ours to free
  int32_t motionSlotCount;      // slots to unbind when the rig goes
  IsmObject* bound;             // the object whose nodes drive the camera
  AdvIsmTransform transform;
  char eyeNode[64];
  IsmObject* eyeObject;
  float eye[3];
  char lookNode[64];
  IsmObject* lookObject;
  float look[3];
  float distanceOffset;
  int32_t motionSlot;
  float motionSpeed;
  uint8_t paused;
  uint8_t state;
  // Test-animation loads still in flight; cancelled when the rig goes, so none completes into a
  // released rig or a freed work.
  FileLoadRequest* motionLoads[kWorkCameraTestMotions];
};

// ---- Task ------------------------------------------------------------------------------------------------
// Creates the task under gtfWork unless it exists; true when it exists afterwards.
bool workCameraCreate(int32_t key, int32_t priority);
void workCameraKill();
WorkCameraWork* workCameraGetWork();

// ---- Binding and loading -------------------------------------------------------------------------------
void workCameraReset();
IsmObject* workCameraBind(IsmObject* obj);
// Loads "/camera_test/%04u/model.ism2" (and, once it is there, its animations) as the rig.
void workCameraLoadTest(int32_t number);
// The rig made from a file already in memory; the caller keeps the file.
void workCameraCreateModel(Ism2Image file, int32_t motionSlots, int32_t attachSlots);
// Resets when `obj` is null or the bound object.
void workCameraResetIfBound(const IsmObject* obj);
// An object about to be released: resets the camera when it is bound and drops it as eye or look
// object, so the camera never reads a released object.
void workCameraForgetObject(const IsmObject* obj);

// ---- Driving ---------------------------------------------------------------------------------------------
void workCameraPause();
void workCameraResume();
bool workCameraIsPaused();
bool workCameraIsLoading();
void workCameraPlayMotion(int32_t slot, float blend);
void workCameraRewind(bool pause);
void workCameraSetSpeed(float speed);
void workCameraSetDistOffset(float offset);
void workCameraSetEyeNode(const char* name);
void workCameraSetEyeObject(IsmObject* obj);
void workCameraSetEyePos(float x, float y, float z);
void workCameraSetLookNode(const char* name);
void workCameraSetLookObject(IsmObject* obj);
void workCameraSetLookPos(float x, float y, float z);
// Unbinds one rig motion slot (all for a negative slot), freeing what the work owns.
void workCameraUnbindMotion(int32_t slot);

// One frame of the task; 1 when the task should end.
int32_t workCameraUpdate(WorkCameraWork* work);

// The camera command set at base + 0..7 and base + 16; creates the task first.
void workCameraRegisterCommands(Stcm2Vm* vm, uint32_t base);
