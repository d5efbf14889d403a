// Joint transforms and the queries over a work's joints and ancestors.

#include "script/work/JsTransform.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "script/work/JsInternal.h"

namespace {

// Parent links and states are read by the joint-run workers while another evaluation may cut a link,
// so they are touched through atomic views (plain moves on this machine).
int32_t loadParent(const JsWork* w) {
  // The cast is needed because the atomic view takes a non-const reference; nothing is written.
  // Relaxed order is enough for reading the link by itself.
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(w->parent)).load(std::memory_order_relaxed);
}

// Evaluations that cut the same link store the same -1, so it does not matter which comes first.
void cutParent(JsWork* w) { std::atomic_ref<int32_t>(w->parent).store(-1, std::memory_order_relaxed); }

bool liveAncestor(int32_t p) {
  // The index is checked first because it is used to reach into the pool on the next line.
  if (!jsValidWork(p)) return false;
  return std::atomic_ref<int32_t>(gJs.works[p].state).load(std::memory_order_relaxed) != 0;
}

// Out-of-range joints go to the nearest end: -1 becomes 0 and kJsJointCount becomes the last
// joint.
int32_t clampJoint(int32_t j) { return j < 0 ? 0 : (j >= kJsJointCount ? kJsJointCount - 1 : j); }

// Rows 0..2 of S x Rz x Rx x Ry, skipping nothing (a zero angle is an exact identity factor).
void composeRows(float out[3][3], const Vector3& r, const Vector3& s) {
  const float cx = std::cos(r.x), sx = std::sin(r.x);
  const float cy = std::cos(r.y), sy = std::sin(r.y);
  const float cz = std::cos(r.z), sz = std::sin(r.z);
  // Scale comes first in the product, so each row is multiplied by one scale component. With a yaw
  // of a alone and unit scale, the rows are (cos a, 0, -sin a), (0, 1, 0) and (sin a, 0, cos a).
  out[0][0] = (cz * cy + sz * sx * sy) * s.x;
  out[0][1] = (sz * cx) * s.x;
  out[0][2] = (sz * sx * cy - cz * sy) * s.x;
  out[1][0] = (cz * sx * sy - sz * cy) * s.y;
  out[1][1] = (cz * cx) * s.y;
  out[1][2] = (sz * sy + cz * sx * cy) * s.y;
  out[2][0] = (cx * sy) * s.z;
  out[2][1] = (-sx) * s.z;
  out[2][2] = (cx * cy) * s.z;
}

void setAffine(Matrix44* out, const float r[3][3], const Vector3& t) {
  for (int i = 0; i < 3; ++i) {
    out->m[i][0] = r[i][0];
    out->m[i][1] = r[i][1];
    out->m[i][2] = r[i][2];
    out->m[i][3] = 0.0f;
  }
  // Translation sits in the bottom row: points are row vectors, and a child's matrix multiplies
  // its parent's from the left.
  out->m[3][0] = t.x;
  out->m[3][1] = t.y;
  out->m[3][2] = t.z;
  out->m[3][3] = 1.0f;
}

// out = local x in, where local is the affine matrix (r, t).
void applyLocal(Matrix44* out, const float r[3][3], const Vector3& t, const Matrix44& in) {
  // The product is built aside because callers pass the same matrix as out and in.
  Matrix44 p;
  for (int c = 0; c < 4; ++c) {
    const float a = in.m[0][c], b = in.m[1][c], d = in.m[2][c];
    p.m[0][c] = r[0][0] * a + r[0][1] * b + r[0][2] * d;
    p.m[1][c] = r[1][0] * a + r[1][1] * b + r[1][2] * d;
    p.m[2][c] = r[2][0] * a + r[2][1] * b + r[2][2] * d;
    p.m[3][c] = t.x * a + t.y * b + t.z * d + in.m[3][c];
  }
  *out = p;
}

