/*
 * Provides parent tasks, a simple camera and two counters through which model objects animate and
 * draw. ismPhasesCreate() makes the phase tasks and installs hooks, and those hooks hang each
 * object's tasks under the matching phase. When they run, the start phase recomputes the camera
 * and hands its frustum to the culling state, the end phase computes the queued poses, and the
 * solid-dungeon phase opens a scene if models are counted. The camera and counters are globals, so
 * all hooks and phases see the same values.
 */
#include "model/object/IsmPhases.h"

#include <cmath>
#include <cstring>

#include "graphics/device/GrFunctions.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/math/Frustum.h"
#include "graphics/matrix/ViewMatrix.h"
#include "model/object/IsmObjectHooks.h"
#include "model/object/IsmObjectSystem.h"
#include "model/render/Ism2Draw.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr uint32_t kIsmPhasesNoCalls = kPruvCreateNoCreateCall | kPruvCreateNoDestroyCall;
constexpr float kNear = 0.1f;
constexpr float kFar = 1000.0f;

struct Phase {
  const char* name;
  bool underRender;
  int32_t priority;
  PruvTaskCallback callback;
  PruvTask* task;
};

struct Camera {
  Vector3 eye{0.0f, 1.2f, 4.0f};
  Vector3 target{0.0f, 0.8f, 0.0f};
  float fovY = 0.7853982f;
  Matrix44 view{};
  Matrix44 viewProjection{};
  ViewFrustum frustum{};
  float yaw = 0.0f;
};

Camera gCamera;
int32_t gModels = 0;
int32_t gCasters = 0;

// Falls back to 16:9 while the screen has no size, which also avoids a division by zero.
float aspect() {
  const int32_t w = grGetScreenWidth(), h = grGetScreenHeight();
  return w > 0 && h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 16.0f / 9.0f;
}

// A zero vector comes back unchanged instead of being divided by its length.
Vector3 normalised(Vector3 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len > 0.0f) v.Set(v.x / len, v.y / len, v.z / len);
  return v;
}

Vector3 cross(const Vector3& a, const Vector3& b) {
  return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void refreshCamera() {
  Camera& c = gCamera;
  const Vector3 up{0.0f, 1.0f, 0.0f};
  mtxLookAt(&c.view, c.eye, c.target, up);
  Matrix44 projection;
  mtxPerspective(&projection, c.fovY, aspect(), kNear, kFar);
  projection.Multiply(&c.viewProjection, c.view);
  const Vector3 forward = normalised(Vector3{c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z});
  // Looking along -z, up x forward gives -x, which is left. Forward and left are then
  // perpendicular unit vectors, so camUp needs no normalising.
  const Vector3 left = normalised(cross(up, forward));
  const Vector3 camUp = cross(forward, left);
  frustumFromBasis(&c.frustum, c.eye, camUp, forward, left, kNear, kFar, c.fovY, aspect());
  // The yaw points from target to eye and is measured from +z: the default camera straight in
  // front gives 0, an eye on the +x side gives a quarter turn.
  c.yaw = std::atan2(c.eye.x - c.target.x, c.eye.z - c.target.z);
}

// Recomputing on each run lets the aspect ratio follow a changed screen size.
int anmStartPhase(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) {
    refreshCamera();
    ism2SetCullFrustum(&gCamera.frustum);
  }
  return kPruvRunChildren;
}

// The poses queued by the animation-order tasks are computed before anything draws them.
int anmEndPhase(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) CIsm2Runtime::BeginFrame();
  return kPruvRunChildren;
}

int plainPhase(PruvTaskManager*, int, PruvTask*) { return kPruvRunChildren; }

int solidDungeonPhase(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) {
    // Sets the frustum again in case something replaced it after the animation start phase.
    ism2SetCullFrustum(&gCamera.frustum);
    // The frame's scene may have been closed by an earlier pass; models draw into it.
    if (gModels > 0) grBeginScene(0);
  }
  return kPruvRunChildren;
}

Phase gPhases[] = {
    {"IsmAnmStart", false, -5, anmStartPhase, nullptr},
    {"IsmAnmEnd", false, -8, anmEndPhase, nullptr},
    {"DrawShadow", true, -1000, plainPhase, nullptr},
    {"DrawSolidDungeon", true, -1500, solidDungeonPhase, nullptr},
    {"DrawSolid", true, -2000, plainPhase, nullptr},
    {"DrawSolidEdge", true, -2500, plainPhase, nullptr},
};
// These values index gPhases, so both lists must keep the same order.
enum PhaseIndex { kAnmStart, kAnmEnd, kShadow, kSolidDungeon, kSolid, kSolidEdge };

