// One frame of the battle interface's own work: the action-order window following an order that
// changes every 30 frames, the AP gauge filling and the fever ring catching up, the command set
// fading in and out, and the enemy plates re-sorted by depth. Windows and drawing are left out (no
// window system runs here). Reported as the share of a 60 fps frame (16.7 ms) one frame takes.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/battle/hud/BattleHud.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/task/PruvTask.h"

namespace {

constexpr double kHudFrameBudget = 1.0 / 60.0;

void BM_BattleHudFrame(benchmark::State& state) {
  auto order = std::make_unique<BattleOrderWork>();
  BattleApGaugeWork gauge{};
  BattleCommandWork command{};
  auto plates = std::make_unique<BattleEnemyStatusWork>();
  std::vector<RpgUnit> units(7);
  PruvTask gaugeTask{};
  gaugeTask.work = &gauge;
  PruvTask commandTask{};
  commandTask.work = &command;
  BiOrderInput in[2] = {};
  for (int32_t v = 0; v < 2; ++v) {
    in[v].rows = 10;
    for (int32_t h = 0; h < 10; ++h) {
      in[v].keys[h] = (h + v * 3) % 14;
      in[v].waits[h] = h * 90;
    }
    in[v].predicted = 200 + v * 150;
  }
  order->count = 14;
  biOrderPlaceInitial(order.get(), &in[0]);
  int64_t frame = 0;
  for (auto _ : state) {
    const int32_t phase = static_cast<int32_t>(frame / 30 % 2);
    biOrderStep(order.get(), &in[phase], 1.0f);
    if (frame % 60 == 0) {
      biApGaugeReset(&gaugeTask);
      biApGaugeSetAp(&gaugeTask, 700, false);
      for (int32_t i = 0; i < kBiCommandSlots; ++i) biCommandShow(&commandTask, i, phase == 0);
    }
    biApGaugeUpdate(&gauge, 1, 1.0f, static_cast<int32_t>(frame * 7 % 1000));
    biCommandUpdate(&command, 1.0f);
    for (int32_t j = 0; j < 7; ++j) {
      plates->entries[j] = EnemyPlaceEntry{&units[j], j + 1, 100.0f * j, 200.0f, static_cast<float>((j * 5 + frame) % 7), 0};
    }
    biEnemyAssign(plates.get(), 7);
    benchmark::DoNotOptimize(order->slots[0].y);
    benchmark::DoNotOptimize(gauge.shownAp);
    ++frame;
  }
  state.counters["frame_budget_share"] =
      benchmark::Counter(kHudFrameBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BattleHudFrame);

}  // namespace