bool isUnit(const Vector3& v) { return v.x == 1.0f && v.y == 1.0f && v.z == 1.0f; }
bool isZero(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

Vector3 mul(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
Vector3 add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Fills out with the parent's full matrix by recursion, then applies the work's own joints 0 to n
// on top. Unlike JS_WorkBaseTransform, it passes the options on to the ancestors' joints and can
// continue from a root into the work that root inherits from. The depth limit ends overlong or
// circular chains, and the level that reaches it starts from identity.
void evalDeep(uint32_t options, JsWork* w, int32_t n, Matrix44* out, int32_t depth) {
  mtxIdentity(out);
  if (depth < kJsMaxChainPairs) {
    const int32_t p = loadParent(w);
    // After the cut, p still holds the old index, so the next test fails too and a work with a
    // dead parent falls back to its root.
    if (p >= 0 && !liveAncestor(p)) cutParent(w);
    if (p >= 0 && liveAncestor(p)) {
      evalDeep(options, &gJs.works[p], clampJoint(w->parentJoint), out, depth + 1);
    } else if ((options & kJsEvalRoot) != 0 && w->root != nullptr) {
      const JsWorkRoot* root = w->root;
      if (root->inheritWork != nullptr && jsLive(root->inheritWork)) {
        // The inherited work replaces the root's own matrix instead of combining with it.
        evalDeep(options, root->inheritWork, clampJoint(root->inheritJoint), out, depth + 1);
      } else if ((options & (kJsEvalNoTranslate | kJsEvalNoScale)) != 0 && (root->flags & 1) != 0) {
        const Vector3 t = (options & kJsEvalNoTranslate) != 0 ? Vector3{0, 0, 0} : root->position;
        const Vector3 s = (options & kJsEvalNoScale) != 0 ? Vector3{1, 1, 1} : root->scale;
        jsComposeTRS(out, t, root->rotation, s);
      } else {
        *out = root->matrix;
      }
    }
  }
  for (int32_t i = 0; i <= clampJoint(n); ++i) JS_JointLocalApply(w, i, out, out, options);
}

}  // namespace

void JS_WorkRootInit(JsWorkRoot* root) {
  if (root == nullptr) return;
  std::memset(static_cast<void*>(root), 0, sizeof *root);
  mtxIdentity(&root->matrix);
  root->scale = {1, 1, 1};
  root->colour = {1, 1, 1};
  root->alpha = 1;
  root->flags = 1;
  root->speed = 1;
  root->renderOverride = kJsRenderFlagsDefault;
  // The zero fill would make these name work 0, a valid index, so the empty child list needs -1.
  root->firstChild = root->lastChild = -1;
}

void JS_WorkRootSetMatrix(JsWorkRoot* root, const Matrix44& matrix) {
  if (root == nullptr) return;
  root->matrix = matrix;
  // Position, rotation and scale no longer describe the matrix, and clearing the bit keeps
  // evalDeep from rebuilding it out of them.
  root->flags &= ~1u;
}

void JS_WorkRootCompose(JsWorkRoot* root, const Vector3& position, const Vector3& rotation, const Vector3& scale) {
  if (root == nullptr) return;
  root->position = position;
  root->rotation = rotation;
  root->scale = scale;
  jsComposeTRS(&root->matrix, position, rotation, scale);
  root->flags |= 1u;
}

Matrix44* jsComposeTRS(Matrix44* out, const Vector3& t, const Vector3& r, const Vector3& s) {
  float rows[3][3];
  composeRows(rows, r, s);
  setAffine(out, rows, t);
  return out;
}

// Gives the space in which the work's own joints are applied: the root, if asked for, then the
// ancestors' joints. The walk gathers pairs from the nearest ancestor outward, and the second loop
// applies them in reverse. For a work on joint 1 of P, with P on joint 0 of G, the pairs are P1,
// P0, G0 and are applied as G0, P0, P1.
void JS_WorkBaseTransform(uint32_t options, JsWork* work, Matrix44* out, float* colour, float* alpha, float* texOffset) {
  float c[3] = {1, 1, 1};
  float a = 1;
  float t[2] = {0, 0};
  if ((options & kJsEvalRoot) != 0 && work->root != nullptr) {
    const JsWorkRoot* root = work->root;
    c[0] = root->colour.x, c[1] = root->colour.y, c[2] = root->colour.z;
    a = root->alpha;
    t[0] = root->texOffset[0], t[1] = root->texOffset[1];
    *out = root->matrix;
  } else {
    mtxIdentity(out);
  }
  struct Pair {
    const JsWork* work;
    int32_t joint;
  };
  Pair pairs[kJsMaxChainPairs];
  int32_t count = 0;
  JsWork* child = work;
  for (int32_t p = loadParent(child); p >= 0 && count < kJsMaxChainPairs; p = loadParent(child)) {
    if (!liveAncestor(p)) {
      cutParent(child);
      mtxIdentity(out);
      // With count at -1 the loop below does nothing: a dead ancestor anywhere in the chain leaves
      // an identity matrix, while colour, alpha and texture offset keep the root's values.
      count = -1;
      break;
    }
    JsWork* ancestor = &gJs.works[p];
    // When the pair limit is reached, the nearest joints are already stored, so the outermost ones
    // are left out.
    for (int32_t j = clampJoint(child->parentJoint); j >= 0 && count < kJsMaxChainPairs; --j) pairs[count++] = {ancestor, j};
    child = ancestor;
  }
  for (int32_t i = count - 1; i >= 0; --i) {
    const JsJoint& joint = pairs[i].work->joints[pairs[i].joint];
    // Options are 0, so ancestors contribute scale and translation in full even when the caller
    // asked to leave them out.
    JS_JointLocalApply(pairs[i].work, pairs[i].joint, out, out, 0);
    c[0] *= joint.colour.x, c[1] *= joint.colour.y, c[2] *= joint.colour.z;
    a *= joint.alpha;
    t[0] += joint.texOffset[0], t[1] += joint.texOffset[1];
  }
  if (colour != nullptr) std::memcpy(colour, c, sizeof c);
  if (alpha != nullptr) *alpha = a;
  if (texOffset != nullptr) std::memcpy(texOffset, t, sizeof t);
}

// Applies joint n to in and writes out; both may be the same matrix. A normal joint multiplies its
// local transform onto in. The other modes build a new matrix from the joints' angles and scales,
// and take just the translation from in. A bad index or unknown mode leaves out untouched.
void JS_JointLocalApply(const JsWork* work, int32_t n, const Matrix44* in, Matrix44* out, uint32_t options) {
  if (n < 0 || n >= kJsJointCount) return;
  const JsJoint& j = work->joints[n];
  const bool noScale = (options & kJsEvalNoScale) != 0;
  const bool noTranslate = (options & kJsEvalNoTranslate) != 0;
  if (j.mode == kJsJointNormal) {
    const bool useScale = !noScale && !isUnit(j.scale);
    const bool useTranslate = !noTranslate && !isZero(j.position);
    // An identity joint needs no trigonometry, but a separate out still has to receive the matrix.
    if (!useScale && !useTranslate && isZero(j.rotation)) {
      if (out != in) *out = *in;
      return;
    }
    float rows[3][3];
    composeRows(rows, j.rotation, useScale ? j.scale : Vector3{1, 1, 1});
    applyLocal(out, rows, useTranslate ? j.position : Vector3{0, 0, 0}, *in);
    return;
  }
  if (j.mode > kJsJointFaceCamera || j.mode < 0) return;

  // The rotation and scale inside in are thrown away by these modes, so both are gathered again
  // from joints 0 to n.
  Vector3 scale{1, 1, 1};
  Vector3 sum{0, 0, 0};
  for (int32_t i = 0; i <= n; ++i) {
    scale = mul(scale, work->joints[i].scale);
    sum = add(sum, work->joints[i].rotation);
  }
  const Vector3 inT = {in->m[3][0], in->m[3][1], in->m[3][2]};
  // The joint's position is added along the axes of the outer space, not turned or scaled by the
  // parents. Without translation, the one from in is dropped as well.
  const Vector3 t = noTranslate ? Vector3{0, 0, 0} : add(j.position, inT);
  Vector3 angles = j.rotation;
  // A position-only joint keeps its own rotation, not the sum, and does not take the root's scale.
  if (j.mode != kJsJointPositionOnly) {
    if (work->root != nullptr) scale = mul(scale, jsMatrixRowLengths(work->root->matrix));
    const Vector3& cam = gJs.cameraAngles;
    angles = sum;
    if (j.mode == kJsJointBillboard) {
      // Axis bits 1, 2 and 4 let x, y and z follow the camera; an axis without its bit keeps the
      // summed joint angle. Roll adds the sum to the camera's angle, so a billboard can still
      // spin.
      angles.z = (j.axes & 4) != 0 ? cam.z + sum.z : sum.z;
      angles.x = (j.axes & 1) != 0 ? cam.x : sum.x;
      angles.y = (j.axes & 2) != 0 ? cam.y : sum.y;
    } else if (j.mode == kJsJointUpright) {
      angles.y = (j.axes & 2) != 0 ? cam.y : sum.y;
    } else {
      Vector3 py;
      JS_AnglesToPoint(gJs.cameraPosition, inT, &py);
      // Pitch is negated because a positive x angle tips the z row down. For a camera at (0, 1, 1)
      // from the joint, the pitch is 45 degrees, x becomes -45, and the z row (0, 0.71, 0.71)
      // points at the camera.
      angles.x = (j.axes & 1) != 0 ? -py.x : sum.x;
      angles.y = (j.axes & 2) != 0 ? py.y : sum.y;
    }
  }
  jsComposeTRS(out, t, angles, noScale ? Vector3{1, 1, 1} : scale);
}

// The scale and translation options act on the work's own joints here; JS_WorkEvalJointsDeep
// carries them up the chain.
void JS_WorkEvalJoints(uint32_t options, JsWork* work, int32_t n, Matrix44* out) {
  JS_WorkBaseTransform(options, work, out, nullptr, nullptr, nullptr);
  for (int32_t i = 0; i <= clampJoint(n); ++i) JS_JointLocalApply(work, i, out, out, options);
}

void JS_WorkEvalJointsDeep(uint32_t options, JsWork* work, int32_t n, Matrix44* out) {
  evalDeep(options, work, n, out, 0);
}

void JS_WorkJointPosition(uint32_t options, JsWork* work, int32_t n, float* x, float* y, float* z) {
  Matrix44 m;
  JS_WorkEvalJoints(options, work, n, &m);
  if (x != nullptr) *x = m.m[3][0];
  if (y != nullptr) *y = m.m[3][1];
  if (z != nullptr) *z = m.m[3][2];
}

Vector3 JS_JointsRotation(const JsWork* work, int32_t n) {
  Vector3 sum{0, 0, 0};
  for (int32_t i = 0; i <= clampJoint(n); ++i) {
    const JsJoint& j = work->joints[i];
    // A joint that is not normal ignores the rotation before it, so the sum restarts there: normal
    // 10, billboard 5, normal 3 gives 8 degrees.
    sum = j.mode != kJsJointNormal ? j.rotation : add(sum, j.rotation);
  }
  return sum;
}

Vector3 JS_JointsScale(const JsWork* work, int32_t n) {
  Vector3 s{1, 1, 1};
  for (int32_t i = 0; i <= clampJoint(n); ++i) s = mul(s, work->joints[i].scale);
  return s;
}

void JS_JointsColour(const JsWork* work, int32_t n, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 1;
  for (int32_t i = 0; i <= clampJoint(n); ++i) {
    const JsJoint& j = work->joints[i];
    out[0] *= j.colour.x, out[1] *= j.colour.y, out[2] *= j.colour.z, out[3] *= j.alpha;
  }
}

void JS_JointsTexOffset(const JsWork* work, int32_t n, float out[2]) {
  out[0] = out[1] = 0;
  for (int32_t i = 0; i <= clampJoint(n); ++i) out[0] += work->joints[i].texOffset[0], out[1] += work->joints[i].texOffset[1];
}

void JS_JointsRotationScale(const JsWork* work, int32_t n, Vector3* rotation, Vector3* scale) {
  if (rotation != nullptr) *rotation = JS_JointsRotation(work, n);
  if (scale != nullptr) *scale = JS_JointsScale(work, n);
}

namespace {

// Visits the ancestors' joints outward; a free ancestor cuts the link and ends the walk.
template <typename Visit>
void walkAncestors(JsWork* work, Visit visit) {
  JsWork* child = work;
  // The limit counts ancestors here, not joints as in JS_WorkBaseTransform, and it also ends a
  // chain that loops back on itself.
  for (int32_t steps = 0; steps < kJsMaxChainPairs; ++steps) {
    const int32_t p = loadParent(child);
    if (p < 0) return;
    if (!liveAncestor(p)) {
      cutParent(child);
      return;
    }
    JsWork* ancestor = &gJs.works[p];
    for (int32_t j = clampJoint(child->parentJoint); j >= 0; --j) visit(ancestor->joints[j]);
    child = ancestor;
  }
}

}  // namespace

Vector3 JS_ParentRotation(JsWork* work) {
  Vector3 total{0, 0, 0};
  walkAncestors(work, [&](const JsJoint& j) { total = j.mode != kJsJointNormal ? j.rotation : add(total, j.rotation); });
  return total;
}

Vector3 JS_ParentScale(JsWork* work) {
  Vector3 total{1, 1, 1};
  walkAncestors(work, [&](const JsJoint& j) { total = mul(total, j.scale); });
  return total;
}

void JS_ParentColour(JsWork* work, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 1;
  walkAncestors(work, [&](const JsJoint& j) {
    out[0] *= j.colour.x, out[1] *= j.colour.y, out[2] *= j.colour.z, out[3] *= j.alpha;
  });
}

// Gives the angles that look from b towards a. Equal points have no direction, so the angles are
// zero and the result is 1 instead of 0.
int32_t JS_AnglesToPoint(const Vector3& a, const Vector3& b, Vector3* out) {
  if (a.x == b.x && a.y == b.y && a.z == b.z) {
    *out = {0, 0, 0};
    return 1;
  }
  return JS_AnglesFromVector(a.x - b.x, a.y - b.y, a.z - b.z, out);
}

int32_t JS_AnglesFromVector(float dx, float dy, float dz, Vector3* out) {
  // Yaw is 0 along +z and 90 degrees along +x.
  const float yaw = std::atan2(dx, dz);
  // The second argument is the horizontal distance: for dx = 3 and dz = 4 it is 0.6 * 3 + 0.8 * 4
  // = 5, so dy = 5 gives a pitch of 45 degrees.
  const float pitch = std::atan2(dy, std::sin(yaw) * dx + std::cos(yaw) * dz);
  *out = {pitch, yaw, 0};
  return 0;
}

// For a matrix from jsComposeTRS the row lengths are the scale, since each row is a unit vector
// times one component. The sign is lost: a scale of -2 comes back as 2.
Vector3 jsMatrixRowLengths(const Matrix44& m) {
  auto len = [&](int r) { return std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]); };
  return {len(0), len(1), len(2)};
}

Vector3 jsMatrixTranslation(const Matrix44& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

Matrix44* jsMatrixRotationZ(Matrix44* m, float angle) { return mtxRotationZ(m, angle); }

// The offset from the centre is scaled before it is turned, so the scale acts along the unrotated
// axes. Point (3, 1) around (1, 1) with scaleX 2 and 90 degrees has the offset (4, 0) and lands on
// (1, 5).
Vector3 jsRotatePointXY(const Vector3& point, const Vector3& centre, float angle, float scaleX, float scaleY) {
  const float dx = (point.x - centre.x) * scaleX;
  const float dy = (point.y - centre.y) * scaleY;
  const float c = std::cos(angle), s = std::sin(angle);
  return {centre.x + dx * c - dy * s, centre.y + dx * s + dy * c, point.z};
}
