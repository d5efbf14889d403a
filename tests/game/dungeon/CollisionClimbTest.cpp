// Climbing faces, crawl passages and ropes: linking and exits of the climbing build, the grid's
// index limit, the traversal probe's kinds and the climb move across faces.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/dungeon/CollisionClimb.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/rpg/RpgActor.h"
#include "runtime/memory/MlMemory.h"

namespace {

CollisionTriangle ccTri(Vector3 a, Vector3 b, Vector3 c) {
  CollisionTriangle t{a, b, c, {0, 0, 1}};
  geoTriangleNormal(t, &t.n);
  return t;
}

// A wall quad at z = 0 from (0, 0) to (2, 2), facing -z: V (upper left) and W (lower right).
const Vector3 ccP00{0, 0, 0}, ccP20{2, 0, 0}, ccP02{0, 2, 0}, ccP22{2, 2, 0};

class ClimbBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mlMemory::IsSetUp()) {
      ASSERT_EQ(mlMemory::Setup(64u << 20, 256, 16u << 20, 256), 0);
      ownsMemory_ = true;
    }
  }
  void TearDown() override {
    rpgCollisionFreeClimb(&set);
    rpgCollisionFreeSet(&groundSet);
    rpgCollisionFreeColors(&colorSet);
    if (ownsMemory_) mlMemory::Release();
  }
  void add(const CollisionTriangle& t, bool climbable) {
    tris.push_back(t);
    CollisionColor c{};
    c.a[2] = climbable ? 0.1f : 0.0f;
    cols.push_back(c);
  }
  int32_t build() {
    const auto n = static_cast<int32_t>(tris.size());
    EXPECT_EQ(rpgCollisionAllocSet(&groundSet, n, "test ground"), kRpgCollisionBuilt);
    for (int32_t i = 0; i < n; ++i) groundSet.triangles[i] = tris[static_cast<size_t>(i)];
    colorSet.colors = static_cast<CollisionColor*>(rpgCollisionAlloc(n * 48, "test colours"));
    colorSet.count = n;
    for (int32_t i = 0; i < n; ++i) colorSet.colors[i] = cols[static_cast<size_t>(i)];
    return rpgCollisionBuildClimb(&set, &groundSet, &colorSet);
  }
  // The quad with floor below its bottom edge, floor above its top edge and a ground triangle on its
  // vertical left edge.
  void quadWall(bool floorBelow = true) {
    add(ccTri(ccP00, ccP02, ccP22), true);  // polygon 0: edges left, top, diagonal
    add(ccTri(ccP00, ccP22, ccP20), true);  // polygon 1: diagonal, right, bottom
    if (floorBelow) add(ccTri(ccP00, ccP20, {1, 0, -2}), false);
    add(ccTri(ccP22, ccP02, {1, 2, 2}), false);
    add(ccTri(ccP02, ccP00, {-1, 1, -1}), false);
  }

  std::vector<CollisionTriangle> tris;
  std::vector<CollisionColor> cols;
  CollisionTriangleSet groundSet{};
  CollisionColorSet colorSet{};
  ClimbSet set{};

 private:
  bool ownsMemory_ = false;
};

