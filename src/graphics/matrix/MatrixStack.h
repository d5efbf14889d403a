#pragma once
// The two matrix stacks of fixed-function style drawing: stack 0 holds the projection, stack 1 the
// model-view. Both live over caller storage (the engine system object's). Every modifier
// pre-multiplies the top (top = M * top with row vectors), so the operation named last acts first
// on a vertex: after grMatrixTranslate then grMatrixRotateZ a vertex is rotated, then translated.
// Main thread only. A stack without storage ignores modifiers and reads as identity.

#include <cstdint>

#include "graphics/math/VectorMath.h"

constexpr int32_t kGrMatrixProjection = 0;
constexpr int32_t kGrMatrixModelView = 1;

struct GrMatrixStack {
  Matrix44* buffer;  // caller storage of `capacity` matrices
  Matrix44* top;     // the matrix now in use
  int32_t index;     // of the top
  int32_t capacity;
};

// Forgets both stacks; stack 0 becomes current.
void grMatrixInit();
// Binds the storage: index 0, buffer[0] = identity. Stacks other than 0 and 1, null storage or a
// capacity below 1 are refused (logged).
void grMatrixSetupStack(int32_t stack, Matrix44* buffer, int32_t capacity);
// Makes the stack current and returns its record; null (nothing changes) for other values.
GrMatrixStack* grMatrixMode(int32_t stack);
int32_t grMatrixGetMode();

// Copies of a top; identity for a stack without storage.
Matrix44* grMatrixGet(int32_t stack, Matrix44* destination);
Matrix44* grMatrixGetProjection(Matrix44* destination);
Matrix44* grMatrixGetModelView(Matrix44* destination);
// Model-view top * projection top: the model-view applies first.
Matrix44* grMatrixGetMVP(Matrix44* destination);

// On the current stack. A push at the last slot and a pop at index 0 are ignored.
void grMatrixPush();
void grMatrixPop();
void grMatrixLoadIdentity();
void grMatrixLoad(const Matrix44& matrix);
void grMatrixRotateX(float angle);  // radians
void grMatrixRotateY(float angle);
void grMatrixRotateZ(float angle);
void grMatrixTranslate(float x, float y, float z);
void grMatrixScale(float x, float y, float z);
// Field of view in degrees.
void grMatrixPerspective(float fovY, float aspect, float nearZ, float farZ);
void grMatrixOrtho(float left, float right, float bottom, float top, float nearZ, float farZ);
void grMatrixFrustum(float left, float right, float bottom, float top, float nearZ, float farZ);
void grMatrixLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                    float upX, float upY, float upZ);
void grMatrixMultiply(const Matrix44& matrix);
// The same, returning the new top (null without storage).
Matrix44* grMatrixMultiplyTop(const Matrix44& matrix);
