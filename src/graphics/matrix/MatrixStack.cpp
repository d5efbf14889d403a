/*
 * Keeps the two matrix stacks and the current selection in one static record, while the matrices
 * themselves stay in caller memory. Each modifier builds a temporary matrix and passes it to
 * preMultiply, which changes the top of the current stack; the getters take their stack by number
 * and ignore the selection. Storage has to be bound after grMatrixInit, which drops the old
 * pointers. A stack is then selected and loaded before modifiers are applied to it.
 */
#include "graphics/matrix/MatrixStack.h"

#include "base/Log.h"
#include "graphics/matrix/ViewMatrix.h"

namespace {

constexpr float kMatrixStackDegreesToRadians = 3.1415927f / 180.0f;

struct StackState {
  GrMatrixStack stacks[2] = {};
  int32_t current = kGrMatrixProjection;
};

StackState gState;

// The index needs no check here because grMatrixMode, the one place that assigns it after a reset,
// accepts only 0 and 1.
GrMatrixStack& current() { return gState.stacks[gState.current]; }

// top = m * top.
void preMultiply(const Matrix44& m) {
  GrMatrixStack& s = current();
  // The top is both operand and destination, which works because products go through a temporary.
  // After a translation by 10 in x, scaling by 2 takes x = 1 to 2 and then to 12.
  if (s.top != nullptr) s.top->Multiply(s.top, m);
}

}  // namespace

void grMatrixInit() { gState = StackState{}; }

void grMatrixSetupStack(int32_t stack, Matrix44* buffer, int32_t capacity) {
  if (stack != kGrMatrixProjection && stack != kGrMatrixModelView) {
    QV_LOG_ERROR("grMatrixSetupStack: no stack %d", stack);
    return;
  }
  if (buffer == nullptr || capacity < 1) {
    QV_LOG_ERROR("grMatrixSetupStack: stack %d needs storage for at least one matrix", stack);
    return;
  }
  GrMatrixStack& s = gState.stacks[stack];
  s.buffer = buffer;
  // The base matrix uses one slot, so a capacity of 4 allows three nested pushes.
  s.capacity = capacity;
  s.index = 0;
  s.top = mtxIdentity(&buffer[0]);
}

GrMatrixStack* grMatrixMode(int32_t stack) {
  if (stack != kGrMatrixProjection && stack != kGrMatrixModelView) return nullptr;
  gState.current = stack;
  return &gState.stacks[stack];
}

int32_t grMatrixGetMode() { return gState.current; }

Matrix44* grMatrixGet(int32_t stack, Matrix44* destination) {
  if (destination == nullptr) return nullptr;
  const bool known = stack == kGrMatrixProjection || stack == kGrMatrixModelView;
  // The range test comes first so that an unknown stack number never indexes the array.
  if (!known || gState.stacks[stack].top == nullptr) return mtxIdentity(destination);
  return destination->Copy(*gState.stacks[stack].top);
}

Matrix44* grMatrixGetProjection(Matrix44* destination) {
  return grMatrixGet(kGrMatrixProjection, destination);
}

Matrix44* grMatrixGetModelView(Matrix44* destination) { return grMatrixGet(kGrMatrixModelView, destination); }

Matrix44* grMatrixGetMVP(Matrix44* destination) {
  if (destination == nullptr) return nullptr;
  Matrix44 projection, modelView;
  grMatrixGetProjection(&projection);
  grMatrixGetModelView(&modelView);
  // Multiply computes source * this, so passing the model-view as source makes it act before the
  // projection.
  return projection.Multiply(destination, modelView);
}

void grMatrixPush() {
  GrMatrixStack& s = current();
  // A push ignored at the limit does not cancel its matching pop, which would then remove an outer
  // level, so nesting must stay within capacity.
  if (s.top == nullptr || s.index + 1 >= s.capacity) return;
  s.buffer[s.index + 1].Copy(*s.top);
  ++s.index;
  s.top = &s.buffer[s.index];
}

void grMatrixPop() {
  GrMatrixStack& s = current();
  if (s.top == nullptr || s.index == 0) return;
  // Popping only moves the top back; the vacated slot keeps its values until the next push
  // overwrites it.
  --s.index;
  s.top = &s.buffer[s.index];
}

void grMatrixLoadIdentity() {
  if (current().top != nullptr) mtxIdentity(current().top);
}

void grMatrixLoad(const Matrix44& matrix) {
  if (current().top != nullptr) current().top->Copy(matrix);
}

void grMatrixRotateX(float angle) {
  Matrix44 r;
  preMultiply(*mtxRotationX(&r, angle));
}

void grMatrixRotateY(float angle) {
  Matrix44 r;
  preMultiply(*mtxRotationY(&r, angle));
}

void grMatrixRotateZ(float angle) {
  Matrix44 r;
  preMultiply(*mtxRotationZ(&r, angle));
}

void grMatrixTranslate(float x, float y, float z) {
  Matrix44 t;
  preMultiply(*t.SetTranslation(Vector3{x, y, z}));
}

void grMatrixScale(float x, float y, float z) {
  Matrix44 s;
  preMultiply(*mtxScaling(&s, Vector3{x, y, z}));
}

void grMatrixPerspective(float fovY, float aspect, float nearZ, float farZ) {
  Matrix44 p;
  // The angle is converted from degrees here, 60 becoming about 1.0472, while the rotation
  // functions pass radians straight through.
  preMultiply(*mtxPerspective(&p, fovY * kMatrixStackDegreesToRadians, aspect, nearZ, farZ));
}

void grMatrixOrtho(float left, float right, float bottom, float top, float nearZ, float farZ) {
  Matrix44 o;
  preMultiply(*mtxOrtho(&o, left, right, bottom, top, nearZ, farZ));
}

void grMatrixFrustum(float left, float right, float bottom, float top, float nearZ, float farZ) {
  Matrix44 f;
  preMultiply(*mtxFrustum(&f, left, right, bottom, top, nearZ, farZ));
}

void grMatrixLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                    float upX, float upY, float upZ) {
  Matrix44 v;
  preMultiply(
      *mtxLookAt(&v, Vector3{eyeX, eyeY, eyeZ}, Vector3{targetX, targetY, targetZ}, Vector3{upX, upY, upZ}));
}

void grMatrixMultiply(const Matrix44& matrix) { preMultiply(matrix); }

Matrix44* grMatrixMultiplyTop(const Matrix44& matrix) {
  preMultiply(matrix);
  // This points into the caller's storage rather than at a copy; after a later push it refers to
  // the saved level, not the new top.
  return current().top;
}
