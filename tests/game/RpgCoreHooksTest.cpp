// The RPG core in the game's own flow: the game core makes and ends the block through its hooks, the
// scene flow enters dungeons through it, and the dungeon stand-in brings the part and its field enemy
// up, waits while a battle runs, and otherwise leaves for the world base (the title while none exists).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeRandom.h"
#include "RpgTestWorld.h"
#include "WindowSystemScope.h"
#include "game/core/GameCore.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameSceneFlow.h"
#include "game/rpg/RpgCore.h"
#include "runtime/task/PruvTask.h"

namespace {

std::vector<std::string> g_flow;

int hooksIdleTask(PruvTaskManager*, int, PruvTask*) { return kPruvRunChildren; }

class RpgInGame : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    g_flow.clear();
    ASSERT_TRUE(windows_.ok());
    db->monster(101);
    db->player(1);
    db->setEncounter(draftedDungeon(), 0, 0, qvtest::makeEncounter({{{101, 1, 1, 0}}}));
    ASSERT_TRUE(db->bind());
    db->addMember(1, 0);
    rpgCoreRegister();
    GameSceneFlowHooks flow = gameSceneFlowGetHooks();
    flow.startTitle = [](int32_t) { g_flow.push_back("title"); };
    gameSceneFlowSetHooks(flow);
    ASSERT_TRUE(gameCoreSetup());
  }
  void TearDown() override {
    gameCoreTerminate();
    gameSceneFlowSetHooks(GameSceneFlowHooks{});
    gameCoreSetSceneHooks(GameCoreSceneHooks{});
    RpgTestWorld::TearDown();
  }
  qvtools::DbRecordDraft& draftedDungeon() { return db->dungeon(2); }
  qvtest::WindowSystemScope windows_;
};

TEST_F(RpgInGame, TheGameCoreMakesAndEndsTheBlockAndTheFlowEntersThroughIt) {
  EXPECT_NE(rpgCoreGet(), nullptr);
  EXPECT_FALSE(gameCoreGetSceneHooks().rpgCoreIsBattleActive());
  models->addModel("/MODEL/DUNGEON/MAP/0001/002/col_ground.ism2", groundSpec());
  ASSERT_TRUE(gameSceneFlowGetHooks().enterDungeon(2, 0, 0, 0));
  EXPECT_EQ(gameCoreGetSceneMode(), kGameSceneDungeon);
  EXPECT_TRUE(rpgCoreIsDungeonOpen());
  gameCoreTerminate();
  EXPECT_EQ(rpgCoreGet(), nullptr) << "the block goes with the core";
}

TEST_F(RpgInGame, TheStandInPlacesTheFieldEnemyWaitsOutABattleThenLeavesForTheWorldBase) {
  models->addModel("/MODEL/DUNGEON/MAP/0001/002/col_ground.ism2", groundSpec());
  models->addModel("/MODEL/CHARA/101/002.ism2", qvtest::FakeModelSpec{});
  ASSERT_TRUE(rpgCoreEnterDungeon(2, 0, 0, 0));
  RpgCoreHooks h;
  h.battleMainCreate = [](void* work) { return gameCoreCreateRootTask(0, "BattleMain", 0, 5, hooksIdleTask, work); };
  rpgCoreSetHooks(h);
  models->completeAll();
  // A battle runs: the stand-in keeps the dungeon.
  qvtest::FakeRandom random({0});
  BattleParam p = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(2, 1, &p, 0, false));
  for (int32_t i = 0; i < 5; ++i) {
    frame();
    models->completeAll();
  }
  ASSERT_EQ(rpgCoreGetFieldUnitCount(), 1);
  const RpgUnit* enemy = rpgCoreGetUnit(3, 0);
  ASSERT_NE(enemy, nullptr) << "the field enemy at enemy001";
  EXPECT_EQ(enemy->fieldIndex, 1);
  EXPECT_FLOAT_EQ(enemy->homeRadius, 3.0f);
  EXPECT_EQ(bpGetLeadMonster(enemy->fieldData), 101);
  EXPECT_TRUE(rpgCoreIsDungeonOpen());
  rpgCoreEndBattle();
  frame();
  EXPECT_FALSE(rpgCoreIsDungeonOpen());
  EXPECT_EQ(g_flow, std::vector<std::string>{"title"}) << "no world base yet: the flow's fallback";
}

}  // namespace
