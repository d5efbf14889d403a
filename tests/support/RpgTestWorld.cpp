/*
 * Builds the world in layers: heaps, task framework, fakes, then the RPG core, which bindDb adds
 * once a test has drafted its records. TearDown takes them down again and clears the hooks and
 * battle source, which would otherwise outlast the test. frame() drives the task tree by hand.
 */
#include "RpgTestWorld.h"

#include "game/battle/RpgBattleList.h"
#include "game/rpg/RpgCore.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"

namespace qvtest {

void RpgTestWorld::SetUp() {
  // Heaps that are already set up are used as they are, and ownsMemory makes TearDown release only
  // those made here.
  if (!mlMemory::IsSetUp()) {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 64u << 20, 256), 0);
    ownsMemory = true;
  }
  ASSERT_EQ(gtfInit(), 0);
  db = std::make_unique<FakeDb>();
  models = std::make_unique<FakeModelLayer>();
  db->dungeon(1);
  models->addModel(kGroundPath, groundSpec());
}

void RpgTestWorld::TearDown() {
  // The core goes first, while the fakes and the task framework still exist.
  rpgCoreDestroy();
  rpgCoreSetHooks(RpgCoreHooks{});
  // A registered battle source would hand the next test this world's freed battle list.
  rpgBattleSetSource(RpgBattleSource{});
  models.reset();
  db.reset();
  gtfTerm();
  if (ownsMemory) mlMemory::Release();
}

void RpgTestWorld::bindDb() {
  ASSERT_TRUE(db->bind());
  ASSERT_TRUE(rpgCoreCreate());
}

void RpgTestWorld::frame() { gtfGetManager()->Run(nullptr, kPruvTaskRun); }

FakeModelSpec RpgTestWorld::groundSpec() const {
  FakeModelSpec g;
  g.nodes["enemy001"] = FakeNode{{1, 0, 2}, {0, 0, 3}};
  return g;
}

BattleParam makeEncounter(std::initializer_list<std::array<uint16_t, 4>> slots, uint16_t flags, uint16_t minSlots) {
  BattleParam p{};
  bpSetFlags(&p, flags);
  bpSetMinSlots(&p, minSlots);
  int32_t i = 0;
  // The flags come last in the caller's array but first in BattleSlot.
  for (const auto& s : slots) bpSetSlot(&p, i++, BattleSlot{s[3], s[0], s[1], s[2]});
  return p;
}

}  // namespace qvtest