TEST_F(ClimbBuild, SharedEdgesLinkOnlyWhenBitIdenticalAndSteepEdgesAreNoExits) {
  quadWall();
  ASSERT_EQ(build(), kRpgCollisionBuilt);
  ASSERT_EQ(set.polygonCount, 2);
  const ClimbPolygon& v = set.polygons[0];
  const ClimbPolygon& w = set.polygons[1];
  EXPECT_EQ(v.links[2].polygon, 1);
  EXPECT_EQ(v.links[2].edge, 0);
  EXPECT_EQ(w.links[0].polygon, 0);
  EXPECT_EQ(v.links[1].exitKind, kClimbExitTop);
  EXPECT_EQ(w.links[2].exitKind, kClimbExitBottom);
  // The vertical left edge has ground beside it but is steeper than 60 degrees.
  EXPECT_EQ(v.links[0].exitKind, kClimbExitNone);
  EXPECT_EQ(set.topExitCount, 1);
  EXPECT_EQ(set.bottomExitCount, 1);
  EXPECT_EQ(set.topExits[0].polygon, 0);
  EXPECT_EQ(set.topExits[0].ground, 3);
  EXPECT_EQ(rpgCollisionBuildClimb(&set, &groundSet, &colorSet), kRpgCollisionDone);  // built once

  rpgCollisionFreeClimb(&set);
  rpgCollisionFreeSet(&groundSet);
  rpgCollisionFreeColors(&colorSet);
  // The last bit of one shared corner differs: no link, the diagonal is a blocked edge on both sides.
  tris[1].b.x = std::nextafter(2.0f, 3.0f);
  ASSERT_EQ(build(), kRpgCollisionBuilt);
  EXPECT_EQ(set.polygons[0].links[2].polygon, -1);
  EXPECT_EQ(set.polygons[0].links[2].exitKind, kClimbExitNone);
  EXPECT_EQ(set.polygons[1].links[0].polygon, -1);
}

TEST_F(ClimbBuild, NothingMarkedBuildsNothingAndTheIndexListStopsAtItsLimit) {
  add(ccTri(ccP00, ccP20, {1, 0, -2}), false);
  EXPECT_EQ(build(), kRpgCollisionDone);
  EXPECT_EQ(set.polygons, nullptr);
  rpgCollisionFreeSet(&groundSet);
  rpgCollisionFreeColors(&colorSet);
  tris.clear();
  cols.clear();
  // Seventeen faces over the whole grid would need 17 x 1024 entries.
  for (int i = 0; i < 17; ++i) add(ccTri({0, 0, 0}, {0, 0, 32}, {32, 0, 0}), true);
  add(ccTri({0, 0, 32}, {32, 0, 32}, {32, 0, 0}), true);
  EXPECT_EQ(build(), kRpgCollisionDone);
  EXPECT_EQ(set.polygonCount, 18);
  EXPECT_EQ(set.indexCount, kClimbIndexLimit);
  EXPECT_EQ(set.cells[31 * kClimbGridSize + 31].count, 0);
}

TEST_F(ClimbBuild, ProbeKinds) {
  quadWall();
  ASSERT_EQ(build(), kRpgCollisionBuilt);
  const float pi = 3.14159265f;
  std::vector<CrawlPath> crawl{{{10, 0, 0}, {13, 0, 0}}};
  std::vector<RopePath> ropes{
      rpgCollisionMakeRope({20, 3, 0}, {0, 0, 1}, {24, 3, 0}, {0, 0, 1}),
      rpgCollisionMakeRope({30, 0, 0}, {0, 0, 1}, {30, 0, 5}, {0, 0, 1}),
      rpgCollisionMakeRope({40, 0, 0}, {0, -1, 0}, {40, 0, 5}, {0, 0, 1}),
  };
  struct Case {
    const char* name;
    Vector3 at;
    float yaw;
    Vector3 stick;  // zero: none
    int32_t kind;
    float grab[3];
  };
  const Case cases[] = {
      {"faces the wall", {1, 0, -0.8f}, 0, {}, kTraversalClimbFace, {1, 0.1f, -0.5f}},
      {"turned away from the wall", {1, 0, -0.8f}, pi, {}, kTraversalNone, {}},
      {"at the top edge facing out", {1, 2, 0.5f}, pi, {}, kTraversalClimbDown, {}},
      {"under a rope near its end", {20.2f, 1.8f, 0}, 0, {}, kTraversalRopeCatch, {20.8f, 3, 0}},
      {"at a rope end, stick along it", {30, 0, -0.9f}, 0, {0, 0, 1}, kTraversalRopeEnd, {}},
      {"at a rope end, stick away", {30, 0, -0.9f}, 0, {0, 0, -1}, kTraversalNone, {}},
      {"at a rope end whose node points down", {40, 0, -0.9f}, 0, {0, 0, 1}, kTraversalNone, {}},
      {"at a crawl end", {9, 0, 0}, 0, {}, kTraversalCrawl, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClimbProbeInput in{};
    in.position = c.at;
    in.yaw = c.yaw;
    in.radius = 0.3f;
    in.stick = c.stick.x != 0 || c.stick.z != 0;
    in.stickUnit = c.stick;
    TraversalProbe probe{};
    probe.kind = 99;
    rdClimbProbe(&probe, in, set, crawl.data(), 1, ropes.data(), 3);
    EXPECT_EQ(probe.kind, c.kind);
    if (c.kind == kTraversalClimbFace || c.kind == kTraversalRopeCatch) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(probe.grab[i], c.grab[i], 1e-5f);
    }
  }
  // The crawl ends 1.5 past the far node.
  ClimbProbeInput in{};
  in.position = {9, 0, 0};
  TraversalProbe probe{};
  rdClimbProbe(&probe, in, set, crawl.data(), 1, nullptr, 0);
  EXPECT_FLOAT_EQ(probe.crawlEnd[0], 14.5f);
  EXPECT_FLOAT_EQ(probe.crawlLength, 4.5f);
  EXPECT_FLOAT_EQ(probe.crawlDirection[0], 1.0f);
}

