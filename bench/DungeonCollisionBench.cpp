// Dungeon collision on flat grid grounds of 6,000 and 60,000 triangles, written by the tools' model
// writer and read through the model layer: a ground find that misses
// (a whole scan), a snap onto the last triangle, a wall slide against the ground's built walls, a
// cut of radius 10, the wall build itself, and one frame's worth of queries (the player, 15 field
// enemies on their cut sets and a camera sweep).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "SampleDungeon.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/CollisionSet.h"
#include "game/dungeon/CollisionWallBuild.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "model/file/Ism2Prepare.h"
#include "model/render/Ism2Draw.h"
#include "model/runtime/Ism2RtGpu.h"
#include "runtime/memory/MlMemory.h"

namespace {

struct DcbHeap {
  DcbHeap() {
    if (!mlMemory::IsSetUp()) mlMemory::Setup(64u << 20, 256, 16u << 20, 256);
  }
};

struct DcbGround {
  std::vector<CollisionTriangle> ground;
  std::vector<CollisionTriangle> walls;
  bool loaded = false;
};

// The ground model as the tools write it, read through the model layer as the collision task reads
// its ground: 6,000 triangles are 30 x 100 unit squares, 60,000 are 100 x 300.
const DcbGround& dcbGround(int64_t triangles) {
  static DcbHeap heap;
  static DcbGround small;
  static DcbGround large;
  DcbGround& g = triangles >= 60000 ? large : small;
  if (g.loaded) return g;
  g.loaded = true;
  std::vector<uint8_t> file =
      triangles >= 60000 ? qvtools::writeDungeonGridGround(100, 300) : qvtools::writeDungeonGridGround(30, 100);
  if (!ism2FilePrepare(file.data(), file.size())) return g;
  ism2RtSetGpu(ism2RtMemoryOnlyGpu());
  if (!CIsm2Runtime::InitializeWithoutShaders(4)) return g;
  const RpgServices& services = rpgServices();
  IsmObject* model = services.create(file.data(), file.size(), 0, 0, false, 0);
  CollisionTriangleSet set{};
  if (model != nullptr) {
    rpgCollisionReadSet(&set, model, "col_ground");
    services.release(model);
  }
  CIsm2Runtime::Finalize();
  ism2RtSetGpu(Ism2RtGpu{});
  if (set.triangles != nullptr) g.ground.assign(set.triangles, set.triangles + set.count);
  rpgCollisionFreeSet(&set);
  RdWallStage stage;
  rdCollisionBuildStage(g.ground.data(), static_cast<int32_t>(g.ground.size()), &stage);
  g.walls = stage.walls;
  return g;
}

// True (and the benchmark skipped) when the ground did not load.
bool dcbMissing(benchmark::State& state, const DcbGround& g) {
  if (static_cast<int64_t>(g.ground.size()) == state.range(0)) return false;
  state.SkipWithError("the written ground did not load with its triangles");
  return true;
}

struct DcbActor {
  DcbActor() : unit(std::make_unique<RpgUnit>()) {
    rpgActorInit(&actor);
    actor.unit = unit.get();
    actor.radius = 0.5f;
  }
  void at(float x, float y, float z) { rpgActorSetPos(&actor, x, y, z); }
  void stored(float x, float y, float z) {
    actor.storedPosition[0] = x;
    actor.storedPosition[1] = y;
    actor.storedPosition[2] = z;
  }
  std::unique_ptr<RpgUnit> unit;
  RpgActor actor{};
};

void BM_DungeonCollisionFindGroundMissing(benchmark::State& state) {
  const DcbGround& g = dcbGround(state.range(0));
  if (dcbMissing(state, g)) return;
  float h = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        rpgCollisionFindGround(-50.0f, -50.0f, g.ground.data(), static_cast<int32_t>(g.ground.size()), &h));
  }
}
BENCHMARK(BM_DungeonCollisionFindGroundMissing)->Arg(6000)->Arg(60000);

void BM_DungeonCollisionSnapLast(benchmark::State& state) {
  const DcbGround& g = dcbGround(state.range(0));
  if (dcbMissing(state, g)) return;
  DcbActor a;
  const CollisionTriangle& last = g.ground.back();
  const float x = (last.a.x + last.b.x + last.c.x) / 3.0f;
  const float z = (last.a.z + last.b.z + last.c.z) / 3.0f;
  for (auto _ : state) {
    a.actor.groundIndex = 0;  // no hint: the scan runs to the end
    a.at(x, 1.0f, z);
    benchmark::DoNotOptimize(rpgCollisionSnapToGround(&a.actor, g.ground.data(), static_cast<int32_t>(g.ground.size())));
  }
}
BENCHMARK(BM_DungeonCollisionSnapLast)->Arg(6000)->Arg(60000);

void BM_DungeonCollisionWallSlide(benchmark::State& state) {
  const DcbGround& g = dcbGround(state.range(0));
  if (dcbMissing(state, g)) return;
  DcbActor a;
  for (auto _ : state) {
    a.stored(1.0f, 0.0f, 1.0f);
    a.at(-0.5f, 0.0f, 1.5f);  // through the west rim, obliquely
    benchmark::DoNotOptimize(
        rpgCollisionSlideActorWalls(&a.actor, g.walls.data(), static_cast<int32_t>(g.walls.size()), true, 1.0f));
  }
  state.counters["walls"] = static_cast<double>(g.walls.size());
}
BENCHMARK(BM_DungeonCollisionWallSlide)->Arg(6000)->Arg(60000);

