// Collision sets and the actor queries on a bare unit: ground order and the snap's first try, the
// stored-position fallback, wall slides (straight, oblique, depth limit), slopes, circle pushes and
// cut sets, and reading sets from a model through the layer's checked sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "FakeModelLayer.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/CollisionSet.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/memory/MlMemory.h"

namespace {

CollisionTriangle setTri(Vector3 a, Vector3 b, Vector3 c) {
  CollisionTriangle t{a, b, c, {0, 0, 0}};
  geoTriangleNormal(t, &t.n);
  return t;
}

// A ground square [x0, x1] x [z0, z1] at height y, two triangles facing up.
void setSquare(std::vector<CollisionTriangle>& out, float x0, float z0, float x1, float z1, float y) {
  out.push_back(setTri({x0, y, z0}, {x0, y, z1}, {x1, y, z0}));
  out.push_back(setTri({x1, y, z0}, {x0, y, z1}, {x1, y, z1}));
}

// The plane x = at, facing -x, large.
CollisionTriangle setWallAt(float at) { return setTri({at, -100, -100}, {at, -100, 100}, {at, 100, 0}); }

class CollisionActor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mlMemory::IsSetUp()) {
      ASSERT_EQ(mlMemory::Setup(64u << 20, 256, 16u << 20, 256), 0);
      ownsMemory_ = true;
    }
    unit_ = std::make_unique<RpgUnit>();
    rpgActorInit(&actor);
    actor.unit = unit_.get();
    actor.radius = 0.5f;
  }
  void TearDown() override {
    if (ownsMemory_) mlMemory::Release();
  }
  void place(float x, float y, float z) { rpgActorSetPos(&actor, x, y, z); }
  void store(float x, float y, float z) {
    actor.storedPosition[0] = x;
    actor.storedPosition[1] = y;
    actor.storedPosition[2] = z;
  }
  Vector3 pos() const { return rpgCollisionActorPos(&actor); }

  RpgActor actor{};

 private:
  std::unique_ptr<RpgUnit> unit_;
  bool ownsMemory_ = false;
};

TEST_F(CollisionActor, GroundOrderAndSnap) {
  std::vector<CollisionTriangle> g;
  setSquare(g, 0, 0, 4, 4, 2.0f);  // 0, 1
  setSquare(g, 0, 0, 4, 4, 0.0f);  // 2, 3
  float h = -1.0f;
  EXPECT_EQ(rpgCollisionFindGround(1, 1, g.data(), 4, &h), 0);
  EXPECT_EQ(h, 2.0f);
  EXPECT_EQ(rpgCollisionFindGround(3, 3, g.data(), 4, &h), 1);
  EXPECT_EQ(h, 2.0f);  // the first stored, wherever the actor stands
  EXPECT_EQ(rpgCollisionFindGround(9, 9, g.data(), 4, &h), -1);
  EXPECT_FALSE(rpgCollisionHasGround(1, 1, g.data(), 0, &h));

  place(1, 5, 1);
  ASSERT_TRUE(rpgCollisionSnapToGround(&actor, g.data(), 4));
  EXPECT_EQ(pos().y, 2.0f);
  EXPECT_EQ(actor.groundIndex, 0);
  // The last triangle found is tried first, before the set's order.
  actor.groundIndex = 2;
  ASSERT_TRUE(rpgCollisionSnapToGround(&actor, g.data(), 4));
  EXPECT_EQ(pos().y, 0.0f);
  // An index past the set goes back to 0.
  actor.groundIndex = 9;
  ASSERT_TRUE(rpgCollisionSnapToGround(&actor, g.data(), 4));
  EXPECT_EQ(actor.groundIndex, 0);
  EXPECT_FALSE(rpgCollisionSnapToGround(&actor, g.data(), 0));
}

TEST_F(CollisionActor, MoveFallsBackOnStoredPosition) {
  std::vector<CollisionTriangle> g;
  setSquare(g, 0, 0, 4, 4, 1.0f);
  place(9, 3, 9);
  store(2, 0, 2);
  ASSERT_TRUE(rpgCollisionTestActorMove(&actor, g.data(), 2));
  EXPECT_EQ(pos().x, 2.0f);
  EXPECT_EQ(pos().y, 1.0f);
  // Neither place has ground: the actor stays where it was.
  place(9, 3, 9);
  store(8, 0, 8);
  EXPECT_FALSE(rpgCollisionTestActorMove(&actor, g.data(), 2));
  EXPECT_EQ(pos().x, 9.0f);
  EXPECT_EQ(pos().y, 3.0f);
}

