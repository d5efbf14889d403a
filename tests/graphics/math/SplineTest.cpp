#include <gtest/gtest.h>

#include "MathExpect.h"
#include "graphics/math/Spline.h"

namespace {

const Vector3 P0{0, 0, 0}, P1{1, 2, 0}, P2{3, 3, 1}, P3{4, 0, 2};

Vector3 interp4(float t) {
  Vector3 out;
  return *JS_SplineInterp4(&out, P0, P1, P2, P3, t);
}
Vector3 interp3(float t) {  // first segment P0 -> P1
  Vector3 out;
  return *JS_SplineInterp3(&out, P0, P1, P2, t);
}
Vector3 interp3b(float t) {  // last segment P2 -> P3
  Vector3 out;
  return *JS_SplineInterp3b(&out, P1, P2, P3, t);
}

Vector3 slope(Vector3 (*f)(float), float t, float h) {
  const Vector3 a = f(t - h), b = f(t + h);
  return Vector3{(b.x - a.x) / (2 * h), (b.y - a.y) / (2 * h), (b.z - a.z) / (2 * h)};
}

TEST(Spline, EvenlySpacedCollinearPointsGiveTheMidpoint) {
  Vector3 out;
  JS_SplineInterp4(&out, Vector3{0, 0, 0}, Vector3{1, 2, 3}, Vector3{2, 4, 6}, Vector3{3, 6, 9}, 0.5f);
  EXPECT_TRUE(vectorNear(out, Vector3{1.5f, 3, 4.5f}));
  JS_SplineInterp3(&out, Vector3{0, 0, 0}, Vector3{1, 2, 3}, Vector3{2, 4, 6}, 0.25f);
  EXPECT_TRUE(vectorNear(out, Vector3{0.25f, 0.5f, 0.75f}));
}

TEST(Spline, ParameterIsClampedToTheSegmentEnds) {
  struct Case {
    const char* name;
    Vector3 (*f)(float);
    Vector3 start, end;
  };
  const Case cases[] = {{"4", interp4, P1, P2}, {"3", interp3, P0, P1}, {"3b", interp3b, P2, P3}};
  for (const Case& c : cases) {
    for (float t : {-1.0f, 0.0f}) EXPECT_TRUE(vectorNear(c.f(t), c.start, 0)) << c.name << " t=" << t;
    for (float t : {1.0f, 7.0f}) EXPECT_TRUE(vectorNear(c.f(t), c.end, 0)) << c.name << " t=" << t;
    // Continuous up to the ends.
    EXPECT_TRUE(vectorNear(c.f(1e-4f), c.start, 1e-3f)) << c.name;
    EXPECT_TRUE(vectorNear(c.f(1 - 1e-4f), c.end, 1e-3f)) << c.name;
  }
}

TEST(Spline, SegmentsJoinWithTheCatmullRomTangent) {
  const float h = 2e-3f;
  // At P1 the first segment ends and the middle one starts: both have slope (P2 - P0) / 2.
  const Vector3 atP1{(P2.x - P0.x) / 2, (P2.y - P0.y) / 2, (P2.z - P0.z) / 2};
  EXPECT_TRUE(vectorNear(slope(interp3, 1 - h, h / 2), atP1, 0.05f));
  EXPECT_TRUE(vectorNear(slope(interp4, h, h / 2), atP1, 0.05f));
  // At P2 the middle segment ends and the last starts: slope (P3 - P1) / 2.
  const Vector3 atP2{(P3.x - P1.x) / 2, (P3.y - P1.y) / 2, (P3.z - P1.z) / 2};
  EXPECT_TRUE(vectorNear(slope(interp4, 1 - h, h / 2), atP2, 0.05f));
  EXPECT_TRUE(vectorNear(slope(interp3b, h, h / 2), atP2, 0.05f));
}

}  // namespace
