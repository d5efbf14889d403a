// One frame of a running battle with every actor slot in use: BattleMain in its main state with its
// chara manager and 22 actors (4 heroes, 6 enemies of the line-up and 12 that joined later), each
// running its motion update, on the fake model layer (so this is the battle's own per-frame work,
// not animation or drawing). Reported as the share of a 60 fps frame (16.7 ms) one frame takes.

#include <benchmark/benchmark.h>

#include <string>

#include "FakeDb.h"
#include "FakeModelLayer.h"
#include "base/Log.h"
#include "game/battle/BattleMain.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgDungeon.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

constexpr double kBattleFrameBudget = 1.0 / 60.0;

void battleBenchQuiet(qv::LogLevel, const char*, void*) {}

void battleBenchFrame(qvtest::FakeModelLayer& models) {
  gtfGetManager()->Run(nullptr, kPruvTaskRun);
  models.completeAll();
  rdMapPlaceObjects(rpgCoreGetWorld());
}

void BM_BattleMainFrame(benchmark::State& state) {
  void* previousContext = nullptr;
  const qv::LogSink previous = qv::logSetSink(battleBenchQuiet, nullptr, &previousContext);
  mlMemory::Setup(16u << 20, 256, 64u << 20, 256);
  gtfInit();
  {
    qvtest::FakeDb db;
    qvtest::FakeModelLayer models;
    db.dungeon(1);
    for (int32_t id = 1; id <= 4; ++id) db.player(id);
    db.monster(101);
    qvtest::FakeModelSpec ground;
    ground.nodes["enemy001"] = qvtest::FakeNode{{0, 0, 0}, {0, 0, 12}};
    models.addModel("/MODEL/DUNGEON/MAP/0001/001/col_ground.ism2", ground);
    for (const char* body : {"/MODEL/CHARA/001/002.ism2", "/MODEL/CHARA/002/002.ism2", "/MODEL/CHARA/003/002.ism2",
                             "/MODEL/CHARA/004/002.ism2", "/MODEL/CHARA/101/002.ism2"})
      models.addModel(body, qvtest::FakeModelSpec{});
    db.bind();
    for (int32_t id = 1; id <= 4; ++id) db.addMember(id, id - 1);
    rpgCoreCreate();
    battleRegister();
    BattleParam p{};
    bpSetSlot(&p, 0, BattleSlot{0, 101, 6, 6});
    rpgCoreStartBattle(1, 1, &p, 0, false);
    for (int32_t i = 0; i < 400 && (rbMainGetWork() == nullptr || rbMainGetWork()->state != kRbMainRun); ++i)
      battleBenchFrame(models);
    RbCharaWork* first = rbCharaGetEnemy(0);
    while (rbCharaCount() < kRbActorMax && rbCharaMgrAddClone(first, 101) != nullptr) {
    }
    for (int32_t i = 0; i < 20; ++i) battleBenchFrame(models);
    for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) gtfGetManager()->EnableTask(*a->handleSlot);
    if (rbMainGetWork() == nullptr || rbMainGetWork()->state != kRbMainRun || rbCharaCount() != kRbActorMax)
      state.SkipWithError("the battle did not come up with 22 actors");
    for (auto _ : state) {
      gtfGetManager()->Run(nullptr, kPruvTaskRun);
      benchmark::ClobberMemory();
    }
    state.counters["frame_budget_share"] = benchmark::Counter(
        kBattleFrameBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    rpgCoreEndBattle();
    rpgCoreDestroy();
    rpgCoreSetHooks(RpgCoreHooks{});
  }
  gtfTerm();
  mlMemory::Release();
  qv::logSetSink(previous, previousContext);
}
BENCHMARK(BM_BattleMainFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
