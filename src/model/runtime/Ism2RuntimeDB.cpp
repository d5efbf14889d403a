/*
 * Wraps one model instance behind a handle made of a file image and an instance pointer. Bind
 * fills both, Destroy drops only the instance and Unbind clears both. Placement and animation
 * calls check at most for a null instance, while shape, node, physics and light calls go through
 * Lock, which also requires the valid flag. Most calls then forward to the ism2Rt functions or
 * touch the instance's fields directly. The two getters that copy a node matrix out share one
 * file-wide scratch matrix, so they must not overlap, even on different handles.
 */
#include "model/runtime/Ism2RuntimeDB.h"

#include <cstring>

#include "base/Log.h"
#include "graphics/math/VectorMath.h"
#include "model/anim/Ism2Anim.h"
#include "model/runtime/CePhysics.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

// Scratch for GetNodeAnimMatrix and GetNodeWorldMatrixTo. It belongs to no handle and holds
// whatever matrix was copied last, so nothing may rely on its contents between calls.
Matrix44 gCopyOut;

// A null target is skipped silently, which lets boundsOut serve callers that want only one of the
// two corners.
void copy3(float out[3], const Vector3& v) {
  if (out == nullptr) return;
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// Takes the pointer by reference so that the handle's own field becomes null. That makes a
// repeated release harmless: Destroy followed by Unbind tears the instance down once.
void ism2RuntimeDBReleaseInstance(ISM2RUNTIME*& instance) {
  if (instance == nullptr) return;
  // The teardown has to come before the free, since it still works on the block that the next line
  // gives back.
  ism2RtDestroy(instance);
  ism2RtFree(instance);
  instance = nullptr;
}

}  // namespace

// ---- Binding and lifetime ---------------------------------------------------------------------------

bool CIsm2RuntimeDB::Bind(Ism2Image model, uint32_t layers, bool grid) {
  if (model.data == nullptr) return false;
  // Both parts must be present to refuse. After Destroy, or after a failed build, the file is
  // still set but the instance is null, so a new Bind gets through and may even bring a different
  // model.
  if (file.data != nullptr && instance != nullptr) {
    QV_LOG_ERROR("!!!EMERGENCY!!! ISM2 runtime database is overwrite !!!EMERGENCY!!!");
    return false;
  }
  // Tested before the file is stored, so an unprepared image leaves the previously bound file in
  // place.
  if (!ism2FileIsPrepared(model)) return false;
  // Stored ahead of the build, which is why the file remains bound when ism2RtCreate fails.
  file = model;
  instance = ism2RtCreate(model, layers, grid);
  if (instance == nullptr) {
    const char* name = ism2FileGetString(model, 1);
    // The name may be null, and passing null for %s is undefined, hence the empty string.
    QV_LOG_WARN("ism2: the instance of \"%s\" could not be built", name != nullptr ? name : "");
    return false;
  }
  return true;
}

// The null instance left behind is what lets Bind's overwrite test pass afterwards.
void CIsm2RuntimeDB::Destroy() { ism2RuntimeDBReleaseInstance(instance); }

void CIsm2RuntimeDB::Unbind() {
  ism2RuntimeDBReleaseInstance(instance);
  file = Ism2Image{};
}

// An instance whose valid flag is zero is treated like a missing one. The result is a plain
// pointer and no state changes, so an early return after Lock needs no matching Unlock.
ISM2RUNTIME* CIsm2RuntimeDB::Lock() const {
  if (instance == nullptr || instance->valid == 0) {
    QV_LOG_DEBUG("lock failed");
    return nullptr;
  }
  return instance;
}

// ---- Placement ------------------------------------------------------------------------------------

