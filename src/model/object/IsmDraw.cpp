/*
 * Draws model objects through tasks that the start functions create, or enable again, in the
 * phases supplied by the game core hooks. The animation-order task runs an object's frame setup:
 * it builds the world matrix, hands transform, colour and speed to the runtime, steps the motion
 * and queues the pose. The toon, shadow and body-effect tasks share one set of matrices and
 * visibility flags in the object's prep, worked out by whichever asks first and kept until
 * something clears its done flag. The solid task reads the runtime directly instead. Stopping or
 * hiding disables tasks rather than removing them, while counters of models and shadow casters are
 * adjusted through hooks.
 */
#include "model/object/IsmDraw.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "graphics/math/Frustum.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "model/file/Ism2Access.h"
#include "model/object/IsmObject.h"
#include "model/object/IsmObjectHooks.h"
#include "model/object/IsmObjectInternal.h"
#include "model/object/IsmObjectSystem.h"
#include "model/render/Ism2Draw.h"
#include "model/render/Ism2DrawGpu.h"
#include "model/runtime/Ism2Runtime.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "runtime/system/System.h"
#include "runtime/task/PruvTaskManager.h"

int ism2FaceUpdateTask(PruvTaskManager* manager, int type, PruvTask* task);
int ism2FaceRenderTask(PruvTaskManager* manager, int type, PruvTask* task);

