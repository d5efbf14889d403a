// Camera collision: the swept-sphere passes over ground, camera and roof sets (job split, ground
// first), the gimmick ray, the enemy and object see-through rules.

#include <gtest/gtest.h>

#include <vector>

#include "game/dungeon/CameraCollision.h"
#include "game/dungeon/CollisionGeometry.h"
#include "runtime/util/Tween.h"

namespace {

CollisionTriangle camTri(Vector3 a, Vector3 b, Vector3 c) {
  CollisionTriangle t{a, b, c, {0, 0, 0}};
  geoTriangleNormal(t, &t.n);
  return t;
}

// A wall across the view at depth z (facing +z, towards a target at the origin).
CollisionTriangle camWall(float z) { return camTri({-5, -5, z}, {5, -5, z}, {0, 6, z}); }

const Vector3 kCamTarget{0, 1, 0};
const Vector3 kCamEye{0, 1, -6};

TEST(CameraCollision, DistanceFromGroundCameraAndRoofPasses) {
  std::vector<CollisionTriangle> far{camTri({50, 0, 50}, {51, 0, 50}, {50, 0, 51})};
  std::vector<CollisionTriangle> wall3{camWall(-3)};
  std::vector<CollisionTriangle> wall4{camWall(-4)};
  struct Case {
    const char* name;
    std::vector<CollisionTriangle>* sets[3];
    float distance;
    float groundHit;  // -1: the ground pass hit nothing
  };
  const float hit3 = 3.0f - kCameraSweepRadius;
  const Case cases[] = {
      {"nothing hit keeps the distance", {&far, nullptr, &far}, 6.0f, -1.0f},
      {"a ground hit pulls in at once", {&wall3, nullptr, nullptr}, -1.0f, -2.0f},
      {"a camera-set hit only through the result", {nullptr, &wall3, nullptr}, -1.0f, -1.0f},
      {"after the ground, the roof starts from the pulled-in eye", {&wall3, nullptr, &wall4}, -1.0f, -2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionTriangleSet sets[3]{};
    for (int i = 0; i < 3; ++i)
      if (c.sets[i] != nullptr) sets[i] = {static_cast<int32_t>(c.sets[i]->size()), c.sets[i]->data()};
    float groundHit = -1.0f;
    const float d = rpgCollisionCameraDistance(kCamTarget, kCamEye, 6.0f, sets, true, &groundHit);
    if (c.distance > 0) {
      EXPECT_FLOAT_EQ(d, c.distance);
    } else {
      EXPECT_NEAR(d, hit3, 0.02f);
    }
    if (c.groundHit == -1.0f) {
      EXPECT_EQ(groundHit, -1.0f);
    } else {
      EXPECT_NEAR(groundHit, hit3, 0.02f);
    }
  }
}

TEST(CameraCollision, JobSplitAndSequentialAgree) {
  // Two or fewer triangles run one job; three and more three, the last taking the rest.
  std::vector<CollisionTriangle> tris;
  const int32_t expectJobs[] = {0, 1, 1, 3, 3, 3, 3};
  for (int32_t n = 0; n <= 6; ++n) {
    Vector3 eye = kCamEye;
    float best = kCameraMapNone;
    EXPECT_EQ(rpgCollisionCameraPass(kCamTarget, &eye, &best, tris.data(), n, true), expectJobs[n]) << n;
    tris.push_back(camWall(-5.5f + 0.5f * static_cast<float>(n)));
  }
  // Many overlapping walls at depths that fall into every job: both runs find the same nearest one.
  std::vector<CollisionTriangle> many;
  for (int32_t i = 0; i < 301; ++i) many.push_back(camWall(-5.9f + 0.013f * static_cast<float>((i * 37) % 301)));
  Vector3 eyeSplit = kCamEye, eyeOne = kCamEye;
  float bestSplit = kCameraMapNone, bestOne = kCameraMapNone;
  EXPECT_EQ(rpgCollisionCameraPass(kCamTarget, &eyeSplit, &bestSplit, many.data(), 301, true), 3);
  EXPECT_EQ(rpgCollisionCameraPass(kCamTarget, &eyeOne, &bestOne, many.data(), 301, false), 1);
  EXPECT_EQ(bestSplit, bestOne);
  EXPECT_EQ(eyeSplit.z, eyeOne.z);
  EXPECT_LT(bestSplit, kCameraMapNone);
}

TEST(CameraCollision, GimmickRay) {
  // A pillar of radius 0.5 halfway between eye and target.
  const Vector3 base{0, 0, -3};
  EXPECT_NEAR(rdCameraGimmickDistance(kCamTarget, kCamEye, 6.0f, base, 0.5f, 3.0f), 3.5f, 1e-4f);
  // Already nearer than the pillar's near side, or a pillar off the line, or no record (radius and height 0).
  EXPECT_FLOAT_EQ(rdCameraGimmickDistance(kCamTarget, kCamEye, 3.0f, base, 0.5f, 3.0f), 3.0f);
  EXPECT_FLOAT_EQ(rdCameraGimmickDistance(kCamTarget, kCamEye, 6.0f, {3, 0, -3}, 0.5f, 3.0f), 6.0f);
  EXPECT_FLOAT_EQ(rdCameraGimmickDistance(kCamTarget, kCamEye, 6.0f, base, 0.0f, 0.0f), 6.0f);
}

TEST(CameraCollision, SeeThroughRules) {
  const Vector3 enemy{0, 0, 0};
  const Vector3 near{10, 0, 0}, far{70, 0, 0};
  struct Case {
    const char* name;
    Vector3 eye;
    const Vector3* player;
    bool battle;
    int32_t rule;
  };
  const Case cases[] = {
      {"eye inside the body", {0.7f, 1.0f, 0}, &near, false, kOccluderInside},
      {"eye at the body's rim is outside", {0.8f, 1.0f, 0}, &near, false, kOccluderShown},
      {"eye at the top end is inside", {0, 2.5f, 0}, &near, false, kOccluderInside},
      {"far from the player", {5, 1, 5}, &far, false, kOccluderFar},
      {"far from the player during a battle", {5, 1, 5}, &far, true, kOccluderShown},
      {"no player", {5, 1, 5}, nullptr, false, kOccluderShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rpgCollisionOccluderRule(c.eye, enemy, 0.3f, 2.0f, c.player, c.battle), c.rule);
  }
  EXPECT_TRUE(rpgCollisionEyeInCylinder({0, 0, 0}, 1.0f, 2.5f, {}, {1.4f, 3.0f, 0}));
  EXPECT_FALSE(rpgCollisionEyeInCylinder({0, 0, 0}, 1.0f, 2.5f, {}, {1.5f, 1.0f, 0}));
  EXPECT_FALSE(rpgCollisionEyeInCylinder({0, 0, 0}, 1.0f, 2.5f, {}, {0, -0.1f, 0}));

  // A fade already heading out is not restarted while the eye stays inside.
  TweenCurve fade{kTweenEaseOut, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  rdCollisionObjectFade(&fade, false);
  EXPECT_EQ(fade.end, 0.0f);
  EXPECT_EQ(fade.duration, 6.0f);
  fade.time = 3.0f;
  rdCollisionObjectFade(&fade, false);
  EXPECT_EQ(fade.time, 3.0f);
  rdCollisionObjectFade(&fade, true);
  EXPECT_EQ(fade.end, 1.0f);
  EXPECT_EQ(fade.duration, 15.0f);
  EXPECT_GT(fade.start, 0.0f);
  EXPECT_LT(fade.start, 1.0f);
}

}  // namespace