// Null when the phase task does not exist or is no longer live, so a caller must cope with getting
// no task.
PruvTask* addUnder(PhaseIndex i, const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  PruvTaskManager* manager = gtfGetManager();
  Phase& phase = gPhases[i];
  if (manager == nullptr || !effTaskIsLive(phase.task, phase.name)) return nullptr;
  return manager->CreateTask(phase.task, kIsmPhasesNoCalls, name, 0, priority, callback, work);
}

// The hooks are plain function pointers with no room for a phase argument, so each phase gets its
// own instance with the index built in.
template <PhaseIndex I>
PruvTask* adder(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return addUnder(I, name, priority, callback, work);
}

// A surplus give-back stops at 0, so the next add counts from there: 0 - 1 + 1 ends at 1.
void clampAdd(int32_t& counter, int32_t delta) {
  counter += delta;
  if (counter < 0) counter = 0;
}
void ismPhasesAddModels(int32_t delta) { clampAdd(gModels, delta); }
void ismPhasesAddCasters(int32_t delta) { clampAdd(gCasters, delta); }
const Matrix44* ismPhasesViewProjection() { return &gCamera.viewProjection; }
const Matrix44* ismPhasesView() { return &gCamera.view; }
void cameraEye(float out[3]) {
  out[0] = gCamera.eye.x;
  out[1] = gCamera.eye.y;
  out[2] = gCamera.eye.z;
}
float cameraYaw() { return gCamera.yaw; }

}  // namespace

bool ismPhasesCreate() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr || gtfRender() == nullptr) return false;
  bool all = true;
  // Live phases are kept, so a repeated call replaces just those that are gone.
  for (Phase& p : gPhases) {
    if (!effTaskIsLive(p.task, p.name))
      p.task = manager->CreateTask(p.underRender ? gtfRender() : gtfWork(), kPruvCreateNoCreateCall, p.name, 0,
                                   p.priority, p.callback, nullptr);
    all = all && p.task != nullptr;
  }
  // Fills the matrices before the hooks hand out pointers to them; otherwise they would be empty
  // until the first start phase.
  refreshCamera();
  IsmGameCoreHooks hooks;
  hooks.addIsmAnmStartTask = adder<kAnmStart>;
  hooks.addDrawSolidDungeonTask = adder<kSolidDungeon>;
  hooks.addDrawSolidTask = adder<kSolid>;
  hooks.addDrawEffectTask = effAddDrawEffectTask;
  hooks.addDrawSolidEdgeTask = adder<kSolidEdge>;
  hooks.addDrawShadowTask = adder<kShadow>;
  hooks.addModelCount = ismPhasesAddModels;
  hooks.addShadowCasterCount = ismPhasesAddCasters;
  hooks.viewProjection = ismPhasesViewProjection;
  hooks.view = ismPhasesView;
  hooks.cameraEye = cameraEye;
  hooks.cameraYaw = cameraYaw;
  // No battle, no save image and no database below the game core: no deferred list, the outline on and
  // no particle textures until the game core registers its own.
  IsmGameCoreHooks kept = ism2GetGameCoreHooks();
  hooks.deferredToonList = kept.deferredToonList;
  hooks.plan13Done = kept.plan13Done;
  hooks.globalTexture = kept.globalTexture;
  // The hooks go in even when a phase is missing; adding a task to that phase then yields null.
  ism2SetGameCoreHooks(hooks);
  return all;
}

// Null vectors and an angle of zero or less keep the current values, so one part can be changed
// alone.
void ismPhasesSetCamera(const float eye[3], const float target[3], float fovY) {
  if (eye != nullptr) gCamera.eye.Set(eye[0], eye[1], eye[2]);
  if (target != nullptr) gCamera.target.Set(target[0], target[1], target[2]);
  if (fovY > 0.0f) gCamera.fovY = fovY;
  refreshCamera();
}

int32_t ismPhasesModelCount() { return gModels; }
int32_t ismPhasesShadowCasterCount() { return gCasters; }
