/*
 * Lets scripts create, animate, place and query models through numbered commands. A command finds
 * its model by slot number in a table allocated by ism2ScriptInit(), acts on the object and writes
 * results back into the command's arguments. A task under gtfWork then plays the chosen motion of
 * each occupied slot, scaled by one shared speed factor. Models leave the table by command, when
 * the script group that made them unloads, or at shutdown, all through releaseSlot(). A handle
 * table beside it lets scripts name objects and files that are not in a slot.
 */
#include "model/object/IsmScript.h"

#include <cstring>

#include "base/Log.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmHandleTable.h"
#include "model/object/WorkCamera.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/host/ScriptHost.h"
#include "script/loader/Stcm2Loader.h"
#include "script/vm/Stcm2Vm.h"
#include "script/work/JsSystem.h"

namespace {

constexpr const char* kTaskName = "WorkIsm2Script";
constexpr float kDegToRad = 3.1415927f / 180.0f;
constexpr int32_t kHandleCapacity = 256;

Ism2ScriptModel* gTable = nullptr;
float* gSpeed = nullptr;
PruvTask* gTask = nullptr;
bool gShowCreated = false;

IsmHandleTable& handles() {
  static IsmHandleTable table(kHandleCapacity);
  return table;
}

// An empty slot counts as invalid, just like an index out of range or a missing table. Commands
// given such a slot do nothing, leave their out arguments untouched and still let the script go
// on.
Ism2ScriptModel* modelAt(int32_t slot) {
  if (gTable == nullptr || slot < 0 || slot >= kIsm2ScriptSlots || gTable[slot].object == nullptr) return nullptr;
  return &gTable[slot];
}

Ism2ScriptModel* modelArg(Stcm2Vm* vm, int n) { return modelAt(stcm2ArgInt(vm, n)); }

// Unbinds what the script bound, then releases the object. When other code still holds a motion on
// it the release would be refused, so the slot keeps the object rather than losing track of it.
bool releaseSlot(Ism2ScriptModel& m) {
  IsmObject* obj = m.object;
  // Only motions the script bound are unbound; the next loop finds what other code left behind.
  for (int32_t i = 0; i < m.motionSlotCount && i < kIsm2ScriptMotionBits; ++i)
    if ((m.boundMotions >> i) & 1u) ism2ObjUnbindMotion(obj, i, nullptr, nullptr);
  m.boundMotions = 0;
  for (int32_t i = 0; i < obj->record->motionSlotCount; ++i)
    if (obj->motions[i].motion.data != nullptr || obj->motions[i].sideData) {
      QV_LOG_WARN("script models: slot %d keeps its model: motion slot %d is bound by other code", m.slotIndex, i);
      return false;
    }
  // The camera and the handle table both refer to the object, so they must let go before it is
  // released.
  workCameraForgetObject(obj);
  handles().remove(m.handle, IsmHandleKind::Object);
  ism2ObjRelease(obj);
  // Zeroing makes object null, and that is what marks the slot as free.
  std::memset(static_cast<void*>(&m), 0, sizeof m);
  return true;
}

// The create call stores the task in gTask, and ism2ScriptInit relies on that instead of on the
// return value of CreateTask.
int taskCallback(PruvTaskManager*, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    gTask = task;
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    // Compared first, so the late destruction of an old task does not wipe the pointer to a newer
    // one.
    if (gTask == task) gTask = nullptr;
    return kPruvRunChildren;
  }
  if (gTable == nullptr) return kPruvRunChildren;
  const float factor = gSpeed != nullptr ? *gSpeed : 1.0f;
  for (int32_t i = 0; i < kIsm2ScriptSlots; ++i) {
    Ism2ScriptModel& m = gTable[i];
    if (m.object == nullptr) continue;
    // Played again on each run, because each call moves the motion by just one step. With speed 1,
    // a shared factor of 0.5 and 30 frames per second, the step is 0.5 * 2 = 1 frame, provided the
    // animation speed scale is 1. A new slot is zeroed, so it asks for motion 0 at speed 0 until a
    // play command comes.
    ism2ObjPlayMotion(m.object, m.motionSlot, m.speed * factor, m.crossFade);
    m.playedFlag = 0;
  }
  return kPruvRunChildren;
}

// ---- Commands ------------------------------------------------------------------------------------------