namespace {

constexpr uint32_t kNoCalls = kPruvCreateNoCreateCall | kPruvCreateNoDestroyCall;
// Alpha below this counts as invisible, so the object or copy is skipped altogether.
constexpr float kAlphaMin = 1e-4f;
constexpr float kTwoPi = 6.2831855f;
// A full turn takes 90 steps, or 1.5 seconds; toonDraw scales the step by the real frame rate.
constexpr float kPowerUpStep = 0.06981318f;  // 4 degrees a frame at 60 frames per second
constexpr uint32_t kDepthAlways = 0x1C00000;
constexpr uint32_t kWriteOn = 0;
constexpr uint32_t kWriteOff = 0x100000;
// Toon and shadow draws are skipped until drawDelay exceeds this, so from zero the tenth count is
// the first to draw. Both tasks bump the same counter, so an object that runs both gets through
// the wait in fewer frames.
constexpr int32_t kDrawDelayFrames = 9;
enum : uint32_t { kCullOff = 0, kCullBack = 1, kCullFront = 2 };
constexpr int32_t kOffScreenPass = 2;

// Set from outside through ism2SetRenderPassWord; toonTask reads it to decide whether a
// highlighted object may be deferred.
int32_t g_ismRenderPassWord = 0;

// The callers dereference obj->runtime after this test alone, so an object must not have a record
// without also having a runtime.
bool live(const IsmObject* obj) { return obj != nullptr && obj->record != nullptr; }

IsmObject* workOf(PruvTaskManager* manager, PruvTask* task) {
  return manager != nullptr ? static_cast<IsmObject*>(manager->GetTaskWork(task)) : nullptr;
}

float frameRate() {
  // The floor of 1 keeps 60 / rate finite: a reported rate of 0 gives a step of 60 rather than a
  // division by zero.
  const float rate = sysGetFrameRate();
  return rate > 1.0f ? rate : 1.0f;
}

// a first, then b.
Matrix44 mul(const Matrix44& a, const Matrix44& b) {
  Matrix44 d;
  b.Multiply(&d, a);
  return d;
}

Matrix44 translation(const float t[3]) {
  Matrix44 m;
  m.SetTranslation(Vector3{t[0], t[1], t[2]});
  return m;
}

Matrix44 scaling(const float s[3]) {
  Matrix44 m;
  mtxScaling(&m, Vector3{s[0], s[1], s[2]});
  return m;
}

Matrix44 rotX(float a) {
  Matrix44 m;
  mtxRotationX(&m, a);
  return m;
}
Matrix44 rotY(float a) {
  Matrix44 m;
  mtxRotationY(&m, a);
  return m;
}
Matrix44 rotZ(float a) {
  Matrix44 m;
  mtxRotationZ(&m, a);
  return m;
}

// Cull radii are multiplied by the largest axis scale, so the sphere still encloses a model that
// is stretched unevenly. A radius of 3 with scale (1, 2, 1) is tested as 6.
float largest(const float v[3]) { return std::fmax(v[0], std::fmax(v[1], v[2])); }

void addModels(int32_t delta) {
  if (auto fn = ism2GetGameCoreHooks().addModelCount) fn(delta);
}
void addCasters(int32_t delta) {
  if (auto fn = ism2GetGameCoreHooks().addShadowCasterCount) fn(delta);
}

const Matrix44* viewProjection() {
  // The hook is optional, and a null matrix is passed on to the draw calls as it is.
  auto fn = ism2GetGameCoreHooks().viewProjection;
  return fn != nullptr ? fn() : nullptr;
}
const Matrix44* view() {
  auto fn = ism2GetGameCoreHooks().view;
  return fn != nullptr ? fn() : nullptr;
}

// A task handle is kept only while the task it names lives (the framework may have gone down since).
PruvTask* alive(PruvTask*& task) {
  // The handle is taken by reference so that a dead one is cleared in the object itself, and later
  // tests see null.
  if (task != nullptr && ism2ObjGetTaskState(task) == 0) task = nullptr;
  return task;
}

bool disabled(const PruvTask* task) {
  // Both of these states count as disabled; ism2ObjIsDrawing looks for 4, and alive treats 0 as
  // gone.
  const int state = ism2ObjGetTaskState(task);
  return state == 2 || state == 3;
}

PruvTask* addTo(IsmPhaseAdder adder, PruvTask* parent, const char* name, int32_t priority, PruvTaskCallback callback,
                void* work) {
  // A parent takes precedence over the phase: the task becomes its child and the adder is not
  // used, so a missing adder matters only without a parent.
  if (parent != nullptr) return ism2ObjCreateTask(parent, kNoCalls, name, 0, priority, callback, work);
  if (adder == nullptr) {
    QV_LOG_WARN("model objects: no phase for the task %s; the object is not drawn", name);
    return nullptr;
  }
  return adder(name, priority, callback, work);
}

void enableOr(PruvTask*& task, IsmPhaseAdder adder, PruvTask* parent, const char* name, int32_t priority,
              PruvTaskCallback callback, void* work) {
  // A task that still lives is only enabled. It keeps the callback, parent and priority it was
  // created with, and the ones passed here are ignored.
  if (alive(task) != nullptr) ism2ObjEnableTask(task);
  else task = addTo(adder, parent, name, priority, callback, work);
}

void bumpDelay(IsmObject* obj) {
  // Stops at INT_MAX, because signed overflow would be undefined and a wrapped negative count
  // would hide the object again.
  if (obj->drawDelay < INT_MAX) ++obj->drawDelay;
}

// ---- Render state -------------------------------------------------------------------------------------

void ownState(const IsmObject* obj, bool bothFaces) {
  const IsmDrawHost& h = ism2DrawHost();
  // With the depth test off the compare is set to always pass, whatever depthFunc holds. Depth is
  // written only when depthWrite is exactly 1.
  const uint32_t compare = obj->depthTest != 0 ? obj->depthFunc : kDepthAlways;
  const uint32_t write = obj->depthWrite == 1 ? kWriteOn : kWriteOff;
  h.cullMode(obj->cullBack != 0 ? kCullBack : kCullOff);
  h.frontDepthFunc(compare);
  h.frontDepthWrite(write);
  if (bothFaces) {
    h.backDepthFunc(compare);
    h.backDepthWrite(write);
  }
}

void drawPass(const IsmObject* obj, uint32_t pass, const Matrix44* mvp, const Matrix44* mv, const Matrix44* world,
              const Matrix44* root) {
  // The pass is stored on the runtime because drawModel has no parameter for it, so it has to be
  // set before each draw. Here 0 is the plain draw, 1 the shadow, 2 and 3 the two toon passes and
  // 4 the outline.
  obj->runtime->SetDrawPass(pass);
  ism2DrawHost().drawModel(obj->runtime, static_cast<int32_t>(obj->blendOp), mvp, mv, world, root);
}

void giveRim(const IsmObject* obj) {
  // The rim values are module-wide and are copied to a runtime just before its toon passes, so a
  // change shows at the next draw.
  const IsmModuleState& m = ism2Module();
  obj->runtime->SetRimPower(m.rimPower[0], m.rimPower[1], m.rimPower[2]);
  obj->runtime->SetRimColor(m.rimColor[0], m.rimColor[1], m.rimColor[2]);
}

bool sphereOutside(const float centre[3], float radius) {
  return !frustumTestSphere(ism2GetCullFrustum(), centre[0], centre[1], centre[2], radius);
}

// This test also decides how attachments are numbered in prep. The loops in prepare, toonDraw and
// shadowTask must all skip by it, or the matrices would go to the wrong partners.
bool drawnAttachment(const IsmAttachRecord& r) { return r.partner != nullptr && (r.flags & kIsmAttachHidden) == 0; }

// The node's world matrix with the partner node's model matrix applied first; false without the node.
bool attachMatrix(const IsmObject* obj, const IsmAttachRecord& r, Matrix44* out) {
  // A missing node returns false and leaves the output untouched. A missing partner node is no
  // failure: the partner then sits directly on this model's node.
  const Matrix44* node = obj->runtime->GetNodeWorldMatrix(r.node);
  if (node == nullptr) return false;
  *out = *node;
  if (r.partnerNode[0] != '\0' && live(r.partner)) {
    if (const Matrix44* partnerNode = r.partner->runtime->GetNodeMatrix(r.partnerNode)) *out = mul(*partnerNode, *out);
  }
  return true;
}

// ---- Per-frame preparation ------------------------------------------------------------------------------

void prepare(IsmObject* obj) {
  IsmDrawPrep& p = obj->prep;
  // The first task to ask does the work and later ones reuse it until done is cleared by
  // anmOrderTask or resetPrep.
  if (p.done != 0) return;
  p.done = 1;
  ISM2RUNTIME* inst = obj->runtime->Lock();
  bool visible = true;
  // A zero radius means no bounds to test, so such an object stays visible, as it does when
  // culling is off or there is no instance.
  if (ism2GetCulling() && obj->cullRadius > 0.0f && inst != nullptr) {
    const float centre[3] = {inst->position.x, inst->position.y, inst->position.z};
    const float scale[3] = {inst->scale.x, inst->scale.y, inst->scale.z};
    visible = !sphereOutside(centre, largest(scale) * obj->cullRadius);
  }
  p.visible = visible ? 1 : 0;
  p.alphaVisible = obj->transform.color[3] >= kAlphaMin ? 1 : 0;
  obj->runtime->GetWorldMatrix(&p.draw);
  const Matrix44* root = obj->runtime->GetNodeWorldMatrix("root");
  p.hasRoot = root != nullptr ? 1 : 0;
  if (root != nullptr) p.root = *root;
  int32_t n = 0;
  // Here n counts drawn attachments, not slots: with slots 0 and 2 drawn and slot 1 hidden, slot 2
  // uses matrix 1. Attachments beyond the matrix limit are dropped.
  for (int32_t i = 0; i < obj->record->attachSlotCount && n < kIsmAttachMatrixMax; ++i) {
    const IsmAttachRecord& r = obj->attaches[i];
    if (!drawnAttachment(r)) continue;
    // An attachment without its node still takes a number, marked invalid, so the ones after it
    // keep their places.
    p.attachValid[n] = attachMatrix(obj, r, &p.attach[n]) ? 1 : 0;
    ++n;
  }
  // Clears the unused tail so that no flag from an earlier frame survives when fewer attachments
  // are drawn.
  for (; n < kIsmAttachMatrixMax; ++n) p.attachValid[n] = 0;
}

void resetPrep(IsmObject* obj) {
  obj->prep.done = 0;
  if (ISM2RUNTIME* inst = obj->runtime->instance) ism2RtResetFrameWork(inst);
}

// ---- Animation order ------------------------------------------------------------------------------------

bool hasMotion(const IsmObject* obj) {
  // The slot is range-checked before it indexes motions, so a negative or outdated currentMotion
  // simply means no motion.
  const int32_t slot = obj->currentMotion;
  return slot >= 0 && slot < obj->record->motionSlotCount && obj->motions[slot].motion.data != nullptr;
}

// A skinned model is posed every frame, with or without a motion: its palette is only ever
// written by the pose update.
void queuePose(IsmObject* obj, bool culled) {
  if (obj->runtime->HasJoints()) {
    // Culling saves only the pose work; the state flag below depends on whether the model has
    // joints, not on visibility.
    if (!culled) Ism2QueuePoseUpdate(obj->runtime);
    obj->state &= ~kIsmObjNoPoseQueued;
  } else {
    obj->state |= kIsmObjNoPoseQueued;
  }
}

int anmOrderTask(PruvTaskManager* manager, int type, PruvTask* task) {
  IsmObject* obj = workOf(manager, task);
  // Task messages below the run type are ignored, so nothing here happens when the task is created
  // or destroyed.
  if (type < kPruvTaskRun || !live(obj)) return kPruvRunChildren;
  CIsm2RuntimeDB* rt = obj->runtime;
  const AdvIsmTransform& t = obj->transform;
  const ISM2RUNTIME* inst = rt->Lock();
  // Without an instance order 0 is used. An order other than 0, 1 or 5 leaves the rotation matrix
  // as identity, although the angles still go to the runtime below.
  const uint32_t order = inst != nullptr ? inst->rotationOrder : 0;
  Matrix44 r;
  mtxIdentity(&r);
  // Order 0 turns about X first, then Y, then Z, since mul applies its left operand first.
  if (order == 0) r = mul(mul(rotX(t.rotation[0]), rotY(t.rotation[1])), rotZ(t.rotation[2]));
  else if (order == 1) r = mul(mul(rotZ(t.rotation[2]), rotX(t.rotation[0])), rotY(t.rotation[1]));
  else if (order == 5) r = mul(mul(rotY(t.rotation[1]), rotZ(t.rotation[2])), rotX(t.rotation[0]));
  // The offset comes first, so rotation and scale act around the shifted origin. With offset -1,
  // scale 2, position 5 and no rotation, x = 3 becomes 2, then 4, then 9. Scale follows rotation,
  // so uneven scale stretches along the outer axes, not the model's own.
  Matrix44 world = mul(mul(mul(translation(t.offset), r), scaling(t.scale)), translation(t.position));
  // Applied last, so the extra matrix moves the placed object as a whole, position included.
  if (obj->extraMatrix != nullptr) world = mul(world, *obj->extraMatrix);
  obj->world = world;

  bool culled = false;
  // Objects with repeats are not culled here, because each copy has its own position and is tested
  // in drawRepeats. This test runs before the setters below, so it sees the values the instance
  // held on entry.
  if (ism2GetCulling() && obj->repeatCount == 0 && inst != nullptr) {
    if (inst->colour[3] < kAlphaMin) {
      culled = true;
    } else if (obj->cullRadius > 0.0f) {
      const float centre[3] = {inst->position.x, inst->position.y, inst->position.z};
      const float scale[3] = {inst->scale.x, inst->scale.y, inst->scale.z};
      culled = sphereOutside(centre, largest(scale) * obj->cullRadius);
    }
  }

  // Animation speed is counted in sixtieths of a second: at 30 frames per second the step is 2, so
  // motion covers the same time at any rate above the floor in frameRate.
  const float step = 60.0f / frameRate() * ism2GetAnimSpeedScale();
  rt->SetPivot(t.offset[0], t.offset[1], t.offset[2]);
  rt->SetWorldMatrix(&obj->world);
  rt->SetPosition(t.position[0], t.position[1], t.position[2]);
  rt->SetRotation(t.rotation[0], t.rotation[1], t.rotation[2]);
  rt->SetScale(t.scale[0], t.scale[1], t.scale[2]);
  rt->SetColor(t.color[0], t.color[1], t.color[2], t.color[3]);
  // Must come before StepAnimations, so that the banks advance by this frame's step and not the
  // previous one.
  rt->SetSpeed(obj->speed * step);
  // The banks advance here, once a frame; the cross-fade state they report decides the next switch.
  if (hasMotion(obj)) rt->StepAnimations(&obj->fadeState);
  queuePose(obj, culled);
  // A new frame: the draws prepare again.
  obj->prep.done = 0;

  // Partners take this object's culling result and tint, but keep their own speed.
  for (int32_t i = 0; i < obj->record->attachSlotCount; ++i) {
    const IsmAttachRecord& a = obj->attaches[i];
    if (!drawnAttachment(a) || !live(a.partner)) continue;
    IsmObject* p = a.partner;
    const float* pc = p->transform.color;
    // The product goes to the runtime and not back into the partner's transform; otherwise the
    // tint would compound every frame. A partner alpha of 0.5 under an object alpha of 0.5 is
    // drawn at 0.25.
    p->runtime->SetColor(pc[0] * t.color[0], pc[1] * t.color[1], pc[2] * t.color[2], pc[3] * t.color[3]);
    p->runtime->SetSpeed(p->speed * step);
    queuePose(p, culled);
  }
  return kPruvRunChildren;
}

// ---- Solid draw -------------------------------------------------------------------------------------------

void drawRepeats(IsmObject* obj, const Matrix44* mvp) {
  float remembered[4] = {};
  // The runtime colour is the common tint for all copies. It is saved because each copy overwrites
  // it, and restored after the loop.
  obj->runtime->GetColor(&remembered[0], &remembered[1], &remembered[2], &remembered[3]);
  const bool cull = ism2GetCulling() && obj->cullRadius > 0.0f;
  for (int32_t i = 0; i < obj->repeatCount; ++i) {
    const IsmRepeatDraw& rec = obj->repeats[i];
    if (rec.color[3] < kAlphaMin) continue;
    // A copy that is even slightly transparent leaves depth alone, so that it does not hide what
    // is drawn behind it later.
    ism2DrawHost().frontDepthWrite(rec.color[3] < 0.999f ? kWriteOff : kWriteOn);
    if (cull && sphereOutside(rec.position, largest(rec.scale) * obj->cullRadius)) continue;
    const Matrix44 rotation = mul(mul(rotX(rec.rotation[0]), rotY(rec.rotation[1])), rotZ(rec.rotation[2]));
    // Unlike the matrix in anmOrderTask, scale comes before rotation here, so uneven scale follows
    // the copy's own axes.
    const Matrix44 m =
        mul(mul(mul(translation(rec.offset), scaling(rec.scale)), rotation), translation(rec.position));
    obj->runtime->SetColor(rec.color[0] * remembered[0], rec.color[1] * remembered[1], rec.color[2] * remembered[2],
                           rec.color[3] * remembered[3]);
    drawPass(obj, 0, mvp, nullptr, &m, nullptr);
  }
  obj->runtime->SetColor(remembered[0], remembered[1], remembered[2], remembered[3]);
}

int solidDrawTask(PruvTaskManager* manager, int type, PruvTask* task) {
  IsmObject* obj = workOf(manager, task);
  if (type < kPruvTaskRun || !live(obj)) return kPruvRunChildren;
  CIsm2Runtime::SetHighlight(false);
  const Matrix44* mvp = viewProjection();
  // The repeats replace the normal draw: the object at its own transform and its attachments are
  // not drawn in that case.
  if (obj->repeatCount > 0 && obj->repeats != nullptr) {
    drawRepeats(obj, mvp);
    return kPruvRunChildren;
  }
  float rgba[4] = {};
  // Visibility is worked out afresh from the runtime, so this task neither uses nor clears prep,
  // and it does not wait for drawDelay.
  obj->runtime->GetColor(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
  if (rgba[3] < kAlphaMin) return kPruvRunChildren;
  if (ism2GetCulling() && obj->cullRadius > 0.0f) {
    float centre[3] = {}, scale[3] = {};
    obj->runtime->GetPositionXYZ(&centre[0], &centre[1], &centre[2]);
    obj->runtime->GetScaleXYZ(&scale[0], &scale[1], &scale[2]);
    if (sphereOutside(centre, largest(scale) * obj->cullRadius)) return kPruvRunChildren;
  }
  ownState(obj, false);
  // Has to follow ownState, which sets depth writing from the object's own setting; these blend
  // operations turn it off regardless.
  if (obj->blendOp >= 1 && obj->blendOp <= 3) ism2DrawHost().frontDepthWrite(kWriteOff);
  Matrix44 world;
  obj->runtime->GetWorldMatrix(&world);
  drawPass(obj, 0, mvp, nullptr, &world, nullptr);
  for (int32_t i = 0; i < obj->record->attachSlotCount; ++i) {
    const IsmAttachRecord& r = obj->attaches[i];
    Matrix44 m;
    // A partner hung on a node this model lacks has no place to be drawn.
    if (!drawnAttachment(r) || !live(r.partner) || !attachMatrix(obj, r, &m)) continue;
    // Such partners get both toon passes one after the other under a single cull mode, whereas
    // toonDraw changes the cull mode between them.
    if ((r.flags & kIsmAttachToonOwnState) != 0) {
      giveRim(r.partner);
      ism2DrawHost().cullMode(r.partner->cullBack != 0 ? kCullBack : kCullOff);
      drawPass(r.partner, 2, mvp, nullptr, &m, nullptr);
      drawPass(r.partner, 3, mvp, nullptr, &m, nullptr);
    } else {
      drawPass(r.partner, 0, mvp, nullptr, &m, nullptr);
    }
  }
  return kPruvRunChildren;
}

// ---- Toon draw --------------------------------------------------------------------------------------------

void toonDraw(IsmObject* obj) {
  // Called through toonTask this is the second bump of the run, which does no harm because the
  // threshold has already been passed.
  bumpDelay(obj);
  if (obj->drawDelay <= kDrawDelayFrames) return;
  const IsmGameCoreHooks& core = ism2GetGameCoreHooks();
  // Without the hook the outline value is 1; with it, the value follows what the hook returns.
  ism2Module().outline = core.plan13Done == nullptr || core.plan13Done() ? 1 : 0;
  CIsm2Runtime::SetHighlight(obj->highlight != 0);
  prepare(obj);
  const IsmDrawPrep& p = obj->prep;
  if (p.visible == 0 || p.alphaVisible == 0) {
    CIsm2Runtime::SetHighlight(false);
    return;
  }
  if (ISM2RUNTIME* inst = obj->runtime->Lock()) {
    inst->powerUpPhase += 60.0f / frameRate() * kPowerUpStep;
    // One subtraction is enough: at the lowest rate of 1 the step is 60 * 0.0698, about 4.19,
    // which is less than a full turn.
    if (inst->powerUpPhase >= kTwoPi) inst->powerUpPhase -= kTwoPi;
  }
  const IsmDrawHost& h = ism2DrawHost();
  const Matrix44* mvp = viewProjection();
  const Matrix44* mv = view();
  const Matrix44* root = p.hasRoot != 0 ? &p.root : nullptr;
  giveRim(obj);
  ownState(obj, false);
  // Pass 2 goes over the object and then its attachments with their own depth settings; pass 3
  // follows for both without depth writes.
  drawPass(obj, 2, mvp, mv, &p.draw, root);

  auto eachAttachment = [&](auto&& fn) {
    int32_t n = 0;
    for (int32_t i = 0; i < obj->record->attachSlotCount && n < kIsmAttachMatrixMax; ++i) {
      const IsmAttachRecord& r = obj->attaches[i];
      if (!drawnAttachment(r)) continue;
      // The number advances before validity is checked, matching how prepare filled the arrays.
      const int32_t k = n++;
      if (p.attachValid[k] != 0 && live(r.partner)) fn(r, &p.attach[k]);
    }
  };
  eachAttachment([&](const IsmAttachRecord& r, const Matrix44* m) {
    if ((r.flags & kIsmAttachToonOwnState) != 0) {
      giveRim(r.partner);
      // The partner's settings replace the object's on the host, for both faces, and stay in force
      // until they are set again below.
      ownState(r.partner, true);
      drawPass(r.partner, 2, mvp, mv, m, root);
    } else {
      drawPass(r.partner, 0, mvp, mv, m, root);
    }
  });

  if (obj->depthTest != 0) {
    // A partner drawn above may have left its own compare here, so the object's is put back before
    // its next pass.
    h.frontDepthFunc(obj->depthFunc);
    h.backDepthFunc(obj->depthFunc);
  }
  h.frontDepthWrite(kWriteOff);
  h.backDepthWrite(kWriteOff);
  // Culling front faces leaves only the back faces for pass 3.
  h.cullMode(kCullFront);
  drawPass(obj, 3, mvp, mv, &p.draw, root);
  eachAttachment([&](const IsmAttachRecord& r, const Matrix44* m) {
    // Partners without this flag were drawn completely in their single pass 0.
    if ((r.flags & kIsmAttachToonOwnState) == 0) return;
    giveRim(r.partner);
    drawPass(r.partner, 3, mvp, mv, m, root);
  });
  // The outline pass needs back-face culling again, and this is also the cull mode left behind for
  // whatever draws next.
  h.cullMode(kCullBack);
  if (ism2GetOutline()) drawPass(obj, 4, mvp, mv, &p.draw, root);
  // Ends the use of the prepared data, so a body-effect task running afterwards prepares again.
  resetPrep(obj);
  // The highlight switch is shared by all runtimes, so it must not stay on for the next model.
  CIsm2Runtime::SetHighlight(false);
}

int toonTask(PruvTaskManager* manager, int type, PruvTask* task) {
  IsmObject* obj = workOf(manager, task);
  if (type < kPruvTaskRun || !live(obj)) return kPruvRunChildren;
  // The delay is counted before the choice to defer, so an object still waiting never enters the
  // list.
  bumpDelay(obj);
  if (obj->drawDelay <= kDrawDelayFrames) return kPruvRunChildren;
  // Deferred, an off-screen draw would land wherever the list is drawn, outside its target.
  if (obj->highlight != 0 && g_ismRenderPassWord != kOffScreenPass) {
    auto listOf = ism2GetGameCoreHooks().deferredToonList;
    IsmDeferredToonList* list = listOf != nullptr ? listOf() : nullptr;
    // When there is no list or it is full, the object is drawn at once instead of being lost.
    if (list != nullptr && list->count >= 0 && list->count < kIsmDeferredToonMax) {
      // Only the pointer is stored. The object must stay valid until deferredListTask has run,
      // because live reads through it.
      list->objects[list->count++] = obj;
      return kPruvRunChildren;
    }
  }
  toonDraw(obj);
  return kPruvRunChildren;
}

int deferredListTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type < kPruvTaskRun || manager == nullptr) return kPruvRunChildren;
  auto* list = static_cast<IsmDeferredToonList*>(manager->GetTaskWork(task));
  if (list == nullptr) return kPruvRunChildren;
  // Limits a count that is too large; a negative one simply skips the loop. Objects are drawn in
  // the order they were added, and the list is then emptied for the next round.
  const int32_t count = list->count < kIsmDeferredToonMax ? list->count : kIsmDeferredToonMax;
  for (int32_t i = 0; i < count; ++i)
    if (live(list->objects[i])) toonDraw(list->objects[i]);
  *list = IsmDeferredToonList{};
  return kPruvRunChildren;
}

