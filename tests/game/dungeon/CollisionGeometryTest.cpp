// The geometry tests against values worked out by hand: vertical hits, sphere sweeps (face, edge,
// overlap, parallel), facing cosines, segment meetings, the horizontal slide and the half-turn arc.

#include <gtest/gtest.h>

#include <cmath>

#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/CollisionSet.h"

namespace {

CollisionTriangle geoTri(Vector3 a, Vector3 b, Vector3 c) {
  CollisionTriangle t{a, b, c, {0, 0, 0}};
  geoTriangleNormal(t, &t.n);
  return t;
}

// Flat ground facing up; a wall in the plane x = 5 facing -x.
const CollisionTriangle kGeoFlat = geoTri({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
const CollisionTriangle kGeoWall = geoTri({5, -100, -100}, {5, -100, 100}, {5, 100, 0});

TEST(CollisionGeometry, VerticalHit) {
  Vector3 hit{};
  // The vertical triangle has n.y = 0: never a hit, even through its own points.
  const CollisionTriangle upright = geoTri({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  EXPECT_FALSE(geoVerticalHitTriangle(0.2f, 0.0f, upright, upright.n, &hit));
  EXPECT_FALSE(rdRayDownTriangle({0.2f, 5.0f, 0.0f}, upright, &hit));
  // A point on edge C-A (z = 0) is inside.
  ASSERT_TRUE(geoVerticalHitTriangle(0.5f, 0.0f, kGeoFlat, kGeoFlat.n, &hit));
  EXPECT_FLOAT_EQ(hit.y, 0.0f);
  EXPECT_FALSE(geoVerticalHitTriangle(0.8f, 0.8f, kGeoFlat, kGeoFlat.n, &hit));
  // A ramp rising along x: y = x.
  const CollisionTriangle ramp = geoTri({0, 0, 0}, {0, 0, 4}, {4, 4, 0});
  ASSERT_TRUE(rdRayDownTriangle({2.0f, 99.0f, 1.0f}, ramp, &hit));
  EXPECT_NEAR(hit.y, 2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(hit.x, 2.0f);
  // A degenerate triangle has no normal and no hit.
  EXPECT_FALSE(rdRayDownTriangle({0, 0, 0}, geoTri({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), &hit));
}

struct GeoSweepCase {
  const char* name;
  Vector3 p0, p1;
  float r;
  const CollisionTriangle* t;
  int32_t kind;
  float time;
  Vector3 centre;
  Vector3 touch;
};

TEST(CollisionGeometry, SphereSweepTable) {
  // A small triangle of the plane x = 5 whose corner (5, 0, 0) lies off the sphere's path.
  static const CollisionTriangle corner = geoTri({5, 0, 0}, {5, 0, 2}, {5, 2, 0});
  const float cornerX = 5.0f - 1e-4f - std::sqrt(0.5f);  // the sphere's surface reaches the corner
  const GeoSweepCase cases[] = {
      {"face", {0, 1, 0}, {10, 1, 0}, 1.0f, &kGeoWall, kGeoContactFace, 0.4f, {3.99f, 1, 0}, {4.99f, 1, 0}},
      {"parallel while touching", {4.5f, 1, 0}, {4.5f, 1, 10}, 1.0f, &kGeoWall, kGeoContactNone, 0, {}, {}},
      {"moving away", {3, 1, 0}, {0, 1, 0}, 1.0f, &kGeoWall, kGeoContactNone, 0, {}, {}},
      {"stops short", {0, 1, 0}, {2, 1, 0}, 1.0f, &kGeoWall, kGeoContactNone, 0, {}, {}},
      {"overlapping at the start", {4.5f, 1, 0}, {6, 1, 0}, 1.0f, &kGeoWall, kGeoContactEdge, 0.0f, {4.49f, 1, 0},
       {5.49f, 1, 0}},
      {"corner", {0, -0.5f, -0.5f}, {10, -0.5f, -0.5f}, 1.0f, &corner, kGeoContactEdge, cornerX / 10.0f,
       {cornerX - 0.01f, -0.5f, -0.5f}, {cornerX + 0.99f, -0.5f, -0.5f}},
  };
  for (const GeoSweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    Vector3 centre{}, centre2{}, touch{}, slid{};
    float t = -1.0f;
    const Vector3 motion{c.p1.x - c.p0.x, c.p1.y - c.p0.y, c.p1.z - c.p0.z};
    const int32_t kind = geoSweepSphereTriangle(0, c.p0, c.p1, motion, c.r, *c.t, c.t->n, 0.01f, kGeoSlidePlane, 1.0f,
                                                &centre, &touch, &centre2, &slid, &t);
    ASSERT_EQ(kind, c.kind);
    if (kind == kGeoContactNone) continue;
    EXPECT_NEAR(t, c.time, 1e-4f);
    EXPECT_NEAR(centre.x, c.centre.x, 1e-4f);
    EXPECT_NEAR(centre.y, c.centre.y, 1e-4f);
    EXPECT_NEAR(centre.z, c.centre.z, 1e-4f);
    EXPECT_EQ(centre2.x, centre.x);
    // The touch point lies one radius from the centre against the normal, not at the corner.
    EXPECT_NEAR(touch.x, c.touch.x, 1e-4f);
    EXPECT_NEAR(touch.y, c.touch.y, 1e-4f);
    EXPECT_NEAR(touch.z, c.touch.z, 1e-4f);
  }
}

TEST(CollisionGeometry, SlideResponses) {
  // A head-on move slides nothing; a move along the wall keeps its tangential part.
  Vector3 out{};
  geoSlideResponse(kGeoSlidePlane, {10, 0, 0}, kGeoWall.n, -10.0f, &out);
  EXPECT_NEAR(out.x, 0.0f, 1e-6f);
  geoSlideResponse(kGeoSlideReflect, {10, 0, 0}, kGeoWall.n, -10.0f, &out);
  EXPECT_NEAR(out.x, -10.0f, 1e-5f);
  geoSlideResponse(7, {10, 0, 0}, kGeoWall.n, -10.0f, &out);
  EXPECT_EQ(out.x, 0.0f);
  // Up a wall leaning back: the slide is turned horizontal and keeps its length.
  const float h = std::sqrt(0.5f);
  const Vector3 n{0, h, -h};
  const float c = -h;
  geoHorizontalSlide({0, 0, 1}, n, c, &out);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_NEAR(std::sqrt(out.x * out.x + out.z * out.z), h, 1e-5f);
  // Sliding down stays as it is.
  geoHorizontalSlide({0, -1, 1}, {0, 0, -1}, -1.0f, &out);
  EXPECT_NEAR(out.y, -1.0f, 1e-6f);
  EXPECT_NEAR(out.z, 0.0f, 1e-6f);
}

TEST(CollisionGeometry, FacingSegmentsAndArcs) {
  EXPECT_FLOAT_EQ(geoFacingCosine({0, 0, 0}, {0, 5, 0}, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(geoFacingCosine({0, 0, 0}, {0, 0, -3}, 0.0f), -1.0f);
  EXPECT_NEAR(geoFacingCosine({0, 0, 0}, {2, 0, 0}, 1.5707963f), 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(geoFacingCosine({1, 1, 1}, {1, 1, 1}, 0.3f), 0.0f);

  Vector3 x{};
  EXPECT_FALSE(geoSegmentsIntersect(&x, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}));  // collinear, touching
  EXPECT_FALSE(geoSegmentsIntersect(&x, {0, 0, 0}, {0, 0, 0}, {1, 0, -1}, {1, 0, 1}));  // zero length
  ASSERT_TRUE(geoSegmentsIntersect(&x, {0, 0, 0}, {2, 0, 0}, {1, 0, -1}, {1, 0, 1}));
  EXPECT_NEAR(x.x, 1.0f, 1e-5f);
  EXPECT_FALSE(geoSegmentsIntersect(&x, {0, 0, 0}, {2, 0, 0}, {3, 0, -1}, {3, 0, 1}));  // lines meet outside

  // Opposite vectors turn by half a turn instead of dividing by zero.
  Vector3 r{};
  geoRotateByArc(&r, {-1, 0, 0}, {1, 0, 0}, {-1, 0, 0});
  EXPECT_NEAR(r.x, 1.0f, 1e-5f);
  EXPECT_NEAR(r.y, 0.0f, 1e-5f);
  geoRotateByArc(&r, {0, 1, 0}, {1, 0, 0}, {0, 1, 0});
  EXPECT_NEAR(r.x, 1.0f, 1e-5f);
}

TEST(CollisionGeometry, ClosestPointsAndCrossings) {
  Vector3 out{};
  // Past B the segment's closest point is B; before A it is A.
  EXPECT_NEAR(geoClosestPointOnSegment({5, 1, 0}, {0, 0, 0}, {2, 0, 0}, &out), std::sqrt(10.0f), 1e-5f);
  EXPECT_EQ(out.x, 2.0f);
  geoClosestPointOnSegment({-5, 0, 0}, {0, 0, 0}, {2, 0, 0}, &out);
  EXPECT_EQ(out.x, 0.0f);
  // Above the inside: the projection, lifted off the plane.
  geoClosestPointOnTriangle({0.2f, 3, 0.2f}, kGeoFlat, kGeoFlat.n, &out);
  EXPECT_NEAR(out.y, 1e-4f, 1e-7f);
  EXPECT_NEAR(out.x, 0.2f, 1e-6f);
  // Outside: the nearest edge (A-C, index 1, for a point beyond z < 0).
  EXPECT_EQ(geoClosestPointOnEdges({0.5f, 0, -2}, kGeoFlat, kGeoFlat.n, &out), 1);
  EXPECT_NEAR(out.z, 0.0f, 1e-6f);

  EXPECT_TRUE(geoSegmentCrossTriangle(0, {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, kGeoFlat, kGeoFlat.n, &out));
  EXPECT_NEAR(out.y, 0.0f, 1e-6f);
  EXPECT_FALSE(geoSegmentCrossTriangle(0, {0.2f, -1, 0.2f}, {0.2f, 1, 0.2f}, kGeoFlat, kGeoFlat.n, &out));  // from behind
  // A back face takes the reversed normal.
  EXPECT_TRUE(geoSegmentCrossTriangle(1, {0.2f, -1, 0.2f}, {0.2f, 1, 0.2f}, kGeoFlat, {0, -1, 0}, &out));
  EXPECT_TRUE(geoSegmentCrossTriangleAuto(1, {0.2f, -1, 0.2f}, {0.2f, 1, 0.2f}, kGeoFlat, &out));

  float f = 0.0f;
  ASSERT_TRUE(geoRaySphereFirst({5, 0, 0}, 1.0f, {0, 0, 0}, {10, 0, 0}, &f));
  EXPECT_NEAR(f, 0.4f, 1e-6f);
  EXPECT_FALSE(geoRaySphereFirst({5, 0, 0}, 1.0f, {0, 0, 0}, {3, 0, 0}, &f));   // reaches it past the end
  EXPECT_FALSE(geoRaySphereFirst({5, 0, 0}, 1.0f, {0, 0, 0}, {-3, 0, 0}, &f));  // moving away

  Vector3 nearP{}, farP{};
  EXPECT_FALSE(geoSpherePush({3, 0, 0}, {0, 0, 0}, 2.0f, 1.0f, &nearP, &farP));
  ASSERT_TRUE(geoSpherePush({1, 0, 0}, {0, 0, 0}, 2.0f, 1.0f, &nearP, &farP));
  EXPECT_FLOAT_EQ(nearP.x, 2.0f);
  EXPECT_FLOAT_EQ(farP.x, 0.0f);

  float t = 0.0f;
  ASSERT_TRUE(geoSweepSphereSegment({0, 0, -5}, {0, 0, 5}, 1.0f, {-1, 0, 0}, {1, 0, 0}, &out, nullptr, &t));
  EXPECT_NEAR(out.z, -1.0f, 1e-5f);
  ASSERT_TRUE(geoSweepSphereSegment({3, 0, 0}, {-3, 0, 0}, 0.5f, {-1, 0, 0}, {1, 0, 0}, &out, nullptr, &t));
  EXPECT_NEAR(out.x, 1.5f, 1e-5f);  // along the axis: the sphere around the end
}

}  // namespace
