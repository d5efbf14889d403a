// A battle the sample party cannot win (quorvale --scene /script/sample_battle_lost.CL3): the player
// only ends turns, the party falls, the game-over picture fills the screen, and a decide after it
// has come in leads to the title.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "E2eRun.h"
#include "LogOrder.h"
#include "PngRead.h"
#include "StandInArt.h"

namespace {

TEST(GameOverRun, ALostBattleShowsTheGameOverPictureAndADecideGoesToTheTitle) {
  std::string script;
  // Short end-turn presses, in case a hero gets a turn before the party falls.
  for (int f = 30; f < 3000; f += 30) script += std::to_string(f) + "-" + std::to_string(f + 4) + " R\n";
  script +=
      "wait game over: the picture is in\n"
      "10 shot @/gameover.png\n"
      "40 shot @/ring.png\n"
      "160 shot @/caption.png\n"
      "170-172 Circle\n"
      "wait scene: title\n"
      "5 quit\n";
  qvtest::E2eSpec spec;
  spec.args = " --scene /script/sample_battle_lost.CL3 --seed 1";
  spec.frameLimit = 5000;
  spec.script = script;
  qvtest::E2eOwnRun own;
  const qvtest::E2eRun r = own.run("lost", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: turn of Cave Lord (enemy", "battle: the party is down",
                                       "battle: exit with result 1", "rpg core: battle ended with result 1",
                                       "game over: started", "game over: the picture is in",
                                       "game over: ended; to the title", "title: started"}))
      << r.err;
  // The scene lines: each change once, and a battle's own stage is no dungeon visit.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: started (formation ", "battle: ended (defeat)", "scene: game over",
                                       "scene: title"}))
      << r.err;
  for (const char* once : {"battle: started", "battle: ended", "scene: game over"})
    EXPECT_EQ(r.err.find(once), r.err.rfind(once)) << once << "\n" << r.err;
  EXPECT_EQ(r.err.find("scene: dungeon"), std::string::npos) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;

  // The dark red picture covers the screen, brighter in its middle band than at its top.
  qvtest::PngImage shot;
  ASSERT_TRUE(qvtest::readPng(r.file("gameover.png"), shot)) << r.err;
  ASSERT_GT(shot.width, 0u);
  auto at = [&](uint32_t x, uint32_t y) { return &shot.rgba[(static_cast<size_t>(y) * shot.width + x) * 4]; };
  uint32_t red = 0, total = 0;
  for (uint32_t y = 0; y < shot.height; y += 8) {
    for (uint32_t x = 0; x < shot.width; x += 8, ++total) {
      const uint8_t* p = at(x, y);
      if (p[0] > p[1] + 30 && p[0] > p[2] + 30) ++red;
    }
  }
  EXPECT_GT(red, total * 8 / 10) << red << " of " << total << " samples are red";
  EXPECT_GT(at(shot.width / 2, shot.height / 2)[0], at(shot.width / 2, shot.height / 10)[0] + 20);
  // Its animations are its own, not the loading indicator's dots over the picture: no pure green or
  // blue (its own glows are red).
  EXPECT_EQ(qvtest::pixelsWhere(shot, 0, 0, 960, 544,
                                [](const uint8_t* c) {
                                  return (c[1] >= 200 && c[0] <= 40 && c[2] <= 40) || (c[2] >= 200 && c[0] <= 40 && c[1] <= 40);
                                }),
            0u);

  // The shock ring spreading from the middle is smooth: down the middle below the words, from its
  // bright body out past its front, no step between neighbouring pixels takes more than half of the
  // way from the ring to the ground (a small ring scaled up shows its texels as a few big steps).
  qvtest::PngImage ring;
  ASSERT_TRUE(qvtest::readPng(r.file("ring.png"), ring)) << r.err;
  const uint32_t x = ring.width / 2, y0 = ring.height * 345 / 544, y1 = ring.height * 500 / 544;
  int low = 255, high = 0, step = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    const int red = ring.rgba[(static_cast<size_t>(y) * ring.width + x) * 4];
    const int below = ring.rgba[(static_cast<size_t>(y + 1) * ring.width + x) * 4];
    low = std::min(low, red);
    high = std::max(high, red);
    step = std::max(step, std::abs(red - below));
  }
  EXPECT_GT(high - low, 30) << "the ring shows below the words";
  EXPECT_LT(step * 2, high - low) << "a step of " << step << " in " << high - low;

  // Once it has faded in, the caption under the words reads at the size painted for it: its light
  // letters run across over a fifth of the screen (a small word cell shows half of that).
  qvtest::PngImage caption;
  ASSERT_TRUE(qvtest::readPng(r.file("caption.png"), caption)) << r.err;
  const uint32_t top = caption.height * 370 / 544, bottom = caption.height * 415 / 544;
  uint32_t left = caption.width, right = 0;
  for (uint32_t y = top; y < bottom; ++y)
    for (uint32_t cx = 0; cx < caption.width; ++cx) {
      const uint8_t* c = &caption.rgba[(static_cast<size_t>(y) * caption.width + cx) * 4];
      if (c[0] < 200 || c[1] < 150) continue;
      left = std::min(left, cx);
      right = std::max(right, cx);
    }
  ASSERT_LT(left, right) << "no caption under the words";
  EXPECT_GT((right - left) * 960 / caption.width, 200u) << left << ".." << right << " of " << caption.width;
}

}  // namespace
