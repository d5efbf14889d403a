#pragma once
// Stateless geometric tests on points, segments, spheres and triangles: the ground, wall, slope and
// camera collision of the dungeon and the battle field are built from them. Single precision; square
// roots in double precision. y is up. Orientation 1 tests back faces: the inside test flips its sign, so
// forms taking a normal expect the reversed one.

#include <cstdint>

#include "graphics/math/Quaternion.h"
#include "graphics/math/VectorMath.h"

struct CollisionTriangle;

// Point equality, lifting off a plane, box margins.
constexpr float kGeoEpsilon = 1e-4f;
// Motion counted as parallel to a plane.
constexpr float kGeoParallel = 1e-5f;
// Edge nudge and the distance at which two lines meet.
constexpr float kGeoNudge = 0.001f;

// Contact kinds of the sphere sweep.
constexpr int32_t kGeoContactNone = 0;
constexpr int32_t kGeoContactFace = 1;
constexpr int32_t kGeoContactEdge = 2;

// Slide responses: 0 slide in the plane, 1 reflect, 2 horizontal slide.
constexpr int32_t kGeoSlidePlane = 0;
constexpr int32_t kGeoSlideReflect = 1;
constexpr int32_t kGeoSlideHorizontal = 2;

// normalize((B - A) x (C - A)); false (and zero) when the cross product has length 0.
bool geoTriangleNormal(const CollisionTriangle& t, Vector3* out);

// ---- Point in triangle ----
// Edge values n . ((W - U) x (X - W)) over A->B, B->C, C->A; none below 0 (points on an edge inside).
bool geoInsideTriangleOriented(const Vector3& p, const CollisionTriangle& t, const Vector3& n, int32_t orientation);
// Without a normal: the three edge cross products point the same way (points on an edge outside).
bool geoInsideTriangle(const CollisionTriangle& t, const Vector3& p);

// ---- Axis lines against a triangle (the point solved from the plane; out may be null) ----
bool geoVerticalHitTriangle(float x, float z, const CollisionTriangle& t, const Vector3& n, Vector3* out);
bool geoAxisXHitTriangle(float y, float z, const CollisionTriangle& t, const Vector3& n, Vector3* out);
bool geoAxisZHitTriangle(float x, float y, const CollisionTriangle& t, const Vector3& n, Vector3* out);
// The vertical line through p with the normal from the corners; a degenerate triangle never hits.
bool rdRayDownTriangle(const Vector3& p, const CollisionTriangle& t, Vector3* out);

// ---- Projections and closest points ----
Vector3* geoProjectOnPlane(Vector3* out, const CollisionTriangle& t, const Vector3& n, const Vector3& p);
Vector3* geoProjectOnLine(Vector3* out, const Vector3& linePoint, const Vector3& unitDirection, const Vector3& p);
// Distance from p to the closest point of segment A-B (written to out when not null).
float geoClosestPointOnSegment(const Vector3& p, const Vector3& a, const Vector3& b, Vector3* out);
// Lifted 1e-4 off the plane along n.
void geoClosestPointOnTriangle(const Vector3& p, const CollisionTriangle& t, const Vector3& n, Vector3* out);
// Nearest of edges A-B, A-C, B-C (earlier on ties), lifted 1e-4 along n; returns the edge 0..2.
int32_t geoClosestPointOnEdges(const Vector3& q, const CollisionTriangle& t, const Vector3& n, Vector3* out);
// Cosine between the facing (sin yaw, 0, cos yaw) and P->Q (3D), clamped; 0 when P = Q.
float geoFacingCosine(const Vector3& p, const Vector3& q, float yaw);
Vector3* geoEdgePerpendicular(Vector3* out, const Vector3& a, const Vector3& b, const Vector3& c);

