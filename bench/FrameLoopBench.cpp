#include <benchmark/benchmark.h>

#include <cstdint>

#include "runtime/memory/MlMemory.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/window/LibWin.h"

namespace {

// The frame loop's own cost: every step of a frame with nothing registered above the runtime, an
// empty task tree, no window (nothing to clear or present) and no waiting for the next frame.
void BM_FrameLoopOverhead(benchmark::State& state) {
  constexpr uint64_t kFramesPerPass = 1000;
  sysResetSteps();
  sysSetFramePacing(false);
  EngineConfig config;
  EngineConfigSetDefault(&config);
  config.interfaceHeapSize = 1 << 20;
  config.resourceHeapSize = 1 << 20;
  if (!SystemInitialize("bench", &config)) {
    state.SkipWithError("system start-up failed");
    return;
  }
  for (auto _ : state) {
    libWinSetAppParams(nullptr, L"", 10, 101, L"bench");  // clears the last pass's quit request
    libWinSetFrameLimit(libWinGetFrameCount() + kFramesPerPass);
    SystemMainLoop();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFramesPerPass));
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(kFramesPerPass), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  SystemFinalize();
  mlMemory::Release();
  libWinSetFrameLimit(0);
  sysSetFramePacing(true);
}
BENCHMARK(BM_FrameLoopOverhead)->Unit(benchmark::kMicrosecond);

}  // namespace