void CIsm2RuntimeDB::SetPivot(float x, float y, float z) {
  if (instance != nullptr) instance->pivot.Set(x, y, z);
}
void CIsm2RuntimeDB::AddPivot(float dx, float dy, float dz) {
  // Adds to the stored value, so repeated calls accumulate: a pivot of (1, 2, 3) with deltas (0.5,
  // 0, -1) becomes (1.5, 2, 2).
  if (instance != nullptr) instance->pivot.Set(instance->pivot.x + dx, instance->pivot.y + dy, instance->pivot.z + dz);
}
void CIsm2RuntimeDB::SetPosition(float x, float y, float z) {
  if (instance != nullptr) instance->position.Set(x, y, z);
}
void CIsm2RuntimeDB::AddPosition(float dx, float dy, float dz) {
  if (instance != nullptr)
    instance->position.Set(instance->position.x + dx, instance->position.y + dy, instance->position.z + dz);
}
void CIsm2RuntimeDB::SetScale(float x, float y, float z) {
  if (instance != nullptr) instance->scale.Set(x, y, z);
}
void CIsm2RuntimeDB::AddScale(float dx, float dy, float dz) {
  // The deltas are added, not multiplied: a scale of 1 with a delta of 0.5 gives 1.5, and a second
  // such call gives 2.
  if (instance != nullptr) instance->scale.Set(instance->scale.x + dx, instance->scale.y + dy, instance->scale.z + dz);
}
void CIsm2RuntimeDB::SetRotation(float x, float y, float z) { ism2RtSetRotation(instance, x, y, z); }
void CIsm2RuntimeDB::AddRotation(float dx, float dy, float dz) { ism2RtAddRotation(instance, dx, dy, dz); }
void CIsm2RuntimeDB::SetRotationOrder(uint32_t order) {
  // Changes only the order; the stored angles are not converted to the new one.
  if (instance != nullptr) instance->rotationOrder = order;
}
void CIsm2RuntimeDB::SetRotationMatrix(const Matrix44& m) { ism2RtSetRotationMatrix(instance, m); }
void CIsm2RuntimeDB::SetMatrixMode(uint32_t mode) {
  if (instance != nullptr) instance->matrixMode = mode;
}

void CIsm2RuntimeDB::SetPlacement(const float position[3], const float scale[3], const float rotation[3]) {
  if (instance == nullptr) return;
  // A null vector keeps the current value, so passing only a position moves the model without
  // touching its scale or rotation.
  if (position != nullptr) instance->position.Set(position[0], position[1], position[2]);
  if (scale != nullptr) instance->scale.Set(scale[0], scale[1], scale[2]);
  if (rotation != nullptr) ism2RtSetRotation(instance, rotation[0], rotation[1], rotation[2]);
}

void CIsm2RuntimeDB::SetWorldMatrix(const Matrix44* m) {
  if (instance == nullptr || m == nullptr) return;
  // The matrix is copied, so the caller's own may go away afterwards. The mode must change along
  // with it; SetPosition and SetScale do not switch it back, so leaving the given matrix takes a
  // SetMatrixMode call.
  instance->givenWorldMatrix = *m;
  instance->matrixMode = kIsm2MatrixModeGiven;
}

// Without an instance the output is left untouched, and nothing reports it, so callers should
// initialise it first. The other placement getters behave the same way.
void CIsm2RuntimeDB::GetPosition(float out[3]) const {
  if (instance != nullptr) copy3(out, instance->position);
}

namespace {

// Each target is optional, so a caller can ask for a single component.
void xyz(const Vector3& v, float* x, float* y, float* z) {
  if (x != nullptr) *x = v.x;
  if (y != nullptr) *y = v.y;
  if (z != nullptr) *z = v.z;
}

}  // namespace

void CIsm2RuntimeDB::GetPositionXYZ(float* x, float* y, float* z) const {
  if (instance != nullptr) xyz(instance->position, x, y, z);
}
void CIsm2RuntimeDB::GetScaleXYZ(float* x, float* y, float* z) const {
  if (instance != nullptr) xyz(instance->scale, x, y, z);
}
void CIsm2RuntimeDB::GetRotationXYZ(float* x, float* y, float* z) const {
  // The angles are stored as an array rather than a Vector3, so they are wrapped in a temporary to
  // share the helper.
  if (instance != nullptr) xyz(Vector3{instance->rotation[0], instance->rotation[1], instance->rotation[2]}, x, y, z);
}
void CIsm2RuntimeDB::GetWorldMatrix(Matrix44* out) const {
  if (instance != nullptr && out != nullptr) ism2RtGetWorldMatrix(instance, out);
}

