// A short run of the sample's fullest battle (quorvale --scene /script/sample_battle_six.CL3) whose first
// hero's charged blow brings in its partner's assist cut-in and lands with its damage numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "LogOrder.h"
#include "PngRead.h"

namespace {

using qvtest::countIn;
using qvtest::Region;

// A seed whose monsters walk up to the heroes before the first hero's turn, one to it with another close
// beside, so its blow, which reaches only a monster beside it, lands on two of them.
qvtest::E2eSpec assistSpec(const std::string& script) {
  qvtest::E2eSpec spec;
  spec.args = " --scene /script/sample_battle_six.CL3 --seed 8";
  spec.frameLimit = 3000;
  spec.script = script;
  return spec;
}

auto bright = [](const uint8_t* p) { return p[0] + p[1] + p[2] > 500; };
// The damage digits' own yellow (250, 220, 40), which the slimes' and the cut-in's yellows are not.
auto digitYellow = [](const uint8_t* p) {
  return std::abs(p[0] - 250) <= 8 && std::abs(p[1] - 220) <= 8 && std::abs(p[2] - 40) <= 8;
};

// The first hero holds the combo button until its charged blow is released; its formation partners
// next in the order (hero 2 first) cut in; the blow lands with its damage numbers over the slimes and,
// when two are hit, the hit count at the top right.
TEST(BattleAssistRun, AChargedBlowCallsItsPartnerIntoTheCutInAndLandsWithItsDamageNumbers) {
  qvtest::E2eOwnRun own;
  const qvtest::E2eRun r = own.run("assist", assistSpec("wait player command for Ayla\n"
                                                      "1 shot @/command.png\n"
                                                      // Letting go before the charge is full calls it off.
                                                      "20-300 Circle\n"
                                                      "wait battle: assist cut-in of\n"
                                                      "30 shot @/assist.png\n"
                                                      // The numbers spring up and settle over the
                                                      // frames after the pass: several pictures.
                                                      "wait battle: skill effect pass 1:\n"
                                                      "2 shot @/hits0.png\n"
                                                      "8 shot @/hits1.png\n"
                                                      "14 shot @/hits2.png\n"
                                                      "20 shot @/hits3.png\n"
                                                      "26 shot @/hits4.png\n"
                                                      "30 quit\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: player command for Ayla", "battle: Ayla charges",
                                       "battle: Ayla releases a charge of",
                                       "assist member(s) join the charged attack",
                                       "battle: assist cut-in of", "battle: assist cut-in done",
                                       "battle: Ayla uses Charged Blow on", "battle: skill effect pass 1:"}))
      << r.err;
  EXPECT_EQ(r.err.find("exit never ended"), std::string::npos) << "the sample's cut-in ends by itself";
  // Each target's hit roll is its own: the pictures are checked for what the log says landed.
  const size_t blow = r.err.find("battle: Ayla uses Charged Blow on");
  ASSERT_NE(blow, std::string::npos);
  const size_t pass = r.err.find("battle: skill effect pass 1:", blow);
  const auto before = [&](const char* line) {
    const size_t at = r.err.find(line, blow);
    return at != std::string::npos && at < pass;
  };
  const bool damage = before("battle: pop-up style 0 value");
  const bool bothHit = r.err.find("battle: hit count 2", blow) != std::string::npos;

  qvtest::PngImage command, assist;
  ASSERT_TRUE(qvtest::readPng(r.file("command.png"), command));
  ASSERT_TRUE(qvtest::readPng(r.file("assist.png"), assist));
  std::vector<qvtest::PngImage> hits(5);
  for (size_t i = 0; i < hits.size(); ++i)
    ASSERT_TRUE(qvtest::readPng(r.file("hits" + std::to_string(i) + ".png"), hits[i]));
  const auto most = [&](const Region& region, bool (*keep)(const uint8_t*)) {
    size_t n = 0;
    for (const qvtest::PngImage& h : hits) n = std::max(n, countIn(h, region, keep));
    return n;
  };
  // The hit count's light digits at the top right (above the chain damage), which the first command's
  // picture lacks.
  const Region corner{850, 0, 960, 50};
  EXPECT_TRUE(bothHit) << r.err;
  EXPECT_GT(most(corner, bright), countIn(command, corner, bright) + 80) << "the hit count";
  // The cut-in: hero 2's assist picture (its painted face, whose skin the cut-in shows lit to about
  // (255, 212, 167)) risen over its dark band in the first member's place (members stand 280 pixels
  // apart about the middle), with the word under it.
  const size_t cutIn = r.err.find("battle: assist cut-in of ");
  ASSERT_NE(cutIn, std::string::npos);
  const int members = std::atoi(r.err.c_str() + cutIn + std::string("battle: assist cut-in of ").size());
  ASSERT_GE(members, 1);
  ASSERT_LE(members, 3);
  const double cx = 480.0 - (members - 1) * 140.0;
  const double area = (assist.width / 960.0) * (assist.height / 544.0);
  // Green above blue: the cave's stone under the scene's purple veil comes near the skin's red and
  // green but keeps more blue than green.
  const auto cutInSkin = [](const uint8_t* p) {
    return p[0] >= 235 && std::abs(p[1] - 210) <= 14 && std::abs(p[2] - 166) <= 14 && p[1] > p[2];
  };
  EXPECT_GT(countIn(assist, Region{cx - 110, 90, cx + 110, 300}, cutInSkin),
            static_cast<size_t>(2000 * area))
      << "hero 2's picture in the cut-in";
  EXPECT_GT(countIn(assist, Region{cx - 110, 455, cx + 110, 520}, bright), static_cast<size_t>(200 * area))
      << "the cut-in's word";
  EXPECT_LT(countIn(command, Region{cx - 110, 90, cx + 110, 300}, cutInSkin),
            static_cast<size_t>(100 * area))
      << "no picture before the cut-in";
  // The blow's name on the skill board, lowered under the screen's top edge: its white letters stand
  // between y 21 and 60, none above.
  auto white = [](const uint8_t* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; };
  EXPECT_GT(countIn(hits[0], Region{360, 21, 600, 60}, white), static_cast<size_t>(60 * area)) << "the banner's name";
  EXPECT_EQ(countIn(hits[0], Region{360, 0, 600, 14}, white), 0u) << "nothing of the banner at the top edge";
  // The party's status along the bottom: each hero's HP and SP numbers (white, or mint when full) stand
  // right-aligned inside its window, none past the last one.
  auto digit = [](const uint8_t* p) {
    return (p[0] > 235 && p[1] > 235 && p[2] > 235) ||
           (std::abs(p[0] - 193) <= 15 && p[1] > 240 && std::abs(p[2] - 246) <= 15);
  };
  for (double x : {156.5, 387.5, 618.5})
    EXPECT_GT(countIn(command, Region{x + 100, 441 + 34, x + 225, 441 + 84}, digit), static_cast<size_t>(40 * area))
        << "the numbers of the window at " << x;
  // Past the last window only a glint of the lit floor may show (a few pixels); a number would cover
  // as much as inside a window.
  EXPECT_LT(countIn(command, Region{618.5 + 226, 441 + 34, 960, 441 + 84}, digit), static_cast<size_t>(30 * area))
      << "numbers past the last window";
  // The damage numbers' yellow digits over the field, away from the corner counters and the interface;
  // the slimes' own numbers have gone by the cut-in, whose picture has none.
  const Region middle{100, 60, 840, 430};
  if (damage) {
    EXPECT_GT(most(middle, digitYellow), countIn(assist, middle, digitYellow) + 60) << "the damage numbers";
  }
}

}  // namespace