// 1801 and 1803: -1 goes to the out argument for a full table or a failed creation.
int createModel(Stcm2Vm* vm, bool camera) {
  int32_t slot = -1;
  for (int32_t i = 0; gTable != nullptr && i < kIsm2ScriptSlots; ++i)
    if (gTable[i].object == nullptr) {
      slot = i;
      break;
    }
  if (slot < 0) {
    QV_LOG_WARN("script models: all %d slots are taken; no model created", kIsm2ScriptSlots);
    stcm2SetArgInt(vm, 4, -1);
    return kStcm2ResultAdvance;
  }
  const Ism2Image file = ism2ScriptArgFile(vm, 0);
  const int32_t motions = stcm2ArgInt(vm, 1);
  IsmObject* obj = file.data != nullptr ? ism2ObjCreate(file, motions, stcm2ArgInt(vm, 2), stcm2ArgInt(vm, 3) != 0, false)
                                        : nullptr;
  // A model without a handle is not kept: if the handle table is full, the new object is released
  // again and the command fails.
  const int32_t handle = obj != nullptr ? handles().add(IsmHandleKind::Object, obj) : -1;
  if (obj == nullptr || handle < 0) {
    QV_LOG_WARN("script models: the model for slot %d cannot be created", slot);
    if (obj != nullptr) ism2ObjRelease(obj);
    stcm2SetArgInt(vm, 4, -1);
    return kStcm2ResultAdvance;
  }
  Ism2ScriptModel& m = gTable[slot];
  std::memset(static_cast<void*>(&m), 0, sizeof m);
  m.slotIndex = slot;
  m.object = obj;
  m.motionSlotCount = motions;
  m.handle = handle;
  // Animated from now on, drawn only once the script or the game turns the draw on.
  ism2ObjStartDraw(obj, 0, nullptr);
  // A camera model is never left drawn, whatever gShowCreated says.
  if (!gShowCreated || camera) ism2ObjStopDraw(obj);
  // The group is remembered so that ism2ScriptUnloadGroup can release the model together with the
  // script that made it.
  m.ownerGroup = stcm2GetCurrentGroup(vm);
  if (camera) {
    workCameraBind(obj);
    m.cameraFlag = 1;
  }
  stcm2SetArgInt(vm, 4, slot);
  QV_LOG_DEBUG("script models: slot %d holds a model (%zu bytes)%s", slot, file.size, gShowCreated && !camera ? ", drawn" : "");
  return kStcm2ResultAdvance;
}

int cmdCreate(Stcm2Vm* vm) { return createModel(vm, false); }
int cmdCreateCamera(Stcm2Vm* vm) { return createModel(vm, true); }

int cmdRelease(Stcm2Vm* vm) {
  if (Ism2ScriptModel* m = modelArg(vm, 0)) releaseSlot(*m);
  return kStcm2ResultAdvance;
}

int cmdReleaseCamera(Stcm2Vm* vm) {
  // The camera is reset even when the slot argument names no model.
  workCameraReset();
  return cmdRelease(vm);
}

int cmdBindMotion(Stcm2Vm* vm) {
  Ism2ScriptModel* m = modelArg(vm, 0);
  const int32_t index = stcm2ArgInt(vm, 1);
  // The index must also fit a bit of boundMotions, since that mask is how releaseSlot knows what
  // to unbind.
  if (m == nullptr || index < 0 || index >= kIsm2ScriptMotionBits) return kStcm2ResultAdvance;
  const Ism2Image motion = ism2ScriptArgFile(vm, 2);
  const Ism2SideData side = ism2ScriptArgSideData(vm, 3);
  if (!ism2ObjBindMotion(m->object, index, motion, side.data, side.size))
    QV_LOG_WARN("script models: motion %d of slot %d cannot be bound", index, m->slotIndex);
  // Marked even on failure: the side data may have been taken, and the release must give it back.
  m->boundMotions |= uint64_t{1} << index;
  return kStcm2ResultAdvance;
}

