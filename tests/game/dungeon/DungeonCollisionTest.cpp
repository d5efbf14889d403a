// The dungeon collision work: walls of open ground edges and the jump set (direct and on the wall
// thread, a 60,000-triangle ground included), the build steps with the guide-map buffer, release
// while the thread runs, a damaged model's far-out and non-finite corners, the encounter kinds and
// the target pick.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/CollisionWallBuild.h"
#include "game/dungeon/DungeonCollision.h"
#include "runtime/memory/MlMemory.h"
#include "sources/kernel/Kernel.h"

namespace {

CollisionTriangle dcTri(Vector3 a, Vector3 b, Vector3 c) {
  CollisionTriangle t{a, b, c, {0, 0, 0}};
  geoTriangleNormal(t, &t.n);
  return t;
}

// A grid of w x h unit squares at y = 0, two up-facing triangles each.
std::vector<CollisionTriangle> dcGrid(int w, int h) {
  std::vector<CollisionTriangle> g;
  g.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 2);
  for (int z = 0; z < h; ++z) {
    for (int x = 0; x < w; ++x) {
      const float x0 = static_cast<float>(x), z0 = static_cast<float>(z);
      g.push_back(dcTri({x0, 0, z0}, {x0, 0, z0 + 1}, {x0 + 1, 0, z0}));
      g.push_back(dcTri({x0 + 1, 0, z0}, {x0, 0, z0 + 1}, {x0 + 1, 0, z0 + 1}));
    }
  }
  return g;
}

// A triangle rising at `degrees` from the horizontal (up-facing unless flipped).
CollisionTriangle dcTilted(float degrees, bool flipped) {
  const float r = degrees * 3.14159265f / 180.0f;
  const Vector3 a{0, 0, 0}, b{0, 0, 1}, c{std::cos(r), std::sin(r), 0};
  return flipped ? dcTri(a, c, b) : dcTri(a, b, c);
}

class DungeonCollisionWork : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mlMemory::IsSetUp()) {
      ASSERT_EQ(mlMemory::Setup(64u << 20, 256, 16u << 20, 256), 0);
      ownsMemory_ = true;
    }
    work = std::make_unique<CollisionWork>();
    work->wallThread = -1;
  }
  void TearDown() override {
    rdCollisionRelease(work.get());
    if (ownsMemory_) mlMemory::Release();
  }
  void ground(const std::vector<CollisionTriangle>& g) {
    ASSERT_EQ(rpgCollisionAllocSet(&work->ground, static_cast<int32_t>(g.size()), "test ground"), kRpgCollisionBuilt);
    for (size_t i = 0; i < g.size(); ++i) work->ground.triangles[i] = g[i];
  }
  // Runs the build until it reports done, sleeping while the wall thread works.
  void buildToEnd() {
    for (int i = 0; i < 100000; ++i) {
      if (rdCollisionBuild(work.get()) == 1) return;
      kernelDelayThread(1000);
    }
    FAIL() << "the build never finished";
  }

  std::unique_ptr<CollisionWork> work;

 private:
  bool ownsMemory_ = false;
};

TEST_F(DungeonCollisionWork, WallsOfOpenEdges) {
  struct Case {
    const char* name;
    std::vector<CollisionTriangle> ground;
    int32_t walls;
    int32_t jumps;
  };
  const float q = 0.99995f;  // within the tolerance of 1 but in another cell of it
  const Case cases[] = {
      {"one triangle", {dcTri({0, 0, 0}, {0, 0, 1}, {1, 0, 0})}, 6, 0},
      {"a square", dcGrid(1, 1), 8, 0},
      {"two squares meeting within the tolerance",
       {dcTri({0, 0, 0}, {0, 0, 1}, {q, 0, 0}), dcTri({q, 0, 0}, {0, 0, 1}, {q, 0, 1}),
        dcTri({1.00004f, 0, 0}, {1.00004f, 0, 1}, {2, 0, 0}), dcTri({2, 0, 0}, {1, 0, 1}, {2, 0, 1})},
       12, 0},
      {"closed tetrahedron",
       {dcTri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), dcTri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}),
        dcTri({0, 0, 0}, {0, 1, 0}, {0, 0, 1}), dcTri({1, 0, 0}, {0, 0, 1}, {0, 1, 0})},
       0, 3},  // all but the up-facing one are steep
      // The vertical edge B-C is shorter than 0.1 in x and z.
      {"short edge", {dcTri({0, 0, 0}, {1, 0, 1}, {1, 3, 1})}, 4, 1},
      {"degenerate", {dcTri({0, 0, 0}, {0.00005f, 0, 0}, {1, 0, 1})}, 0, 0},
      {"tilted 34", {dcTilted(34.0f, false)}, 6, 0},
      {"tilted 36", {dcTilted(36.0f, false)}, 6, 1},
      {"upside down", {dcTilted(0.0f, true)}, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rdCollisionRelease(work.get());
    ground(c.ground);
    rdCollisionBuildWalls(work.get());
    EXPECT_EQ(work->wall.count, c.walls);
    EXPECT_EQ(work->jump.count, c.jumps);
    EXPECT_EQ(work->jumpCountCopy, c.jumps);
    EXPECT_EQ(work->wall.count == 0, work->wall.triangles == nullptr);
  }
  // The quads of the one triangle's first edge A-B: 24 above and 1 below, normals left zero.
  rdCollisionRelease(work.get());
  ground({dcTri({0, 0, 0}, {0, 0, 1}, {1, 0, 0})});
  rdCollisionBuildWalls(work.get());
  const CollisionTriangle& w0 = work->wall.triangles[0];
  const CollisionTriangle& w1 = work->wall.triangles[1];
  EXPECT_EQ(w0.a.y, -1.0f);
  EXPECT_EQ(w0.b.y, 24.0f);
  EXPECT_EQ(w0.c.z, 1.0f);
  EXPECT_EQ(w0.c.y, 24.0f);
  EXPECT_EQ(w1.c.y, -1.0f);
  EXPECT_EQ(w1.c.z, 1.0f);
  EXPECT_EQ(w0.n.x, 0.0f);
  // The wall faces the ground it rims: an actor on the triangle is stopped before leaving it.
  Vector3 n{};
  ASSERT_TRUE(geoTriangleNormal(w0, &n));
  EXPECT_GT(n.x, 0.0f);
}

