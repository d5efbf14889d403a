/*
 * Sets up the model-object module and holds the state that object draws share, and gives other
 * code guarded access to tasks, faces and the body-joint effect. Task calls go through
 * managerOf(), which turns a null, foreign or dead task into a plain failure. A face passes from
 * creation or hand-over through attachFace(), which records its ownership and adds its two tasks,
 * to ism2ObjDropFace(), which frees it only when it is owned. The body effect is matched against
 * fixed joint-name layouts whenever it is set. Initialisation puts the shared state back to its
 * defaults, so settings made earlier are lost.
 */
#include "model/object/IsmObjectSystem.h"

#include <cstring>

#include "base/Log.h"
#include "model/file/Ism2Access.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmObject.h"
#include "model/object/IsmObjectHooks.h"
#include "model/object/IsmObjectInternal.h"
#include "model/render/Ism2Draw.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2Runtime.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

// The face callbacks live with the other draw callbacks.
int ism2FaceUpdateTask(PruvTaskManager* manager, int type, PruvTask* task);
int ism2FaceRenderTask(PruvTaskManager* manager, int type, PruvTask* task);

namespace {

constexpr int32_t kDrawOrderEntries = 256;

IsmModuleState gModule;
bool (*gScriptInit)() = nullptr;
void (*gScriptTerm)() = nullptr;

bool ismObjectSystemLive(const IsmObject* obj) { return obj != nullptr && obj->record != nullptr; }

// The manager is asked about the task's death only once it has confirmed that the task is its own.
// Null means that the caller must leave the task alone.
PruvTaskManager* managerOf(const PruvTask* task) {
  PruvTaskManager* manager = gtfGetManager();
  if (task == nullptr || manager == nullptr || !manager->Owns(task) || manager->IsDead(task)) return nullptr;
  return manager;
}

bool runnable(const PruvTask* task) { return ism2ObjGetTaskState(task) == 4; }

void ismObjectSystemAddModels(int32_t delta) {
  if (auto fn = ism2GetGameCoreHooks().addModelCount) fn(delta);
}
void ismObjectSystemAddCasters(int32_t delta) {
  if (auto fn = ism2GetGameCoreHooks().addShadowCasterCount) fn(delta);
}

// Clears the caller's pointer as well, so killing the tasks of an object twice does nothing the
// second time. A null task is turned away by ism2ObjKillTask.
void kill(PruvTask*& task) {
  ism2ObjKillTask(task);
  task = nullptr;
}

// Joint names of the five skeleton layouts the body effect knows, tried in order.
constexpr float kJointSize[kIsmBodyJoints] = {1.0f, 1.0f, 1.0f, 1.0f, 0.3f, 0.2f, 1.0f, 0.3f, 0.2f,
                                              1.0f, 1.0f, 0.5f, 0.2f, 1.0f, 1.0f, 0.5f, 0.2f};
// The columns run parallel to kJointSize: column 4 is the lower arm or elbow and takes 0.3, column
// 5 the hand and takes 0.2. Rows 0 and 3 differ only in the spelling of the leg joints. Another
// row also needs the loop bound in ism2BodyFxBind raised.
constexpr const char* kJointNames[5][kIsmBodyJoints] = {
    {"head", "waist", "chest", "L_armup", "L_armdown", "L_hand", "R_armup", "R_armdown", "R_hand", "L_leg_01",
     "L_leg_02", "L_foot", "L_toe", "R_leg_01", "R_leg_02", "R_foot", "R_toe"},
    {"head", "spine_00", "spine_02", "L_arm", "L_elbow", "L_hand", "R_arm", "R_elbow", "R_hand", "L_leg_01",
     "L_leg_02", "L_foot_01", "L_toe", "R_leg_01", "R_leg_02", "R_foot_01", "R_toe"},
    {"head", "spine_01", "spine_03", "L_arm_01", "L_arm_02", "L_hand", "R_arm_01", "R_arm_02", "R_hand", "L_leg_01",
     "L_leg_02", "L_foot_01", "L_toe", "R_leg_01", "R_leg_02", "R_foot_01", "R_toe"},
    {"head", "waist", "chest", "L_armup", "L_armdown", "L_hand", "R_armup", "R_armdown", "R_hand", "L_leg01",
     "L_leg02", "L_foot", "L_toe", "R_leg01", "R_leg02", "R_foot", "R_toe"},
    {"head", "spine_01", "spine_03", "L_arm", "L_elbow", "L_hand", "R_arm", "R_elbow", "R_hand", "L_leg_01",
     "L_leg_02", "L_foot_01", "L_foot_02", "R_leg_01", "R_leg_02", "R_foot_01", "R_foot_02"},
};

// The node entry named by a string of the model, -1 when no node carries it.
int32_t nodeNamed(Ism2Image file, const char* name) {
  // A name is resolved in two steps, first to its string index and then to the node that carries
  // that index. A string can exist without a node, so both steps can end in -1; an offset of 0 is
  // how the node search reports a miss.
  const int32_t string = ism2FileFindString(file, name);
  if (string < 0) return -1;
  const Ism2Block list = ism2FileFindSection(file, kIsm2SectionNodes);
  const Ism2Block node = ism2NodeListFindNode(list, static_cast<uint32_t>(string));
  return node.offset != 0 ? static_cast<int32_t>(ism2NodeListFindIndex(list, node)) : -1;
}

}  // namespace