// ---- Shadow -------------------------------------------------------------------------------------------------

int shadowTask(PruvTaskManager* manager, int type, PruvTask* task) {
  IsmObject* obj = workOf(manager, task);
  const IsmDrawHost& h = ism2DrawHost();
  // Tested before bumpDelay, so runs with the shadow pass closed do not count towards the delay.
  if (type < kPruvTaskRun || !live(obj) || !h.shadowPassOpen()) return kPruvRunChildren;
  CIsm2Runtime::SetHighlight(false);
  bumpDelay(obj);
  if (obj->drawDelay <= kDrawDelayFrames) return kPruvRunChildren;
  // While an animation-order task lives, this result is left in place for the object's other draws
  // in the frame.
  prepare(obj);
  const IsmDrawPrep& p = obj->prep;
  if (p.visible != 0 && p.alphaVisible != 0) {
    h.cullMode(kCullOff);
    h.frontDepthFunc(kDepthAlways);
    h.frontDepthWrite(kWriteOff);
    // The light's matrix takes the place of the view projection, but the view passed beside it is
    // still the camera's.
    const Matrix44* lvp = h.lightViewProjection();
    const Matrix44* mv = view();
    const Matrix44* root = p.hasRoot != 0 ? &p.root : nullptr;
    drawPass(obj, 1, lvp, mv, &p.draw, root);
    int32_t n = 0;
    for (int32_t i = 0; i < obj->record->attachSlotCount && n < kIsmAttachMatrixMax; ++i) {
      const IsmAttachRecord& r = obj->attaches[i];
      if (!drawnAttachment(r)) continue;
      const int32_t k = n++;
      // Only partners with this flag are drawn into the shadow; the others still use up a number
      // above.
      if ((r.flags & kIsmAttachToonOwnState) != 0 && p.attachValid[k] != 0 && live(r.partner))
        drawPass(r.partner, 1, lvp, mv, &p.attach[k], root);
    }
  }
  // Without an animation-order task nothing else starts the object's next frame.
  if (alive(obj->anmOrderTask) == nullptr) resetPrep(obj);
  return kPruvRunChildren;
}