TEST_F(DungeonCollisionWork, LargeGroundGetsAllItsWalls) {
  // 100 x 300 squares: 60,000 triangles, the rim is 800 open edges.
  ground(dcGrid(100, 300));
  rdCollisionBuildWalls(work.get());
  EXPECT_EQ(work->wall.count, 1600);
  EXPECT_EQ(work->jump.count, 0);
}

// A damaged model's corners far out of any cell range, infinite or NaN: the shared edges are still
// found where they exist and the damaged triangles only add their own open edges.
TEST(DungeonCollisionStage, FarOutAndNonFiniteCorners) {
  const float far = 1e15f, inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  RdWallStage stage;
  std::vector<CollisionTriangle> square = {dcTri({far, 0, far}, {far, 0, 3 * far}, {3 * far, 0, far}),
                                           dcTri({3 * far, 0, far}, {far, 0, 3 * far}, {3 * far, 0, 3 * far}),
                                           dcTri({-3 * far, 0, -far}, {-3 * far, 0, far}, {-far, 0, -far}),
                                           dcTri({-far, 0, -far}, {-3 * far, 0, far}, {-far, 0, far})};
  rdCollisionBuildStage(square.data(), static_cast<int32_t>(square.size()), &stage);
  EXPECT_EQ(stage.openEdges, 8);  // each square's diagonal is shared

  const std::vector<CollisionTriangle> damaged = {dcTri({nan, 0, 0}, {0, nan, 1}, {1, 0, nan}),
                                                  dcTri({-inf, 0, 0}, {0, 0, inf}, {inf, -inf, 0}),
                                                  dcTri({5, 0, 5}, {nan, 0, 6}, {6, 0, 5})};
  RdWallStage alone;
  rdCollisionBuildStage(damaged.data(), static_cast<int32_t>(damaged.size()), &alone);
  std::vector<CollisionTriangle> mixed = dcGrid(1, 1);
  mixed.insert(mixed.end(), damaged.begin(), damaged.end());
  RdWallStage both;
  rdCollisionBuildStage(mixed.data(), static_cast<int32_t>(mixed.size()), &both);
  EXPECT_EQ(both.openEdges, alone.openEdges + 4);
}

TEST_F(DungeonCollisionWork, BuildOnTheWallThread) {
  std::vector<CollisionTriangle> g = dcGrid(4, 4);
  g.push_back(dcTri({10, 0, 10}, {10, 0, 11}, {10.5f, 0.866f, 10}));  // 60 degrees, apart from the grid
  ground(g);
  EXPECT_EQ(rdCollisionBuild(work.get()), 0);  // the thread started
  EXPECT_NE(work->threadFlags.load() & kRdCollisionThreadStarted, 0u);
  buildToEnd();
  EXPECT_NE(work->threadFlags.load() & kRdCollisionThreadFinished, 0u);
  EXPECT_EQ(work->wall.count, 2 * 16 + 6);
  EXPECT_EQ(work->jump.count, 1);
  EXPECT_EQ(work->jumpCountCopy, 1);
  // One thread a part: the next build finds everything done.
  EXPECT_EQ(rdCollisionBuild(work.get()), 1);
  EXPECT_FALSE(rdCollisionStartWallThread(work.get()));
  // The guide map: the ground flattened, three 10-float vertices a triangle.
  ASSERT_NE(work->guideMap, nullptr);
  const float* v = work->guideMap + kRdGuideMapFloats * 1 + 10 * 2;  // triangle 1, vertex C
  EXPECT_EQ(v[0], g[1].c.x);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], g[1].c.z);
  EXPECT_EQ(v[3], 1.0f);
  EXPECT_FLOAT_EQ(v[5], 150.0f / 255.0f);
  EXPECT_FLOAT_EQ(v[7], 0.85f);
}

