#pragma once
// The work system (JS_SYS): scripted presentation objects. A work is a chain of eight joints, each
// with its own position, rotation, scale, colour, alpha and texture offset and seven sub-work slots:
// slot 0 holds an attached object (sprite, quad, effect model, ribbon, view or child work tree) that
// is updated and drawn at the joint, slots 1 to 6 hold the motions that drive the joint's channel
// groups (1 position, 2 rotation, 3 scale, 4 colour, 5 alpha, 6 texture offset).
//
// Work n belongs to script-host thread n: a thread start binds its work, a thread end kills it.
// Works may hang under a joint of a parent work and may belong to a transform root (a CWD file work
// or a child-tree attachment). Every record lives in arrays allocated once by JS_SysInit; sub-works
// are recycled through an index ring, so nothing is allocated per frame.
//
// Everything runs on the main thread except the parallel phases of the joint run (JsJointRun.h),
// whose motion callbacks may run on worker threads; releasing a sub-work or killing a work from
// there goes through the "JS_SYS" lock (JS_SysLock), which the calls below take themselves.

#include <cstddef>
#include <cstdint>

#include "graphics/math/VectorMath.h"

struct CwFileWork;
struct JsJoint;
struct JsSubWork;
struct JsWork;
struct JsWorkRoot;

constexpr int32_t kJsJointCount = 8;
constexpr int32_t kJsSlotCount = 7;
constexpr int32_t kJsSubWorkDataBytes = 1024;  // 256 words of kind-specific state
constexpr int32_t kJsDefaultWorkCount = 1600;
constexpr int32_t kJsDefaultSubWorkCount = 6400;

// Work state and system flag bits (an activity runs when both have the bit).
constexpr int32_t kJsStateLive = 0x1;
constexpr uint32_t kJsFlagDraw = 0x2;
constexpr uint32_t kJsFlagUpdate = 0x4;
constexpr uint32_t kJsFlagScript = 0x8;
constexpr uint32_t kJsFlagKeyframe = 0x10;

// Work flags.
constexpr uint32_t kJsWorkIgnoreRoot = 0x1;  // the base transform starts from identity

// Run modes.
constexpr int32_t kJsRunNone = 0;
constexpr int32_t kJsRunKeyframe = 1;
constexpr int32_t kJsRunScript = 2;

// Joint modes.
constexpr int32_t kJsJointNormal = 0;
constexpr int32_t kJsJointBillboard = 1;
constexpr int32_t kJsJointPositionOnly = 2;
constexpr int32_t kJsJointUpright = 3;
constexpr int32_t kJsJointFaceCamera = 4;

// Channel groups (= motion slots).
constexpr int32_t kJsChannelPosition = 1;
constexpr int32_t kJsChannelRotation = 2;
constexpr int32_t kJsChannelScale = 3;
constexpr int32_t kJsChannelColour = 4;
constexpr int32_t kJsChannelAlpha = 5;
constexpr int32_t kJsChannelTexOffset = 6;

// Sub-work types.
constexpr int32_t kJsSubFree = 0;
constexpr int32_t kJsSubMotion = 1;
constexpr int32_t kJsSubObject3d = 3;
constexpr int32_t kJsSubObject2d = 4;

// Commands to attached objects.
constexpr int32_t kJsCmdStart = 0;
constexpr int32_t kJsCmdDraw = 1;
constexpr int32_t kJsCmdSelect = 2;
constexpr int32_t kJsCmdSpeed = 3;
constexpr int32_t kJsCmdRelease = 4;
constexpr int32_t kJsCmdAdvance = 7;
constexpr int32_t kJsCmdViewDraw = 10;
constexpr int32_t kJsCmdPrepare = 11;

constexpr int32_t kJsRenderFlagsDefault = INT32_MIN;  // 0x80000000: the default render state

// Change marks of a joint: bit 31 on every write, plus the group written.
constexpr uint32_t kJsMarkWritten = 0x80000000u;
constexpr uint32_t kJsMarkPosition = 0x1;
constexpr uint32_t kJsMarkRotation = 0x2;
constexpr uint32_t kJsMarkScale = 0x4;
constexpr uint32_t kJsMarkColour = 0x8;
constexpr uint32_t kJsMarkAlphaOrTex = 0x10;

// What an attached object receives with commands 1 and 11: the values accumulated up to its joint
// (after all eight joints in the joint run).
struct JsDrawRecord {
  const Matrix44* matrix;
  const float* colour;     // 3 floats
  const float* alpha;
  const float* texOffset;  // 2 floats
  JsWork* work;
  int32_t joint;
  int32_t renderFlags;     // the root's override when not negative, else the joint's
};

