#pragma once
// Projection and view builders shared by the matrix stack, the light camera and the 2D layer. Row
// vectors with the translation in the last row; clip-space depth runs -1 (near) to 1 (far).

#include "graphics/math/VectorMath.h"

// f = cot(fovY / 2), e = 1 / (near - far): rows (f / aspect, 0, 0, 0), (0, f, 0, 0),
// (0, 0, (near + far) e, -1), (0, 0, 2 near far e, 0). The angle is in radians.
Matrix44* mtxPerspective(Matrix44* m, float fovY, float aspect, float nearZ, float farZ);
Matrix44* mtxOrtho(Matrix44* m, float left, float right, float bottom, float top, float nearZ, float farZ);
Matrix44* mtxFrustum(Matrix44* m, float left, float right, float bottom, float top, float nearZ, float farZ);
// z = normalise(eye - target), x = normalise(up x z), y = z x x; the view is the rigid inverse of the
// camera matrix with rows x, y, z and eye.
Matrix44* mtxLookAt(Matrix44* m, const Vector3& eye, const Vector3& target, const Vector3& up);