void BM_DungeonCollisionCut(benchmark::State& state) {
  const DcbGround& g = dcbGround(state.range(0));
  if (dcbMissing(state, g)) return;
  const CollisionTriangleSet source{static_cast<int32_t>(g.ground.size()), const_cast<CollisionTriangle*>(g.ground.data())};
  CollisionTriangleSet out{};
  for (auto _ : state) {
    rpgCollisionCutWalls(&out, &source, 15.0f, 0.0f, 50.0f, 10.0f);
    benchmark::DoNotOptimize(out.count);
  }
  state.counters["taken"] = out.count;
  rpgCollisionFreeSet(&out);
}
BENCHMARK(BM_DungeonCollisionCut)->Arg(6000)->Arg(60000);

void BM_DungeonCollisionWallBuild(benchmark::State& state) {
  const DcbGround& g = dcbGround(state.range(0));
  if (dcbMissing(state, g)) return;
  RdWallStage stage;
  for (auto _ : state) {
    rdCollisionBuildStage(g.ground.data(), static_cast<int32_t>(g.ground.size()), &stage);
    benchmark::DoNotOptimize(stage.walls.data());
  }
  state.counters["walls"] = static_cast<double>(stage.walls.size());
}
BENCHMARK(BM_DungeonCollisionWallBuild)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);

// One running frame: the player snaps (on its last triangle) and slides against every wall, 15 field
// enemies snap and slide on radius-10 cuts of their territory, and the camera sweeps a sphere over the
// whole ground.
void BM_DungeonCollisionFrame(benchmark::State& state) {
  const DcbGround& g = dcbGround(state.range(0));
  if (dcbMissing(state, g)) return;
  const int32_t n = static_cast<int32_t>(g.ground.size());
  const CollisionTriangleSet ground{n, const_cast<CollisionTriangle*>(g.ground.data())};
  const CollisionTriangleSet walls{static_cast<int32_t>(g.walls.size()), const_cast<CollisionTriangle*>(g.walls.data())};
  constexpr int kEnemies = 15;
  std::vector<CollisionTriangleSet> cutGround(kEnemies, CollisionTriangleSet{});
  std::vector<CollisionTriangleSet> cutWalls(kEnemies, CollisionTriangleSet{});
  std::vector<std::unique_ptr<DcbActor>> enemies;
  for (int i = 0; i < kEnemies; ++i) {
    const float cx = 5.0f + static_cast<float>(i % 5) * 5.0f;
    const float cz = 5.0f + static_cast<float>(i / 5) * 20.0f;
    rpgCollisionCutWalls(&cutGround[static_cast<size_t>(i)], &ground, cx, 0, cz, 10.0f);
    rpgCollisionCutWalls(&cutWalls[static_cast<size_t>(i)], &walls, cx, 0, cz, 10.0f);
    enemies.push_back(std::make_unique<DcbActor>());
    enemies.back()->at(cx, 0, cz);
  }
  DcbActor player;
  player.at(10.3f, 0, 10.3f);
  rpgCollisionSnapToGround(&player.actor, ground.triangles, n);
  for (auto _ : state) {
    player.stored(10.3f, 0, 10.3f);
    player.at(10.4f, 0, 10.35f);
    rpgCollisionSlideActorWalls(&player.actor, walls.triangles, walls.count, true, 1.0f);
    rpgCollisionTestActorMove(&player.actor, ground.triangles, n);
    for (int i = 0; i < kEnemies; ++i) {
      DcbActor& e = *enemies[static_cast<size_t>(i)];
      const Vector3 p = rpgCollisionActorPos(&e.actor);
      e.stored(p.x, p.y, p.z);
      e.at(p.x + 0.01f, p.y, p.z);
      rpgCollisionSlideActorWalls(&e.actor, cutWalls[static_cast<size_t>(i)].triangles,
                                  cutWalls[static_cast<size_t>(i)].count, true, 1.0f);
      rpgCollisionTestActorMove(&e.actor, cutGround[static_cast<size_t>(i)].triangles,
                                cutGround[static_cast<size_t>(i)].count);
      e.at(p.x, p.y, p.z);
    }
    float best = 2.0f;
    for (int32_t i = 0; i < n; ++i) {
      float t = 0.0f;
      if (geoSweepSphereTriangleAuto(0, {10, 3, 5}, {10, 0.2f, 10}, {0, -2.8f, 5}, 0.3f, g.ground[static_cast<size_t>(i)],
                                     0.01f, kGeoSlidePlane, 1.0f, nullptr, nullptr, nullptr, nullptr, &t) != 0 &&
          t < best)
        best = t;
    }
    benchmark::DoNotOptimize(best);
  }
  for (int i = 0; i < kEnemies; ++i) {
    rpgCollisionFreeSet(&cutGround[static_cast<size_t>(i)]);
    rpgCollisionFreeSet(&cutWalls[static_cast<size_t>(i)]);
  }
}
BENCHMARK(BM_DungeonCollisionFrame)->Arg(6000)->Arg(60000)->Unit(benchmark::kMicrosecond);

}  // namespace