int cmdUnbindMotion(Stcm2Vm* vm) {
  Ism2ScriptModel* m = modelArg(vm, 0);
  const int32_t index = stcm2ArgInt(vm, 1);
  if (m == nullptr) return kStcm2ResultAdvance;
  ism2ObjUnbindMotion(m->object, index, nullptr, nullptr);
  // The range check guards the shift, because shifting by a negative or too large amount is
  // undefined.
  if (index >= 0 && index < kIsm2ScriptMotionBits) m->boundMotions &= ~(uint64_t{1} << index);
  return kStcm2ResultAdvance;
}

void writeVector(Stcm2Vm* vm, int first, const float v[3]) {
  for (int k = 0; k < 3; ++k) stcm2SetArgFloat(vm, first + k, v[k]);
}

const char* nodeArg(Stcm2Vm* vm, int n) {
  // The name must end inside what the argument covers.
  const auto* p = static_cast<const char*>(stcm2GetArgInt(vm, n));
  const uint32_t extent = stcm2GetArgExtent(vm, n);
  if (p == nullptr || std::memchr(p, '\0', extent) == nullptr) return nullptr;
  return p;
}

enum class NodeQuery { LocalPos, LocalAxis, WorldPos, WorldAxis };

// Arguments 2 to 4 are always written, with zeros when the name is unusable or the model has no
// such node, so the script never reads stale values. One lookup yields both position and axis, and
// the query picks which to pass on.
void nodeQuery(Stcm2Vm* vm, const IsmObject* obj, NodeQuery query) {
  float pos[3] = {0, 0, 0}, axis[3] = {0, 0, 0};
  const char* name = nodeArg(vm, 1);
  const Matrix44* found = nullptr;
  if (name != nullptr) {
    if (query == NodeQuery::LocalPos || query == NodeQuery::LocalAxis)
      found = ism2ObjGetNodeLocalPos(obj, name, &pos[0], &pos[1], &pos[2], &axis[0], &axis[1], &axis[2]);
    else
      found = ism2ObjGetNodeWorldPos(obj, name, &pos[0], &pos[1], &pos[2], &axis[0], &axis[1], &axis[2]);
  }
  const float zero[3] = {0, 0, 0};
  const float* out = found == nullptr ? zero : (query == NodeQuery::LocalPos || query == NodeQuery::WorldPos) ? pos : axis;
  writeVector(vm, 2, out);
}

template <NodeQuery Q>
int cmdNode(Stcm2Vm* vm) {
  if (Ism2ScriptModel* m = modelArg(vm, 0)) nodeQuery(vm, m->object, Q);
  return kStcm2ResultAdvance;
}

// Works on any object registered under a handle, not just on models in the slot table. An unknown
// handle leaves the out arguments untouched.
template <NodeQuery Q>
int cmdObjectNode(Stcm2Vm* vm) {
  const int32_t handle = stcm2ArgInt(vm, 0);
  if (const IsmObject* obj = ism2ScriptFindObject(handle))
    nodeQuery(vm, obj, Q);
  else
    QV_LOG_WARN("script models: handle %d names no live model object", handle);
  return kStcm2ResultAdvance;
}

int cmdMotionMode(Stcm2Vm* vm) {
  if (Ism2ScriptModel* m = modelArg(vm, 0)) ism2ObjSetMotionMode(m->object, stcm2ArgInt(vm, 1));
  return kStcm2ResultAdvance;
}

int cmdRewind(Stcm2Vm* vm) {
  if (Ism2ScriptModel* m = modelArg(vm, 0)) ism2ObjRewindMotion(m->object, stcm2ArgFloat(vm, 1));
  return kStcm2ResultAdvance;
}

int cmdPlay(Stcm2Vm* vm) {
  Ism2ScriptModel* m = modelArg(vm, 0);
  if (m == nullptr) return kStcm2ResultAdvance;
  m->motionSlot = stcm2ArgInt(vm, 1);
  m->speed = stcm2ArgFloat(vm, 2);
  m->crossFade = stcm2ArgFloat(vm, 3);
  // Plays at once instead of waiting for the task, with the same speed product the task uses. The
  // stored slot, speed and fade are what the task repeats from then on.
  ism2ObjPlayMotion(m->object, m->motionSlot, m->speed * ism2ScriptGetSpeed(), m->crossFade);
  m->playedFlag = 1;
  return kStcm2ResultAdvance;
}

// Gives 1 from a play command until the script task next runs and clears the flag.
int cmdPlayed(Stcm2Vm* vm) {
  if (Ism2ScriptModel* m = modelArg(vm, 0)) stcm2SetArgInt(vm, 1, m->playedFlag);
  return kStcm2ResultAdvance;
}