TEST_F(DungeonCollisionWork, ReleaseWaitsForTheThread) {
  ground(dcGrid(100, 300));
  ASSERT_TRUE(rdCollisionStartWallThread(work.get()));
  rdCollisionRelease(work.get());
  EXPECT_NE(work->threadFlags.load() & kRdCollisionThreadFinished, 0u);
  EXPECT_EQ(work->wallThread, -1);
  EXPECT_EQ(work->ground.triangles, nullptr);
  EXPECT_EQ(work->wallStage, nullptr);
}

TEST_F(DungeonCollisionWork, NoThreadWithoutGroundOrWithAWallModel) {
  EXPECT_FALSE(rdCollisionStartWallThread(work.get()));
  EXPECT_EQ(rdCollisionBuild(work.get()), 1);
  EXPECT_EQ(work->threadFlags.load(), 0u);
  rdCollisionRelease(work.get());
  ground(dcGrid(1, 1));
  ASSERT_EQ(rpgCollisionAllocSet(&work->wall, 2, "wall model"), kRpgCollisionBuilt);
  EXPECT_EQ(rdCollisionBuild(work.get()), 1);
  EXPECT_EQ(work->threadFlags.load(), 0u);
  EXPECT_EQ(work->wall.count, 2);
}

TEST(DungeonCollisionRules, EncounterKinds) {
  struct Case {
    bool motion7;
    Vector3 enemy;
    bool plan9, plan10;
    uint32_t kind;
    bool firstStrikeOff;
  };
  // The player at the origin faces +z (yaw 0).
  const Case cases[] = {
      {false, {0, 0, 3}, false, false, 0, false},  // in front
      {false, {0, 5, -3}, false, false, 1, false},  // behind (heights ignored)
      {true, {0, 0, 3}, false, false, 1, false},    // motion 7
      {false, {0, 0, -3}, true, false, 0, false},   // plan 9 done
      {false, {0, 0, -3}, true, true, 2, true},     // plan 10 done, even from behind
      {false, {3, 0, 0}, false, true, 2, true},
  };
  for (const Case& c : cases) {
    bool off = false;
    EXPECT_EQ(rdCollisionEncounterKind(c.motion7, {0, 0, 0}, 0.0f, c.enemy, c.plan9, c.plan10, &off), c.kind);
    EXPECT_EQ(off, c.firstStrikeOff);
  }
}

TEST(DungeonCollisionRules, TargetPick) {
  const auto object = [](float x, float z, int32_t kind = 1) {
    RdTargetCandidate c{};
    c.present = true;
    c.kind = kind;
    c.position = {x, 0, z};
    c.radius = 0.2f;
    return c;
  };
  const Vector3 p{0, 0, 0};
  int32_t flag = -1;
  // A touched object behind the player wins over a faced one found earlier.
  {
    const RdTargetCandidate c[] = {object(0, 1.1f), object(0, -0.6f)};
    EXPECT_EQ(rdCollisionChooseTarget(c, 2, p, 0.0f, 0.5f, false, &flag), 1);
  }
  // Two faced objects: the nearer; an equal distance later does not replace the earlier.
  {
    const RdTargetCandidate c[] = {object(0, 1.5f), object(0.3f, 1.2f), object(-0.3f, 1.2f), object(0, -1.2f)};
    EXPECT_EQ(rdCollisionChooseTarget(c, 4, p, 0.0f, 0.5f, false, &flag), 1);
  }
  // Out of reach, or only behind: none. In a special motion only flag objects count.
  {
    const RdTargetCandidate c[] = {object(0, 3.0f), object(0, -1.2f)};
    EXPECT_EQ(rdCollisionChooseTarget(c, 2, p, 0.0f, 0.5f, false, &flag), -1);
    const RdTargetCandidate d[] = {object(0, 0.4f)};
    EXPECT_EQ(rdCollisionChooseTarget(d, 1, p, 0.0f, 0.5f, true, &flag), -1);
  }
  // A touched flag object stops the scan and is reported; one only faced is passed over.
  {
    RdTargetCandidate f = object(0, 0.5f, 2);
    f.markerActive = true;
    f.markerKind = 5;
    f.markerHasData = true;
    const RdTargetCandidate c[] = {object(0, 0.3f), f};
    EXPECT_EQ(rdCollisionChooseTarget(c, 2, p, 0.0f, 1.0f, false, &flag), -1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(rdCollisionChooseTarget(c, 2, p, 0.0f, 0.1f, false, &flag), 0);
    EXPECT_EQ(flag, -1);
  }
  // A kind-4 object needs its marker of kind 8 with a value above 0.5.
  {
    RdTargetCandidate k = object(0, 1.0f, 4);
    EXPECT_EQ(rdCollisionChooseTarget(&k, 1, p, 0.0f, 0.5f, false, &flag), -1);
    k.markerActive = true;
    k.markerKind = 8;
    k.markerValue = 0.6f;
    EXPECT_EQ(rdCollisionChooseTarget(&k, 1, p, 0.0f, 0.5f, false, &flag), 0);
  }
}

}  // namespace