int edgeTask(PruvTaskManager*, int, PruvTask*) { return kPruvRunChildren; }

// ---- Body-joint effect --------------------------------------------------------------------------------------

constexpr int32_t kPairs[kIsmBodyPairs][2] = {{3, 9},   {4, 10},  {5, 11}, {12, 3}, {12, 10}, {6, 13}, {7, 14},
                                               {8, 15},  {16, 6},  {16, 14}, {10, 14}, {12, 12}, {16, 16}};

void bodyFxUpdate(IsmObject* obj, IsmBodyFx* fx) {
  const float* p = obj->transform.position;
  const IsmGameCoreHooks& core = ism2GetGameCoreHooks();
  const float yaw = core.cameraYaw != nullptr ? core.cameraYaw() : 0.0f;
  float d[3] = {0, 0, 0};
  // The first update has no earlier position, so motion stays zero instead of jumping from the
  // origin.
  if (fx->hasLast)
    for (int k = 0; k < 3; ++k) d[k] = p[k] - fx->lastPosition[k];
  const float c = std::cos(-yaw), s = std::sin(-yaw);
  // Turns the displacement by the negative camera yaw about the vertical axis; with yaw 0 it is
  // unchanged.
  fx->motion[0] = d[0] * c + d[2] * s;
  fx->motion[1] = d[1];
  fx->motion[2] = -d[0] * s + d[2] * c;
  std::memcpy(fx->lastPosition, p, sizeof fx->lastPosition);
  fx->hasLast = true;

  for (int32_t j = 0; j < kIsmBodyJoints; ++j) {
    float* out = fx->points[j];
    const Matrix44* m = obj->runtime->GetNodeWorldMatrix(fx->joints[j].name);
    // The translation sits in the fourth row of the matrix. A joint whose node is missing falls
    // back to the object's position.
    out[0] = m != nullptr ? m->m[3][0] : p[0];
    out[1] = (m != nullptr ? m->m[3][1] : p[1]) - 0.1f;
    out[2] = m != nullptr ? m->m[3][2] : p[2];
    out[3] = fx->joints[j].size;
  }
  // The points between joints follow directly after the joints. Each pair adds three, so the array
  // needs room for the joints plus three per pair; a pair naming one joint twice gives three
  // points on that joint.
  int32_t n = kIsmBodyJoints;
  for (const auto& pair : kPairs)
    for (float f : {0.25f, 0.5f, 0.75f}) {
      const float* a = fx->points[pair[0]];
      const float* b = fx->points[pair[1]];
      // Size is blended together with position: between sizes 1 and 2 the point at 0.25 gets 1.25.
      for (int k = 0; k < 4; ++k) fx->points[n][k] = a[k] + (b[k] - a[k]) * f;
      ++n;
    }

  // A default eye in front of the object at height 0.5, which the hook may overwrite.
  float eye[3] = {p[0], p[1] + 0.5f, p[2] - 1.0f};
  if (core.cameraEye != nullptr) core.cameraEye(eye);
  float dir[3] = {eye[0] - p[0], eye[1] - (p[1] + 0.5f), eye[2] - p[2]};
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // If the eye coincides with the target the direction stays zero, and the shift below has no
  // effect.
  if (len > 0.0f)
    for (float& v : dir) v /= len;
  // Adds back the 0.1 taken off every joint above, and is read before the loop below moves the
  // points.
  const float headY = fx->points[0][1] + 0.1f;
  // Only the lowest 3 percent of the height forms the ramp: with a head 1.5 above the position, u
  // is 0.045.
  const float u = (headY - p[1]) * 0.03f;
  for (int32_t k = 0; k < kIsmBodyPoints; ++k) {
    float* q = fx->points[k];
    float h = q[1] - p[1];
    h = u > 0.0f ? std::fmin(std::fmax(h, 0.0f), u) : 0.0f;
    const float ratio = u > 0.0f ? h / u : 0.0f;
    // The shift runs from about +0.417, towards the eye, at the base to -0.417, away from it, at u
    // and above. Most of a standing body is therefore pushed behind the model as seen from the
    // camera.
    const float shift = (ratio * 2.0f - 1.0f) / 0.6f * -0.25f;
    for (int a = 0; a < 3; ++a) q[a] += dir[a] * shift;
    if (q[1] < p[1]) q[1] = p[1];
  }

  // Rounds down to whole sets of points so that every point gets the same number of particles. A
  // capacity of 100 with 40 points, for example, would use 80.
  fx->particleCount = kIsmBodyParticleCapacity / kIsmBodyPoints * kIsmBodyPoints;
  for (int32_t k = 0; k < fx->particleCount; ++k) {
    const float* q = fx->points[k % kIsmBodyPoints];
    IsmBodyFxParticle& particle = fx->particles[k];
    // Only position and size are rewritten; phase and rate carry on from frame to frame, so each
    // particle keeps its own cycle.
    std::memcpy(particle.position, q, sizeof particle.position);
    particle.size = q[3];
  }
}