TEST_F(CollisionActor, WallSlides) {
  const CollisionTriangle wall = setWallAt(5.0f);
  // Straight in: stops one skin short of touching.
  store(0, 0, 0);
  place(10, 0, 0);
  EXPECT_TRUE(rpgCollisionSlideActorWalls(&actor, &wall, 1, true, 1.0f));
  EXPECT_NEAR(pos().x, 5.0f - 0.5f - 0.01f, 1e-4f);
  EXPECT_EQ(pos().z, 0.0f);
  // Oblique: slides along the wall by what is left of the motion.
  store(0, 0, 0);
  place(10, 0, 10);
  EXPECT_TRUE(rpgCollisionSlideActorWalls(&actor, &wall, 1, true, 1.0f));
  const float back = 0.01f / std::sqrt(2.0f);
  EXPECT_NEAR(pos().x, 4.5f - back, 1e-4f);
  EXPECT_NEAR(pos().z, 4.5f - back + 5.5f, 1e-4f);
  // Without recursion: the contact centre.
  store(0, 0, 0);
  place(10, 0, 10);
  EXPECT_TRUE(rpgCollisionSlideActorWalls(&actor, &wall, 1, false, 1.0f));
  EXPECT_NEAR(pos().z, 4.5f - back, 1e-4f);
  // Nothing in the way.
  store(0, 0, 0);
  place(3, 0, 1);
  EXPECT_FALSE(rpgCollisionSlideActorWalls(&actor, &wall, 1, true, 1.0f));
  EXPECT_EQ(pos().x, 3.0f);
  // Jump triangles with scale 0 stop the actor instead of sliding.
  store(0, 0, 0);
  place(10, 0, 10);
  EXPECT_TRUE(rpgCollisionSlideActor(&actor, nullptr, 0, &wall, 1, true, 0.0f));
  EXPECT_NEAR(pos().z, 4.5f - back, 1e-4f);
}

TEST(CollisionSweepSlide, DepthLimits) {
  const CollisionTriangle wall = setWallAt(5.0f);
  const Vector3 s{0, 0, 0};
  const Vector3 e{10, 0, 10};
  Vector3 out{};
  // At depth 3 a hit ends at the contact centre; below it the slide goes on.
  EXPECT_TRUE(rpgCollisionSweepSlide(e, s, e, 0.5f, &wall, 1, nullptr, 0, &out, 3, true, 1.0f));
  EXPECT_NEAR(out.z, 4.5f - 0.01f / std::sqrt(2.0f), 1e-4f);
  EXPECT_TRUE(rpgCollisionSweepSlide(e, s, e, 0.5f, &wall, 1, nullptr, 0, &out, 2, true, 1.0f));
  EXPECT_GT(out.z, 9.0f);
  // A level that moved less than a skin stops, except the first.
  const Vector3 near{4.49f, 0, 0};
  const Vector3 far{9.49f, 0, 5};
  const Vector3 m{5, 0, 5};
  EXPECT_TRUE(rpgCollisionSweepSlide(far, near, m, 0.5f, &wall, 1, nullptr, 0, &out, 1, true, 1.0f));
  EXPECT_LT(out.z, 0.1f);
  EXPECT_TRUE(rpgCollisionSweepSlide(far, near, m, 0.5f, &wall, 1, nullptr, 0, &out, 0, true, 1.0f));
  EXPECT_GT(out.z, 4.0f);
}

TEST_F(CollisionActor, SlopeSlide) {
  // A 60-degree slope rising towards +x; the actor sank into it from above.
  const float k = std::tan(60.0f * 3.14159265f / 180.0f);
  const CollisionTriangle slope = setTri({0, 0, -50}, {0, 0, 50}, {10, 10 * k, 0});
  ASSERT_LT(slope.n.y, 0.81915f);
  EXPECT_FALSE(rpgCollisionSlideOffSlopes(&actor, nullptr, 0, nullptr, 0));
  EXPECT_FALSE(rpgCollisionSlideOffSlopes(nullptr, nullptr, 0, &slope, 1));
  place(1.0f, 1.0f, 0.0f);
  store(1.0f, 3.0f, 0.0f);
  EXPECT_TRUE(rpgCollisionSlideOffSlopes(&actor, nullptr, 0, &slope, 1));
  // Pushed down-slope (towards -x) until the sphere no longer cuts the plane.
  const Vector3 p = pos();
  EXPECT_LT(p.x, 1.0f);
  Vector3 x{};
  geoClosestPointOnTriangle(p, slope, slope.n, &x);
  const float d = std::sqrt((p.x - x.x) * (p.x - x.x) + (p.y - x.y) * (p.y - x.y) + (p.z - x.z) * (p.z - x.z));
  EXPECT_GE(d, 0.5f - 1e-3f);
  // Away from the slope nothing moves.
  place(-5.0f, 1.0f, 0.0f);
  store(-5.0f, 3.0f, 0.0f);
  EXPECT_TRUE(rpgCollisionSlideOffSlopes(&actor, nullptr, 0, &slope, 1));
  EXPECT_EQ(pos().x, -5.0f);
}

