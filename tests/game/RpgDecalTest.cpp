#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "game/rpg/RpgDecal.h"

namespace {

// A ground decal 2 x 2 around the origin, looking down the y axis.
bool setupGround(RpgShadowProjector* p, const std::vector<RpgGroundTriangle>& tris) {
  return rpgShadowSetup(p, 0, 0, 0, 0, 1, 0, 0, 0, 1, 2.0f, 2.0f, 1.0f, static_cast<int32_t>(tris.size()),
                        tris.data());
}

// Counter-clockwise seen from above (its normal points up, toward the projection axis).
RpgGroundTriangle tri(float ax, float az, float bx, float bz, float cx, float cz) {
  return RpgGroundTriangle{{{ax, 0, az}, {bx, 0, bz}, {cx, 0, cz}}};
}

TEST(RpgDecal, ClipsGroundToTheBoxKeepingWholeStraddlingAndDroppingOverflow) {
  RpgShadowProjector p;
  // Wholly inside: kept as it is, one triangle, lifted a little and mapped across the box.
  ASSERT_TRUE(setupGround(&p, {tri(-0.5f, 0.5f, 0.5f, 0.5f, 0.0f, -0.5f)}));
  EXPECT_EQ(p.vertexCount, 3);
  EXPECT_EQ(p.indexCount, 3);
  EXPECT_NEAR(p.vertices[0].y, 0.025f, 1e-6f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(p.vertices[i].u, 0.0f);
    EXPECT_LE(p.vertices[i].u, 1.0f);
  }

  // Straddling one side (x = 1): the corner beyond it is cut off into two points.
  ASSERT_TRUE(setupGround(&p, {tri(0.0f, 0.5f, 2.0f, 0.0f, 0.0f, -0.5f)}));
  EXPECT_EQ(p.vertexCount, 4);
  EXPECT_EQ(p.indexCount, 6);
  for (int i = 0; i < p.vertexCount; ++i) EXPECT_LE(p.vertices[i].x, 1.0f + 1e-5f);

  // Facing away from the axis, or wholly outside: nothing.
  EXPECT_FALSE(setupGround(&p, {tri(-0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.5f)}));
  EXPECT_FALSE(setupGround(&p, {tri(5, 5, 6, 5, 5, 4)}));
  EXPECT_EQ(p.vertexCount, 0);

  // Many small triangles inside: what fits in 32 vertices is kept, the rest dropped.
  std::vector<RpgGroundTriangle> many(20, tri(-0.1f, 0.1f, 0.1f, 0.1f, 0.0f, -0.1f));
  ASSERT_TRUE(setupGround(&p, many));
  EXPECT_EQ(p.vertexCount, 30);
  EXPECT_EQ(p.indexCount, 30);
}

TEST(RpgDecal, ClippingAPolygonByOnePlane) {
  RpgShadowProjector p;
  setupGround(&p, {});
  // `up` is x here; plane 3 keeps x <= 1: a square from x 0 to 2 is halved.
  float sq[kRpgShadowClipMax][3] = {{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {0, 0, 1}};
  ASSERT_EQ(rpgShadowClipPolygon(&p, 3, 4, sq), 4);
  for (int i = 0; i < 4; ++i) EXPECT_LE(sq[i][0], 1.0f + 1e-6f);
  float out[kRpgShadowClipMax][3] = {{3, 0, 0}, {4, 0, 0}, {3, 0, 1}};
  EXPECT_EQ(rpgShadowClipPolygon(&p, 3, 3, out), 0);
  EXPECT_EQ(rpgShadowClipPolygon(&p, 6, 3, out), 0) << "no plane 6";
}

// An arrow along +x: the shaft half its width to each side up to the neck, the head as wide as its
// length on each side; a narrower shaft pulls both ends in and narrows the head with it; an arrow no
// longer than its head draws nothing.
TEST(RpgDecal, ArrowHeadsAreAsWideAsTheirLengthOnEachSide) {
  const float p[3] = {0, 0, 0}, q[3] = {10, 0, 0};
  RpgArrowShape a{};
  ASSERT_TRUE(rpgArrowShape(p, q, 2.0f, 3.0f, 1.0f, &a));
  EXPECT_FLOAT_EQ(a.shaft[0][0], 0.0f);
  EXPECT_FLOAT_EQ(std::fabs(a.shaft[0][2]), 1.0f) << "half the shaft's width";
  EXPECT_FLOAT_EQ(a.shaft[1][0], 7.0f) << "the neck";
  EXPECT_FLOAT_EQ(a.head[1][0], 10.0f) << "the tip";
  EXPECT_FLOAT_EQ(a.head[0][0], 7.0f);
  EXPECT_FLOAT_EQ(std::fabs(a.head[0][2] - a.head[2][2]), 6.0f) << "3 to each side";
  ASSERT_TRUE(rpgArrowShape(p, q, 2.0f, 3.0f, 0.5f, &a));
  EXPECT_FLOAT_EQ(a.shaft[0][0], 0.5f) << "pulled in by width x (1 - ratio) / 2";
  EXPECT_FLOAT_EQ(std::fabs(a.shaft[0][2]), 0.5f);
  EXPECT_FLOAT_EQ(a.head[1][0], 9.5f);
  EXPECT_FLOAT_EQ(std::fabs(a.head[0][2] - a.head[2][2]), 3.0f);
  EXPECT_FALSE(rpgArrowShape(p, q, 2.0f, 10.0f, 1.0f, &a));
  EXPECT_FALSE(rpgArrowShape(p, p, 2.0f, 1.0f, 1.0f, &a));
}

TEST(RpgDecal, HalfFloats) {
  const float in[4] = {1.0f, -2.0f, 65536.0f, 1e-6f};
  uint16_t out[4];
  floatToHalf4(in, out);
  EXPECT_EQ(out[0], 0x3c00);
  EXPECT_EQ(out[1], 0xc000);
  EXPECT_EQ(out[2], 0x7c00);
  EXPECT_EQ(out[3], 0x0000);
  const float more[4] = {-0.0f, NAN, 0.5f, -1e-30f};
  floatToHalf4(more, out);
  EXPECT_EQ(out[0], 0x8000);
  EXPECT_EQ(out[1] & 0x7c00, 0x7c00);
  EXPECT_EQ(out[2], 0x3800);
  EXPECT_EQ(out[3], 0x8000);
}

TEST(RpgDecal, SectorRimPointsAreSpacedEvenly) {
  const float pi = std::numbers::pi_v<float>;
  std::vector<float> angles;
  for (int i = 0; i <= 8; ++i) {
    float pt[3];
    rpgBeamRimPoint(8, i, 1.0f, 2.0f, 3.0f, 0.0f, pi / 4, 2.0f, pt);
    EXPECT_FLOAT_EQ(pt[1], 2.0f);
    EXPECT_NEAR(std::hypot(pt[0] - 1.0f, pt[2] - 3.0f), 2.0f, 1e-5f);
    angles.push_back(std::atan2(-(pt[0] - 1.0f), -(pt[2] - 3.0f)));
  }
  EXPECT_NEAR(angles.front(), -pi / 4, 1e-5f);
  EXPECT_NEAR(angles.back(), pi / 4, 1e-5f);
  for (size_t i = 1; i < angles.size(); ++i) EXPECT_NEAR(angles[i] - angles[i - 1], pi / 16, 1e-5f);
}

}  // namespace
