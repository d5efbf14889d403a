// The figures move their limbs: a hero walking through the sample's cave shows another pose half a
// stride later and swings the staff it holds as one piece, and a hero striking in the sample battle
// draws the sword back over the shoulder. The pictures are compared where the figure stands, so the
// floor that slides past it does not count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "BattleWalk.h"
#include "E2eRun.h"
#include "LogOrder.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "SavedGameRun.h"

namespace {

using namespace qvtest::saveimg;

// Pixels of a rectangle given in the 960 x 544 design space whose colour differs between the two
// pictures by more than `by` in some channel.
size_t changedPixels(const qvtest::PngImage& a, const qvtest::PngImage& b, double x0, double y0, double x1, double y1,
                     int by = 60) {
  const double sx = a.width / 960.0, sy = a.height / 544.0;
  size_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < a.height; ++y)
    for (uint32_t x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx) && x < a.width; ++x) {
      const uint8_t* p = &a.rgba[(static_cast<size_t>(y) * a.width + x) * 4];
      const uint8_t* q = &b.rgba[(static_cast<size_t>(y) * b.width + x) * 4];
      if (std::abs(p[0] - q[0]) > by || std::abs(p[1] - q[1]) > by || std::abs(p[2] - q[2]) > by) ++n;
    }
  return n;
}

// Pixels of a rectangle (in the design space) that `wanted` picks.
template <typename Pick>
size_t pixelsIn(const qvtest::PngImage& img, double x0, double y0, double x1, double y1, Pick wanted) {
  const double sx = img.width / 960.0, sy = img.height / 544.0;
  size_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < img.height; ++y)
    for (uint32_t x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx) && x < img.width; ++x)
      n += wanted(&img.rgba[(static_cast<size_t>(y) * img.width + x) * 4]) ? 1 : 0;
  return n;
}

// Hero 3's green tunic and cape: the figure, not the mauve cave.
size_t figurePixels(const qvtest::PngImage& img, double x0, double y0, double x1, double y1) {
  return pixelsIn(img, x0, y0, x1, y1, [](const uint8_t* p) { return p[1] > p[0] + 25 && p[1] > p[2] + 10; });
}

class FigureMotionRun : public qvtest::SavedGameTest {};

// The leader, hero 3, walks north from the cave's entrance: two pictures ten frames apart (half a
// stride of the run the stick plays) show the figure in two poses, its legs and arms swung the other
// way. Then it swings: at the strike the staff points ahead from the raised hand, and beside the
// tunic, below the hand, the floor shows. A staff whose foot stayed bound to the tunic's hem while the
// hand lifted its top drew a dark sheet there, from the hand down to the hem.
TEST_F(FigureMotionRun, AHeroWalkingThroughTheCaveShowsTwoPosesAndSwingsItsStaffWhole) {
  qvtools::SaveImageSpec spec;
  spec.sceneMode = 7;
  spec.title = "Walker";
  spec.roster = {{3, 4, "Bren"}};
  spec.leader = 3;
  spec.counts32 = {{kDungeonEntryWord, 1u << 16},
                   {kRoster + kFaceAndModel, 3u | (3u << 16)},
                   {kFormationSlots, 3u},
                   {kSystemFlags, (1u << 0) | (1u << 7) | (1u << 8) | (1u << 13)}};
  const qvtest::ToolResult put = putImage(spec);
  ASSERT_EQ(put.status, 0) << put.err;
  const std::string first = dir_.file("stride1.png"), second = dir_.file("stride2.png");
  std::string script = qvtest::loadFromTitleInput();
  script += "wait dungeon: DungeonMain state 9\n30-90 LStickUp\n70 shot " + first + "\n80 shot " + second + "\n";
  const std::string strike = dir_.file("strike.png");
  script += "84 Circle\nwait dungeon player: swings at (\n16 shot " + strike + "\n17 quit\n";
  const qvtest::ToolResult r = runSaved("walk", script, 12000);
  ASSERT_EQ(r.status, 0) << r.err;
  qvtest::PngImage a, b, c;
  ASSERT_TRUE(qvtest::readPng(first, a)) << r.err;
  ASSERT_TRUE(qvtest::readPng(second, b)) << r.err;
  ASSERT_TRUE(qvtest::readPng(strike, c)) << r.err;
  // The figure stands in the middle of the lower half, above the party's panel, the camera behind it.
  const double x0 = 400, y0 = 200, x1 = 560, y1 = 430;
  const size_t figure = figurePixels(a, x0, y0, x1, y1);
  ASSERT_GT(figure, 2000u) << "the hero in the first picture";
  EXPECT_GT(figurePixels(b, x0, y0, x1, y1), 2000u) << "and in the second";
  const size_t moved = changedPixels(a, b, x0, y0, x1, y1);
  EXPECT_GT(moved, figure / 6) << "the figure's pixels that changed between the two steps";

  EXPECT_GT(figurePixels(c, x0, y0, x1, y1), 2000u) << "the hero at the strike";
  // Right of the tunic, from the raised hand down to the hem: the floor and the staff's shaft, little
  // of the figure's dark outline colour.
  const double bx0 = 505, by0 = 300, bx1 = 570, by1 = 380;
  const size_t dark = pixelsIn(c, bx0, by0, bx1, by1, [](const uint8_t* p) { return std::max({p[0], p[1], p[2]}) < 60; });
  const double box = (bx1 - bx0) * (by1 - by0) * (c.width / 960.0) * (c.height / 544.0);
  EXPECT_LT(static_cast<double>(dark), 0.12 * box) << "dark pixels between the staff and the hem at the strike";
}

// The first hero's strike in the sample battle: the slimes have gone for the other heroes, so the first
// walks up to one (forward and right, past hero 2) before it can strike. Before the swing the sword
// stands in the hand, at the wind-up it is drawn back over the shoulder, and the figure there differs.
TEST(FigureMotionBattle, AHeroStrikingSwingsItsSword) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --scene /script/sample_battle.CL3 --seed 3";
  spec.frameLimit = 4000;
  spec.smallWindow = false;
  // A press before the walk, with no slime in reach, is refused.
  spec.script = "wait player command for\n5-8 Circle\n" + qvtest::walkIntoReach("Ayla", "LStickUp LStickRight", 20, 320) +
                "10-13 Circle\nwait Ayla uses Strike\n1 shot @/before.png\n10 shot @/windup.png\n11 quit\n";
  const qvtest::E2eRun r = own.run("strike", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  // The first step is paid for, the slime comes into reach, and only then does a press strike.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: player command for Ayla", "battle: Ayla moves from (2.4, -1.2) (cost 200)",
                                       "battle: Ayla's combo reaches", "battle: Ayla attacks (combo 1)",
                                       "battle: Ayla uses Strike on 1 targets"}))
      << r.err;
  qvtest::PngImage before, windup;
  ASSERT_TRUE(qvtest::readPng(r.file("before.png"), before)) << r.err;
  ASSERT_TRUE(qvtest::readPng(r.file("windup.png"), windup)) << r.err;
  // Ayla stands just left of the middle, turned to the slime at her right, the sword in her right hand.
  const size_t moved = changedPixels(before, windup, 420, 220, 560, 370);
  EXPECT_GT(moved, 600u) << "pixels of the swinging arm and sword";
}

}  // namespace