TEST_F(CollisionActor, CirclePushes) {
  actor.radius = 1.0f;
  place(1, 4, 0);
  EXPECT_FALSE(rpgCollisionPushCircle(&actor, 3.5f, 0, 1.0f, true, false));
  EXPECT_TRUE(rpgCollisionPushCircle(&actor, 0, 0, 1.0f, false, false));
  EXPECT_EQ(pos().x, 1.0f);  // no push flag: only the answer
  EXPECT_TRUE(rpgCollisionPushCircle(&actor, 0, 0, 1.0f, true, false));
  EXPECT_FLOAT_EQ(pos().x, 2.0f);
  EXPECT_EQ(pos().y, 4.0f);
  // Push-back: back towards the stored position.
  place(0.5f, 0, 0);
  store(0, 0, -3);
  EXPECT_TRUE(rpgCollisionPushCircle(&actor, 0, 0, 1.0f, true, true));
  EXPECT_NEAR(pos().z, -2.0f, 1e-6f);
  EXPECT_NEAR(pos().x, 0.0f, 1e-6f);
  // Exactly on top of the other: no direction, the actor stays on the centre.
  place(3, 0, 3);
  EXPECT_TRUE(rpgCollisionPushCircle(&actor, 3, 3, 1.0f, true, false));
  EXPECT_EQ(pos().x, 3.0f);
  EXPECT_EQ(pos().z, 3.0f);

  place(1, 0, 0);
  EXPECT_FALSE(rpgCollisionKeepInCircle(0, 2, 0, &actor, 5.0f));
  place(6, 0, 0);
  EXPECT_TRUE(rpgCollisionKeepInCircle(0, 2, 0, &actor, 5.0f));
  EXPECT_FLOAT_EQ(pos().x, 4.0f);
  EXPECT_EQ(pos().y, 2.0f);
}

TEST_F(CollisionActor, CutArea) {
  std::vector<CollisionTriangle> g;
  for (int i = 0; i < 70; ++i) setSquare(g, static_cast<float>(i), 0, static_cast<float>(i) + 1, 1, 0);  // 140
  // A big triangle under the centre whose corners all lie outside the circle.
  g.push_back(setTri({-100, 0, 50}, {100, 0, 50}, {0, 0, -150}));
  std::vector<CollisionColor> c(g.size());
  for (size_t i = 0; i < c.size(); ++i) c[i].a[0] = static_cast<float>(i);
  const CollisionTriangleSet src{static_cast<int32_t>(g.size()), g.data()};
  const CollisionColorSet srcColors{static_cast<int32_t>(c.size()), c.data()};
  CollisionTriangleSet out{};
  CollisionColorSet outColors{};
  rpgCollisionCutArea(&out, &src, 0.5f, 0, 20.0f, 1.0f, &outColors, &srcColors);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(out.triangles[0].a.x, -100.0f);
  EXPECT_EQ(outColors.colors[0].a[0], 140.0f);
  // A cut across all the squares grows past 64 records and keeps triangles and colours in step.
  rpgCollisionCutArea(&out, &src, 35.0f, 0, 0.5f, 100.0f, &outColors, &srcColors);
  ASSERT_EQ(out.count, 141);
  EXPECT_EQ(outColors.count, 141);
  EXPECT_EQ(outColors.colors[100].a[0], 100.0f);
  // Equal to the radius counts as within: the corner (0, 0, 0) lies 2 from (0, 0, -2).
  CollisionTriangleSet few{};
  rpgCollisionCutWalls(&few, &src, 0.0f, 0.0f, -2.0f, 2.0f);
  ASSERT_EQ(few.count, 2);
  EXPECT_EQ(few.triangles[0].a.x, 0.0f);
  rpgCollisionCutWalls(&few, &src, 0.0f, 0.0f, -2.0f, 1.99f);
  EXPECT_EQ(few.count, 1);
  rpgCollisionFreeSet(&few);
  rpgCollisionFreeSet(&out);
  rpgCollisionFreeColors(&outColors);
  EXPECT_EQ(out.triangles, nullptr);
  EXPECT_EQ(out.count, 0);
}