bool CIsm2RuntimeDB::SetColor(float r, float g, float b, float a) {
  if (instance == nullptr) return false;
  return ism2RtSetColour(instance, r, g, b, a);
}

void CIsm2RuntimeDB::GetColor(float* r, float* g, float* b, float* a) const {
  if (instance == nullptr) return;
  if (r != nullptr) *r = instance->colour[0];
  if (g != nullptr) *g = instance->colour[1];
  if (b != nullptr) *b = instance->colour[2];
  if (a != nullptr) *a = instance->colour[3];
}

// ---- Animation ------------------------------------------------------------------------------------

bool CIsm2RuntimeDB::CreateAnimations(uint32_t banks, bool bindModel) {
  if (instance == nullptr || !ism2RtCreateAnimations(instance, banks)) return false;
  // With bindModel the result is that of the second step, so false can also mean that the banks
  // were created but the model was not accepted as bank 0's animation.
  return !bindModel || ism2RtSetAnimation(instance, 0, instance->model);
}
// The animation calls test only for a null instance: they do not look at the valid flag and log
// nothing when they fail here.
bool CIsm2RuntimeDB::SetAnimation(uint32_t bank, Ism2Image animation) {
  return instance != nullptr && ism2RtSetAnimation(instance, bank, animation);
}
bool CIsm2RuntimeDB::UnsetAnimation(uint32_t bank) { return instance != nullptr && ism2RtUnsetAnimation(instance, bank); }
bool CIsm2RuntimeDB::PlayBank(uint32_t bank, float framesPerSecond, float fadeFrames, uint32_t playMode) {
  return instance != nullptr && ism2RtPlayBank(instance, bank, framesPerSecond, fadeFrames, playMode);
}
bool CIsm2RuntimeDB::SetBankParam(uint32_t, uint32_t) { return true; }
bool CIsm2RuntimeDB::StepAnimations(uint32_t* fadeState) {
  return instance != nullptr && ism2RtStepAnimations(instance, fadeState);
}
bool CIsm2RuntimeDB::StepAnimations(float, uint32_t* fadeState) { return StepAnimations(fadeState); }

// ---- Guarded --------------------------------------------------------------------------------------

bool CIsm2RuntimeDB::Rewind() { return ism2RtRewindLayers(Lock()); }
// Lock's result is handed on even when it is null, so the runtime function decides what a dead
// handle returns. The other one-line guarded calls follow the same pattern.
bool CIsm2RuntimeDB::SetSpeed(float speed) { return ism2RtSetSpeed(Lock(), speed); }

bool CIsm2RuntimeDB::SetDrawPass(uint32_t pass) {
  ISM2RUNTIME* r = Lock();
  if (r == nullptr) return false;
  // The call's outcome is not examined, so true means only that the instance was live.
  ism2RtSetDrawPass(r, pass, true);
  return true;
}

uint32_t CIsm2RuntimeDB::GetShapeCount(uint32_t geometry) const { return ism2RtGetShapeCount(Lock(), geometry); }

uint32_t CIsm2RuntimeDB::GetShapeValue28(uint32_t geometry, uint32_t shape) const {
  const ISM2RUNTIMESHAPE* s = ism2RtGetInstanceShape(Lock(), geometry, shape);
  // Zero stands both for a missing shape and for a stored zero; callers that must tell them apart
  // need to check the indices first.
  return s != nullptr ? s->values.value28 : 0;
}

const char* CIsm2RuntimeDB::GetShapeMaterialName(uint32_t geometry, uint32_t shape) const {
  return ism2RtGetShapeMaterialName(Lock(), geometry, shape);
}

bool CIsm2RuntimeDB::HasJoints() const {
  const ISM2RUNTIME* r = Lock();
  return r != nullptr && r->joints != nullptr && r->joints->nodeCount > 0;
}

