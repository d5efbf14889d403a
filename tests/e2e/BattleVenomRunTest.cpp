// Hero 1's battle against the venom slime (quorvale --scene /script/sample_battle_venom.CL3): the
// slime's bump poisons the hero, whose turn then starts with the poison's damage over it; the right
// stick turns the battle camera during the command; the hero takes its special form from the skill
// list, fights in it, wins, and its record is given back once the battle is over.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "E2eRun.h"
#include "LogOrder.h"
#include "PngRead.h"

namespace {

using qvtest::countIn;
using qvtest::Region;

// The share of pixels of the field (above the interface along the bottom) that differ between two
// pictures of one size by more than a little.
double fieldChange(const qvtest::PngImage& a, const qvtest::PngImage& b) {
  if (a.width != b.width || a.height != b.height) return 1.0;
  const uint32_t rows = a.height * 400 / 544;
  size_t differ = 0;
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      const uint8_t* p = &a.rgba[(static_cast<size_t>(y) * a.width + x) * 4];
      const uint8_t* q = &b.rgba[(static_cast<size_t>(y) * a.width + x) * 4];
      differ += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 48 ? 1 : 0;
    }
  return static_cast<double>(differ) / (static_cast<double>(rows) * a.width);
}

// The damage numbers' own yellow (250, 220, 40).
auto digitYellow = [](const uint8_t* p) {
  return std::abs(p[0] - 250) <= 8 && std::abs(p[1] - 220) <= 8 && std::abs(p[2] - 40) <= 8;
};
// The special form's golden body: its texture's (240, 192, 32) on a side turned from the arena's light,
// up to (255, 212, 35) in it; neither the arena's yellow rim (255, 230, 26) nor the digits' yellow.
auto formGold = [](const uint8_t* p) {
  return p[0] >= 230 && p[1] >= 185 && p[1] <= 217 && p[2] >= 20 && p[2] <= 47;
};

std::string decidePresses(int32_t count) {
  std::string out;
  for (int32_t i = 0; i < count; ++i) out += std::to_string(60 + 60 * i) + "-" + std::to_string(63 + 60 * i) + " Circle\n";
  return out;
}

std::string comboPresses(int32_t count) {
  std::string out;
  for (int32_t i = 0; i < count; ++i) out += std::to_string(20 + 12 * i) + "-" + std::to_string(23 + 12 * i) + " Circle\n";
  return out;
}

TEST(BattleVenomRun, APoisonedHeroTurnsTheCameraTakesItsSpecialFormAndGetsItsRecordBack) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --scene /script/sample_battle_venom.CL3 --seed 1";
  spec.frameLimit = 4000;
  spec.smallWindow = false;
  // The hero's command comes 16 frames after its turn starts with the poison's number over it; 50
  // frames later the bump's own number (shown before the turn) has gone and the poison's stands whole.
  // Once every number has gone, two pictures 40 frames apart with the sticks let go, then one after
  // the right stick was held left; then the form from the skill list (its first row), confirmed on the
  // hero itself; the hero commands again in its form and strikes until the slime is down.
  spec.script = "wait player command for Ayla\n50 shot @/poison.png\n"
                "110 shot @/still.png\n150 shot @/still2.png\n151-190 RStickLeft\n200 shot @/turned.png\n"
                "210-213 Triangle\n270-273 Circle\n310-313 Circle\n"
                "wait Ayla uses Blaze Form\nwait player command for Ayla\n10 shot @/form.png\n" + comboPresses(60) +
                "wait battle result: experience\n" + decidePresses(8) +
                "wait the script reads battle result\n5 quit\n";
  const qvtest::E2eRun r = own.run("venom", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;

  // The poison: the slime's bump poisons the hero, whose next turn starts with its damage, 4 of 64 HP.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: Venom Slime uses Venom Bump on 1 targets",
                                       "battle: pop-up style 0 value 4", "battle: turn of Ayla (party"}))
      << r.err;
  // The slime walks up to bump the hero, so the hero's blows reach it where the hero stands.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: Venom Slime walks", "battle: Venom Slime uses Venom Bump",
                                       "battle: Ayla uses Blaze Form", "battle: Ayla's combo reaches Venom Slime",
                                       "battle: Ayla attacks (combo 1)"}))
      << r.err;
  // The special form: taken with the alternate set, given back when the battle is over.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: Ayla uses Blaze Form", "battle: actor 1 starts to transform",
                                       "rpg unit: character 1 takes its special form (link 1)",
                                       "battle: actor 1 ends its transformation", "battle: every enemy is down",
                                       "battle: exit with result 0", "rpg unit: character 1 leaves its special form",
                                       "rpg core: battle ended with result 0",
                                       "world map: the script reads battle result 0"}))
      << r.err;

  qvtest::PngImage poison, still, still2, turned, form;
  ASSERT_TRUE(qvtest::readPng(r.file("poison.png"), poison));
  ASSERT_TRUE(qvtest::readPng(r.file("still.png"), still));
  ASSERT_TRUE(qvtest::readPng(r.file("still2.png"), still2));
  ASSERT_TRUE(qvtest::readPng(r.file("turned.png"), turned));
  ASSERT_TRUE(qvtest::readPng(r.file("form.png"), form));
  const double area = (poison.width / 960.0) * (poison.height / 544.0);

  // The poison's yellow digits over the hero, after the bump's own have gone; none once it has gone too.
  const Region field{100, 60, 840, 430};
  EXPECT_GT(countIn(poison, field, digitYellow), static_cast<size_t>(40 * area)) << "the poison's damage number";
  EXPECT_LT(countIn(still, field, digitYellow), static_cast<size_t>(10 * area));

  // The camera holds still while the stick is let go and turns under the right stick.
  EXPECT_LT(fieldChange(still, still2), 0.05) << "nothing moves the view by itself";
  EXPECT_GT(fieldChange(still2, turned), 0.25) << "the right stick turned the camera";

  // The hero in its special form: model 101 in its golden texture set, which nothing else wears: a
  // golden slime, whose body takes part of its card. The camera may see the card at a slant, so a
  // narrower body still counts.
  EXPECT_LT(countIn(still2, field, formGold), static_cast<size_t>(500 * area)) << "the hero's normal form";
  EXPECT_GT(countIn(form, field, formGold), static_cast<size_t>(400 * area)) << "the special form";
}

}  // namespace