// Part selects position, rotation, scale or colour. Scripts give angles in degrees and the object
// takes radians, so 90 becomes about 1.5708. Only colour reads a fourth value, from argument 4.
template <int Part>
int cmdPlace(Stcm2Vm* vm) {
  Ism2ScriptModel* m = modelArg(vm, 0);
  if (m == nullptr) return kStcm2ResultAdvance;
  const float x = stcm2ArgFloat(vm, 1), y = stcm2ArgFloat(vm, 2), z = stcm2ArgFloat(vm, 3);
  if (Part == 0) ism2ObjSetPos(m->object, x, y, z);
  if (Part == 1) ism2ObjSetRot(m->object, x * kDegToRad, y * kDegToRad, z * kDegToRad);
  if (Part == 2) ism2ObjSetScale(m->object, x, y, z);
  if (Part == 3) ism2ObjSetColor(m->object, x, y, z, stcm2ArgFloat(vm, 4));
  return kStcm2ResultAdvance;
}

int cmdHandle(Stcm2Vm* vm) {
  if (Ism2ScriptModel* m = modelArg(vm, 0)) stcm2SetArgInt(vm, 1, m->handle);
  return kStcm2ResultAdvance;
}

int cmdKeyCount(Stcm2Vm* vm) {
  if (Ism2ScriptModel* m = modelArg(vm, 0)) stcm2SetArgInt(vm, 1, ism2ObjGetMotionKeyCount(m->object));
  return kStcm2ResultAdvance;
}

int cmdMotionEnd(Stcm2Vm* vm) {
  if (Ism2ScriptModel* m = modelArg(vm, 0)) stcm2SetArgInt(vm, 1, ism2ObjIsMotionEnd(m->object) ? 1 : 0);
  return kStcm2ResultAdvance;
}

int cmdSpeed(Stcm2Vm* vm) {
  ism2ScriptSetSpeed(stcm2ArgFloat(vm, 0));
  return kStcm2ResultAdvance;
}

template <int Part>
int cmdAnimPart(Stcm2Vm* vm) {
  Ism2ScriptModel* m = modelArg(vm, 0);
  if (m == nullptr) return kStcm2ResultAdvance;
  float v[3] = {0, 0, 0};
  const char* name = nodeArg(vm, 1);
  bool found = false;
  if (name != nullptr) {
    if (Part == 0) found = ism2ObjGetNodeAnimTrans(m->object, name, v);
    if (Part == 1) found = ism2ObjGetNodeAnimRot(m->object, name, v);
    if (Part == 2) found = ism2ObjGetNodeAnimScale(m->object, name, v);
  }
  // Clears whatever a failed lookup may have written, so the script sees zeros for an unknown
  // node.
  if (!found) v[0] = v[1] = v[2] = 0.0f;
  writeVector(vm, 2, v);
  return kStcm2ResultAdvance;
}

struct Entry {
  uint32_t opcode;
  Stcm2Command handler;
};

// A handler can be reached from scripts only through its row here; ism2ScriptInit registers row by
// row.
const Entry kCommands[] = {
    {1801, cmdCreate},
    {1802, cmdRelease},
    {1803, cmdCreateCamera},
    {1804, cmdReleaseCamera},
    {1806, cmdBindMotion},
    {1807, cmdUnbindMotion},
    {1811, cmdNode<NodeQuery::LocalPos>},
    {1812, cmdNode<NodeQuery::LocalAxis>},
    {1813, cmdNode<NodeQuery::WorldPos>},
    {1814, cmdNode<NodeQuery::WorldAxis>},
    {1816, cmdMotionMode},
    {1817, cmdRewind},
    {1818, cmdPlay},
    {1819, cmdPlayed},
    {1821, cmdPlace<0>},
    {1822, cmdPlace<1>},
    {1823, cmdPlace<2>},
    {1824, cmdPlace<3>},
    {1826, cmdHandle},
    {1828, cmdObjectNode<NodeQuery::WorldPos>},
    {1829, cmdObjectNode<NodeQuery::WorldAxis>},
    {1831, cmdKeyCount},
    {1832, cmdMotionEnd},
    {1836, cmdSpeed},
    {1841, cmdAnimPart<0>},
    {1842, cmdAnimPart<1>},
    {1843, cmdAnimPart<2>},
};

