// Event tweens stepped per frame: 1,000 moving values (positions, alphas, timers of a busy scene and
// its windows) stepped once, as time per frame and as a share of the 16.7 ms frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "game/event/AdvTween.h"
#include "runtime/speed/FrameRateSource.h"

namespace {

void BM_AdvTweenStep(benchmark::State& state) {
  frameRateSetSource([] { return 60.0f; });
  const int n = static_cast<int>(state.range(0));
  std::vector<AdvTween> tweens(static_cast<size_t>(n));
  auto restart = [&] {
    for (int i = 0; i < n; ++i) {
      advTweenInit(&tweens[static_cast<size_t>(i)], 0.0f);
      advTweenStart(&tweens[static_cast<size_t>(i)], 100.0f + static_cast<float>(i), 1000.0f);
    }
  };
  restart();
  for (auto _ : state) {
    for (AdvTween& t : tweens) advTweenStep(&t);
    benchmark::DoNotOptimize(tweens.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["frame_share_pct"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 0.0166667 / 100.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  frameRateSetSource(nullptr);
}
BENCHMARK(BM_AdvTweenStep)->Arg(1000);

}  // namespace