void bodyFxDraw(IsmObject* obj, IsmBodyFx* fx) {
  const IsmGameCoreHooks& core = ism2GetGameCoreHooks();
  const float yaw = core.cameraYaw != nullptr ? core.cameraYaw() : 0.0f;
  // The camera's right direction in the ground plane. Widening the strips along it turns them
  // towards the camera while they stay upright.
  const float rightX = std::cos(yaw), rightZ = -std::sin(yaw);
  const float* colour = obj->transform.color;
  const float alpha = colour[3] * obj->bodyFxLevel;
  const float tint[4] = {colour[0] * 0.9f, colour[1] * 0.6f, colour[2] * 0.4f, alpha * 0.7f};
  if (const Matrix44* vp = viewProjection()) {
    primSetProjectionMatrix(&vp->m[0][0], false);
    // The matrix already includes the view, so the view is set to identity to avoid applying it
    // twice.
    primSetViewIdentity();
    primUpdateMvp();
  }
  primSetBlendMode(2);
  primSetDepthTest(4, false);
  for (int32_t k = 0; k < fx->particleCount; ++k) {
    const IsmBodyFxParticle& q = fx->particles[k];
    TextureRecord* texture = core.globalTexture != nullptr ? core.globalTexture(q.textureSlot) : nullptr;
    // A flame-like strip: it rises with the first phase, sways with the second and trails the motion.
    const float width = 0.08f * q.size * (1.0f - 0.5f * q.phase[0]);
    const float height = 0.25f * q.size;
    const float sway = 0.03f * std::sin(q.phase[1] * kTwoPi);
    PrimVertex v[8];
    for (int row = 0; row < 4; ++row) {
      // The rows lie at 0, 1/3, 2/3 and 1 of the strip. Sway and trailing are multiplied by this,
      // so the bottom stays put and the top lags by the full motion.
      const float t = static_cast<float>(row) / 3.0f;
      const float lift = (t + q.phase[0]) * height;
      const float cx = q.position[0] - fx->motion[0] * t + rightX * sway * t;
      const float cz = q.position[2] - fx->motion[2] * t + rightZ * sway * t;
      const float y = q.position[1] + lift - fx->motion[1] * t;
      const float w = width * (1.0f - t * 0.5f);
      // Both end rows are fully transparent, which softens the edges. The inner rows fade as the
      // strip rises: a first phase of 0.25 leaves 0.75 of the alpha.
      const float fade = row == 0 || row == 3 ? 0.0f : 1.0f - q.phase[0];
      for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        PrimVertex& out = v[row * 2 + side];
        out = PrimVertex{cx + rightX * w * sign, y, cz + rightZ * w * sign, 1.0f, tint[0], tint[1], tint[2],
                         tint[3] * fade, static_cast<float>(side), t};
      }
    }
    primDraw(kPrimTriangleStrip, v, 6, texture);
  }
  primSetDepthTest(4, true);
  primFlush();
}