// ---- Start-up in the program ------------------------------------------------------------------------

void (*gNextRegister)(Stcm2Vm* vm) = nullptr;
SysStepFn gNextTaskTerm = nullptr;

// The hook that was installed before runs first, so its commands are registered ahead of the model
// commands.
void registerAll(Stcm2Vm* vm) {
  if (gNextRegister != nullptr) gNextRegister(vm);
  if (!ism2ScriptInit(vm)) QV_LOG_WARN("script models: the model command set is not available");
}

// Models are released before the earlier step runs, so that step no longer meets them. Without an
// earlier step the result is true.
bool taskTerm(const EngineConfig& config) {
  ism2ScriptTerm(nullptr);
  return gNextTaskTerm == nullptr || gNextTaskTerm(config);
}

}  // namespace

bool ism2ScriptInit(Stcm2Vm* vm) {
  // Once the table exists, further calls succeed without registering anything, until
  // ism2ScriptTerm has run.
  if (gTable != nullptr) return true;
  if (vm == nullptr) return false;
  gTable = static_cast<Ism2ScriptModel*>(mlMemory::AllocInterface(sizeof(Ism2ScriptModel) * kIsm2ScriptSlots, "ism2ScriptRes"));
  gSpeed = static_cast<float*>(mlMemory::AllocInterface(sizeof(float), "ism2ScriptResAll"));
  if (gTable == nullptr || gSpeed == nullptr) {
    QV_LOG_WARN("script models: no memory for the script model table");
    ism2ScriptTerm(vm);
    return false;
  }
  std::memset(static_cast<void*>(gTable), 0, sizeof(Ism2ScriptModel) * kIsm2ScriptSlots);
  *gSpeed = 1.0f;
  PruvTaskManager* manager = gtfGetManager();
  if (gTask == nullptr && manager != nullptr && gtfWork() != nullptr)
    manager->CreateTask(gtfWork(), 0, kTaskName, 0, 0, taskCallback, nullptr);
  // A missing task is not a failure: the commands still work, and a play command still moves its
  // motion by one step.
  if (gTask == nullptr) QV_LOG_WARN("script models: no task %s; script models do not animate", kTaskName);
  for (const Entry& e : kCommands) stcm2RegisterCommand(vm, e.opcode, e.handler);
  workCameraRegisterCommands(vm, kIsm2ScriptCameraBase);
  stcm2LoaderSetUnloadCallback(0, ism2ScriptOnUnload);
  QV_LOG_INFO("script models: %zu model commands and the camera commands registered (%d slots)",
              sizeof kCommands / sizeof kCommands[0], kIsm2ScriptSlots);
  return true;
}

void ism2ScriptTerm(Stcm2Vm*) {
  PruvTaskManager* manager = gtfGetManager();
  // The task goes first so that it cannot play models while the table is being emptied.
  if (gTask != nullptr && manager != nullptr) manager->KillTask(gTask);
  gTask = nullptr;
  if (gTable != nullptr) {
    for (int32_t i = 0; i < kIsm2ScriptSlots; ++i)
      if (gTable[i].object != nullptr) releaseSlot(gTable[i]);
    mlMemory::FreeInterface(gTable);
  }
  if (gSpeed != nullptr) mlMemory::FreeInterface(gSpeed);
  gTable = nullptr;
  gSpeed = nullptr;
  workCameraKill();
}

bool ism2ScriptIsInitialised() { return gTable != nullptr; }

// Stops the repeated playing by the task; commands keep working, and a play command still takes
// its own step.
void ism2ScriptPause() {
  if (PruvTaskManager* manager = gtfGetManager(); manager != nullptr && gTask != nullptr) manager->DisableTask(gTask);
}

void ism2ScriptResume() {
  if (PruvTaskManager* manager = gtfGetManager(); manager != nullptr && gTask != nullptr) manager->EnableTask(gTask);
}

// Without a successful set-up there is no place to keep the factor; the value is dropped and
// ism2ScriptGetSpeed answers 1.
void ism2ScriptSetSpeed(float factor) {
  if (gSpeed != nullptr) *gSpeed = factor;
}

