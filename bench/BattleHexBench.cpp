// The enemy's hexagon path grid at its largest: the build the worker makes for the largest radius an
// arena of radius 20 allows (41 units, cells of the smallest size 0.25), and one path search across
// it. The build runs on its own thread while the battle goes on; the search runs on the frame, which
// has 16.7 ms at 60 fps.

#include <benchmark/benchmark.h>

#include "game/battle/RbHexGrid.h"
#include "sources/kernel/Kernel.h"

namespace {

bool hexBenchInArena(const HexCell* c, void*) { return c->centre[0] * c->centre[0] + c->centre[2] * c->centre[2] <= 400.0f; }

void BM_HexGridBuildLargest(benchmark::State& state) {
  kernelInit();
  hexListCreate();
  for (auto _ : state) {
    hexListBuild(0.0f, 0.0f, 41.0f, 0.25f);
    benchmark::DoNotOptimize(hexListFilter(hexBenchInArena, nullptr, nullptr));
  }
  state.counters["cells"] = hexListCount();
  hexListDestroy();
}
BENCHMARK(BM_HexGridBuildLargest)->Unit(benchmark::kMillisecond);

void BM_HexPathSearchAcrossTheArena(benchmark::State& state) {
  kernelInit();
  hexListCreate();
  hexListBuild(0.0f, 0.0f, 41.0f, 0.25f);
  hexListFilter(hexBenchInArena, nullptr, nullptr);
  hexListResetCosts();
  hexListBlockCircle(0.0f, 0.0f, 3.0f);
  for (auto _ : state) benchmark::DoNotOptimize(hexListFindPath(-19.0f, 0.0f, 19.0f, 0.0f));
  hexListDestroy();
}
BENCHMARK(BM_HexPathSearchAcrossTheArena)->Unit(benchmark::kMillisecond);

}  // namespace