int bodyFxTask(PruvTaskManager* manager, int type, PruvTask* task) {
  IsmObject* obj = workOf(manager, task);
  if (type < kPruvTaskRun || !live(obj)) return kPruvRunChildren;
  prepare(obj);
  if (obj->prep.visible != 0 && obj->prep.alphaVisible != 0) {
    const float f = 60.0f / frameRate();
    // At 60 frames per second the level rises from 0 to 1 in 6 frames and falls back in 10; the
    // clamp below holds it in that range.
    obj->bodyFxLevel += obj->bodyFxFadeIn != 0 ? f * 0.16666667f : -f * 0.1f;
    obj->bodyFxLevel = std::fmin(std::fmax(obj->bodyFxLevel, 0.0f), 1.0f);
    IsmBodyFx* fx = obj->bodyFx;
    if (fx != nullptr && fx->scheme >= 0 && obj->bodyFxLevel >= 0.005f) {
      // The update sets particleCount and the positions, so it has to run before the phases
      // advance and the strips are drawn.
      bodyFxUpdate(obj, fx);
      for (int32_t k = 0; k < fx->particleCount; ++k)
        for (int i = 0; i < 2; ++i) {
          float& phase = fx->particles[k].phase[i];
          phase += fx->particles[k].rate[i] * f;
          // The phase restarts at exactly 0 and the overshoot is dropped: 0.98 plus 0.05 gives 0,
          // not 0.03.
          if (phase > 1.0f) phase = 0.0f;
        }
      bodyFxDraw(obj, fx);
    }
  }
  resetPrep(obj);
  return kPruvRunChildren;
}

}  // namespace

