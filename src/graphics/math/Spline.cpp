/*
 * Evaluates spline segments by turning the control points into polynomial coefficients with
 * combine and passing them to cubic, which applies the common factor 0.5. The three-point forms
 * use a zero cubic term, so they are parabolas.
 */
#include "graphics/math/Spline.h"

namespace {

// out = 0.5 * (a t^3 + b t^2 + c t + d), per component.
Vector3* cubic(Vector3* out, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
               float t) {
  const float t2 = t * t, t3 = t2 * t;
  return out->Set(0.5f * (a.x * t3 + b.x * t2 + c.x * t + d.x), 0.5f * (a.y * t3 + b.y * t2 + c.y * t + d.y),
                  0.5f * (a.z * t3 + b.z * t2 + c.z * t + d.z));
}

Vector3 combine(float k0, const Vector3& p0, float k1, const Vector3& p1, float k2, const Vector3& p2,
                float k3 = 0.0f, const Vector3& p3 = Vector3{0.0f, 0.0f, 0.0f}) {
  return Vector3{k0 * p0.x + k1 * p1.x + k2 * p2.x + k3 * p3.x, k0 * p0.y + k1 * p1.y + k2 * p2.y + k3 * p3.y,
                 k0 * p0.z + k1 * p1.z + k2 * p2.z + k3 * p3.z};
}

const Vector3 kZero{0.0f, 0.0f, 0.0f};

}  // namespace

Vector3* JS_SplineInterp4(Vector3* out, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                          const Vector3& p3, float t) {
  if (t <= 0.0f) return out->Copy(p1);
  if (t >= 1.0f) return out->Copy(p2);
  // For evenly spaced values 0, 1, 2, 3 the first two coefficients cancel and the last two are 2,
  // so t = 0.5 gives 0.5 * (1 + 2) = 1.5.
  return cubic(out, combine(-1.0f, p0, 3.0f, p1, -3.0f, p2, 1.0f, p3),
               combine(2.0f, p0, -5.0f, p1, 4.0f, p2, -1.0f, p3), combine(-1.0f, p0, 0.0f, p1, 1.0f, p2),
               combine(0.0f, p0, 2.0f, p1, 0.0f, p2), t);
}

Vector3* JS_SplineInterp3(Vector3* out, const Vector3& p0, const Vector3& p1, const Vector3& p2, float t) {
  if (t <= 0.0f) return out->Copy(p0);
  if (t >= 1.0f) return out->Copy(p1);
  // The parabola is fixed by both end points and the tangent at p1. Values 0, 1, 4 give
  // coefficients 2, 0, 0, so the curve is t² and arrives at p1 with slope 2.
  return cubic(out, kZero, combine(1.0f, p0, -2.0f, p1, 1.0f, p2), combine(-3.0f, p0, 4.0f, p1, -1.0f, p2),
               combine(2.0f, p0, 0.0f, p1, 0.0f, p2), t);
}

Vector3* JS_SplineInterp3b(Vector3* out, const Vector3& p0, const Vector3& p1, const Vector3& p2, float t) {
  if (t <= 0.0f) return out->Copy(p1);
  if (t >= 1.0f) return out->Copy(p2);
  // The tangent is fixed at the start instead. The same values 0, 1, 4 give (1 + t)², leaving p1
  // with slope 2, as the first segment arrives.
  return cubic(out, kZero, combine(1.0f, p0, -2.0f, p1, 1.0f, p2), combine(-1.0f, p0, 0.0f, p1, 1.0f, p2),
               combine(0.0f, p0, 2.0f, p1, 0.0f, p2), t);
}