IsmModuleState& ism2Module() { return gModule; }

// ---- Module --------------------------------------------------------------------------------------------

bool ism2ObjSystemInit() {
  // Without the heaps the memory hooks are left as they are.
  if (mlMemory::IsSetUp()) ism2RtSetMemoryHooks(customIsm2Alloc, customIsm2Align, customIsm2Free);
  const bool renderer = CIsm2Runtime::Initialize(kDrawOrderEntries);
  gModule = IsmModuleState{};
  ism2SetAnimSpeedScale(1.0f);
  // A script module that fails to start costs only a warning; the result speaks for the renderer
  // alone.
  if (gScriptInit != nullptr && !gScriptInit()) QV_LOG_WARN("model objects: the model script module did not start");
  return renderer;
}

bool ism2ObjSystemTerm() {
  if (gScriptTerm != nullptr) gScriptTerm();
  return true;
}

// ism2ObjSystemInit calls `init` and ism2ObjSystemTerm calls `term`, so the pair has to be
// registered before the set-up to be started by it. Either may be null.
void ism2ObjSetScriptModule(bool (*init)(), void (*term)()) {
  gScriptInit = init;
  gScriptTerm = term;
}

// ---- Forwarders ----------------------------------------------------------------------------------------

PruvTask* ism2ObjCreateTask(PruvTask* parent, uint32_t flags, const char* name, int32_t key, int32_t priority,
                            PruvTaskCallback callback, void* work) {
  PruvTaskManager* manager = gtfGetManager();
  return manager != nullptr ? manager->CreateTask(parent, flags, name, key, priority, callback, work) : nullptr;
}

bool ism2ObjKillTask(PruvTask* task) {
  PruvTaskManager* manager = managerOf(task);
  if (manager == nullptr) return false;
  manager->KillTask(task);
  return true;
}

bool ism2ObjEnableTask(PruvTask* task) {
  PruvTaskManager* manager = managerOf(task);
  return manager != nullptr && manager->EnableTask(task) != nullptr;
}

bool ism2ObjDisableTask(PruvTask* task) {
  PruvTaskManager* manager = managerOf(task);
  return manager != nullptr && manager->DisableTask(task) != nullptr;
}

bool ism2ObjSetTaskPriority(PruvTask* task, int32_t priority) {
  PruvTaskManager* manager = managerOf(task);
  return manager != nullptr && manager->SetTaskPriority(task, priority);
}

int ism2ObjGetTaskState(const PruvTask* task) {
  const PruvTaskManager* manager = managerOf(task);
  return manager != nullptr ? manager->GetTaskState(task) : 0;
}

void* ism2ObjAlloc(size_t bytes, const char* tag) { return mlAllocInterface(bytes, tag); }

// ---- Shared draw state ---------------------------------------------------------------------------------

void ism2SetCullFrustum(const ViewFrustum* frustum) {
  // Null only clears the flag; the old planes stay stored but ism2GetCullFrustum no longer gives
  // them out.
  gModule.hasFrustum = frustum != nullptr;
  if (frustum != nullptr) gModule.frustum = *frustum;
}