// ---- Face tasks ------------------------------------------------------------------------------------------------

int ism2FaceUpdateTask(PruvTaskManager* manager, int type, PruvTask* task) {
  IsmObject* obj = workOf(manager, task);
  auto update = ism2GetFaceOps().update;
  // The update receives the rate as reported by the system, without the lower limit that frameRate
  // applies.
  if (type >= kPruvTaskRun && live(obj) && obj->face != nullptr && update != nullptr)
    update(obj->face, sysGetFrameRate());
  return kPruvRunChildren;
}

int ism2FaceRenderTask(PruvTaskManager* manager, int type, PruvTask* task) {
  IsmObject* obj = workOf(manager, task);
  if (type < kPruvTaskRun || !live(obj)) return kPruvRunChildren;
  ISM2RUNTIME* inst = obj->runtime->Lock();
  if (inst == nullptr) return kPruvRunChildren;
  // Cleared before any of the early returns below, so an object without a usable face does not
  // keep the texture of an earlier frame.
  inst->faceTextureRecord = 0;
  inst->faceTexture = 0;
  inst->secondFaceTexture = 0;
  const IsmFaceOps& ops = ism2GetFaceOps();
  if (obj->face == nullptr) return kPruvRunChildren;
  // The face is drawn before its surfaces are fetched and their handles published.
  if (ops.draw != nullptr) ops.draw(obj->face);
  const Ism2Image file = obj->record->file;
  // The negative test must come first, because the cast would turn -1 into a huge slot number.
  if (obj->faceTextureSlot < 0 || static_cast<uint32_t>(obj->faceTextureSlot) >= ism2FileGetTextureCount(file))
    return kPruvRunChildren;
  const Ism2Block entry = ism2FileGetTexture(file, static_cast<uint32_t>(obj->faceTextureSlot));
  if (!entry) return kPruvRunChildren;
  TextureRecord* surface = ops.surface != nullptr ? ops.surface(obj->face) : nullptr;
  TextureRecord* blow = ops.blowSurface != nullptr ? ops.blowSurface(obj->face) : nullptr;
  const uint32_t handle = ism2TextureHandle(texPoolGetReadyTexture(surface));
  // The handle goes into the model file's texture entry as well as the instance, which also
  // records the entry's offset.
  ism2FileSetTextureHandle(entry, handle);
  inst->faceTextureRecord = entry.offset;
  inst->faceTexture = handle;
  inst->secondFaceTexture = blow != nullptr ? ism2TextureHandle(texPoolGetReadyTexture(blow)) : 0;
  return kPruvRunChildren;
}

// ---- Starting and stopping ---------------------------------------------------------------------------------------

bool ism2ObjStartDraw(IsmObject* obj, int32_t priority, PruvTask* parent) {
  if (!live(obj)) return false;
  const IsmGameCoreHooks& core = ism2GetGameCoreHooks();
  // The solid and toon starts share drawTask, so a live task from one is merely enabled again by
  // the other and keeps its callback.
  enableOr(obj->drawTask, core.addDrawSolidDungeonTask, parent, parent != nullptr ? "ism2Draw" : "ism2DrawSolidDungeon",
           priority, solidDrawTask, obj);
  // Gets no parent even when the draw task has one, so disabling that parent does not by itself
  // stop the animation.
  enableOr(obj->anmOrderTask, core.addIsmAnmStartTask, nullptr, "ism2AnmOder", priority, anmOrderTask, obj);
  // Counted on every call, even if the task was already running or could not be created. Each
  // start therefore needs exactly one matching stop.
  addModels(1);
  return true;
}