TEST_F(ClimbBuild, NoBottomExitNoFaceClimb) {
  quadWall(false);
  ASSERT_EQ(build(), kRpgCollisionBuilt);
  ASSERT_EQ(set.bottomExitCount, 0);
  ClimbProbeInput in{};
  in.position = {1, 0, -0.8f};
  TraversalProbe probe{};
  rdClimbProbe(&probe, in, set, nullptr, 0, nullptr, 0);
  EXPECT_EQ(probe.kind, kTraversalNone);
}

// The face that needs a jump: found only while the actor faces it within reach and its bottom lies
// no higher above the feet than the jump to grab lifts them; the height is the bottom's.
TEST_F(ClimbBuild, ARaisedFaceIsOfferedUpToTheGrabJumpsReach) {
  quadWall();
  // A second wall 3 further on lies on the set's upper bound in z: it is gridded into the last cell.
  add(ccTri({0, 0, 3}, {0, 2, 3}, {2, 2, 3}), true);
  add(ccTri({0, 0, 3}, {2, 2, 3}, {2, 0, 3}), true);
  ASSERT_EQ(build(), kRpgCollisionBuilt);
  struct Case {
    const char* name;
    Vector3 feet;
    float yaw;
    bool found;
    float height;
  };
  const Case cases[] = {
      {"bottom at the feet", {1, 0, -0.8f}, 0.0f, true, 0.0f},
      {"bottom 0.9 above", {1, -0.9f, -0.8f}, 0.0f, true, 0.9f},
      {"bottom just within the jump", {1, -1.05f, -0.8f}, 0.0f, true, 1.05f},
      {"bottom beyond the jump", {1, -1.2f, -0.8f}, 0.0f, false, 0.0f},
      {"facing away", {1, -0.9f, -0.8f}, 3.14159265f, false, 0.0f},
      {"too far from the face", {1, -0.9f, -1.5f}, 0.0f, false, 0.0f},
      {"the wall on the set's far bound", {1, -0.9f, 2.2f}, 0.0f, true, 0.9f},
  };
  for (const Case& c : cases) {
    Vector3 at{};
    float height = -1.0f;
    const int32_t index = rdClimbFindRaisedFace(set, c.feet, c.yaw, &at, &height);
    EXPECT_EQ(index >= 0, c.found) << c.name;
    if (index < 0 || !c.found) continue;
    EXPECT_NEAR(height, c.height, 1e-4f) << c.name;
    EXPECT_NEAR(at.z, c.feet.z < 0.0f ? 0.0f : 3.0f, 1e-4f) << c.name << ": the point lies on the face";
  }
  ClimbSet empty{};
  EXPECT_EQ(rdClimbFindRaisedFace(empty, {1, 0, -0.8f}, 0.0f, nullptr, nullptr), -1);
}