// The pointer leads into the module state, so a later ism2SetCullFrustum changes what it shows. A
// caller that needs the planes to stay put must copy them.
const ViewFrustum* ism2GetCullFrustum() { return gModule.hasFrustum ? &gModule.frustum : nullptr; }
void ism2SetCulling(bool on) { gModule.culling = on ? 1 : 0; }
bool ism2GetCulling() { return gModule.culling != 0; }
bool ism2GetOutline() { return gModule.outline != 0; }

// Either array may be null, which leaves that half unchanged; otherwise three floats are read from
// it.
void ism2SetRimParams(const float power[3], const float color[3]) {
  if (power != nullptr) std::memcpy(gModule.rimPower, power, sizeof gModule.rimPower);
  if (color != nullptr) std::memcpy(gModule.rimColor, color, sizeof gModule.rimColor);
}

void ism2GetRimParams(float power[3], float color[3]) {
  if (power != nullptr) std::memcpy(power, gModule.rimPower, sizeof gModule.rimPower);
  if (color != nullptr) std::memcpy(color, gModule.rimColor, sizeof gModule.rimColor);
}

// ---- Release ---------------------------------------------------------------------------------------------

void ism2ObjKillTasks(IsmObject* obj) {
  // Each running draw task gives back what its start added; the animation-order task added nothing.
  if (obj->drawTask != nullptr && runnable(obj->drawTask)) ismObjectSystemAddModels(-1);
  // The edge task counts as a model of its own, so an object with running draw and edge tasks
  // gives back 2 models. A task that is not in state 4 gives back nothing here.
  if (obj->edgeTask != nullptr && runnable(obj->edgeTask)) ismObjectSystemAddModels(-1);
  if (obj->shadowTask != nullptr && runnable(obj->shadowTask)) ismObjectSystemAddCasters(-1);
  // The tasks may go only now: the checks above read their states, and kill() clears the pointers.
  kill(obj->anmOrderTask);
  kill(obj->shadowTask);
  kill(obj->drawTask);
  kill(obj->toonTask2);
  kill(obj->edgeTask);
  kill(obj->faceUpdateTask);
  kill(obj->faceRenderTask);
}

// A borrowed face is just forgotten. The ownership bit is cleared with the pointer, so a face set
// later through ism2ObjSetFace is not freed by mistake.
void ism2ObjDropFace(IsmObject* obj) {
  if (obj->face != nullptr && (obj->state & kIsmObjOwnsFace) != 0) {
    if (auto release = ism2GetFaceOps().release) release(obj->face);
  }
  obj->face = nullptr;
  obj->state &= ~kIsmObjOwnsFace;
}

// ---- Faces -----------------------------------------------------------------------------------------------

namespace {

// Expects the object to have no face, which both callers check, since the old pointer is
// overwritten without being released.
bool attachFace(IsmObject* obj, void* face, int32_t textureSlot, bool owned) {
  const IsmFaceOps& ops = ism2GetFaceOps();
  obj->face = face;
  obj->faceTextureSlot = textureSlot;
  if (owned) obj->state |= kIsmObjOwnsFace;
  // Tasks left from an earlier face are reused, because dropping a face does not kill them. The
  // object itself is their work pointer, so they must be killed before it goes.
  if (obj->faceUpdateTask == nullptr && ops.addStartTask != nullptr)
    obj->faceUpdateTask = ops.addStartTask("ism2AnmFace", 0, ism2FaceUpdateTask, obj);
  if (obj->faceRenderTask == nullptr && ops.addEndTask != nullptr)
    obj->faceRenderTask = ops.addEndTask("ism2RenderFace", 0, ism2FaceRenderTask, obj);
  // Missing tasks do not undo the attachment: the face stays on the object and its textures and
  // pattern can still be reached.
  if (obj->faceUpdateTask == nullptr || obj->faceRenderTask == nullptr)
    QV_LOG_WARN("model objects: no face phases; the face is neither updated nor painted");
  return true;
}

}  // namespace

bool ism2ObjCreateFace(IsmObject* obj, const void* data, size_t size, int32_t, int32_t textureSlot) {
  if (!ismObjectSystemLive(obj) || obj->face != nullptr) return false;
  const IsmFaceOps& ops = ism2GetFaceOps();
  if (ops.create == nullptr) {
    QV_LOG_WARN("model objects: no face animation registered");
    return false;
  }
  void* face = ops.create(data, size);
  return face != nullptr && attachFace(obj, face, textureSlot, true);
}

