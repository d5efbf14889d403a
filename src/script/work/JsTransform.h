#pragma once
// Work transforms: the transform root, a work's base transform (root, then the joints of its parent
// chain), one joint's local transform in each of its modes, and the queries that read world
// positions, rotations, scales and colours.
//
// Matrices are row-major with row vectors (p' = p x M), so A x B applies A first. A joint's local
// transform in the normal mode is S x Rz x Rx x Ry x T; each joint is applied inside the previous
// one, so joint n's world matrix is local(n) x ... x local(0) x base.

#include <cstdint>

#include "script/work/JsWork.h"

// Evaluation options.
constexpr uint32_t kJsEvalRoot = 0x1;         // start from the root's transform
constexpr uint32_t kJsEvalNoTranslate = 0x2;  // leave out translations
constexpr uint32_t kJsEvalNoScale = 0x8;      // leave out scales

// Ancestor joints one evaluation follows at most; the outermost beyond are left out.
constexpr int32_t kJsMaxChainPairs = 127;

void JS_WorkRootInit(JsWorkRoot* root);
void JS_WorkRootSetMatrix(JsWorkRoot* root, const Matrix44& matrix);
void JS_WorkRootCompose(JsWorkRoot* root, const Vector3& position, const Vector3& rotation, const Vector3& scale);

// S x Rz x Rx x Ry x T in one step.
Matrix44* jsComposeTRS(Matrix44* out, const Vector3& t, const Vector3& r, const Vector3& s);

// The base transform of a work; the colour, alpha and texture-offset outputs may be null. A free
// ancestor cuts the link of the work that pointed to it and gives identity for this evaluation.
void JS_WorkBaseTransform(uint32_t options, JsWork* work, Matrix44* out, float* colour, float* alpha, float* texOffset);
// Applies joint n of the work to `in`, writing `out` (they may be the same matrix).
void JS_JointLocalApply(const JsWork* work, int32_t n, const Matrix44* in, Matrix44* out, uint32_t options);
// Base transform, then joints 0..n with the same options.
void JS_WorkEvalJoints(uint32_t options, JsWork* work, int32_t n, Matrix44* out);
// As above, but starting from the full evaluation of the parent chain (or of the root's inherit joint).
void JS_WorkEvalJointsDeep(uint32_t options, JsWork* work, int32_t n, Matrix44* out);
// The translation of JS_WorkEvalJoints.
void JS_WorkJointPosition(uint32_t options, JsWork* work, int32_t n, float* x, float* y, float* z);

// Along the work's own joints 0..n.
Vector3 JS_JointsRotation(const JsWork* work, int32_t n);  // a joint not in mode 0 replaces the sum
Vector3 JS_JointsScale(const JsWork* work, int32_t n);
void JS_JointsColour(const JsWork* work, int32_t n, float out[4]);  // colour product, alpha product
void JS_JointsTexOffset(const JsWork* work, int32_t n, float out[2]);
void JS_JointsRotationScale(const JsWork* work, int32_t n, Vector3* rotation, Vector3* scale);

// Along the chain of ancestors, from the joint the work hangs under down to joint 0 of each.
Vector3 JS_ParentRotation(JsWork* work);
Vector3 JS_ParentScale(JsWork* work);
void JS_ParentColour(JsWork* work, float out[4]);

// Pitch and yaw of the direction a - b: out = (pitch, yaw, 0); 0, or 1 with zero angles when the
// points coincide.
int32_t JS_AnglesToPoint(const Vector3& a, const Vector3& b, Vector3* out);
int32_t JS_AnglesFromVector(float dx, float dy, float dz, Vector3* out);

// Small utilities.
Vector3 jsMatrixRowLengths(const Matrix44& m);
Vector3 jsMatrixTranslation(const Matrix44& m);
Matrix44* jsMatrixRotationZ(Matrix44* m, float angle);
// The point's offset from the centre scaled per axis, then rotated in the x-y plane by the angle.
Vector3 jsRotatePointXY(const Vector3& point, const Vector3& centre, float angle, float scaleX, float scaleY);