bool CIsm2RuntimeDB::SetShadowColor(float r, float g, float b) { return ism2RtSetShadowColour(Lock(), r, g, b); }
bool CIsm2RuntimeDB::SetShadowPowerComplement(float value) { return ism2RtSetShadowPowerComplement(Lock(), value); }
bool CIsm2RuntimeDB::SetRimPower(float x, float y, float z) { return ism2RtSetRimPower(Lock(), x, y, z); }
bool CIsm2RuntimeDB::SetRimColor(float r, float g, float b) { return ism2RtSetRimColour(Lock(), r, g, b); }

namespace {

// Visits every shape of every geometry in index order: two geometries with 3 and 1 shapes give
// four calls. False means only that there was no instance; a model without shapes still returns
// true. The geometry count is read once, so fn must not add or remove geometries.
template <typename Fn>
bool forEachShape(ISM2RUNTIME* r, Fn&& fn) {
  if (r == nullptr) return false;
  for (uint32_t g = 0, n = ism2RtGetGeometryCount(r); g < n; ++g) {
    const ISM2RUNTIMEGEOMETRY& geometry = r->geometries->ptGeometry_[g];
    for (uint32_t s = 0; s < geometry.shapeCount; ++s) fn(geometry.ptShapes_[s]);
  }
  return true;
}

}  // namespace

bool CIsm2RuntimeDB::SetAllShapesValue29(float value) {
  // Capturing by reference is fine because the lambda runs to completion before this method
  // returns.
  return forEachShape(Lock(), [&](ISM2RUNTIMESHAPE& s) { s.values.value29 = value; });
}

bool CIsm2RuntimeDB::SetAllShapesValue30(float a, float b, float c) {
  return forEachShape(Lock(), [&](ISM2RUNTIMESHAPE& s) {
    s.values.value30[0] = a;
    s.values.value30[1] = b;
    s.values.value30[2] = c;
  });
}

bool CIsm2RuntimeDB::SetShapeValue29(uint32_t geometry, uint32_t shape, float value) {
  ISM2RUNTIMESHAPE* s = ism2RtGetInstanceShape(Lock(), geometry, shape);
  if (s == nullptr) return false;
  s->values.value29 = value;
  return true;
}

bool CIsm2RuntimeDB::SetShapeValue30(uint32_t geometry, uint32_t shape, float a, float b, float c) {
  ISM2RUNTIMESHAPE* s = ism2RtGetInstanceShape(Lock(), geometry, shape);
  if (s == nullptr) return false;
  s->values.value30[0] = a;
  s->values.value30[1] = b;
  s->values.value30[2] = c;
  return true;
}

bool CIsm2RuntimeDB::GetShapeValue29(uint32_t geometry, uint32_t shape, float* out) const {
  const ISM2RUNTIMESHAPE* s = ism2RtGetInstanceShape(Lock(), geometry, shape);
  if (s == nullptr || out == nullptr) return false;
  *out = s->values.value29;
  return true;
}

bool CIsm2RuntimeDB::GetShapeValue30(uint32_t geometry, uint32_t shape, float out[3]) const {
  const ISM2RUNTIMESHAPE* s = ism2RtGetInstanceShape(Lock(), geometry, shape);
  if (s == nullptr || out == nullptr) return false;
  // The size is taken from the member, so out must have room for the whole array.
  std::memcpy(out, s->values.value30, sizeof s->values.value30);
  return true;
}

uint32_t CIsm2RuntimeDB::GetGeometryCount() const { return ism2RtGetGeometryCount(Lock()); }

uint32_t CIsm2RuntimeDB::GetGeometryShapeCount(uint32_t geometry) const {
  const ISM2RUNTIMEGEOMETRY* g = ism2RtGetGeometry(Lock(), geometry);
  return g != nullptr ? g->shapeCount : 0;
}