bool ism2ObjSetFace(IsmObject* obj, void* face, int32_t textureSlot) {
  if (!ismObjectSystemLive(obj) || obj->face != nullptr || face == nullptr) return false;
  return attachFace(obj, face, textureSlot, false);
}

void* ism2ObjGetFace(const IsmObject* obj) { return ismObjectSystemLive(obj) ? obj->face : nullptr; }

int32_t ism2ObjGetFaceTextureCount(const IsmObject* obj) {
  auto fn = ism2GetFaceOps().textureCount;
  return ismObjectSystemLive(obj) && obj->face != nullptr && fn != nullptr ? fn(obj->face) : 0;
}

bool ism2ObjGetFaceTextureName(const IsmObject* obj, int32_t i, char* buffer, size_t length) {
  auto fn = ism2GetFaceOps().textureName;
  if (!ismObjectSystemLive(obj) || obj->face == nullptr || fn == nullptr || buffer == nullptr || length == 0) return false;
  const char* name = fn(obj->face, i);
  if (name == nullptr) return false;
  // strncpy adds no terminator when it cuts a name, hence the explicit one: with length 8,
  // "face_left01" arrives as "face_le".
  std::strncpy(buffer, name, length - 1);
  buffer[length - 1] = '\0';
  return true;
}

bool ism2ObjSetFaceTexture(IsmObject* obj, int32_t i, TextureRecord* texture) {
  auto fn = ism2GetFaceOps().setTexture;
  return ismObjectSystemLive(obj) && obj->face != nullptr && fn != nullptr && fn(obj->face, i, texture);
}

bool ism2ObjSetFacePattern(IsmObject* obj, int32_t pattern) {
  auto fn = ism2GetFaceOps().setPattern;
  return ismObjectSystemLive(obj) && obj->face != nullptr && fn != nullptr && fn(obj->face, pattern);
}

// ---- Body-joint effect -----------------------------------------------------------------------------------

void ism2BodyFxBind(IsmObject* obj) {
  IsmBodyFx* fx = obj->bodyFx;
  if (fx == nullptr) return;
  // The effect is unbound before the search, so a model that fits no layout leaves scheme at -1
  // and no joints of an earlier model. The record is read without a check; ism2ObjSetBodyFx makes
  // sure of it first.
  fx->scheme = -1;
  for (IsmBodyFxJoint& j : fx->joints) j = IsmBodyFxJoint{};
  const Ism2Image file = obj->record->file;
  // A layout fits only when each of its names has a node, and the first that fits wins. Matching
  // fills a local array, so a layout that fails halfway leaves no trace in the effect.
  for (int32_t scheme = 0; scheme < 5; ++scheme) {
    IsmBodyFxJoint joints[kIsmBodyJoints];
    bool fits = true;
    for (int32_t k = 0; k < kIsmBodyJoints && fits; ++k) {
      const char* name = kJointNames[scheme][k];
      joints[k] = IsmBodyFxJoint{name, nodeNamed(file, name), ism2FileFindString(file, name), kJointSize[k]};
      fits = joints[k].node >= 0;
    }
    if (!fits) continue;
    std::memcpy(fx->joints, joints, sizeof joints);
    fx->scheme = scheme;
    // A newly bound effect must not carry on from data of the previous binding.
    fx->hasLast = false;
    return;
  }
}

bool ism2ObjSetBodyFx(IsmObject* obj, IsmBodyFx* effect) {
  if (!ismObjectSystemLive(obj)) return false;
  obj->bodyFx = effect;
  ism2BodyFxBind(obj);
  return true;
}

// Without `immediate` only the direction changes and bodyFxLevel keeps its value.
bool ism2ObjSetBodyFxFade(IsmObject* obj, bool fadeIn, bool immediate) {
  if (!ismObjectSystemLive(obj)) return false;
  obj->bodyFxFadeIn = fadeIn ? 1 : 0;
  if (immediate) obj->bodyFxLevel = fadeIn ? 1.0f : 0.0f;
  return true;
}