float ism2ScriptGetSpeed() { return gSpeed != nullptr ? *gSpeed : 1.0f; }

IsmObject* ism2ScriptGetObject(int32_t slot) {
  const Ism2ScriptModel* m = modelAt(slot);
  return m != nullptr ? m->object : nullptr;
}

const Ism2ScriptModel* ism2ScriptGetModel(int32_t slot) { return modelAt(slot); }

void ism2ScriptUnloadGroup(int32_t group) {
  for (int32_t i = 0; gTable != nullptr && i < kIsm2ScriptSlots; ++i) {
    Ism2ScriptModel& m = gTable[i];
    if (m.object == nullptr || m.ownerGroup != group) continue;
    // Resets the camera only if it is bound to this very model, so unloading one group does not
    // disturb a camera taken over by another.
    if (m.cameraFlag != 0) workCameraResetIfBound(m.object);
    releaseSlot(m);
  }
}

void ism2ScriptOnUnload(Stcm2LoaderSlot* slot) { ism2ScriptUnloadGroup(stcm2LoaderGetGroup(slot)); }

int32_t ism2ScriptAddObjectHandle(IsmObject* obj) { return handles().add(IsmHandleKind::Object, obj); }

// The table keeps the pointer, not a copy, so the image record must live as long as its handle.
// The const removed here is put back by ism2ScriptFindFile.
int32_t ism2ScriptAddFileHandle(const Ism2Image* file) {
  return handles().add(IsmHandleKind::File, const_cast<Ism2Image*>(file));
}

bool ism2ScriptRemoveHandle(int32_t handle) {
  // Objects and files share one table but are looked up by kind, so both kinds are tried.
  return handles().remove(handle, IsmHandleKind::Object) != nullptr ||
         handles().remove(handle, IsmHandleKind::File) != nullptr;
}

IsmObject* ism2ScriptFindObject(int32_t handle) {
  return static_cast<IsmObject*>(handles().find(handle, IsmHandleKind::Object));
}

const Ism2Image* ism2ScriptFindFile(int32_t handle) {
  return static_cast<const Ism2Image*>(handles().find(handle, IsmHandleKind::File));
}

// Accepts a file in two forms: data that starts with "ISM2", used in place with the argument's
// extent as its size, or the number of a file handle. An argument holding the integer 7 does not
// start that way and is looked up as handle 7. If neither fits, the image comes back empty.
Ism2Image ism2ScriptArgFile(Stcm2Vm* vm, int n) {
  auto* p = static_cast<uint8_t*>(stcm2GetArgInt(vm, n));
  const uint32_t extent = stcm2GetArgExtent(vm, n);
  if (p != nullptr && extent >= 4 && std::memcmp(p, "ISM2", 4) == 0) return Ism2Image{p, extent};
  const Ism2Image* file = ism2ScriptFindFile(stcm2ArgInt(vm, n));
  return file != nullptr ? *file : Ism2Image{};
}

Ism2SideData ism2ScriptArgSideData(Stcm2Vm* vm, int n) {
  auto* p = static_cast<uint8_t*>(stcm2GetArgInt(vm, n));
  const uint32_t extent = stcm2GetArgExtent(vm, n);
  // A script passes the integer 0 to say that the motion has no side data; anything shorter than 4
  // bytes counts as none as well.
  if (p == nullptr || extent < 4 || stcm2ArgInt(vm, n) == 0) return {};
  return Ism2SideData{p, extent};
}

// Affects models created from now on; those already in the table keep their draw state.
void ism2ScriptShowCreatedModels(bool on) { gShowCreated = on; }

void ism2ScriptRegisterSteps() {
  JsExtensionHooks hooks = JS_GetExtensionHooks();
  // The comparison makes a second call harmless. Without it registerAll would be stored as its own
  // predecessor and call itself without end; the same holds for taskTerm below.
  if (hooks.registerCommands != registerAll) {
    gNextRegister = hooks.registerCommands;
    hooks.registerCommands = registerAll;
    JS_SetExtensionHooks(hooks);
  }
  if (sysGetStep(SysStep::TaskTerm) != taskTerm) {
    gNextTaskTerm = sysGetStep(SysStep::TaskTerm);
    sysSetStep(SysStep::TaskTerm, taskTerm);
  }
}
