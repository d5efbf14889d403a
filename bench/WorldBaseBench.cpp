// One frame of a base with the full 160 symbols: the idle state with its cursor, pane and symbol
// tests, the cursor's settling search, the view and the symbols' placement and scale steps, as a share
// of a 60 Hz frame. Textures are not loaded, so the GPU's part of the draw is not measured here.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "game/world/SlgBaseInternal.h"

namespace {

constexpr double kBaseFrameBudget = 1.0 / 60.0;

void benchQuietWorld(qv::LogLevel, const char*, void*) {}

void BM_WorldBaseFrame(benchmark::State& state) {
  void* previousContext = nullptr;
  const qv::LogSink previous = qv::logSetSink(benchQuietWorld, nullptr, &previousContext);
  auto* base = static_cast<SlgBaseSystem*>(std::calloc(1, sizeof(SlgBaseSystem)));
  base->mode = 3;
  slgMapViewReset(&base->view);
  slgCursorReset(&base->cursor);
  base->view.mapW = 2048.0f;
  base->view.mapH = 2048.0f;
  base->view.speedFactor = 1.0f;
  base->view.flags = 0x1;
  base->cursor.flags = kSlgCursorReady;
  base->cursor.x = base->cursor.y = 1024.0f;
  base->table.count = kSlgSymbolMax;
  for (int32_t i = 0; i < kSlgSymbolMax; ++i) {
    SlgMapSymbol& s = base->table.symbols[i];
    s.kind = 6;
    s.sourceKind = kSlgSourceNone;
    s.mapX = 100 + (i % 16) * 120;
    s.mapY = 150 + (i / 16) * 180;
    slgBaseFillEntry(&base->table.entries[i], &s, false);
    base->table.entries[i].flags = kSlgEntryOwnAnim;
  }
  base->table.listFlags = kSlgListSetUp;
  base->state = slgBaseStateIdle;
  SlgBaseSystem* handle = base;
  base->handle = &handle;
  int64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    // Drift the cursor so the settling search and the symbol under it change.
    slgCursorInput(base, (frame / 30) % 2 == 0 ? 0.5f : -0.5f, 0.3f, false);
    slgBaseRunFrame(&handle, nullptr);
    slgMapViewPrepare(base);
    slgBaseDrawSymbols(base);
    benchmark::DoNotOptimize(base->cursor.x);
  }
  state.counters["frame_budget_share"] = benchmark::Counter(
      kBaseFrameBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::free(base);
  qv::logSetSink(previous, previousContext);
}
BENCHMARK(BM_WorldBaseFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