// A motion drives channel group `slot` of its joint; `matrix` is the joint's parent space. Result:
// 0 keep running, 1 finished (the slot is released), 2 end the whole work.
using JsMotionFn = int32_t (*)(int32_t slot, JsSubWork* sub, Matrix44* matrix, JsJoint* joint);
// An attached object. Commands 1 and 11 get the JsDrawRecord (draw: extra = the work's priority),
// 3 a float*, 7 an int* holding 1 (extra = the accumulated Matrix44*). The results of 11, 1 and 7 in
// one update are added; a sum above 0 releases the slot.
using JsObjectFn = int32_t (*)(JsWork* work, JsSubWork* sub, int32_t command, void* argument, intptr_t extra);

struct JsJoint {
  uint32_t marks;
  int32_t renderFlags;
  int32_t mode;
  uint32_t axes;  // bit 0 x, bit 1 y, bit 2 z take the camera's angle in the billboard modes
  int32_t slots[kJsSlotCount];
  Vector3 position;
  Vector3 rotation;  // radians about x, y, z
  Vector3 scale;
  Vector3 colour;
  float alpha;
  float texOffset[2];
};

struct JsWorkRoot {
  Matrix44 matrix;
  Vector3 position;
  Vector3 rotation;
  Vector3 scale;
  Vector3 colour;
  float alpha;
  float texOffset[2];
  uint32_t flags;  // bit 0: the matrix was composed from position, rotation and scale
  float speed;
  int32_t renderOverride;  // when not negative, replaces the render flags of every joint
  JsWork* inheritWork;     // the joint whose accumulated transform the root stands for
  int32_t inheritJoint;
  int32_t firstChild;
  int32_t lastChild;
  int32_t user[4];
};

struct JsWork {
  int32_t state;  // 0 free; bit 0 live, bits 1..4 enable draw, update, script, keyframes
  uint32_t flags;
  int32_t parent;  // work index, -1 none
  int32_t parentJoint;
  JsJoint joints[kJsJointCount];
  JsWorkRoot* root;
  int32_t ownerKey;
  int32_t priority;
  int32_t row;      // 0 updated in the scheduler pass, 1..6 queued for that row's task
  int32_t runMode;  // 0 nothing, 1 keyframes, 2 script
  CwFileWork* fileWork;
  int32_t prev;  // siblings in the root's child list, -1 none
  int32_t next;
  int32_t unscaled;  // motions advance one frame per frame whatever the time scale
  uint32_t serial;   // new on every reset: tells a reused index from the work it was
  Matrix44 world;    // written by the update with colour, alpha and texture offset of the last joint
  Vector3 colour;
  float alpha;
  float texOffset[2];
};

struct JsSubWork {
  int32_t type;
  int32_t reserved;
  JsMotionFn motion;  // type 1
  JsObjectFn object;  // types 3 and 4
  int32_t argument;
  alignas(16) uint8_t data[kJsSubWorkDataBytes];
};

// Kind-specific state kept in a sub-work's data block.
template <typename T>
T* jsSubWorkData(JsSubWork* sub) {
  static_assert(sizeof(T) <= kJsSubWorkDataBytes && alignof(T) <= 16, "sub-work data holds 1024 bytes");
  return reinterpret_cast<T*>(sub->data);
}

// Allocation hooks for the pools (zero-filled blocks); null restores the system allocator.
using JsAllocFn = void* (*)(size_t bytes);
using JsFreeFn = void (*)(void* block);
void JS_SetAllocator(JsAllocFn alloc, JsFreeFn free);

// Creates the pools, the worker runtime and the lock, and resets every record. False (nothing left)
// when a count is not positive or memory runs out; true at once when the system exists.
bool JS_SysInit(int32_t workCount, int32_t subWorkCount);
void JS_SysTerm();
bool JS_IsReady();
int32_t JS_GetWorkCount();
int32_t JS_GetSubWorkCount();

// The "JS_SYS" lock (re-entrant); also taken by the calls that release or kill.
void JS_SysLock();
void JS_SysUnlock();

// Camera callbacks of the game.
using JsCameraQueryFn = bool (*)(float eye[3], float angles[3]);
using JsCameraSetFn = void (*)(const float position[3], const float angles[3], const float parameters[3]);
void JS_SetUserCallbacks(JsCameraQueryFn query, JsCameraSetFn set);
// Calls the query; on true copies the eye and angles into the work system's camera.
bool JS_QueryCamera();
void JS_NotifyCamera(const float position[3], const float angles[3], const float parameters[3]);
void JS_SetCamera(const Vector3& position, const Vector3& angles);
const Vector3& JS_GetCameraPosition();
const Vector3& JS_GetCameraAngles();

// System flags.
uint32_t JS_GetSystemFlags();
void JS_SetSystemFlags(uint32_t flags);
void JS_SetSystemFlag(bool drawOn);
bool JS_IsDrawEnabled();
void JS_SetPause(bool on);
void JS_TogglePause();
bool JS_IsPaused();