TEST_F(CollisionActor, ReadFromModel) {
  qvtest::FakeModelLayer layer;
  qvtest::FakeModelSpec spec;
  spec.triangles.push_back({0, 0, 0, 0, 0, 1, 1, 0, 0});
  spec.triangles.push_back({0, 0, 0, 1, 0, 0, 2, 0, 0});  // degenerate: normal (0, 1, 0)
  spec.triangles.push_back({0, 0, 0, 0, 1, 0, 1, 0, 0});
  spec.colours.push_back({0, 0, 0.1f, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  qvtest::FakeModel fake;
  fake.spec = spec;
  auto* model = reinterpret_cast<IsmObject*>(&fake);
  const RpgServices s = rpgServices();

  CollisionTriangleSet set{};
  EXPECT_EQ(rpgCollisionReadSet(&set, model, "RPG_CollisionPos Ground"), kRpgCollisionBuilt);
  ASSERT_EQ(set.count, 3);
  EXPECT_FLOAT_EQ(set.triangles[0].n.y, 1.0f);
  EXPECT_FLOAT_EQ(set.triangles[1].n.y, 1.0f);
  EXPECT_FLOAT_EQ(set.triangles[2].n.z, -1.0f);
  EXPECT_EQ(rpgCollisionReadSet(&set, model, "again"), kRpgCollisionDone);  // has its array
  CollisionColorSet colours{};
  EXPECT_EQ(rpgCollisionReadColors(&colours, model, "RPG_CollisionColor Ground"), kRpgCollisionBuilt);
  ASSERT_EQ(colours.count, 1);
  EXPECT_TRUE(rpgCollisionIsClimbMark(colours.colors[0]));
  // The mark is a blue whose eleventh truncates to 1; any other blue a file holds is none.
  for (const auto& [blue, mark] : std::vector<std::pair<float, bool>>{
           {0.0909f, false}, {0.095f, true}, {0.18f, true}, {0.19f, false}, {-0.05f, false},
           {std::numeric_limits<float>::quiet_NaN(), false}, {1e18f, false}, {-1e18f, false}}) {
    CollisionColor c{};
    c.a[2] = blue;
    EXPECT_EQ(rpgCollisionIsClimbMark(c), mark) << blue;
  }
  rpgCollisionFreeSet(&set);
  rpgCollisionFreeColors(&colours);

  // A layer that writes more triangles than it reported room for is held to its size.
  RpgServices lying = s;
  lying.triangleBytes = [](const IsmObject*) -> int64_t { return 36; };
  lying.readTriangles = [](const IsmObject*, float* out, int64_t) -> int32_t {
    for (int i = 0; i < 9; ++i) out[i] = static_cast<float>(i % 3 == 1 ? 0 : i);
    return 1000;
  };
  rpgSetServices(lying);
  EXPECT_EQ(rpgCollisionReadSet(&set, model, "lying"), kRpgCollisionBuilt);
  EXPECT_EQ(set.count, 1);
  rpgCollisionFreeSet(&set);
  // An absurd size leaves the set empty instead of allocating.
  lying.triangleBytes = [](const IsmObject*) -> int64_t { return int64_t{1} << 40; };
  rpgSetServices(lying);
  EXPECT_EQ(rpgCollisionReadSet(&set, model, "huge"), kRpgCollisionDone);
  EXPECT_EQ(set.triangles, nullptr);
  rpgSetServices(s);
  EXPECT_EQ(rpgCollisionReadSet(&set, nullptr, "none"), kRpgCollisionDone);

  EXPECT_EQ(rpgCollisionAllocSet(&set, 0, "zero"), kRpgCollisionDone);
  EXPECT_EQ(rpgCollisionAllocSet(&set, 4, "four"), kRpgCollisionBuilt);
  EXPECT_EQ(set.triangles[3].a.x, 0.0f);
  EXPECT_EQ(rpgCollisionAllocSet(&set, 4, "again"), kRpgCollisionDone);
  rpgCollisionFreeSet(&set);
}

}  // namespace
