/*
 * Answers the geometry questions of collision: where a line meets a triangle, which point of a
 * triangle or segment lies nearest, when a moving sphere first touches something, and how its
 * motion goes on afterwards. Nothing is kept between calls, so the functions may be called in any
 * order. The Auto variants derive the normal from the corners and pass it to the variant that
 * takes one; the others expect a unit normal from the caller. The triangle sweep builds on the
 * rest: it finds the moment of plane contact, tests the touch point against the edges, falls back
 * to the nearest edge point, and finally asks for the slide response. Results go out through
 * pointers, with the return value telling whether there was a hit.
 */
#include "game/dungeon/CollisionGeometry.h"

#include <cmath>

#include "game/dungeon/CollisionSet.h"

namespace {

inline Vector3 cgV(float x, float y, float z) { return Vector3{x, y, z}; }
inline Vector3 cgAdd(const Vector3& a, const Vector3& b) { return cgV(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3 cgSub(const Vector3& a, const Vector3& b) { return cgV(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3 cgMul(const Vector3& a, float s) { return cgV(a.x * s, a.y * s, a.z * s); }
inline float cgDot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cgCross(const Vector3& a, const Vector3& b) {
  return cgV(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Square roots in double precision, rounded back.
inline float cgSqrt(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }
inline float cgLen(const Vector3& a) { return cgSqrt(cgDot(a, a)); }
// A zero vector stays zero.
inline Vector3 cgUnit(const Vector3& a) {
  const float l = cgLen(a);
  return l > 0.0f ? cgMul(a, 1.0f / l) : a;
}

// n . ((W - U) x (X - W)) for the three edges A->B, B->C, C->A.
void cgEdgeValues(const Vector3& p, const CollisionTriangle& t, const Vector3& n, float e[3]) {
  // With n following the winding A, B, C, a value is positive on the inner side of its edge, zero
  // on the edge line and negative outside. Moving p along n changes none of the three, so p need
  // not lie exactly in the plane.
  e[0] = cgDot(n, cgCross(cgSub(t.b, t.a), cgSub(p, t.b)));
  e[1] = cgDot(n, cgCross(cgSub(t.c, t.b), cgSub(p, t.c)));
  e[2] = cgDot(n, cgCross(cgSub(t.a, t.c), cgSub(p, t.a)));
}

bool cgAllEdgesPass(const Vector3& p, const CollisionTriangle& t, const Vector3& n) {
  float e[3];
  cgEdgeValues(p, t, n, e);
  // Border points count as inside. A NaN fails here, whereas it passes the negated comparisons of
  // geoInsideTriangleOriented.
  return e[0] >= 0.0f && e[1] >= 0.0f && e[2] >= 0.0f;
}

// The axis hit shared by the three axis tests: the point solved from the plane, tested, and tested
// once more lifted 1e-4 along n.
bool cgAxisHit(const Vector3& p, const CollisionTriangle& t, const Vector3& n, Vector3* out) {
  // In exact arithmetic the lift along n leaves the edge values alone; the second try only gives
  // points on a border another chance against rounding.
  if (!cgAllEdgesPass(p, t, n) && !cgAllEdgesPass(cgAdd(p, cgMul(n, kGeoEpsilon)), t, n)) return false;
  if (out != nullptr) *out = p;
  return true;
}

bool cgAutoNormal(const CollisionTriangle& t, int32_t orientation, Vector3* n) {
  if (!geoTriangleNormal(t, n)) return false;
  // The flip pairs with the sign change in geoInsideTriangleOriented: a reversed normal makes the
  // edge values negative inside, and orientation 1 turns them back. Pass the same orientation to
  // both.
  if (orientation == 1) *n = cgMul(*n, -1.0f);
  return true;
}

}  // namespace

bool geoTriangleNormal(const CollisionTriangle& t, Vector3* out) {
  const Vector3 c = cgCross(cgSub(t.b, t.a), cgSub(t.c, t.a));
  const float l = cgLen(c);
  // The cross product's length is twice the area, so a triangle collapsed to a line or point ends
  // here with a zero normal. The negated test also catches NaN.
  if (!(l > 0.0f)) {
    *out = cgV(0.0f, 0.0f, 0.0f);
    return false;
  }
  *out = cgMul(c, 1.0f / l);
  return true;
}

// ---- Point in triangle ----

bool geoInsideTriangleOriented(const Vector3& p, const CollisionTriangle& t, const Vector3& n, int32_t orientation) {
  float e[3];
  cgEdgeValues(p, t, n, e);
  const float sign = orientation == 1 ? -1.0f : 1.0f;
  // Inclusive of the border. The orientation must match the way n was made, otherwise inner points
  // are rejected.
  return !(e[0] * sign < 0.0f) && !(e[1] * sign < 0.0f) && !(e[2] * sign < 0.0f);
}

// Needs no normal: inside, the three edge cross products all point the same way, whichever way the
// triangle is wound. The comparisons are strict, so a point on an edge is outside, unlike in the
// oriented test.
bool geoInsideTriangle(const CollisionTriangle& t, const Vector3& p) {
  const Vector3 v1 = cgCross(cgSub(t.b, t.a), cgSub(p, t.b));
  const Vector3 v2 = cgCross(cgSub(t.c, t.b), cgSub(p, t.c));
  const Vector3 v3 = cgCross(cgSub(t.a, t.c), cgSub(p, t.a));
  return cgDot(v1, v2) > 0.0f && cgDot(v2, v3) > 0.0f && cgDot(v1, v3) > 0.0f;
}

// ---- Axis lines ----

bool geoVerticalHitTriangle(float x, float z, const CollisionTriangle& t, const Vector3& n, Vector3* out) {
  // A plane with n.y of 0 stands upright and meets a vertical line nowhere or everywhere, so there
  // is no single y to solve for.
  if (n.y == 0.0f) return false;
  // Solves n . (X - A) = 0 for y. With A at the origin, n = (0.6, 0.8, 0) and x = 4 this gives 0.6
  // * 4 / -0.8 = -3. The line has no ends, so the hit can be at any height.
  const float y = t.a.y + (n.x * (x - t.a.x) + n.z * (z - t.a.z)) / -n.y;
  return cgAxisHit(cgV(x, y, z), t, n, out);
}

bool geoAxisXHitTriangle(float y, float z, const CollisionTriangle& t, const Vector3& n, Vector3* out) {
  if (n.x == 0.0f) return false;
  const float x = t.a.x + (n.y * (y - t.a.y) + n.z * (z - t.a.z)) / -n.x;
  return cgAxisHit(cgV(x, y, z), t, n, out);
}

bool geoAxisZHitTriangle(float x, float y, const CollisionTriangle& t, const Vector3& n, Vector3* out) {
  if (n.z == 0.0f) return false;
  const float z = t.a.z + (n.x * (x - t.a.x) + n.y * (y - t.a.y)) / -n.z;
  return cgAxisHit(cgV(x, y, z), t, n, out);
}

// Only x and z of p are used, so the hit may lie above p; a caller that wants ground below has to
// compare the heights. Degenerate triangles give no hit.
bool rdRayDownTriangle(const Vector3& p, const CollisionTriangle& t, Vector3* out) {
  Vector3 n;
  if (!geoTriangleNormal(t, &n)) return false;
  return geoVerticalHitTriangle(p.x, p.z, t, n, out);
}

// ---- Projections and closest points ----

Vector3* geoProjectOnPlane(Vector3* out, const CollisionTriangle& t, const Vector3& n, const Vector3& p) {
  *out = cgSub(p, cgMul(n, cgDot(n, cgSub(p, t.a))));
  return out;
}

// u must be of unit length, as the dot product is used directly as the distance along the line. A
// zero u yields l.
Vector3* geoProjectOnLine(Vector3* out, const Vector3& l, const Vector3& u, const Vector3& p) {
  *out = cgAdd(l, cgMul(u, cgDot(u, cgSub(p, l))));
  return out;
}

// Returns the distance from p to the segment. A point before a takes a, one beyond b takes b,
// otherwise the projection counts. From a = (0, 0, 0) to b = (2, 0, 0), the point (5, 1, 0)
// projects 5 along, more than 2, so b is chosen. A segment of length 0 yields a, because its unit
// direction stays zero.
float geoClosestPointOnSegment(const Vector3& p, const Vector3& a, const Vector3& b, Vector3* out) {
  const Vector3 ab = cgSub(b, a);
  Vector3 x = a;
  if (!(cgDot(ab, cgSub(p, a)) < 0.0f)) {
    geoProjectOnLine(&x, a, cgUnit(ab), p);
    if (cgLen(cgSub(x, a)) > cgLen(ab)) x = b;
  }
  if (out != nullptr) *out = x;
  return cgLen(cgSub(p, x));
}

int32_t geoClosestPointOnEdges(const Vector3& q, const CollisionTriangle& t, const Vector3& n, Vector3* out) {
  // The returned index follows this order, AB, AC, BC, which differs from the A->B, B->C, C->A
  // order of the edge values.
  const Vector3* ends[3][2] = {{&t.a, &t.b}, {&t.a, &t.c}, {&t.b, &t.c}};
  int32_t best = 0;
  float bestDistance = 0.0f;
  Vector3 bestPoint{};
  for (int32_t i = 0; i < 3; ++i) {
    Vector3 x;
    const float d = geoClosestPointOnSegment(q, *ends[i][0], *ends[i][1], &x);
    // Strictly smaller, so on a tie, such as a shared corner, the earlier edge wins.
    if (i == 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
      bestPoint = x;
    }
  }
  // The lift keeps the point just off the surface on the side of n; the distances were compared
  // before it.
  if (out != nullptr) *out = cgAdd(bestPoint, cgMul(n, kGeoEpsilon));
  return best;
}

// Projects p onto the plane and keeps that point when it falls inside, otherwise takes the nearest
// edge point. Both results are lifted by kGeoEpsilon along n. The inside test uses orientation 0,
// so it accepts inner points only when n follows the winding. out must not be null.
void geoClosestPointOnTriangle(const Vector3& p, const CollisionTriangle& t, const Vector3& n, Vector3* out) {
  Vector3 q;
  geoProjectOnPlane(&q, t, n, p);
  q = cgAdd(q, cgMul(n, kGeoEpsilon));
  if (geoInsideTriangleOriented(q, t, n, 0)) {
    *out = q;
    return;
  }
  geoClosestPointOnEdges(q, t, n, out);
}

float geoFacingCosine(const Vector3& p, const Vector3& q, float yaw) {
  const Vector3 d = cgSub(q, p);
  const float l = cgLen(d);
  // Coinciding points have no direction; 0 reads as a target exactly to the side.
  if (!(l > 0.0f)) return 0.0f;
  // Yaw 0 looks along +z and a quarter turn along +x. The height difference counts in the length,
  // so for an offset of (0, 3, 4) at yaw 0 the result is 4 / 5 = 0.8.
  const float c = (std::sin(yaw) * d.x + std::cos(yaw) * d.z) / l;
  // Rounding could carry the quotient slightly past 1, outside the range acos accepts.
  return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
}

// The result lies in the plane of a, b and c, at right angles to ab and pointing away from c. It
// is not unit: its length is the squared length of ab times the distance of c from that line.
Vector3* geoEdgePerpendicular(Vector3* out, const Vector3& a, const Vector3& b, const Vector3& c) {
  const Vector3 ab = cgSub(b, a);
  *out = cgCross(ab, cgCross(ab, cgSub(c, a)));
  return out;
}

// ---- Sphere contacts ----

bool geoRaySphereFirst(const Vector3& s, float r, const Vector3& o, const Vector3& o2, float* fraction) {
  const Vector3 dir = cgSub(o2, o);
  const float len = cgLen(dir);
  if (!(len > 0.0f)) return false;
  const Vector3 m = cgSub(o, s);
  const float b = cgDot(m, dir) / len;
  const float k = cgDot(m, m) - r * r;
  // The start is outside the sphere and the segment leads away from it, so the line's hits lie
  // behind the start.
  if (k > 0.0f && b > 0.0f) return false;
  const float disc = b * b - k;
  if (disc < 0.0f) return false;
  float d = -b - cgSqrt(disc);
  // A negative distance means the start is already inside; contact is then reported at once, with
  // fraction 0.
  if (d < 0.0f) d = 0.0f;
  if (d > len) return false;
  if (fraction != nullptr) *fraction = d / len;
  return true;
}

// Sweeps a sphere from p0 to p1 against one side of a triangle and returns the contact kind. The
// plane is tried first, then the nearest edge point. n must be unit and match the orientation.
// Without a contact no output is written; any output pointer may be null, and centre and centre2
// receive the same point.
int32_t geoSweepSphereTriangle(int32_t orientation, const Vector3& p0, const Vector3& p1, const Vector3& motion,
                               float r, const CollisionTriangle& t, const Vector3& n, float skin, int32_t responseType,
                               float responseScale, Vector3* centre, Vector3* touch, Vector3* centre2,
                               Vector3* slidEnd, float* time) {
  const Vector3 d = cgSub(p1, p0);
  const Vector3 offset = cgMul(cgUnit(d), skin);
  const float c = cgDot(n, d);
  // c is the travel along n over the whole step. Motion away from the face or nearly along it is
  // no contact, and this also keeps the division by c below away from 0.
  if (c >= -kGeoParallel) return kGeoContactNone;
  const float g = cgDot(n, cgSub(p0, t.a));
  if (g < 0.0f) return kGeoContactNone;
  // Solves g + c * at = r, the moment the centre is r above the plane. With g = 3, r = 1 and c =
  // -4 this is -2 / -4 = 0.5. A negative value means the sphere already reaches through the plane
  // at the start, which leaves only the edge test, measured from p0.
  float at = (r - g) / c;
  if (at > 1.0f) return kGeoContactNone;
  int32_t kind = kGeoContactNone;
  Vector3 q{};
  Vector3 tp{};
  Vector3 edgeFrom = p0;
  if (at >= 0.0f) {
    // The centre is held back by the skin against the motion, so the next sweep does not start in
    // contact.
    q = cgSub(cgAdd(p0, cgMul(d, at)), offset);
    tp = cgSub(q, cgMul(n, r));
    if (geoInsideTriangleOriented(tp, t, n, orientation)) {
      kind = kGeoContactFace;
    } else {
      // Grazing an edge from the inside: nudge along the plane against the motion.
      const Vector3 m = cgUnit(cgCross(cgCross(d, n), n));
      if (geoInsideTriangleOriented(cgAdd(tp, cgMul(m, kGeoNudge)), t, n, orientation) ||
          geoInsideTriangleOriented(cgSub(tp, cgMul(m, kGeoNudge)), t, n, orientation)) {
        kind = kGeoContactFace;
      } else {
        // The plane is touched outside the triangle, so the nearest edge point is sought from
        // there instead of from the start.
        edgeFrom = tp;
      }
    }
  }
  if (kind == kGeoContactNone) {
    Vector3 x;
    geoClosestPointOnTriangle(edgeFrom, t, n, &x);
    float f = 0.0f;
    // A sphere moving by d onto the fixed point x is the same as x moving by -d onto the resting
    // sphere, so one ray test gives the time. An x already within r of p0 gives time 0.
    if (!geoRaySphereFirst(p0, r, x, cgSub(x, d), &f)) return kGeoContactNone;
    at = f;
    q = cgSub(cgAdd(p0, cgMul(d, at)), offset);
    tp = cgSub(q, cgMul(n, r));
    kind = kGeoContactEdge;
  }
  if (centre != nullptr) *centre = q;
  if (centre2 != nullptr) *centre2 = q;
  if (touch != nullptr) *touch = tp;
  if (time != nullptr) *time = at;
  if (slidEnd != nullptr) {
    Vector3 response;
    // Only the unused part of the step, 1 - at, goes into the slide. c was taken from p1 - p0, so
    // the response lies along the plane only if motion has that same part along n.
    geoSlideResponse(responseType, motion, n, c, &response);
    *slidEnd = cgAdd(q, cgMul(response, (1.0f - at) * responseScale));
  }
  return kind;
}

int32_t geoSweepSphereTriangleAuto(int32_t orientation, const Vector3& p0, const Vector3& p1, const Vector3& motion,
                                   float r, const CollisionTriangle& t, float skin, int32_t responseType,
                                   float responseScale, Vector3* centre, Vector3* touch, Vector3* centre2,
                                   Vector3* slidEnd, float* time) {
  Vector3 n;
  if (!cgAutoNormal(t, orientation, &n)) return kGeoContactNone;
  return geoSweepSphereTriangle(orientation, p0, p1, motion, r, t, n, skin, responseType, responseScale, centre, touch,
                                centre2, slidEnd, time);
}

int32_t geoSweepSphereTriangleBy(int32_t orientation, const Vector3& start, const Vector3& move, float r,
                                 const CollisionTriangle& t, float skin, int32_t responseType, float responseScale,
                                 Vector3* centre, Vector3* touch, Vector3* centre2, Vector3* slidEnd, float* time) {
  // The same vector serves as step and as response motion, so the two agree along the normal.
  return geoSweepSphereTriangleAuto(orientation, start, cgAdd(start, move), move, r, t, skin, responseType,
                                    responseScale, centre, touch, centre2, slidEnd, time);
}

// When p is closer to c than d, gives two points on the line through both that are exactly d
// apart, with k dividing the push. With c at the origin, p = (1, 0, 0), d = 2 and k = 0.25, near
// is at x = 0.5 and far at x = -1.5. If p and c coincide there is no direction and both results
// are c.
bool geoSpherePush(const Vector3& p, const Vector3& c, float d, float k, Vector3* nearOut, Vector3* farOut) {
  const Vector3 pc = cgSub(p, c);
  if (d < cgLen(pc) + kGeoEpsilon) return false;
  const Vector3 u = cgUnit(pc);
  if (nearOut != nullptr) *nearOut = cgAdd(c, cgMul(u, d * k));
  if (farOut != nullptr) *farOut = cgAdd(c, cgMul(u, d * (k - 1.0f)));
  return true;
}

// Tests a resting sphere from either side of the triangle. The pushed centre lies r from the
// nearest point, in the direction the centre already had from it.
bool geoSphereTouchTriangle(const Vector3& p, float r, const CollisionTriangle& t, const Vector3& n,
                            Vector3* pushedCentre, Vector3* contact) {
  Vector3 x;
  geoClosestPointOnTriangle(p, t, n, &x);
  if (cgLen(cgSub(p, x)) > r) return false;
  if (pushedCentre != nullptr) *pushedCentre = cgAdd(x, cgMul(cgUnit(cgSub(p, x)), r));
  if (contact != nullptr) *contact = x;
  return true;
}

// Sweeps against an endless line, so the contact may lie anywhere along the axis and callers must
// limit it themselves. To stand for a thick cylinder, r has to include its radius.
bool geoSweepSphereCylinder(const Vector3& start, const Vector3& end, float r, const Vector3& axisPoint,
                            const Vector3& axis, Vector3* centre, Vector3* contact, float* time) {
  const Vector3 a = cgUnit(axis);
  const Vector3 d = cgSub(end, start);
  const float along = cgDot(cgUnit(d), a);
  // Rejects a zero axis and motion nearly parallel to it. A sphere that does not move passes,
  // since its unit direction is zero, and can still hit if it already touches.
  if (!(cgLen(a) > 0.0f) || 1.0f - along * along < kGeoParallel) return false;
  // Removing the parts along the axis leaves a circle problem: |wp + dp * t| = r. From (-3, 0, 0)
  // to (1, 0, 0) against the z axis with r = 1: qa = 16, qb = -24, qc = 8, the root is 8 and t =
  // (24 - 8) / 32 = 0.5.
  const Vector3 dp = cgSub(d, cgMul(a, cgDot(a, d)));
  const Vector3 w = cgSub(start, axisPoint);
  const Vector3 wp = cgSub(w, cgMul(a, cgDot(a, w)));
  const float qa = cgDot(dp, dp);
  const float qb = 2.0f * cgDot(wp, dp);
  const float qc = cgDot(wp, wp) - r * r;
  float at = 0.0f;
  // With qc at or below 0 the sphere touches the axis at the start, and the time stays 0.
  if (qc > 0.0f) {
    const float disc = qb * qb - 4.0f * qa * qc;
    if (disc < 0.0f || !(qa > 0.0f)) return false;
    at = (-qb - cgSqrt(disc)) / (2.0f * qa);
    if (at < 0.0f || at > 1.0f) return false;
  }
  const Vector3 q = cgAdd(start, cgMul(d, at));
  if (centre != nullptr) *centre = q;
  if (contact != nullptr) geoProjectOnLine(contact, axisPoint, a, q);
  if (time != nullptr) *time = at;
  return true;
}

bool geoSweepSphereSphere(const Vector3& start, const Vector3& end, float r, const Vector3& otherStart,
                          const Vector3& otherEnd, float otherR, Vector3* centre, Vector3* otherCentre, float* time) {
  const Vector3 p = cgSub(start, otherStart);
  // Motion relative to the other sphere turns the case into one moving point against a resting
  // sphere of the summed radius. Equal motions leave no relative movement and report no hit, even
  // for overlapping spheres.
  const Vector3 v = cgSub(cgSub(end, start), cgSub(otherEnd, otherStart));
  const float sum = r + otherR;
  const float qa = cgDot(v, v);
  const float qb = 2.0f * cgDot(p, v);
  const float qc = cgDot(p, p) - sum * sum;
  if (!(qa > 0.0f)) return false;
  const float disc = qb * qb - 4.0f * qa * qc;
  if (disc < 0.0f) return false;
  const float root = cgSqrt(disc);
  const float t1 = (-qb - root) / (2.0f * qa);
  const float t2 = (-qb + root) / (2.0f * qa);
  float at = 0.0f;
  // The smaller root is the moment of first touch. For spheres overlapping at the start it is
  // negative, and the moment they part is taken if it falls within the step: centres together, sum
  // 1 and a relative step of 2 give roots -0.5 and 0.5, so 0.5 is used.
  if (t1 >= 0.0f && t1 <= 1.0f) {
    at = t1;
  } else if (t2 >= 0.0f && t2 <= 1.0f) {
    at = t2;
  } else {
    return false;
  }
  if (centre != nullptr) *centre = cgAdd(start, cgMul(cgSub(end, start), at));
  if (otherCentre != nullptr) *otherCentre = cgAdd(otherStart, cgMul(cgSub(otherEnd, otherStart), at));
  if (time != nullptr) *time = at;
  return true;
}

// Treats the segment as a line with two round ends. The line's hit counts only if its contact lies
// between a and b; otherwise both end points are swept as spheres of radius 0 and the earlier one
// wins, a on a tie. A segment of length 0 has no axis, so only its ends are tested.
bool geoSweepSphereSegment(const Vector3& start, const Vector3& end, float r, const Vector3& a, const Vector3& b,
                           Vector3* centre, Vector3* contact, float* time) {
  const Vector3 ab = cgSub(b, a);
  Vector3 q;
  Vector3 x;
  float at = 0.0f;
  if (geoSweepSphereCylinder(start, end, r, a, ab, &q, &x, &at)) {
    const float s = cgDot(cgSub(x, a), cgUnit(ab));
    if (s >= 0.0f && s <= cgLen(ab)) {
      if (centre != nullptr) *centre = q;
      if (contact != nullptr) *contact = x;
      if (time != nullptr) *time = at;
      return true;
    }
  }
  float ta = 0.0f;
  float tb = 0.0f;
  Vector3 qa;
  Vector3 qb;
  const bool hitA = geoSweepSphereSphere(start, end, r, a, a, 0.0f, &qa, nullptr, &ta);
  const bool hitB = geoSweepSphereSphere(start, end, r, b, b, 0.0f, &qb, nullptr, &tb);
  if (!hitA && !hitB) return false;
  const bool useA = hitA && (!hitB || ta <= tb);
  if (centre != nullptr) *centre = useA ? qa : qb;
  if (contact != nullptr) *contact = useA ? a : b;
  if (time != nullptr) *time = useA ? ta : tb;
  return true;
}

// Exchanges the velocity parts along the line of centres and leaves the sideways parts alone.
// Equal masses of 1, e1 * e2 = 1 and a closing speed of 2 give j = 2, so the first sphere stops
// and the second takes over the 2. It does not test whether the spheres approach, so call it only
// for a real contact. Coinciding centres or a mass sum of 0 change nothing.
void geoSphereVelocityExchange(const Vector3& c1, float m1, float e1, const Vector3& v1, const Vector3& c2, float m2,
                               float e2, const Vector3& v2, Vector3* out1, Vector3* out2) {
  const Vector3 n = cgUnit(cgSub(c2, c1));
  const float mass = m1 + m2;
  const float j = mass != 0.0f ? cgDot(cgSub(v1, v2), n) * (1.0f + e1 * e2) / mass : 0.0f;
  if (out1 != nullptr) *out1 = cgSub(v1, cgMul(n, j * m2));
  if (out2 != nullptr) *out2 = cgAdd(v2, cgMul(n, j * m1));
}

// ---- Segments, rotation and responses ----

bool geoSegmentCrossTriangle(int32_t orientation, const Vector3& p0, const Vector3& p1, const CollisionTriangle& t,
                             const Vector3& n, Vector3* out) {
  // Only a crossing from the side n points to towards the back counts.
  if (!(cgDot(n, cgSub(p0, p1)) > 0.0f)) return false;
  const float d0 = cgDot(n, cgSub(p0, t.a));
  const float d1 = cgDot(n, cgSub(p1, t.a));
  // The ends must lie strictly on opposite sides; an end exactly in the plane is no crossing.
  if (!(d0 * d1 < 0.0f)) return false;
  // The distances from the plane divide the segment in proportion: 3 above and 1 below cross at 3
  // / 4 of the way.
  const float f = std::fabs(d0) / (std::fabs(d0) + std::fabs(d1));
  const Vector3 x = cgAdd(p0, cgMul(cgSub(p1, p0), f));
  if (!geoInsideTriangleOriented(x, t, n, orientation)) return false;
  if (out != nullptr) *out = x;
  return true;
}

bool geoSegmentCrossTriangleAuto(int32_t orientation, const Vector3& p0, const Vector3& p1, const CollisionTriangle& t,
                                 Vector3* out) {
  Vector3 n;
  if (!cgAutoNormal(t, orientation, &n)) return false;
  return geoSegmentCrossTriangle(orientation, p0, p1, t, n, out);
}

bool geoClosestPointOnTriangleAuto(const Vector3& p, const CollisionTriangle& t, Vector3* out) {
  Vector3 n;
  if (!geoTriangleNormal(t, &n)) return false;
  geoClosestPointOnTriangle(p, t, n, out);
  return true;
}

// Finds the nearest points of the two endless lines, requires them to be within kGeoNudge of each
// other, then checks that the point lies within both segments. Segments of length 0 and exactly
// parallel ones, even overlapping, give false.
bool geoSegmentsIntersect(Vector3* out, const Vector3& a0, const Vector3& a1, const Vector3& b0, const Vector3& b1) {
  const Vector3 da = cgSub(a1, a0);
  const Vector3 db = cgSub(b1, b0);
  if (!(cgLen(da) > 0.0f) || !(cgLen(db) > 0.0f)) return false;
  const Vector3 u = cgUnit(da);
  const Vector3 v = cgUnit(db);
  const float uv = cgDot(u, v);
  const float denom = 1.0f - uv * uv;
  if (denom == 0.0f) return false;
  const Vector3 w = cgSub(a0, b0);
  const float uw = cgDot(u, w);
  const float vw = cgDot(v, w);
  // s and tt are lengths along the unit directions, not fractions. For (0, 0, 0) to (4, 0, 0) and
  // (1, -1, 0) to (1, 1, 0): uw = -1 and vw = 1, so s = 1 and tt = 1, and both points are (1, 0,
  // 0).
  const float s = (uv * vw - uw) / denom;
  const float tt = (vw - uv * uw) / denom;
  const Vector3 pa = cgAdd(a0, cgMul(u, s));
  const Vector3 pb = cgAdd(b0, cgMul(v, tt));
  if (cgLen(cgSub(pa, pb)) > kGeoNudge) return false;
  // For a point on the segment's line, lying in the box of its ends is the same as lying between
  // them; the kGeoEpsilon margin keeps flat boxes of axis-parallel segments usable.
  const auto inBox = [](const Vector3& p, const Vector3& e0, const Vector3& e1) {
    const float lo[3] = {std::fmin(e0.x, e1.x), std::fmin(e0.y, e1.y), std::fmin(e0.z, e1.z)};
    const float hi[3] = {std::fmax(e0.x, e1.x), std::fmax(e0.y, e1.y), std::fmax(e0.z, e1.z)};
    const float v3[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
      if (v3[i] < lo[i] - kGeoEpsilon || v3[i] > hi[i] + kGeoEpsilon) return false;
    }
    return true;
  };
  if (!inBox(pa, a0, a1) || !inBox(pa, b0, b1)) return false;
  if (out != nullptr) *out = pa;
  return true;
}

Vector3* geoRotateByArc(Vector3* out, const Vector3& v, const Vector3& a, const Vector3& b) {
  Quaternion q;
  quatFromArc(&q, a, b);
  Matrix44 m;
  quatToMatrix44(&m, q);
  // Copied before out is written, so out may be the same vector as v.
  const Vector3 in = v;
  out->x = m.m[0][0] * in.x + m.m[0][1] * in.y + m.m[0][2] * in.z;
  out->y = m.m[1][0] * in.x + m.m[1][1] * in.y + m.m[1][2] * in.z;
  out->z = m.m[2][0] * in.x + m.m[2][1] * in.y + m.m[2][2] * in.z;
  return out;
}

// c must be n . v. For v = (1, -1, 0), n = (0, 1, 0) and c = -1, the plane response is (1, 0, 0)
// and the reflection (1, 1, 0). An unknown type stops the motion.
Vector3* geoSlideResponse(int32_t type, const Vector3& v, const Vector3& n, float c, Vector3* out) {
  switch (type) {
    case kGeoSlidePlane:
      *out = cgSub(v, cgMul(n, c));
      break;
    case kGeoSlideReflect:
      *out = cgSub(v, cgMul(n, 2.0f * c));
      break;
    case kGeoSlideHorizontal:
      geoHorizontalSlide(v, n, c, out);
      break;
    default:
      *out = cgV(0.0f, 0.0f, 0.0f);
      break;
  }
  return out;
}

Vector3* geoHorizontalSlide(const Vector3& v, const Vector3& n, float c, Vector3* out) {
  const Vector3 s = cgSub(v, cgMul(n, c));
  // Level or downward slides are kept as they are; only a slide that would rise is bent.
  if (s.y <= 0.0f) {
    *out = s;
    return out;
  }
  // Climbing along a leaning surface: bend towards its horizontal tangent, keep the length.
  const float len = cgLen(s);
  // s lies in the surface, so w does too, at right angles to s and equally long. Turned so that it
  // does not rise, it gives the blend below a point where the height is 0.
  Vector3 w = cgCross(s, n);
  if (w.y > 0.0f) w = cgMul(w, -1.0f);
  // With s = (0.6, 0.8, 1) and n = (-0.8, 0.6, 0), w is (-0.6, -0.8, 1) and k = 0.8 / 1.6 = 0.5,
  // so h is (0, 0, 1), then stretched back to the length of s. The divisor cannot be 0, as s.y is
  // above 0 and w.y is not.
  const float k = std::fabs(s.y / (w.y - s.y));
  const Vector3 h = cgAdd(s, cgMul(cgSub(w, s), k));
  *out = cgMul(cgUnit(h), len);
  // Clears what rounding left of the height.
  out->y = 0.0f;
  return out;
}

// ---- Copies ----

Vector3* geoSplat(Vector3* out, float value) {
  *out = cgV(value, value, value);
  return out;
}

Vector4* geoSplat4(Vector4* out, float value, float w) {
  out->x = out->y = out->z = value;
  out->w = w;
  return out;
}

// Copies the upper 3 x 3 part only; the translation row and the last column of out keep their
// values.
Matrix44* geoCopyRotation(Matrix44* out, const Matrix44& in) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out->m[i][j] = in.m[i][j];
  return out;
}

// The translation sits in row 3, where geoGetTranslation reads it back; m[3][3] is left alone.
Matrix44* geoSetTranslation(Matrix44* out, const Vector3& t) {
  out->m[3][0] = t.x;
  out->m[3][1] = t.y;
  out->m[3][2] = t.z;
  return out;
}

Vector3* geoGetTranslation(Vector3* out, const Matrix44& m) {
  *out = cgV(m.m[3][0], m.m[3][1], m.m[3][2]);
  return out;
}