// Works. Indexes outside the pool are refused (null, -1 or 0).
JsWork* JS_GetWork(int32_t n);
bool JS_WorkIsLive(int32_t n);
int32_t JS_WorkIsAlive(int32_t n);  // 1 thread bound, 2 work live, 0 free
int32_t JS_WorkCreate(int32_t ownerKey, JsWorkRoot* root);
int32_t JS_WorkCreateAt(int32_t n, int32_t ownerKey, JsWorkRoot* root);
void JS_WorkBindThread(int32_t n, int32_t ownerKey);
void JS_WorkKill(int32_t n);
// Kills the work and gives its slot back to the script host (its thread too when one is bound).
void JS_WorkKillAndRelease(int32_t n);
void JS_WorkKillTree(JsWorkRoot* root);
int32_t JS_WorkKillByOwner(int32_t key);
int32_t JS_WorkSetRunFlags(int32_t n, bool hide, bool freeze, bool stopScript);
int32_t JS_WorkSetOwnerRunFlags(int32_t key, bool hide, bool freeze, bool stopScript);
int32_t JS_RootSetRunFlags(JsWorkRoot* root, bool hide, bool freeze);
// The same for a group's root (the form the loaders' callers use).
inline int32_t JS_GroupSetRunFlags(JsWorkRoot* root, bool hide, bool freeze) {
  return JS_RootSetRunFlags(root, hide, freeze);
}
// Parent link (index checked, joint 0..7) and execution row (0..6).
bool JS_WorkSetParent(int32_t n, int32_t parent, int32_t joint);
bool JS_WorkSetRow(int32_t n, int32_t row);
int32_t JS_WorkGetOwnerKey(int32_t n);
uint32_t JS_WorkGetSerial(int32_t n);
JsWorkRoot* JS_WorkGetRoot(int32_t n);
int32_t JS_WorkGetNext(int32_t n);
int32_t JS_WorkGetPrev(int32_t n);
int32_t JS_RootFirstChild(const JsWorkRoot* root);

// Joints and channels. A channel group outside 1..6 means position.
JsJoint* JS_JointGet(int32_t n, int32_t joint);
void JS_JointReset(JsJoint* joint);
void JS_JointGetChannel(const JsJoint* joint, int32_t group, float out[3]);
void JS_JointSetChannel(JsJoint* joint, int32_t group, const float values[3]);
void JS_JointSetPosition(JsJoint* joint, float x, float y, float z);
void JS_JointSetRotation(JsJoint* joint, float x, float y, float z);
void JS_JointSetScale(JsJoint* joint, float x, float y, float z);
void JS_JointSetColour(JsJoint* joint, float r, float g, float b);
void JS_JointSetAlpha(JsJoint* joint, float a);
void JS_JointSetTexOffset(JsJoint* joint, float u, float v);
bool JS_JointSetMode(int32_t n, int32_t joint, int32_t mode, uint32_t axes);

// Sub-works.
int32_t JS_SubWorkAlloc();
// Entries the last JS_SubWorkAlloc looked at.
int32_t JS_SubWorkLastScan();
int32_t JS_SubWorkAttachMotion(int32_t n, int32_t joint, int32_t slot, JsMotionFn fn, int32_t argument);
int32_t JS_SubWorkAttachObject(int32_t n, int32_t joint, int32_t type, JsObjectFn fn, int32_t argument);
int32_t JS_SubWorkRelease(int32_t n, int32_t joint, int32_t slot);
void JS_JointReleaseSubWorks(int32_t n, int32_t joint);
int32_t JS_SubWorkCommand(int32_t n, int32_t joint, int32_t slot, int32_t command, void* argument, intptr_t extra);
void JS_SubWorkBroadcast(int32_t n, int32_t command, void* argument, intptr_t extra);
JsSubWork* JS_SubWorkGet(int32_t n, int32_t joint, int32_t slot);
JsSubWork* JS_SubWorkAt(int32_t index);
bool JS_SubWorkIsFree(int32_t index);
int32_t JS_SubWorkInUse();
int32_t JS_SubWorkAllocCursor();
int32_t JS_SubWorkReleaseCursor();

// Child trees: the works of a CWD file hung under a joint. The spawn goes through the keyframe
// layer's hook (JsExtensionHooks); without it the tree stays empty.
// The user hook sees the draw record and may replace the matrix the tree is placed with.
using JsChildTreeHook = void (*)(const JsDrawRecord* record, Matrix44* matrix, intptr_t value);
int32_t JS_ChildTreeAttach(int32_t n, int32_t joint, CwFileWork* fileWork, int32_t ownerKey);
JsWorkRoot* JS_ChildTreeRoot(int32_t n, int32_t joint);
bool JS_SubWorkSetCallback(int32_t n, int32_t joint, JsChildTreeHook hook, intptr_t value);
// The hook and value a joint's child tree carries; false without a tree there.
bool JS_SubWorkGetCallback(int32_t n, int32_t joint, JsChildTreeHook* hook, intptr_t* value);

// The per-work update: -1 free work, 2 the work was killed, else 1.
int32_t JS_WorkUpdate(int32_t n);
