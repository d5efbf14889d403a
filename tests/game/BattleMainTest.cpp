// A battle on fakes: BattleMain's bring-up through its states with fake sub-tasks, the pause and its
// resume, exits requested while paused, event battles, the give-up and time-out of its waits, the
// result code guard; the actor manager's kind numbers and placement; battle actors knocked out and
// revived, and their free movement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "FakeRandom.h"
#include "LogCapture.h"
#include "RpgTestWorld.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "game/battle/BattleMain.h"
#include "game/rpg/RpgCore.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

using qvtest::makeEncounter;

// Fake sub-tasks: each reports itself prepared (disables itself) on its first run.
std::map<PruvTask**, int> g_fakeRuns;
int g_hudCreated = 0;

int fakeSubTask(PruvTaskManager* m, int mode, PruvTask* t) {
  auto** slot = static_cast<PruvTask**>(m->GetTaskWork(t));
  if (mode == kPruvTaskDestroy) {
    if (slot != nullptr && *slot == t) *slot = nullptr;
  } else if (mode >= kPruvTaskRun && g_fakeRuns[slot]++ == 0) {
    m->DisableTask(t);
  }
  return kPruvRunChildren;
}

PruvTask* fakeCreate(BattleWork* w, PruvTask** slot) {
  *slot = gtfGetManager()->CreateTask(w->task, 0, "FakeSubTask", 0, 1, fakeSubTask, slot);
  return *slot;
}

class Battle : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    g_fakeRuns.clear();
    g_hudCreated = 0;
    for (int32_t id : {1, 2}) db->player(id);
    for (int32_t id : {7, 9, 101, 102}) db->monster(id);
    for (const char* body : {"/MODEL/CHARA/001/002.ism2", "/MODEL/CHARA/002/002.ism2", "/MODEL/CHARA/007/002.ism2",
                             "/MODEL/CHARA/009/002.ism2", "/MODEL/CHARA/101/002.ism2", "/MODEL/CHARA/102/002.ism2"})
      models->addModel(body, qvtest::FakeModelSpec{});
    bindDb();
    db->addMember(1, 0);
    db->addMember(2, 1);
    battleRegister();
    for (int32_t i : {kRbBattleStart, kRbScriptControl, kRbCollision, kRbDraw}) parts.create[i] = fakeCreate;
    parts.hudCreate = [](BattleWork*) {
      ++g_hudCreated;
      return true;
    };
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& l : log.lines()) std::printf("  log: %s\n", l.c_str());
    }
    if (rpgCoreIsBattleActive()) rpgCoreEndBattle();
    rbMainSetParts(BattleParts{});
    RpgTestWorld::TearDown();
  }
  bool start(const BattleParam& p, bool eventBattle = false) {
    rbMainSetParts(parts);
    if (!rpgCoreStartBattle(1, 1, &p, 0, eventBattle)) return false;
    if (RpgEncounterPos* e = rdMainGetEncounterPos()) *e = encounter;
    return true;
  }
  BattleWork* work() { return rbMainGetWork(); }
  // One frame; loads complete as they are asked for and the dungeon places its part, as DungeonMain would.
  void step() {
    frame();
    models->completeAll();
    rdMapPlaceObjects(rpgCoreGetWorld());
  }
  // Runs frames (loads complete as they are asked for) until the state is reached; false if it never is.
  bool runTo(int32_t state, int32_t limit = 200) {
    for (int32_t i = 0; i < limit; ++i) {
      if (work() != nullptr && work()->state == state) return true;
      step();
    }
    return work() != nullptr && work()->state == state;
  }
  std::vector<int32_t> statesLogged() const {
    std::vector<int32_t> out;
    for (const std::string& l : log.lines()) {
      const size_t at = l.find("battle: state ");
      if (at != std::string::npos) out.push_back(std::stoi(l.substr(at + 14)));
    }
    return out;
  }
  static RbCharaWork* enemy(int32_t n) { return rbCharaGetEnemy(n); }

  BattleParts parts;
  RpgEncounterPos encounter{{1.0f, 0.0f, 12.0f}, 0.0f};  // the party came from +z of the marker
  qvtest::LogCapture log;
  qvtest::FakeRandom random{{0}};
};