const Matrix44* CIsm2RuntimeDB::GetNodeMatrix(const char* node) const { return ism2RtGetNodeMatrix(Lock(), node); }
const Matrix44* CIsm2RuntimeDB::GetNodeMatrixInWorld(const char* node) const {
  return ism2RtGetNodeMatrixInWorld(Lock(), node);
}
bool CIsm2RuntimeDB::GetNodeBaseTrans(const char* node, float out[3]) const {
  return ism2RtGetNodeBaseTranslation(Lock(), node, out);
}
bool CIsm2RuntimeDB::GetNodeBaseRot(const char* node, float out[3]) const {
  return ism2RtGetNodeBaseRotation(Lock(), node, out);
}
bool CIsm2RuntimeDB::GetNodeBaseScale(const char* node, float out[3]) const {
  return ism2RtGetNodeBaseScale(Lock(), node, out);
}
bool CIsm2RuntimeDB::GetNodeAnimTrans(const char* node, float out[3]) const {
  return ism2RtGetNodeAnimTranslation(Lock(), node, out);
}
bool CIsm2RuntimeDB::GetNodeAnimRot(const char* node, float out[3]) const {
  return ism2RtGetNodeAnimRotation(Lock(), node, out);
}
bool CIsm2RuntimeDB::GetNodeAnimScale(const char* node, float out[3]) const {
  return ism2RtGetNodeAnimScale(Lock(), node, out);
}

bool CIsm2RuntimeDB::GetNodeAnimPose(const char* node, float translation[3], float rotation[3], float scale[3]) const {
  if (translation == nullptr || rotation == nullptr || scale == nullptr) return false;
  // Locks once for all three reads, so a dead handle logs a single failure.
  const ISM2RUNTIME* r = Lock();
  // The reads stop at the first failure, so a false result can leave translation or rotation
  // already written. Use the outputs only when this returns true.
  return ism2RtGetNodeAnimTranslation(r, node, translation) && ism2RtGetNodeAnimRotation(r, node, rotation) &&
         ism2RtGetNodeAnimScale(r, node, scale);
}

bool CIsm2RuntimeDB::GetNodeAnimMatrix(const char* node, Matrix44* out) const {
  // The result lands in the scratch matrix first, so the caller's matrix stays unchanged when the
  // lookup fails.
  if (out == nullptr || !ism2RtGetNodeAnimMatrix(Lock(), node, &gCopyOut)) return false;
  *out = gCopyOut;
  return true;
}

bool CIsm2RuntimeDB::GetNodeWorldMatrixTo(const char* node, Matrix44* out) const {
  // A null target skips Lock altogether, so that case returns false without logging.
  const Matrix44* m = out != nullptr ? ism2RtGetNodeWorldMatrix(Lock(), node) : nullptr;
  if (m == nullptr) return false;
  gCopyOut = *m;
  *out = gCopyOut;
  return true;
}

const Matrix44* CIsm2RuntimeDB::GetNodeWorldMatrix(const char* node) const {
  return ism2RtGetNodeWorldMatrix(Lock(), node);
}

namespace {

// Success depends only on the bounds existing; a null min or max is skipped and still returns
// true.
bool boundsOut(const Ism2RtBounds* b, float min[3], float max[3]) {
  if (b == nullptr) return false;
  copy3(min, b->min);
  copy3(max, b->max);
  return true;
}

}  // namespace

bool CIsm2RuntimeDB::GetGeometryBounds(uint32_t geometry, float min[3], float max[3]) const {
  const ISM2RUNTIMEGEOMETRY* g = ism2RtGetGeometry(Lock(), geometry);
  // The null test must precede taking the member's address, because an address formed from a null
  // geometry would not reliably compare as null in boundsOut.
  return boundsOut(g != nullptr ? &g->bounds : nullptr, min, max);
}

bool CIsm2RuntimeDB::GetShapeBounds(uint32_t geometry, uint32_t shape, float min[3], float max[3]) const {
  const ISM2RUNTIMESHAPE* s = ism2RtGetInstanceShape(Lock(), geometry, shape);
  return boundsOut(s != nullptr ? &s->bounds : nullptr, min, max);
}

bool CIsm2RuntimeDB::GetGeometryBoundsAlt(uint32_t geometry, float min[3], float max[3]) const {
  const ISM2RUNTIMEGEOMETRY* g = ism2RtGetGeometry(Lock(), geometry);
  return boundsOut(g != nullptr ? &g->bounds2 : nullptr, min, max);
}

