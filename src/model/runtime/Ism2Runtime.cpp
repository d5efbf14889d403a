/*
 * Builds a run-time instance over a prepared model image, tears it down again, and answers
 * questions about its placement, nodes, lights and attachments. ism2RtCreate works in dependency
 * order: joint tables, physics, geometries, skin binding, lights, then defaults and the instance's
 * own attachment. From the first allocation on, a failing step hands the half-built instance to
 * ism2RtDestroy, so each builder stores what it allocates where that function finds it. Node
 * queries read the layer records and node matrices in the joint block, then combine them with the
 * world matrix composed from the placement fields. An atomic counter and three result matrices are
 * shared by all instances.
 */
#include "model/runtime/Ism2Runtime.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "model/anim/Ism2Anim.h"
#include "model/runtime/CePhysics.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RtGpu.h"
#include "model/runtime/Ism2RtMemory.h"

namespace {

// Joint records keep their rotations in degrees, and this factor turns them into radians before a
// matrix is built: 90 becomes about 1.5708.
constexpr float kIsm2RuntimeDegrees = 0.017453292f;
constexpr float kPiOver180 = 3.1415927f / 180.0f;

// out = a x b: a acts first.
Matrix44* mul(const Matrix44& a, const Matrix44& b, Matrix44* out) { return b.Multiply(out, a); }

Matrix44 ism2RuntimeIdentity() {
  Matrix44 m;
  mtxIdentity(&m);
  return m;
}

Ism2Block nodeList(Ism2Image model) { return ism2FileFindSection(model, kIsm2SectionNodes); }

// The name is first resolved to its index in the file's string table, and nodes are then searched
// by that index. An unknown name gives an empty block, which callers test for with !node or let
// fail in nodeIndex.
Ism2Block findNode(Ism2Image model, const char* name) {
  const int32_t key = ism2FileFindString(model, name);
  if (key < 0) return Ism2Block{model, 0};
  return ism2NodeListFindNode(nodeList(model), static_cast<uint32_t>(key));
}

// The value of the last item of that kind over all the node's transform lists.
Ism2Block lastItem(Ism2Block node, uint32_t kind) {
  Ism2Block found{node.image, 0};
  const uint32_t children = ism2BlockGetCount(node);
  for (uint32_t i = 0; i < children; ++i) {
    // References to the children start at byte 64 of the node and take 4 bytes each, so child 2 is
    // read at byte 72.
    const Ism2Block list = ism2BlockFollow(node, 64 + 4 * i);
    if (list.kind() != kIsm2KindTransformList) continue;
    // There is no early exit: a later list that holds the item replaces the earlier find.
    if (const Ism2Block item = ism2TransformListFindItem(list, kind)) found = item;
  }
  return found;
}

// ---- Joints ----------------------------------------------------------------------------------------

void freeJoints(ISM2RUNTIMEJOINT* j) {
  if (j == nullptr) return;
  ism2RtFree(j->transposedBind);
  if (j->pptJointTransform_ != nullptr) {
    for (uint32_t k = 0; k < j->layerCount; ++k) ism2RtFree(j->pptJointTransform_[k]);
    ism2RtFree(j->pptJointTransform_);
  }
  // The palette is GPU-visible memory, so it goes back to the GPU allocator through its handle as
  // a deferred free, not through ism2RtFree.
  if (j->paletteMemory != nullptr) ism2RtGetGpu().freeDeferred(j->paletteHandle);
  ism2RtFree(j->pfNodeMatrix_);
  ism2RtFree(j);
}

// Makes one record table per layer, a GPU palette split into three frame slots, and the node
// matrices. With 10 nodes there are 42 rows, so the palette holds 126 matrices and its slots begin
// at rows 0, 42 and 84. On false, the caller must release the instance, which frees whatever was
// made.
bool buildJoints(ISM2RUNTIME* instance, uint32_t n, uint32_t layers) {
  if (n == 0) return false;
  ISM2RUNTIMEJOINT* j = ism2RtNewArray<ISM2RUNTIMEJOINT>(1, "ISM2RUNTIMEJOINT");
  if (j == nullptr) return false;
  // Stored before anything else can fail, so that ism2RtDestroy reaches the block on each later
  // return of false.
  instance->joints = j;
  j->nodeCount = n;
  j->rows = n + kIsm2JointSlack;
  j->pptJointTransform_ = ism2RtNewArray<Ism2NodeTransform*>(layers, "ISM2RUNTIMEJOINT::pptJointTransform_", 16);
  if (j->pptJointTransform_ == nullptr) return false;
  // Set only once the pointer table exists, since freeJoints walks that table up to layerCount.
  j->layerCount = layers;
  for (uint32_t k = 0; k < layers; ++k) {
    Ism2NodeTransform* records =
        ism2RtNewArray<Ism2NodeTransform>(j->rows, "ISM2RUNTIMEJOINT::pptJointTransform_[n]", 128);
    if (records == nullptr) return false;
    j->pptJointTransform_[k] = records;
    // Rows no node reaches stay out of the pose: no slot, no parent, unit scale.
    for (uint32_t r = 0; r < j->rows; ++r) {
      records[r].matrixSlot = -1;
      records[r].parent = -1;
      records[r].scale[0] = records[r].scale[1] = records[r].scale[2] = 1.0f;
    }
    ism2NodeListFillTransforms(nodeList(instance->model), records, j->rows);
    // Slots and parents come from the file and later index these tables, so values out of range
    // become -1 here. With 42 rows a parent of 41 stays, while 42 or -2 turns into -1, meaning no
    // parent.
    for (uint32_t r = 0; r < j->rows; ++r) {
      records[r].matrixSlot = ism2RtCheckSlot(j, records[r].matrixSlot);
      if (records[r].parent < -1 || records[r].parent >= static_cast<int32_t>(j->rows)) records[r].parent = -1;
    }
  }
  // Computed in 64 bits so that the test against UINT32_MAX sees the full size before it is
  // narrowed for allocBuffer.
  const uint64_t paletteBytes = 3ull * j->rows * sizeof(Matrix44);
  if (paletteBytes > UINT32_MAX) return false;
  j->paletteMemory = ism2RtGetGpu().allocBuffer(static_cast<uint32_t>(paletteBytes), &j->paletteHandle);
  if (j->paletteMemory == nullptr) return false;
  std::memset(j->paletteMemory, 0, paletteBytes);
  for (int s = 0; s < kIsm2PaletteSlots; ++s) {
    j->palette[s] = static_cast<Matrix44*>(j->paletteMemory) + static_cast<size_t>(s) * j->rows;
    j->paletteReady[s] = 0;
  }
  j->pfNodeMatrix_ = ism2RtNewArray<Matrix44>(j->rows, "ISM2RUNTIMEJOINT::pfNodeMatrix_", 128);
  return j->pfNodeMatrix_ != nullptr;
}

// Points the joints at a skin's bind matrices and makes their transposes; rows the file does not
// hold get the identity.
bool bindSkin(ISM2RUNTIMEJOINT* j, const uint8_t* bind, uint32_t count) {
  // The joint block holds one set of bind matrices. When several skinned nodes are bound in turn,
  // each call drops the previous transposes and the last skin's set remains.
  ism2RtFree(j->transposedBind);
  j->transposedBind = ism2RtNewArray<Matrix44>(j->nodeCount, "ISM2 BIND POSE TRANSPOSE MATRIX");
  if (j->transposedBind == nullptr) return false;
  // This points into the model image and is not owned, so freeJoints leaves it alone.
  j->bindMatrices = bind;
  j->bindMatrixCount = count;
  if (count < j->nodeCount)
    QV_LOG_DEBUG("ism2: the skin holds %u bind matrices for %u nodes; the rest are the identity", count, j->nodeCount);
  for (uint32_t i = 0; i < j->nodeCount; ++i) {
    if (i >= count) {
      mtxIdentity(&j->transposedBind[i]);
      continue;
    }
    // Copied through a local because the bind data is a plain byte pointer, with no promise of the
    // alignment Matrix44 needs.
    Matrix44 m;
    std::memcpy(&m, bind + 64ull * i, sizeof m);
    mtxTranspose(&j->transposedBind[i], m);
  }
  return true;
}

// ---- Lights ----------------------------------------------------------------------------------------

void freeLights(ISM2RUNTIMELIGHTS* lights) {
  if (lights == nullptr) return;
  ism2RtFree(lights->ptLightBuffer_);
  ism2RtFree(lights);
}

// A parameter that is missing or has no values reads as 0.
float firstValue(Ism2Block light, uint32_t key) {
  uint32_t m = 0;
  const uint8_t* values = ism2LightFindParam(light, key, nullptr, &m);
  float v = 0.0f;
  if (values != nullptr && m > 0) std::memcpy(&v, values, 4);
  return v;
}

// Turns a node and the light it refers to into one record. Position and angles come from the
// node's transform items, the rest from the light's parameters.
void fillLight(Ism2Image model, Ism2Block node, Ism2Block light, Ism2RtLight* r) {
  r->type = light.u32(20);
  r->name = ism2FileGetString(model, node.u32(12));
  // Without a translation item the position is not written and keeps what the record already held.
  if (const Ism2Block t = lastItem(node, kIsm2ItemTranslation)) r->position.Set(t.f32(8), t.f32(12), t.f32(16));
  float angle[3] = {0, 0, 0};
  // The X, Y and Z rotation items have consecutive kinds, so k selects the axis. The angle is read
  // at byte 20 of the item, in degrees, and an absent axis stays at 0.
  for (uint32_t k = 0; k < 3; ++k)
    if (const Ism2Block item = lastItem(node, kIsm2ItemRotateX + k)) angle[k] = item.f32(20) * kPiOver180;
  // With all angles at 0 the direction below comes out as (0, 0, -1). With 90 degrees about X
  // alone, sx is 1 and cx is 0, which gives (0, 1, 0).
  const float sx = std::sin(angle[0]), cx = std::cos(angle[0]);
  const float sy = std::sin(angle[1]), cy = std::cos(angle[1]);
  const float sz = std::sin(angle[2]), cz = std::cos(angle[2]);
  // (0, 0, -1) turned about X, then Y, then Z.
  r->baseDirection.Set(-(cz * sy * cx + sz * sx), -(sz * sy * cx - cz * sx), -cy * cx);
  r->direction = r->baseDirection;
  uint32_t m = 0;
  const uint8_t* colour = ism2LightFindParam(light, 1, nullptr, &m);
  float c[3] = {0, 0, 0};
  // At most three floats are copied. A colour with only two values keeps 0 as its blue, and extra
  // values are ignored.
  if (colour != nullptr) std::memcpy(c, colour, 4ull * (m < 3 ? m : 3));
  r->colour.Set(c[0], c[1], c[2]);
  // The position in this table is the index in values, and the keys are not in rising order: key 7
  // lands in values[3], key 5 in values[4] and key 6 in values[5].
  static constexpr uint32_t kKeys[8] = {2, 3, 4, 7, 5, 6, 8, 10};
  for (int i = 0; i < 8; ++i) r->values[i] = firstValue(light, kKeys[i]);
}

// False when the model has nodes but no lights to give them.
bool buildLights(ISM2RUNTIME* instance) {
  const Ism2Image model = instance->model;
  const Ism2Block nodes = nodeList(model);
  if (!nodes) return true;
  const uint32_t count = ism2FileGetLightCount(model);
  if (count == 0) return false;
  ISM2RUNTIMELIGHTS* lights = ism2RtNewArray<ISM2RUNTIMELIGHTS>(1, "ISM2RUNTIME::ptLights_", 16);
  if (lights == nullptr) return false;
  lights->ptLightBuffer_ = ism2RtNewArray<Ism2RtLight>(count, "ISM2RUNTIME::ptLights_::ptLightBuffer_", 16);
  if (lights->ptLightBuffer_ == nullptr) {
    freeLights(lights);
    return false;
  }
  lights->count = count;
  // Filled from the end, last node and last attachment first, so the records end in node order.
  uint32_t filled = 0;
  // With a count of 3 the first light met goes to record 2, the next to 1 and the last to 0. The
  // filled < count test keeps the index from going below 0 when nodes refer to more lights than
  // the file counts; the references nearest the start of the node list are then left out.
  for (uint32_t i = ism2FileGetNodeCount(model); i-- > 0 && filled < count;) {
    const Ism2Block node = ism2NodeListGetNode(nodes, i);
    for (uint32_t a = ism2NodeGetAttachmentCount(node); a-- > 0 && filled < count;) {
      const Ism2Block attachment = ism2NodeGetAttachment(node, a);
      const Ism2Block light = ism2LightRefGetLight(attachment);
      // Attachments that lead to no light are passed over before filled is raised, so they use up
      // no record.
      if (!light) continue;
      ++filled;
      fillLight(model, node, light, &lights->ptLightBuffer_[count - filled]);
    }
  }
  // Published only when complete; the failure path above frees the block itself, and the instance
  // keeps a null pointer.
  instance->ptLights_ = lights;
  return true;
}

// ---- Creation --------------------------------------------------------------------------------------

void setDefaults(ISM2RUNTIME* r, Ism2Image model) {
  r->model = model;
  r->pivot.Set(0, 0, 0);
  r->position.Set(0, 0, 0);
  r->scale.Set(1, 1, 1);
  r->rotation[0] = r->rotation[1] = r->rotation[2] = r->rotation[3] = 0.0f;
  r->rotationOrder = 1;
  for (float& c : r->colour) c = 1.0f;
  r->rimPower.Set(0.75f, 2.0f, 0.0f);
  r->rimColour.Set(1.0f, 0.0f, 0.0f);
  r->speed = 1.0f;
  r->parent = nullptr;
  r->nextSibling = nullptr;
  r->attachedGeometries = nullptr;
}

void setBounds(Ism2RtBounds* b, float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
  b->min.Set(minX, minY, minZ);
  b->max.Set(maxX, maxY, maxZ);
  b->centre.Set((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, (minZ + maxZ) * 0.5f);
}

// Skinned nodes: the joint block takes the skin's bind matrices, the skin's geometry takes the joint
// block and the springs, and a bound node gives every geometry its box.
bool bindSkinnedNodes(ISM2RUNTIME* instance, const float* bound) {
  const Ism2Image model = instance->model;
  const Ism2Block nodes = nodeList(model);
  for (uint32_t i = 0, n = ism2FileGetNodeCount(model); i < n; ++i) {
    const Ism2Block node = ism2NodeListGetNode(nodes, i);
    const Ism2Block ref = ism2NodeFindSkinnedMeshRef(node);
    // A node that also carries a plain mesh reference is not treated as skinned.
    if (!ref || ism2NodeFindMeshRef(node)) continue;
    if (instance->joints == nullptr) {
      QV_LOG_WARN("ism2: a skinned node without a joint block");
      return false;
    }
    const Ism2Block skin = ism2FileFindSkinOfRef(model, ref);
    const Ism2Block skinMesh = ism2FileGetSkinMeshOfRef(model, ref);
    uint32_t count = 0;
    const uint8_t* bind = ism2SkinGetBindMatrices(skin, &count);
    if (bind == nullptr) {
      QV_LOG_WARN("ism2: skin %u of node %u has no bind matrices; the node is not skinned", ref.u32(12), i);
      continue;
    }
    if (!bindSkin(instance->joints, bind, count)) return false;
    ISM2RUNTIMEGEOMETRIES* g = instance->geometries;
    for (uint32_t k = 0; g != nullptr && k < g->count; ++k) {
      ISM2RUNTIMEGEOMETRY& geometry = g->ptGeometry_[k];
      // Meshes are matched by the number at byte 12 of their blocks, so each geometry made from
      // the skin's mesh gets the joints, not just the first.
      if (skinMesh && geometry.mesh.u32(12) == skinMesh.u32(12)) {
        geometry.joints = instance->joints;
        geometry.physics = instance->ptPhysicsBuffer_;
      }
      // The box is symmetric in X and Z and stands on Y = 0. A bound translation of (5, 18, 6)
      // gives min (-6, 0, -6), max (6, 18, 6) and centre (0, 9, 0). It is applied whether or not
      // the geometry matches the skin, but only when a skinned node was bound.
      if (bound != nullptr)
        setBounds(&geometry.bounds, -bound[2], 0.0f, -bound[2], bound[2], bound[1], bound[2]);
    }
  }
  return true;
}

// ism2RtDestroy empties the instance but leaves its block allocated, so the block is freed
// afterwards.
void releaseInstance(ISM2RUNTIME* instance) {
  ism2RtDestroy(instance);
  ism2RtFree(instance);
}

// Raised at the end of a successful creation and lowered by destruction. Relaxed ordering is
// enough because the number orders no other memory.
std::atomic<uint32_t> gLiveInstances{0};

}  // namespace

// Because null joints also give -1, a caller that sees a slot of 0 or more may dereference joints
// without a separate test.
int32_t ism2RtCheckSlot(const ISM2RUNTIMEJOINT* joints, int32_t slot) {
  return joints != nullptr && slot >= 0 && static_cast<uint32_t>(slot) < joints->rows ? slot : -1;
}

ISM2RUNTIME* ism2RtCreate(Ism2Image model, uint32_t layers, bool grid) {
  if (model.data == nullptr || !ism2FileIsPrepared(model)) return nullptr;
  const char* name = ism2FileGetString(model, 1);
  char tag[128];
  // snprintf cuts a long model name to fit the buffer and still ends it with a zero.
  std::snprintf(tag, sizeof tag, "ISM2RUNTIME[%s]", name != nullptr ? name : "");
  ISM2RUNTIME* instance = ism2RtNewArray<ISM2RUNTIME>(1, tag);
  if (instance == nullptr) return nullptr;
  // Set ahead of setDefaults because the builders called below read the model from the instance.
  instance->model = model;
  instance->renderState = 1;
  instance->stencilReference = 1;
  instance->powerUpRimColour.Set(1.0f, 1.0f, 1.0f);
  instance->powerUpRimPower.Set(1.8f, 0.4f, 1.0f);

  // The bound node gives the skinned geometries' boxes.
  float bound[3];
  bool hasBound = false;
  const Ism2Block nodes = nodeList(model);
  const uint32_t nodeCount = ism2FileGetNodeCount(model);
  for (uint32_t i = 0; i < nodeCount; ++i) {
    const Ism2Block node = ism2NodeListGetNode(nodes, i);
    const char* second = ism2FileGetString(model, node.u32(16));
    // The node is recognised by its second string, at byte 16, not by its name at byte 12. If
    // several nodes match, the last one with a translation counts.
    if (second == nullptr || std::strcmp(second, "BoundNode") != 0) continue;
    if (const Ism2Block t = lastItem(node, kIsm2ItemTranslation)) {
      bound[0] = t.f32(8);
      bound[1] = t.f32(12);
      bound[2] = t.f32(16);
      hasBound = true;
    }
  }

  if (nodeCount > 0) {
    // The node queries blend layers 0 and 1, so at least two are made even when the caller asks
    // for fewer.
    if (!buildJoints(instance, nodeCount, layers < 2 ? 2 : layers)) {
      QV_LOG_WARN("ism2: the joint tables of \"%s\" cannot be made", name != nullptr ? name : "");
      releaseInstance(instance);
      return nullptr;
    }
    instance->ptPhysicsBuffer_ = ism2RtNewArray<CE_PHYSICS_BUFFER>(1, "ISM2RUNTIME::ptPhysicsBuffer_");
    // Running out of memory for the physics block is tolerated and leaves the pointer null,
    // whereas a build that fails ends the creation.
    if (instance->ptPhysicsBuffer_ != nullptr && !cePhysicsBuild(model, instance->ptPhysicsBuffer_)) {
      releaseInstance(instance);
      return nullptr;
    }
  }

  instance->geometries = ism2RtNewArray<ISM2RUNTIMEGEOMETRIES>(1, "ISM2RUNTIMEGEOMETRIES");
  if (instance->geometries == nullptr) {
    releaseInstance(instance);
    return nullptr;
  }
  const Ism2Block meshes = ism2FileFindSection(model, kIsm2SectionMeshes);
  // A model without a mesh section keeps the newly allocated geometry block and goes on.
  if (meshes && !ism2RtBuildGeometries(model, meshes, instance->geometries, grid)) {
    releaseInstance(instance);
    return nullptr;
  }
  if (!bindSkinnedNodes(instance, hasBound ? bound : nullptr)) {
    releaseInstance(instance);
    return nullptr;
  }
  if (buildLights(instance)) QV_LOG_DEBUG("initialize ism2 light infomation.");

  setDefaults(instance, model);
  // Set only after the last step that can fail. ism2RtDestroy lowers the live count just for valid
  // instances, so one released halfway never disturbs it.
  instance->valid = 1;
  gLiveInstances.fetch_add(1, std::memory_order_relaxed);
  // Attaching the instance to itself adds no link to the sibling chain; it only collects its own
  // geometries into attachedGeometries.
  ism2RtAttach(instance, instance);
  return instance;
}

void ism2RtDestroy(ISM2RUNTIME* instance) {
  if (instance == nullptr) return;
  // Only a finished instance was counted; a destroyed one is zero-filled and not counted twice.
  if (instance->valid != 0) gLiveInstances.fetch_sub(1, std::memory_order_relaxed);
  instance->valid = 0;
  // Done while the geometries still exist: detaching walks them to unhook each one from the
  // parent's list, which would otherwise point at freed memory.
  if (instance->parent != nullptr) ism2RtDetach(instance->parent, instance);
  // Whatever is attached to this instance must not keep pointing at it.
  for (ISM2RUNTIME* child = instance->nextSibling; child != nullptr;) {
    // Read before the link is cleared, or the walk would stop at the first child.
    ISM2RUNTIME* next = child->nextSibling;
    child->parent = nullptr;
    child->nextSibling = nullptr;
    child = next;
  }
  instance->nextSibling = nullptr;
  instance->attachedGeometries = nullptr;
  freeLights(instance->ptLights_);
  if (instance->geometries != nullptr) {
    ism2RtReleaseGeometries(instance->geometries);
    ism2RtFree(instance->geometries);
  }
  ism2RtDestroyAnimations(instance);
  if (instance->ptPhysicsBuffer_ != nullptr) {
    cePhysicsRelease(instance->ptPhysicsBuffer_);
    ism2RtFree(instance->ptPhysicsBuffer_);
  }
  freeJoints(instance->joints);
  // Leaves valid at 0 and the pointers null, which is the state the count test at the top relies
  // on when the same block is destroyed again.
  std::memset(static_cast<void*>(instance), 0, sizeof *instance);
}

uint32_t ism2RtLiveCount() { return gLiveInstances.load(std::memory_order_relaxed); }

// ---- Placement -------------------------------------------------------------------------------------

Matrix44* ism2RtRotationMatrix(const ISM2RUNTIME* r, Matrix44* out) {
  const float x = r->rotation[0], y = r->rotation[1], z = r->rotation[2];
  Matrix44 a, b, c, ab;
  switch (r->rotationOrder) {
    case 0:
      return mtxRotationXYZ(out, Vector3{x, y, z});
    case 1:
      // mul lets its first operand act first, so this order turns about Z, then X, then Y.
      mtxRotationZ(&a, z);
      mtxRotationX(&b, x);
      mtxRotationY(&c, y);
      return mul(*mul(a, b, &ab), c, out);
    case 5:
      // This order turns about Y, then Z, then X.
      mtxRotationY(&a, y);
      mtxRotationZ(&b, z);
      mtxRotationX(&c, x);
      return mul(*mul(a, b, &ab), c, out);
    case kIsm2RotationQuaternion:
      return mtxRotationQuaternion(out, Quaternion{x, y, z, r->rotation[3]});
    default:
      return mtxIdentity(out);
  }
}

bool ism2RtGetWorldMatrix(const ISM2RUNTIME* r, Matrix44* out) {
  if (r == nullptr || out == nullptr) return false;
  // In this mode the stored matrix replaces the whole composition, so pivot, scale, rotation and
  // position have no effect.
  if (r->matrixMode == kIsm2MatrixModeGiven) {
    *out = r->givenWorldMatrix;
    return true;
  }
  Matrix44 pivot, scale, rotation, position, m;
  pivot.SetTranslation(r->pivot);
  mtxScaling(&scale, r->scale);
  ism2RtRotationMatrix(r, &rotation);
  position.SetTranslation(r->position);
  // The pivot is added first and is therefore scaled and rotated as well. With pivot (1, 0, 0),
  // scale 2, no rotation and position (10, 0, 0), the origin moves to 1, then 2, then 12 on X.
  mul(pivot, scale, &m);
  // Here m is both operand and result, so Multiply has to cope with its output overlapping an
  // input.
  mul(m, rotation, &m);
  mul(m, position, out);
  return true;
}

// The four rotation fields change meaning here from angles to quaternion parts. The order must
// change with them, or ism2RtRotationMatrix would read the parts as radians.
bool ism2RtSetRotationMatrix(ISM2RUNTIME* r, const Matrix44& m) {
  if (r == nullptr) return false;
  Quaternion q;
  quatFromMatrix(&q, m);
  r->rotation[0] = q.x;
  r->rotation[1] = q.y;
  r->rotation[2] = q.z;
  r->rotation[3] = q.w;
  r->rotationOrder = kIsm2RotationQuaternion;
  return true;
}

bool ism2RtSetRotation(ISM2RUNTIME* r, float x, float y, float z) {
  // With the quaternion order the first three fields are x, y and z of a quaternion; writing
  // angles over them would leave it inconsistent with its w.
  if (r == nullptr || r->rotationOrder == kIsm2RotationQuaternion) return false;
  r->rotation[0] = x;
  r->rotation[1] = y;
  r->rotation[2] = z;
  return true;
}

// The sums are not wrapped to one turn, so repeated calls let the angles grow.
bool ism2RtAddRotation(ISM2RUNTIME* r, float dx, float dy, float dz) {
  if (r == nullptr || r->rotationOrder == kIsm2RotationQuaternion) return false;
  r->rotation[0] += dx;
  r->rotation[1] += dy;
  r->rotation[2] += dz;
  return true;
}

// ---- Nodes -----------------------------------------------------------------------------------------

namespace {

// One result buffer per query kind. The in-world query can thus read its operand from gNodeBase
// while it writes gNodeInWorld.
Matrix44 gNodeBase, gNodeInWorld, gNodeWorld;

float layerWeight(const ISM2RUNTIME* r, uint32_t layer) { return ism2RtGetLayerWeight(r, layer); }

// The row is taken from byte 52 of the node's block and checked against the table size on each
// call; -1 stands for no usable row.
int32_t nodeIndex(const ISM2RUNTIMEJOINT* j, Ism2Block node) {
  const uint32_t index = node.u32(52);
  return j != nullptr && node && index < j->rows ? static_cast<int32_t>(index) : -1;
}

// Takes the finished matrix when the node has a slot. Otherwise it blends the records of layers 1
// and 0 and composes scale, rotation, translation and the parent's matrix, in that order.
bool animatedMatrix(const ISM2RUNTIME* r, Ism2Block node, Matrix44* out) {
  const ISM2RUNTIMEJOINT* j = r->joints;
  const Ism2NodeTransform* base = ism2RtGetNodeRecord(r, node, 0);
  if (base == nullptr) return false;
  const int32_t slot = ism2RtCheckSlot(j, base->matrixSlot);
  if (slot >= 0) {
    *out = j->pfNodeMatrix_[slot];
    return true;
  }
  Matrix44 parent = ism2RuntimeIdentity();
  if (base->parent >= 0 && static_cast<uint32_t>(base->parent) < j->rows) {
    const int32_t parentSlot = ism2RtCheckSlot(j, j->pptJointTransform_[0][base->parent].matrixSlot);
    // A parent that has no slot itself leaves the identity in place; the search does not continue
    // to higher ancestors.
    if (parentSlot >= 0) parent = j->pfNodeMatrix_[parentSlot];
  }
  float t[3] = {0, 0, 0}, rot[3] = {0, 0, 0}, s[3] = {0, 0, 0};
  bool contributed = false;
  for (uint32_t layer = 2; layer-- > 0;) {
    const float w = layerWeight(r, layer);
    const Ism2NodeTransform* rec = ism2RtGetNodeRecord(r, node, layer);
    // Written as a negated comparison so that a NaN weight is skipped too.
    if (rec == nullptr || !(w > 0.0f)) continue;
    for (int k = 0; k < 3; ++k) {
      // With weight 0.25 on layer 1 and 0.75 on layer 0, translations of 4 and 8 give 1 + 6 = 7.
      // The sums are not divided by the total weight.
      t[k] += rec->translation[k] * w;
      rot[k] += rec->rotation[k] * w;
      s[k] += rec->scale[k] * w;
    }
    contributed = true;
  }
  // If no layer has a positive weight the sums are still 0, and a zero scale would collapse the
  // node, so layer 0's record is used unweighted.
  if (!contributed) {
    std::memcpy(t, base->translation, sizeof t);
    std::memcpy(rot, base->rotation, sizeof rot);
    std::memcpy(s, base->scale, sizeof s);
  }
  Matrix44 scale, rotation, translation, m;
  mtxScaling(&scale, Vector3{s[0], s[1], s[2]});
  mtxRotationXYZ(&rotation, Vector3{rot[0] * kIsm2RuntimeDegrees, rot[1] * kIsm2RuntimeDegrees, rot[2] * kIsm2RuntimeDegrees});
  translation.SetTranslation(Vector3{t[0], t[1], t[2]});
  mul(scale, rotation, &m);
  mul(m, translation, &m);
  mul(m, parent, out);
  return true;
}

enum class Part { Translation, Rotation, Scale };

// Unlike animatedMatrix, this counts a layer even at weight 0, so the result can be all zeros and
// still be true. Rotations stay in degrees. Without a record, out is left untouched.
bool weightedPart(const ISM2RUNTIME* r, const char* name, Part part, float out[3]) {
  if (r == nullptr || out == nullptr) return false;
  const Ism2Block node = findNode(r->model, name);
  float sum[3] = {0, 0, 0};
  bool any = false;
  for (uint32_t layer = 2; layer-- > 0;) {
    const Ism2NodeTransform* rec = ism2RtGetNodeRecord(r, node, layer);
    if (rec == nullptr) continue;
    const float w = layerWeight(r, layer);
    const float* v = part == Part::Translation ? rec->translation : part == Part::Rotation ? rec->rotation : rec->scale;
    for (int k = 0; k < 3; ++k) sum[k] += v[k] * w;
    any = true;
  }
  if (any) std::memcpy(out, sum, sizeof sum);
  return any;
}

bool baseItem(const ISM2RUNTIME* r, const char* name, uint32_t kind, float out[3]) {
  if (r == nullptr || out == nullptr) return false;
  const Ism2Block node = findNode(r->model, name);
  if (!node) return false;
  // The X rotation kind stands for all three axes here, and a kind that is neither rotation nor
  // translation is read as scale.
  if (kind == kIsm2ItemRotateX) return ism2NodeGetRotation(node, out);
  return kind == kIsm2ItemTranslation ? ism2NodeGetTranslation(node, out) : ism2NodeGetScale(node, out);
}

}  // namespace

// The pointer leads into the live layer table, so writing through it changes the pose. An empty
// node block gives null by way of nodeIndex.
Ism2NodeTransform* ism2RtGetNodeRecord(const ISM2RUNTIME* r, Ism2Block node, uint32_t layer) {
  if (r == nullptr || r->joints == nullptr || layer >= r->joints->layerCount) return nullptr;
  const int32_t index = nodeIndex(r->joints, node);
  return index < 0 ? nullptr : &r->joints->pptJointTransform_[layer][index];
}

const Matrix44* ism2RtGetNodeMatrix(const ISM2RUNTIME* r, const char* name) {
  if (r == nullptr) return nullptr;
  const Ism2Block node = findNode(r->model, name);
  if (!node) return nullptr;
  mtxIdentity(&gNodeBase);
  ism2NodeGetLocalMatrix(node, &gNodeBase);
  const ISM2RUNTIMEGEOMETRY* first = ism2RtGetGeometry(r, 0);
  // Only geometry 0 decides whether the animated matrix is used. Without joints there, the slot
  // check gives -1 and j is never dereferenced.
  const ISM2RUNTIMEJOINT* j = first != nullptr ? first->joints : nullptr;
  const int32_t slot = ism2RtCheckSlot(j, node.i32(44));
  // The result is either an entry of the instance's own table, which lasts only as long as its
  // joints, or the shared buffer.
  return slot >= 0 ? &j->pfNodeMatrix_[slot] : &gNodeBase;
}

const Matrix44* ism2RtGetNodeMatrixInWorld(const ISM2RUNTIME* r, const char* name) {
  const Matrix44* m = ism2RtGetNodeMatrix(r, name);
  if (m == nullptr) return nullptr;
  Matrix44 world;
  // The result needs no test, since a null instance has already returned above.
  ism2RtGetWorldMatrix(r, &world);
  return mul(*m, world, &gNodeInWorld);
}

// Unlike ism2RtGetNodeMatrixInWorld, this goes through the layer records, so it does not depend on
// geometry 0 being skinned and blends a pose for nodes without a slot.
const Matrix44* ism2RtGetNodeWorldMatrix(const ISM2RUNTIME* r, const char* name) {
  Matrix44 m;
  if (!ism2RtGetNodeAnimMatrix(r, name, &m)) return nullptr;
  Matrix44 world;
  ism2RtGetWorldMatrix(r, &world);
  return mul(m, world, &gNodeWorld);
}

bool ism2RtGetNodeAnimMatrix(const ISM2RUNTIME* r, const char* name, Matrix44* out) {
  if (r == nullptr || out == nullptr) return false;
  return animatedMatrix(r, findNode(r->model, name), out);
}

bool ism2RtGetNodeBaseTranslation(const ISM2RUNTIME* r, const char* node, float out[3]) {
  return baseItem(r, node, kIsm2ItemTranslation, out);
}
bool ism2RtGetNodeBaseRotation(const ISM2RUNTIME* r, const char* node, float out[3]) {
  return baseItem(r, node, kIsm2ItemRotateX, out);
}
bool ism2RtGetNodeBaseScale(const ISM2RUNTIME* r, const char* node, float out[3]) {
  return baseItem(r, node, kIsm2ItemScale, out);
}
bool ism2RtGetNodeAnimTranslation(const ISM2RUNTIME* r, const char* node, float out[3]) {
  return weightedPart(r, node, Part::Translation, out);
}
bool ism2RtGetNodeAnimRotation(const ISM2RUNTIME* r, const char* node, float out[3]) {
  return weightedPart(r, node, Part::Rotation, out);
}
bool ism2RtGetNodeAnimScale(const ISM2RUNTIME* r, const char* node, float out[3]) {
  return weightedPart(r, node, Part::Scale, out);
}

// ---- Lights ----------------------------------------------------------------------------------------

uint32_t ism2RtGetLightCount(const ISM2RUNTIME* r) {
  return r != nullptr && r->ptLights_ != nullptr ? r->ptLights_->count : 0;
}

Ism2RtLight* ism2RtGetLight(const ISM2RUNTIME* r, uint32_t i) {
  // A null instance or one without lights counts 0, so no index passes and r is not dereferenced.
  return i < ism2RtGetLightCount(r) ? &r->ptLights_->ptLightBuffer_[i] : nullptr;
}

// ---- Attachment chain ------------------------------------------------------------------------------

namespace {

// Adds the child's geometries to the parent's list, or takes them out. The list runs through the
// geometries' own nextAttached fields, so nothing is allocated.
void collectAttachedGeometries(ISM2RUNTIME* parent, ISM2RUNTIME* child, bool add) {
  const ISM2RUNTIMEGEOMETRIES* g = child->geometries;
  for (uint32_t i = 0; g != nullptr && i < g->count; ++i) {
    ISM2RUNTIMEGEOMETRY* geometry = &g->ptGeometry_[i];
    if (geometry->attachedRecord == nullptr) continue;
    // Walking with a pointer to the link makes the head an ordinary case: removing the first of A
    // and B writes B straight into attachedGeometries. The walk ends at a match or at the closing
    // null, so adding an entry twice does nothing.
    ISM2RUNTIMEGEOMETRY** link = &parent->attachedGeometries;
    while (*link != nullptr && *link != geometry) link = &(*link)->nextAttached;
    if (add && *link == nullptr) {
      *link = geometry;
      geometry->nextAttached = nullptr;
    } else if (!add && *link == geometry) {
      *link = geometry->nextAttached;
      geometry->nextAttached = nullptr;
    }
  }
}

}  // namespace

bool ism2RtAttach(ISM2RUNTIME* parent, ISM2RUNTIME* child) {
  if (parent == nullptr || child == nullptr) return false;
  // A child that already has a parent is not moved. The call succeeds without any change if it is
  // the same parent and fails otherwise, so the child must be detached first.
  if (child->parent != nullptr) return child->parent == parent;
  if (child != parent) {
    // New children go to the end, which keeps the numbering of ism2RtGetAttached in order of
    // attachment.
    ISM2RUNTIME* last = parent;
    while (last->nextSibling != nullptr) last = last->nextSibling;
    last->nextSibling = child;
    child->nextSibling = nullptr;
    child->parent = parent;
  }
  collectAttachedGeometries(parent, child, true);
  return true;
}

bool ism2RtDetach(ISM2RUNTIME* parent, ISM2RUNTIME* child) {
  if (parent == nullptr || child == nullptr) return false;
  // An instance attached to itself has no sibling link or parent to undo, only its collected
  // geometries.
  if (child == parent) {
    collectAttachedGeometries(parent, child, false);
    return true;
  }
  if (child->parent != parent) return false;
  // The walk starts at the parent because the first attached child hangs on the parent's own
  // nextSibling; it looks for the link before the child.
  for (ISM2RUNTIME* link = parent; link != nullptr; link = link->nextSibling) {
    if (link->nextSibling != child) continue;
    link->nextSibling = child->nextSibling;
    break;
  }
  child->nextSibling = nullptr;
  child->parent = nullptr;
  collectAttachedGeometries(parent, child, false);
  return true;
}

ISM2RUNTIME* ism2RtGetAttached(const ISM2RUNTIME* parent, uint32_t n) {
  ISM2RUNTIME* link = parent != nullptr ? parent->nextSibling : nullptr;
  // For n = 2 this takes two steps beyond the first attached instance, and a chain that ends
  // sooner gives null.
  for (; link != nullptr && n > 0; --n) link = link->nextSibling;
  return link;
}

// ---- Render values ---------------------------------------------------------------------------------

bool ism2RtSetColour(ISM2RUNTIME* r, float red, float green, float blue, float alpha) {
  if (r == nullptr) return false;
  r->colour[0] = red;
  r->colour[1] = green;
  r->colour[2] = blue;
  r->colour[3] = alpha;
  return true;
}

bool ism2RtSetShadowColour(ISM2RUNTIME* r, float red, float green, float blue) {
  if (r == nullptr) return false;
  r->shadowColour.Set(red, green, blue);
  return true;
}

bool ism2RtSetShadowPowerComplement(ISM2RUNTIME* r, float value) {
  if (r == nullptr) return false;
  r->shadowPowerComplement = value;
  return true;
}

// Changes only the instance's ordinary rim value; powerUpRimPower keeps what creation gave it.
bool ism2RtSetRimPower(ISM2RUNTIME* r, float x, float y, float z) {
  if (r == nullptr) return false;
  r->rimPower.Set(x, y, z);
  return true;
}

bool ism2RtSetRimColour(ISM2RUNTIME* r, float red, float green, float blue) {
  if (r == nullptr) return false;
  r->rimColour.Set(red, green, blue);
  return true;
}

void ism2RtResetFrameWork(ISM2RUNTIME* r) {
  if (r == nullptr) return;
  r->frame.words[0] = r->frame.words[1] = r->frame.words[2] = 0;
  // The flags restart at 1 while the other fields restart at 0, so zero-filling the structure
  // would not be an equal reset.
  r->frame.flags[0] = r->frame.flags[1] = 1;
  r->frame.half = 0;
}
