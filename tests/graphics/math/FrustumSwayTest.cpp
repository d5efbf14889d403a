/*
 * Checks sphere culling against a view frustum and the evaluation of a sway oscillator, both with
 * tables of named cases. The frustum cases share one simple camera whose side planes can be worked
 * out by hand, and a second camera shows that position, orientation and aspect are honoured. The
 * oscillator cases share fixed phases and random factors, so the expected vectors follow from
 * flags, amplitudes and index.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathExpect.h"
#include "graphics/math/Frustum.h"
#include "graphics/math/SwayOscillator.h"

namespace {

// Looking down -z from the origin, up +y, left -x, 90 degrees vertically, square.
ViewFrustum lookDownZ() {
  ViewFrustum f;
  // Half of the 90 degree angle is 45, whose tangent is 1, so at depth d the sides lie d units
  // from the axis. Near and far are 1 and 100.
  frustumFromBasis(&f, Vector3{0, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, -1}, Vector3{-1, 0, 0}, 1, 100, kPi / 2, 1);
  return f;
}

TEST(Frustum, SphereTable) {
  const ViewFrustum f = lookDownZ();
  EXPECT_NEAR(f.verticalSlope, 1.0f, 1e-6f);
  EXPECT_NEAR(f.horizontalSlope, 1.0f, 1e-6f);
  struct Case {
    const char* name;
    float x, y, z, radius;
    bool inside;
  };
  // At depth 10 the top side is at y = 10: a centre at 11 with radius 0.5 misses it, while 10.4
  // reaches in. Likewise 100.5 - 1 lies before the far plane at 100, but 102 - 1 does not.
  const Case cases[] = {
      {"ahead", 0, 0, -10, 0, true},
      {"behind", 0, 0, 10, 1, false},
      {"before the near plane but touching it", 0, 0, -0.5f, 0.6f, true},
      {"past the far plane", 0, 0, -102, 1, false},
      {"past the far plane, touching", 0, 0, -100.5f, 1, true},
      {"above the top side", 0, 11, -10, 0.5f, false},
      {"above the top side, touching", 0, 10.4f, -10, 0.5f, true},
      {"left of the side", -12, 0, -10, 1, false},
      {"right, inside", 9, 0, -10, 0, true},
      {"a negative radius always passes", 0, 0, 1000, -1, true},
  };
  for (const Case& c : cases) EXPECT_EQ(frustumTestSphere(&f, c.x, c.y, c.z, c.radius), c.inside) << c.name;
  // A null frustum culls nothing, even a sphere behind the camera.
  EXPECT_TRUE(frustumTestSphere(nullptr, 0, 0, 1000, 1));

  // The frustum moves and turns with its basis.
  ViewFrustum moved;
  // Looks along +x from x = 50 with aspect 2. At x = 60 the depth is 10, so the limits are 20
  // sideways and 10 vertically: 15 passes in z but not in y.
  frustumFromBasis(&moved, Vector3{50, 0, 0}, Vector3{0, 1, 0}, Vector3{1, 0, 0}, Vector3{0, 0, 1}, 1, 100, kPi / 2,
                   2);
  EXPECT_TRUE(frustumTestSphere(&moved, 60, 0, 15, 0));   // horizontal slope 2
  EXPECT_FALSE(frustumTestSphere(&moved, 60, 15, 0, 0));  // vertical slope 1
  EXPECT_FALSE(frustumTestSphere(&moved, 40, 0, 0, 0));
}

TEST(SwayOscillator, Table) {
  // The sine of the first phase is 1 and of the others 0, so expected outputs have only an x part:
  // amplitude 0.5, doubled to 1.0 when the random factor 2 applies.
  const float phases[3] = {kPi / 2, 0, 0};
  const float random[3] = {2, 0.5f, 0};
  struct Case {
    const char* name;
    int32_t flags;
    float amplitudes[3];
    int32_t index;
    bool on;
    Vector3 out;
  };
  const Case cases[] = {
      {"camera offset", kSwayActive, {0.5f, 0, 0}, 0, true, {0.5f, 0, 0}},
      {"random axes", kSwayActive | kSwayRandomAxes, {0.5f, 0, 0}, 0, true, {1.0f, 0, 0}},
      {"view offset uses its own amplitude", kSwayActive, {0.5f, 0.25f, 0}, 1, true, {0.25f, 0, 0}},
      {"index 2 is a clamped strength", kSwayActive, {0, 0, 3}, 2, true, {1, 0, 0}},
      {"off", 0, {0.5f, 0, 0}, 0, false, {0, 0, 0}},
      {"too small", kSwayActive, {0.0005f, 0, 0}, 0, false, {0, 0, 0}},
      {"no such index", kSwayActive, {0.5f, 0.5f, 0.5f}, 3, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Preset to 9, so the cases that return false also prove that the output is overwritten with
    // zeros.
    Vector3 out{9, 9, 9};
    EXPECT_EQ(swayOscillatorEval(c.flags, c.amplitudes, phases, random, c.index, &out), c.on) << c.name;
    EXPECT_TRUE(vectorNear(out, c.out)) << c.name;
  }
}

}  // namespace