bool ism2ObjStartDrawToon(IsmObject* obj, int32_t priority, PruvTask* parent) {
  if (!live(obj)) return false;
  const IsmGameCoreHooks& core = ism2GetGameCoreHooks();
  const char* name = parent != nullptr ? "ism2Draw" : "ism2DrawToon";
  enableOr(obj->drawTask, core.addDrawSolidTask, parent, name, priority, toonTask, obj);
  // The body effect is a second task in the effect phase, or under the same parent if one is
  // given. It is stopped and hidden together with drawTask.
  enableOr(obj->toonTask2, core.addDrawEffectTask, parent, name, priority, bodyFxTask, obj);
  enableOr(obj->anmOrderTask, core.addIsmAnmStartTask, nullptr, "ism2AnmOder", priority, anmOrderTask, obj);
  addModels(1);
  return true;
}

bool ism2ObjStartDrawEdge(IsmObject* obj, int32_t priority) {
  if (!live(obj)) return false;
  enableOr(obj->edgeTask, ism2GetGameCoreHooks().addDrawSolidEdgeTask, nullptr, "ism2DrawEdge", priority, edgeTask,
           obj);
  addModels(1);
  return true;
}

bool ism2ObjStartDrawShadow(IsmObject* obj, int32_t priority) {
  if (!live(obj)) return false;
  // No animation-order task is started here; if none exists, shadowTask clears the prepared data
  // itself.
  enableOr(obj->shadowTask, ism2GetGameCoreHooks().addDrawShadowTask, nullptr, "ism2DrawShadow", priority, shadowTask,
           obj);
  addCasters(1);
  return true;
}

bool ism2ObjStopDraw(IsmObject* obj) {
  if (!live(obj)) return false;
  // The animation-order task is left enabled, so motion goes on while the object is not drawn.
  if (alive(obj->drawTask) != nullptr) ism2ObjDisableTask(obj->drawTask);
  if (alive(obj->toonTask2) != nullptr) ism2ObjDisableTask(obj->toonTask2);
  // Subtracted on every call, whether or not a task was disabled, to balance the increment in the
  // start functions.
  addModels(-1);
  return true;
}

bool ism2ObjStopDrawEdge(IsmObject* obj) {
  if (!live(obj)) return false;
  if (alive(obj->edgeTask) != nullptr) ism2ObjDisableTask(obj->edgeTask);
  addModels(-1);
  return true;
}

bool ism2ObjStopDrawShadow(IsmObject* obj) {
  if (!live(obj)) return false;
  if (alive(obj->shadowTask) != nullptr) ism2ObjDisableTask(obj->shadowTask);
  addCasters(-1);
  return true;
}

// Only state 4 counts, so a task that is disabled or gone gives false.
bool ism2ObjIsDrawing(const IsmObject* obj) { return live(obj) && ism2ObjGetTaskState(obj->drawTask) == 4; }
bool ism2ObjIsDrawingShadow(const IsmObject* obj) { return live(obj) && ism2ObjGetTaskState(obj->shadowTask) == 4; }

bool ism2ObjSetVisible(IsmObject* obj, bool on, uint32_t parts) {
  if (!live(obj)) return false;
  const int32_t delta = on ? 1 : -1;
  // A task moves its counter only when this call changes its state.
  auto changes = [&](PruvTask*& task) {
    // Also clears dead handles, so the apply calls further down find null for them and do nothing.
    if (alive(task) == nullptr) return false;
    return on ? disabled(task) : !disabled(task);
  };
  // The counters must be settled before the tasks are switched, since the decision rests on the
  // old state. Hiding twice subtracts once: the second call finds the task already disabled.
  if ((parts & kIsmPartDraw) != 0 && changes(obj->drawTask)) addModels(delta);
  if ((parts & kIsmPartShadow) != 0 && changes(obj->shadowTask)) addCasters(delta);
  if ((parts & kIsmPartEdge) != 0 && changes(obj->edgeTask)) addModels(delta);
  auto apply = [&](PruvTask* task) {
    if (task == nullptr) return;
    if (on) ism2ObjEnableTask(task);
    else ism2ObjDisableTask(task);
  };
  if ((parts & kIsmPartDraw) != 0) {
    apply(obj->drawTask);
    // Goes with the draw part but has no counter of its own, because the object is already counted
    // through drawTask.
    apply(alive(obj->toonTask2));
  }
  if ((parts & kIsmPartShadow) != 0) apply(obj->shadowTask);
  if ((parts & kIsmPartEdge) != 0) apply(obj->edgeTask);
  return true;
}

PruvTask* ism2ObjCreateDrawToonTask(IsmDeferredToonList* list, int32_t priority) {
  // The task keeps this pointer as its work, so the list must live as long as the task does.
  if (list == nullptr) return nullptr;
  return addTo(ism2GetGameCoreHooks().addDrawSolidTask, nullptr, "ism2DrawToon", priority, deferredListTask, list);
}

bool ism2ObjSetDrawPriority(IsmObject* obj, int32_t priority) {
  // False if the object is not live, has no living draw task or the change is refused. The toon
  // effect task keeps its own priority.
  return live(obj) && alive(obj->drawTask) != nullptr && ism2ObjSetTaskPriority(obj->drawTask, priority);
}

bool ism2ObjSetShadowPriority(IsmObject* obj, int32_t priority) {
  return live(obj) && alive(obj->shadowTask) != nullptr && ism2ObjSetTaskPriority(obj->shadowTask, priority);
}

void ism2SetRenderPassWord(int32_t word) { g_ismRenderPassWord = word; }
int32_t ism2GetRenderPassWord() { return g_ismRenderPassWord; }
