// The dungeon camera's collision pass over a 60,000-triangle ground (three jobs and one sequential
// job), and the full map's fog build from a fully explored field. "frame_share" is the time of one
// run as a share of a 60 Hz frame (16.7 ms).

#include <benchmark/benchmark.h>

#include <vector>

#include "game/dungeon/CameraCollision.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/DungeonMapView.h"

namespace {

// 100 x 300 unit squares, two triangles each, gently undulating so the sweep meets some of them.
const std::vector<CollisionTriangle>& dcamGround() {
  static std::vector<CollisionTriangle> g;
  if (!g.empty()) return g;
  const auto h = [](int x, int z) { return static_cast<float>((x * 7 + z * 13) % 5) * 0.1f; };
  for (int z = 0; z < 300; ++z) {
    for (int x = 0; x < 100; ++x) {
      const float x0 = static_cast<float>(x), z0 = static_cast<float>(z);
      CollisionTriangle a{{x0, h(x, z), z0}, {x0, h(x, z + 1), z0 + 1}, {x0 + 1, h(x + 1, z), z0}, {}};
      CollisionTriangle b{{x0 + 1, h(x + 1, z), z0}, {x0, h(x, z + 1), z0 + 1}, {x0 + 1, h(x + 1, z + 1), z0 + 1}, {}};
      geoTriangleNormal(a, &a.n);
      geoTriangleNormal(b, &b.n);
      g.push_back(a);
      g.push_back(b);
    }
  }
  return g;
}

void dcamFrameShare(benchmark::State& state) {
  state.counters["frame_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DungeonCameraPass(benchmark::State& state) {
  const std::vector<CollisionTriangle>& g = dcamGround();
  const bool split = state.range(0) != 0;
  // The eye dips below the ground behind the target, as it does when the player backs onto a slope.
  const Vector3 target{50.0f, 1.5f, 150.0f};
  for (auto _ : state) {
    Vector3 eye{50.0f, 0.2f, 144.0f};
    float best = kCameraMapNone;
    benchmark::DoNotOptimize(
        rpgCollisionCameraPass(target, &eye, &best, g.data(), static_cast<int32_t>(g.size()), split));
    benchmark::DoNotOptimize(best);
  }
  dcamFrameShare(state);
}
BENCHMARK(BM_DungeonCameraPass)->ArgName("threeJobs")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_DungeonCameraFogBuild(benchmark::State& state) {
  std::vector<uint8_t> explored(kMapExploredBytes, 0xff);
  std::vector<int32_t> alpha(kMapFogSize * kMapFogSize);
  std::vector<uint8_t> pixels(kMapFogSize * kMapFogSize * 4);
  uint8_t kernel[64];
  rdFullMapBuildKernel(kernel);
  for (auto _ : state) {
    rdFullMapBuildAlpha(explored.data(), kernel, alpha.data());
    rdFullMapFillTexels(alpha.data(), pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  dcamFrameShare(state);
}
BENCHMARK(BM_DungeonCameraFogBuild)->Unit(benchmark::kMillisecond);

}  // namespace
