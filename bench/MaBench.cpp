// MA play-work updates of a picture of realistic size (six bones with breathing and swing, a skinned
// body, vertex springs, a sway spring, a cloth cape with its edge springs, a wave and a morphing
// face) at 60 and 30 frames per second, with one force point pushing; CPU only. frame_budget_share
// is the part of one 60 Hz frame an update takes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "MaWriter.h"
#include "anim2d/ma/MawPlay.h"

namespace {

constexpr double kMaBenchFrameBudgetSeconds = 1.0 / 60.0;

void BM_MaUpdatePicture(benchmark::State& state) {
  const std::vector<uint8_t> image = qvtools::writeMa(qvtools::maSamplePicture());
  const auto size = static_cast<uint32_t>(image.size());
  const uint32_t bytes = mawGetWorkSize(image.data(), size, nullptr, 0, 1);
  void* block = std::aligned_alloc(16, (bytes + 15) / 16 * 16);
  MawPlayWork* work = mawSetup(image.data(), size, block, bytes, 0, 1);
  if (work == nullptr) {
    state.SkipWithError("the picture was refused");
    std::free(block);
    return;
  }
  mawPlay(work, 0, static_cast<int32_t>(state.range(0)));
  *mawGetForcePoint(work, 0) = MawForcePoint{{3, 1, 0, 0}, {256, 256, 0, 1}, 400, -1};
  for (auto _ : state) {
    mawUpdate(work);
    benchmark::DoNotOptimize(work->vertices[0].x);
  }
  state.counters["vertices"] = static_cast<double>(work->layout.vertexCount);
  state.counters["updates_per_second"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["frame_budget_share"] = benchmark::Counter(
      kMaBenchFrameBudgetSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::free(block);
}
BENCHMARK(BM_MaUpdatePicture)->Arg(60)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace
