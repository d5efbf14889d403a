// The sample data's battle road (quorvale --scene /script/sample_battle.CL3): the script puts three
// heroes in the formation and starts a battle against two monsters; the battle comes up in a
// battle-only dungeon with its encounter cue and its entry blur, makes and places every actor and runs
// with the camera following the unit about to act. A run cut while the actors still load ends as
// cleanly as one cut in the running battle.

#include <gtest/gtest.h>

#include <string>

#include "E2eRun.h"
#include "LogOrder.h"

namespace {

qvtest::E2eSpec battleSpec(const std::string& script) {
  qvtest::E2eSpec spec;
  spec.args = " --scene /script/sample_battle.CL3";
  spec.frameLimit = 4000;
  spec.script = script;
  return spec;
}

TEST(BattleRun, TheSampleBattleComesUpPlacesEveryActorAndRuns) {
  qvtest::E2eOwnRun own;
  const qvtest::E2eRun r = own.run("battle", battleSpec("wait battle: state 6\n30 quit\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"world map: battle in dungeon 1 at marker 1",
                                       "battle: BattleMain starts in a battle-only dungeon",
                                       "rpg core: battle started at marker 1 (flags 0x0000, cue 30)",
                                       "battle: entry blur in screen-effect slots 0 and 1",
                                       "battle: state 2", "battle: state 3", "battle: 3 party and 2 enemy actors",
                                       "battle: placed 3 party and 2 enemy actors", "battle: state 4",
                                       "battle: state 5", "battle: state 6", "battle camera: follows character",
                                       "rpg core: battle ended"}))
      << r.err;
  EXPECT_EQ(r.err.find("gave up waiting"), std::string::npos) << "nothing held the bring-up\n" << r.err;
}

TEST(BattleRun, ARunCutWhileTheActorsStillLoadEndsCleanly) {
  qvtest::E2eOwnRun own;
  const qvtest::E2eRun r = own.run("battle-cut", battleSpec("wait battle: state 3\n0 quit\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: state 3", "rpg core: battle ended"})) << r.err;
  EXPECT_EQ(r.err.find("battle: state 6"), std::string::npos) << "cut before the battle ran\n" << r.err;
}

}  // namespace