bool CIsm2RuntimeDB::PhysicsStep() { return cePhysicsStep(Lock()); }
bool CIsm2RuntimeDB::PhysicsReset() { return cePhysicsReset(Lock()); }

bool CIsm2RuntimeDB::Attach(CIsm2RuntimeDB* child) {
  ISM2RUNTIME* parent = Lock();
  // The child is locked only once the parent is known to be live, so a dead parent logs one
  // failure, not two. A null child fails without a log line of its own.
  ISM2RUNTIME* c = parent != nullptr && child != nullptr ? child->Lock() : nullptr;
  return c != nullptr && ism2RtAttach(parent, c);
}

bool CIsm2RuntimeDB::Detach(CIsm2RuntimeDB* child) {
  ISM2RUNTIME* parent = Lock();
  // Both handles must still hold live instances, so Detach has to be called before the child's
  // Destroy or Unbind to have any effect.
  ISM2RUNTIME* c = parent != nullptr && child != nullptr ? child->Lock() : nullptr;
  return c != nullptr && ism2RtDetach(parent, c);
}

bool CIsm2RuntimeDB::SetShapeFlagByMaterial(const char* name, uint32_t value) {
  return ism2RtSetShapeFlagByMaterial(Lock(), name, value);
}
uint32_t CIsm2RuntimeDB::GetShapeFlagByMaterial(const char* name) const {
  return ism2RtGetShapeFlagByMaterial(Lock(), name);
}

// ---- Lights ---------------------------------------------------------------------------------------

uint32_t CIsm2RuntimeDB::GetLightCount() const { return ism2RtGetLightCount(Lock()); }

bool CIsm2RuntimeDB::GetLightType(uint32_t light, uint32_t* out) const {
  const Ism2RtLight* l = ism2RtGetLight(Lock(), light);
  if (l == nullptr || out == nullptr) return false;
  *out = l->type;
  return true;
}

bool CIsm2RuntimeDB::SetLightColor(uint32_t light, float r, float g, float b) {
  Ism2RtLight* l = ism2RtGetLight(Lock(), light);
  if (l == nullptr) return false;
  // The pointer leads to the light itself, so the new colour is what GetLightColor reads next.
  l->colour.Set(r, g, b);
  return true;
}

bool CIsm2RuntimeDB::GetLightColor(uint32_t light, float out[3]) const {
  const Ism2RtLight* l = ism2RtGetLight(Lock(), light);
  if (l == nullptr || out == nullptr) return false;
  copy3(out, l->colour);
  return true;
}

bool CIsm2RuntimeDB::SetLightPosition(uint32_t light, float x, float y, float z) {
  Ism2RtLight* l = ism2RtGetLight(Lock(), light);
  if (l == nullptr) return false;
  l->position.Set(x, y, z);
  return true;
}

bool CIsm2RuntimeDB::GetLightPosition(uint32_t light, float out[3]) const {
  const Ism2RtLight* l = ism2RtGetLight(Lock(), light);
  if (l == nullptr || out == nullptr) return false;
  copy3(out, l->position);
  return true;
}

// Reads a different field from the one SetLightDirection writes, so changing the direction leaves
// this value as it was.
bool CIsm2RuntimeDB::GetLightBaseDirection(uint32_t light, float out[3]) const {
  const Ism2RtLight* l = ism2RtGetLight(Lock(), light);
  if (l == nullptr || out == nullptr) return false;
  copy3(out, l->baseDirection);
  return true;
}

bool CIsm2RuntimeDB::SetLightDirection(uint32_t light, float value) {
  Ism2RtLight* l = ism2RtGetLight(Lock(), light);
  if (l == nullptr) return false;
  // One value fills all three components: after a call with 0.5, GetLightDirection returns (0.5,
  // 0.5, 0.5).
  l->direction.Set(value, value, value);
  return true;
}

bool CIsm2RuntimeDB::GetLightDirection(uint32_t light, float out[3]) const {
  const Ism2RtLight* l = ism2RtGetLight(Lock(), light);
  if (l == nullptr || out == nullptr) return false;
  copy3(out, l->direction);
  return true;
}
