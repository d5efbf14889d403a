// One battle action at its largest: a hero's three-pass skill on 14 slimes, run through the action
// calculation with its results applied and merged (the case's units and the listing included). An
// action runs once per turn, so anything well under a 60 fps frame (16.7 ms) is enough.

#include <benchmark/benchmark.h>

#include <string>

#include "BattleCase.h"
#include "base/Log.h"
#include "runtime/memory/MlMemory.h"

namespace {

void quietBattleLog(qv::LogLevel, const char*, void*) {}

std::string largestAction() {
  std::string text = "battle fever\nunit hero party player\nhp 120 120\nparam 3 40\nparam 8 18\nparam 10 20\n";
  text += "ability 82 50\nability 65 10\n";
  std::string targets;
  for (int32_t i = 0; i < 14; ++i) {
    const std::string name = "slime" + std::to_string(i);
    text += "unit " + name + " enemy" + (i == 0 ? " boss" : "") + "\nhp 999 999\nparam 4 14\nparam 7 17\n";
    targets += " " + name + ":" + std::to_string(i % 3);
  }
  text += "skill group 0 type 1 kind 1 element 1 category 2 hits 2 power 150 althits 1 altpower 80\n";
  text += "skillstatus 0 -3 60\nskillstatus 6 -10 100\naction hero" + targets + "\n";
  return text;
}

void BM_BattleActionFourteenTargetsThreePasses(benchmark::State& state) {
  qv::logSetSink(quietBattleLog, nullptr);
  // The game's heaps exist for the whole run, as in the game; only the action is measured.
  const bool ownHeaps = !mlMemory::IsSetUp();
  if (ownHeaps) mlMemory::Setup(1u << 20, 64, 1u << 20, 64);
  qvtools::BattleCase battleCase;
  if (!qvtools::parseBattleCase(largestAction(), &battleCase, nullptr)) {
    state.SkipWithError("the case does not parse");
    if (ownHeaps) mlMemory::Release();
    return;
  }
  uint32_t seed = 0;
  for (auto _ : state) {
    std::string out;
    qvtools::runBattleCase(battleCase, seed++, &out, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  if (ownHeaps) mlMemory::Release();
  state.counters["frame_budget_share"] = benchmark::Counter(
      1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BattleActionFourteenTargetsThreePasses)->Unit(benchmark::kMicrosecond);

}  // namespace