// ---- Sphere contacts ----
// Sweeps a sphere of radius r from p0 to p1 against the triangle with normal n. Outputs (each may be
// null): the contact centre (pulled back by the skin, twice), the touch point one radius along -n, the
// slid end (centre + response x (1 - t) x scale) and the time. Returns the contact kind.
int32_t geoSweepSphereTriangle(int32_t orientation, const Vector3& p0, const Vector3& p1, const Vector3& motion,
                               float r, const CollisionTriangle& t, const Vector3& n, float skin, int32_t responseType,
                               float responseScale, Vector3* centre, Vector3* touch, Vector3* centre2,
                               Vector3* slidEnd, float* time);
// Triangle-only forms: the normal from the corners (reversed for orientation 1); none when degenerate.
int32_t geoSweepSphereTriangleAuto(int32_t orientation, const Vector3& p0, const Vector3& p1, const Vector3& motion,
                                   float r, const CollisionTriangle& t, float skin, int32_t responseType,
                                   float responseScale, Vector3* centre, Vector3* touch, Vector3* centre2,
                                   Vector3* slidEnd, float* time);
int32_t geoSweepSphereTriangleBy(int32_t orientation, const Vector3& start, const Vector3& move, float r,
                                 const CollisionTriangle& t, float skin, int32_t responseType, float responseScale,
                                 Vector3* centre, Vector3* touch, Vector3* centre2, Vector3* slidEnd, float* time);
bool geoRaySphereFirst(const Vector3& s, float r, const Vector3& o, const Vector3& o2, float* fraction);
bool geoSpherePush(const Vector3& p, const Vector3& c, float d, float k, Vector3* nearOut, Vector3* farOut);
bool geoSphereTouchTriangle(const Vector3& p, float r, const CollisionTriangle& t, const Vector3& n,
                            Vector3* pushedCentre, Vector3* contact);
bool geoSweepSphereCylinder(const Vector3& start, const Vector3& end, float r, const Vector3& axisPoint,
                            const Vector3& axis, Vector3* centre, Vector3* contact, float* time);
// Outputs: both centres at the first contact, and its time.
bool geoSweepSphereSphere(const Vector3& start, const Vector3& end, float r, const Vector3& otherStart,
                          const Vector3& otherEnd, float otherR, Vector3* centre, Vector3* otherCentre, float* time);
bool geoSweepSphereSegment(const Vector3& start, const Vector3& end, float r, const Vector3& a, const Vector3& b,
                           Vector3* centre, Vector3* contact, float* time);
void geoSphereVelocityExchange(const Vector3& c1, float m1, float e1, const Vector3& v1, const Vector3& c2, float m2,
                               float e2, const Vector3& v2, Vector3* out1, Vector3* out2);

// ---- Segments, rotation and responses ----
bool geoSegmentCrossTriangle(int32_t orientation, const Vector3& p0, const Vector3& p1, const CollisionTriangle& t,
                             const Vector3& n, Vector3* out);
bool geoSegmentCrossTriangleAuto(int32_t orientation, const Vector3& p0, const Vector3& p1, const CollisionTriangle& t,
                                 Vector3* out);
bool geoClosestPointOnTriangleAuto(const Vector3& p, const CollisionTriangle& t, Vector3* out);
bool geoSegmentsIntersect(Vector3* out, const Vector3& a0, const Vector3& a1, const Vector3& b0, const Vector3& b1);
// Turns v by the shortest rotation carrying b onto a (opposite vectors: a half turn).
Vector3* geoRotateByArc(Vector3* out, const Vector3& v, const Vector3& a, const Vector3& b);
Vector3* geoSlideResponse(int32_t type, const Vector3& v, const Vector3& n, float c, Vector3* out);
// V - n c, turned horizontal (same length) when it would climb.
Vector3* geoHorizontalSlide(const Vector3& v, const Vector3& n, float c, Vector3* out);

// ---- Vector and matrix-row copies ----
Vector3* geoSplat(Vector3* out, float value);
Vector4* geoSplat4(Vector4* out, float value, float w);
Matrix44* geoCopyRotation(Matrix44* out, const Matrix44& in);
Matrix44* geoSetTranslation(Matrix44* out, const Vector3& t);
Vector3* geoGetTranslation(Vector3* out, const Matrix44& m);
