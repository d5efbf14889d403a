#pragma once
// Uniform Catmull-Rom segments through points, for paths that works and cameras follow. The
// three-point forms cover the first and last segment of a path and meet the four-point form with the
// same tangent (p[i+1] - p[i-1]) / 2 at the shared point. t is clamped: t <= 0 gives the segment's
// start point, t >= 1 its end point, exactly.

#include "graphics/math/VectorMath.h"

// Segment p1 -> p2.
Vector3* JS_SplineInterp4(Vector3* out, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                          const Vector3& p3, float t);
// First segment p0 -> p1, with no point before p0.
Vector3* JS_SplineInterp3(Vector3* out, const Vector3& p0, const Vector3& p1, const Vector3& p2, float t);
// Last segment p1 -> p2, with no point after p2.
Vector3* JS_SplineInterp3b(Vector3* out, const Vector3& p0, const Vector3& p1, const Vector3& p2, float t);