TEST_F(Battle, ComesUpThroughItsStatesInOrderWithEveryUnitAnActor) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}, {{102, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainHud));
  EXPECT_EQ(rbMainGetPad(), nullptr) << "no pad before the battle runs";
  ASSERT_TRUE(runTo(kRbMainRun));
  EXPECT_EQ(statesLogged(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(rbMainGetPad(), padGet(0));
  EXPECT_EQ(rbCharaCount(), 4);
  EXPECT_EQ(rbCharaCountEnemies(), 2);
  EXPECT_EQ(g_hudCreated, 1);
  for (int32_t n = 0; n < 4; ++n) {
    EXPECT_TRUE(rbCharaIsReady(rbCharaGetByIndex(n))) << n;
    EXPECT_EQ(rbCharaGetByIndex(n)->state, kRbCharaStanding) << n;
  }
  EXPECT_TRUE(log.contains("placed 2 party and 2 enemy actors", qv::LogLevel::Info));
  // Every sub-task was enabled again once all reported themselves prepared.
  for (int32_t i : {kRbBattleStart, kRbScriptControl, kRbCharaManager}) {
    EXPECT_EQ(gtfGetManager()->GetTaskState(work()->subTasks[i]), 4) << i;
  }
}

TEST_F(Battle, APauseDisablesEveryTaskAndItsResumeEnablesOnlyThoseThatWereRunnable) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  PruvTaskManager* m = gtfGetManager();
  m->DisableTask(work()->subTasks[kRbDraw]);  // waiting for something of its own
  work()->requestFlags |= kRbQuickHelpOpen;
  frame();
  EXPECT_EQ(work()->state, kRbMainPauseFirst);
  EXPECT_EQ(work()->resumeState, kRbMainRun);
  for (PruvTask* t : work()->subTasks) {
    if (t != nullptr) {
      EXPECT_EQ(m->GetTaskState(t), 2);
    }
  }
  ASSERT_TRUE(runTo(kRbMainRun, 10));
  EXPECT_EQ(m->GetTaskState(work()->subTasks[kRbBattleStart]), 4);
  EXPECT_EQ(m->GetTaskState(work()->subTasks[kRbCharaManager]), 4);
  EXPECT_EQ(m->GetTaskState(work()->subTasks[kRbDraw]), 2) << "disabled before the pause, disabled after it";
}

TEST_F(Battle, AnExitRequestedWhilePausedTakesEffectAfterTheResume) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  work()->requestFlags |= kRbQuickHelpOpen;
  ASSERT_TRUE(runTo(kRbMainPaused, 5));
  rbMainLose();
  EXPECT_EQ(work()->state, kRbMainPaused) << "still paused";
  EXPECT_EQ(work()->resumeState, kRbMainEnd);
  EXPECT_EQ(rpgCoreGetBattleResult(), kBattleResultDefeat);
  for (int32_t i = 0; i < 5 && rpgCoreIsBattleActive(); ++i) frame();
  EXPECT_FALSE(rpgCoreIsBattleActive()) << "the resume went straight into the exit";
  EXPECT_TRUE(log.contains("battle: state 11", qv::LogLevel::Info));
}

TEST_F(Battle, AnEventBattleMakesNoHudAndEndsAsAVictoryOnceLoaded) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}}), true));
  for (int32_t i = 0; i < 200 && rpgCoreIsBattleActive(); ++i) step();
  EXPECT_FALSE(rpgCoreIsBattleActive());
  EXPECT_EQ(g_hudCreated, 0);
  EXPECT_EQ(rpgCoreGetBattleResult(), kBattleResultVictory);
  const std::vector<int32_t> states = statesLogged();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), kRbMainEnd);
  EXPECT_EQ(std::count(states.begin(), states.end(), kRbMainRun), 0) << "never runs a turn";
}

TEST_F(Battle, AnArenaThatCannotBeSetUpEndsTheBattleInsteadOfWaiting) {
  ASSERT_TRUE(start(makeEncounter({{{999, 1, 1, 0}}})));  // no such monster
  for (int32_t i = 0; i < 100 && rpgCoreIsBattleActive(); ++i) step();
  EXPECT_FALSE(rpgCoreIsBattleActive());
  EXPECT_EQ(rpgCoreGetBattleResult(), kBattleResultVictory);
  EXPECT_TRUE(log.contains("the arena cannot be set up", qv::LogLevel::Warn));
}

TEST_F(Battle, ALoadThatNeverCompletesStopsHoldingTheBattleAfterItsTimeOut) {
  parts.startIsDone = [] { return false; };
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainHud));
  for (int32_t i = 0; i < 300; ++i) frame();
  EXPECT_EQ(work()->state, kRbMainHud) << "it waits a while";
  ASSERT_TRUE(runTo(kRbMainRun, 400));
  EXPECT_TRUE(log.contains("gave up waiting for the opening scene", qv::LogLevel::Warn));
}

TEST_F(Battle, ResultCodesOutsideZeroToThreeAreRefused) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  for (int32_t code : {0, 1, 2, 3}) {
    EXPECT_TRUE(rbMainSetResult(code));
    EXPECT_EQ(rpgCoreGetBattleResult(), static_cast<uint32_t>(code));
  }
  for (int32_t code : {-1, 4, 1000}) {
    EXPECT_FALSE(rbMainSetResult(code)) << code;
    EXPECT_EQ(rpgCoreGetBattleResult(), 3u) << "the stored code stays";
  }
}

}  // namespace
