// The program on the sample data resumes a game saved inside the sample cave, on the ledge by the Cave
// Lord's ground, with the party's only hero at 1 HP: a sweep over the boss's ground starts the boss
// battle, the player only ends turns, the boss's side knocks the hero out, and the defeat leads to the
// game-over picture (checked against its reference) and, on a decide, back to the title. The script
// waits for log lines, never for a number of frames.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GoldenPicture.h"
#include "HookLines.h"
#include "LogOrder.h"
#include "NewGameRun.h"
#include "PngRead.h"
#include "SavedGameRun.h"

namespace {

using namespace qvtest::saveimg;
using qvtest::inOrder;

// Rows across the boss's territory (the disc of radius 2 around (4, 2, 23)) from the ledge's front,
// north and back (the camera behind the leader: the stick's up is north, its left east), again and again: the boss
// wanders and turns to the leader once it notices it, so a sweep meets it wherever it stands.
std::string ledgeSweepToBossInput() {
  std::string s;
  auto hold = [&s](int32_t first, int32_t frames, const char* name) { qvtest::holdInput(s, first, frames, name); };
  for (int32_t k = 0, b = 10; k < 20; ++k, b += 200) {
    hold(b, 25, "LStickUp");
    hold(b + 25, 15, "LStickLeft");
    hold(b + 40, 25, "LStickDown");
    hold(b + 65, 30, "LStickRight");
    hold(b + 95, 25, "LStickUp");
    hold(b + 120, 15, "LStickLeft");
    hold(b + 135, 50, "LStickDown");
  }
  return s;
}

std::string lostScript(const std::string& shot) {
  std::string s = qvtest::loadFromTitleInput();
  s += "wait dungeon: DungeonMain state 9\nwait dungeon enemy 1: appeared\n";
  s += ledgeSweepToBossInput() + "wait battle: started (formation\n";
  // Short end-turn presses, in case the hero gets a turn before it falls.
  for (int f = 30; f < 3000; f += 30) s += std::to_string(f) + "-" + std::to_string(f + 4) + " R\n";
  s += "wait game over: the picture is in\n10 shot " + shot + "\n20-22 Circle\nwait scene: title\n5 quit\n";
  return s;
}

class LostBattleRun : public qvtest::SavedGameTest {
 protected:
  // Hero 1 alone, at 1 of 100 HP, on the ledge south of the boss's marker (4, 2, 23).
  void putSave() {
    qvtools::SaveImageSpec spec;
    spec.sceneMode = 7;
    spec.title = "Loser";
    spec.roster = {{1, 4, "Ayla"}};
    spec.leader = 1;
    spec.counts32 = {{kDungeonEntryWord, 1u << 16}, {kRoster + kFaceAndModel, 1u | (1u << 16)},
                     {kRoster + kBaseMaxHp, 100},   {kRoster + kHp, 1},
                     {kFormationSlots, 1}};
    const float at[4] = {4.0f, 2.0f, 20.6f, 0.0f};
    qvtest::putLeaderSpot(spec, at, 4);
    const qvtest::ToolResult put = putImage(spec);
    ASSERT_EQ(put.status, 0) << put.err;
  }
};

TEST_F(LostBattleRun, TheCaveLordsBattleLostShowsTheGameOverAndADecideGoesToTheTitle) {
  putSave();
  const std::string shot = dir_.file("gameover.png");
  const qvtest::ToolResult r = runSaved("lost", lostScript(shot), 12000, true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(inOrder(r.err, {"scene: title", "title: load", "scene: dungeon 1 entered",
                              "dungeon: DungeonMain state 9 (running)", "dungeon collision: field enemy",
                              "rpg core: battle started at marker 2 (flags", "battle: started (formation 2)",
                              "battle: opening kind 3", "battle: the party is down", "battle: ended (defeat)",
                              "scene: game over", "game over: the picture is in", "game over: ended; to the title",
                              "scene: title"}))
      << r.err;
  // Each change once: the title comes back after the game over, and the defeat is not a victory.
  // (The input script's own lines quote what it waits for: count the program's lines alone.)
  for (const char* once : {"info: battle: started", "info: battle: ended", "info: scene: game over",
                           "info: scene: dungeon 1 entered"})
    EXPECT_EQ(r.err.find(once), r.err.rfind(once)) << once << "\n" << r.err;
  EXPECT_EQ(r.err.find("battle: ended (victory)"), std::string::npos) << r.err;
  // The boss strikes with its own blow, which reaches only a hero beside it.
  EXPECT_TRUE(inOrder(r.err, {"battle: opening kind 3", "battle: Cave Lord uses Lord's Crush on 1 targets",
                              "battle: the party is down"}))
      << r.err;
  // The boss's own encounter cue (rank 1).
  EXPECT_NE(r.err.find(", cue 32)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("still waiting for"), std::string::npos) << r.err;
  // The game-over picture in the game's smallest window, against its reference.
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(shot, picture)) << r.err;
  EXPECT_GT(qvtest::differingFromCorner(picture, 8).pixels, static_cast<size_t>(picture.width) * picture.height / 20);
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(picture, 8), "game_over_small", 32, 0.1,
                                    dir_.file("game_over_small.png")));
}

}  // namespace