TEST_F(ClimbBuild, ClimbMoveOnOneFaceAcrossAndToItsEdges) {
  quadWall();
  ASSERT_EQ(build(), kRpgCollisionBuilt);
  struct Case {
    const char* name;
    int32_t polygon;
    Vector3 from, to;
    int32_t kind;
    int32_t reached;
    Vector3 point;
  };
  const Case cases[] = {
      {"inside one face", 1, {1.5f, 0.5f, 0}, {1.6f, 0.6f, 0}, kClimbMoveSurface, 1, {1.6f, 0.6f, 0}},
      {"over the shared diagonal", 1, {1.5f, 0.5f, 0}, {0.5f, 1.0f, 0}, kClimbMoveSurface, 0, {0.5f, 1.0f, 0}},
      {"up to the top exit", 0, {0.5f, 1.5f, 0}, {0.5f, 2.5f, 0}, kClimbMoveTopExit, 0, {0.5f, 2, 0}},
      {"down to the bottom exit", 1, {1.5f, 0.5f, 0}, {1.5f, -0.5f, 0}, kClimbMoveBottomExit, 1, {1.5f, 0, 0}},
      {"against the blocked side", 0, {0.5f, 1.5f, 0}, {-0.5f, 1.5f, 0}, kClimbMoveBlocked, 0, {0, 1.5f, 0}},
      {"pulled off the plane", 1, {1.5f, 0.5f, -0.3f}, {1.6f, 0.6f, 0.4f}, kClimbMoveSurface, 1, {1.6f, 0.6f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TraversalProbe r{};
    rdClimbMove(&r, set, c.polygon, c.from, c.to);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.polygon, &set.polygons[c.reached]);
    EXPECT_NEAR(r.grab[0], c.point.x, 1e-3f);
    EXPECT_NEAR(r.grab[1], c.point.y, 1e-3f);
    EXPECT_NEAR(r.grab[2], c.point.z, 1e-3f);
  }
}

TEST_F(ClimbBuild, ClimbMoveTurnsIntoTheNeighboursPlaneAndStaysFiniteOverAFold) {
  // A 45-degree slope above the wall's top edge, with floor above the slope's left edge.
  const Vector3 q{1, 3, 1};
  add(ccTri(ccP00, ccP02, ccP22), true);
  add(ccTri(ccP22, ccP02, q), true);
  add(ccTri(q, ccP02, {-1, 3.2f, 2}), false);
  add(ccTri(ccP00, ccP22, {1, -1, -1}), false);
  ASSERT_EQ(build(), kRpgCollisionBuilt);
  ASSERT_EQ(set.polygons[0].links[1].polygon, 1);
  TraversalProbe r{};
  rdClimbMove(&r, set, 0, {0.5f, 1.5f, 0}, {0.5f, 3.0f, 0});
  EXPECT_EQ(r.kind, kClimbMoveTopExit);
  EXPECT_EQ(r.polygon, &set.polygons[1]);
  EXPECT_NEAR(r.grab[0], 0.5f, 1e-3f);
  EXPECT_NEAR(r.grab[1], 2.5f, 1e-3f);
  EXPECT_NEAR(r.grab[2], 0.5f, 1e-3f);

  // Two faces folded flat onto each other: opposite normals over the shared edge.
  rpgCollisionFreeClimb(&set);
  rpgCollisionFreeSet(&groundSet);
  rpgCollisionFreeColors(&colorSet);
  tris.clear();
  cols.clear();
  add(ccTri(ccP00, ccP02, ccP22), true);
  add(ccTri(ccP22, ccP02, {1, 0, 0}), true);
  ASSERT_EQ(build(), kRpgCollisionBuilt);
  rdClimbMove(&r, set, 0, {0.5f, 1.5f, 0}, {0.5f, 2.5f, 0});
  for (float v : r.grab) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
