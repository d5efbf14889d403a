#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "BattleCase.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;
using qvtest::readWholeFile;
using qvtest::runCommand;

const std::string kGolden = QV_BATTLE_GOLDEN_DIR;

qvtest::ToolResult calc(const std::string& caseFile, const std::string& extra, const qvtest::TempDir& dir,
                        const std::string& name) {
  return runCommand(quoted(QV_QVTOOL_PATH) + " battle calc " + quoted(caseFile) + extra, dir, name);
}

TEST(BattleCalcTool, SampleCasesPrintTheirGoldenListings) {
  qvtest::TempDir dir;
  for (const char* name : {"hero_back_attack", "slime_on_guarding_hero", "hero_fire_fever", "hero_heals"}) {
    const qvtest::ToolResult r = calc(kGolden + "/" + name + ".txt", " --seed 5", dir, name);
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, readWholeFile(kGolden + "/" + name + ".out")) << name;
    // The same seed gives the same text again.
    EXPECT_EQ(calc(kGolden + "/" + name + ".txt", " --seed 5", dir, std::string(name) + "_again").out, r.out);
  }
}

// Each case below once came out differently; its numbers are worked out by hand from the seeded
// generator's draws (the draw's value % 100 for chance tests, (draw & 0xFFFF) % 100 for the hit and
// critical rolls, % 2000 for the damage factor) and the calculation's rules, in floats truncated at
// the end.
TEST(BattleCalcTool, ChanceTestsThePickAndRecoveryWorkOutAsCalculatedByHand) {
  const std::string hero = "unit hero party player\nhp 120 120\nparam 3 100\nparam 8 18\nparam 10 20\n";
  const std::string slime = "unit slime enemy\nhp 999 999\nparam 4 14\nparam 7 17\nparam 8 18\nparam 10 20\n";
  const std::string ally = "unit ally party player\nhp 10 77\nsp 0 10\n";
  struct Case {
    const char* what;
    std::string text;
    const char* listing;
  };
  const Case cases[] = {
      // Seed 0. Pass 1: hit roll 88 against trunc(38 / 27 x 70) = 98, a hit; damage factor
      // 0.9 + 1830 x 0.00001 = 0.9183, (100 x 5 - 14 x 3) x 200 / 2 / 100 = 458 -> 420.58 -> 420. The
      // random pick draws 98 against chance 0 (no pick) and statuses 5 to 21 draw one number each at
      // chance 0: 18 numbers that a skipped draw would leave for later. Critical: trunc(20 x 0.25 +
      // 18 / 5 - (20 / 5 + 18 / 5)) = 1 against 53, none. Pass 2: hit 34; factor 0.90149;
      // 458 x 0.90149 x (1 + 1 x 0.005) = 414.95 -> 414 (416 with the draws skipped).
      {"a chance of 0 still draws",
       hero + slime + "skill group 0 type 0 kind 0 element 0 category 0 hits 2 power 200\naction hero slime\n",
       "pass 1 slime flags 0x00000008 hp -420 sp 0 wait 0 element 0 factor 1.000000 status\n"
       "pass 2 slime flags 0x00000008 hp -414 sp 0 wait 0 element 0 factor 1.000000 status\n"
       "total slime flags 0x00000008 hp -834 sp 0 wait 0 status\n"
       "self flags 0x00000000 hp 0\n"
       "action combo 2 hits 2 chain 834 damage 834\n"},
      // Seed 0. Attack 40: (200 - 42) x 0.9183 = 145.09 -> 145. Ability 91 of 100: the pick roll 98
      // is below 100, the second roll 97 picks status 4. Status 1 (value -3, chance 10) is then
      // certain: roll 46 against 100 inflicts it (against 10 it would not); status 4, picked, is
      // inflicted with -1 on roll 23.
      {"a drawn pick makes every inflicted status certain",
       "unit hero party player\nhp 120 120\nparam 3 40\nparam 8 18\nparam 10 20\nability 91 100\n"
       "unit slime enemy\nhp 120 120\nparam 4 14\nparam 7 17\nparam 8 18\nparam 10 20\n"
       "skill group 0 type 0 kind 0 element 0 category 0 hits 1 power 100\nskillstatus 1 -3 10\n"
       "action hero slime\n",
       "pass 1 slime flags 0x00000008 hp -145 sp 0 wait 0 element 0 factor 1.000000 status 1=0x800000fd 4=0x800000ff\n"
       "total slime flags 0x00000008 hp -145 sp 0 wait 0 status 1=0x800000fd 4=0x800000ff\n"
       "self flags 0x00000000 hp 0\n"
       "action combo 1 hits 1 chain 145 damage 145\n"},
      // 20% of 77 is 15.4, raised 50% by ability 96: 23.1 -> 23 (22 when each step is truncated).
      {"recovery is worked in floats",
       "unit healer party player\nhp 50 50\nability 96 50\n" + ally +
           "skill group 0 type 12 kind 4 element 0 category 0 hits 1 power 0 hp 20 hppct\naction healer ally\n",
       "pass 1 ally flags 0x00000280 hp 23 sp 0 wait 0 element 0 factor 1.000000 status\n"
       "total ally flags 0x00000280 hp 23 sp 0 wait 0 status\n"
       "self flags 0x00000000 hp 0\n"
       "action combo 0 hits 0 chain 0 damage 0\n"},
      // Ability 96 "raises" the amount: -50 raises nothing, so 30 stays 30 (not 15).
      {"a negative recovery ability lowers nothing",
       "unit healer party player\nhp 50 50\nability 96 -50\nunit ally party player\nhp 10 120\nsp 0 10\n"
       "skill group 0 type 12 kind 4 element 0 category 0 hits 1 power 0 hp 30\naction healer ally\n",
       "pass 1 ally flags 0x00000280 hp 30 sp 0 wait 0 element 0 factor 1.000000 status\n"
       "total ally flags 0x00000280 hp 30 sp 0 wait 0 status\n"
       "self flags 0x00000000 hp 0\n"
       "action combo 0 hits 0 chain 0 damage 0\n"},
  };
  qvtest::TempDir dir;
  int32_t n = 0;
  for (const Case& c : cases) {
    const std::string file = dir.file("case" + std::to_string(n) + ".txt");
    std::ofstream(file) << "battle\n" << c.text;
    const qvtest::ToolResult r = calc(file, " --seed 0", dir, "case" + std::to_string(n++));
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.listing) << c.what;
  }
}

TEST(BattleCalcTool, ADamagedCaseNamesItsLineAndABadCommandLineIsRefused) {
  qvtest::TempDir dir;
  const std::string broken = dir.file("broken.txt");
  std::ofstream(broken) << "battle\n# a hero\nunit hero party player\nparam 30 5\n";
  qvtest::ToolResult r = calc(broken, "", dir, "broken");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("broken.txt:4: parameter 30"), std::string::npos) << r.err;
  r = calc(broken, " --seed", dir, "usage");
  EXPECT_EQ(r.status, 2);
  r = calc(dir.file("missing.txt"), "", dir, "missing");
  EXPECT_EQ(r.status, 1);
}

TEST(BattleCaseRun, AbilitiesPastTheFifthCountAsTheFirstFive) {
  // Ability 33 (no cap on one hit) as the seventh ability of the attacker.
  const std::string text =
      "unit brute enemy\nhp 10 10\nparam 3 9999\nability 1 1\nability 2 1\nability 3 1\nability 4 1\n"
      "ability 5 1\nability 6 1\nability 33 V\nunit hero party player last\nhp 10 10\n"
      "skill group 0 type 0 kind 0 element 0 category 0 hits 1 power 100\naction brute hero\n";
  std::string listing[2];
  for (int32_t v = 0; v < 2; ++v) {
    std::string t = text;
    t.replace(t.find('V'), 1, std::to_string(v));
    qvtools::BattleCase parsed;
    ASSERT_TRUE(qvtools::parseBattleCase(t, &parsed, nullptr));
    ASSERT_TRUE(qvtools::runBattleCase(parsed, 0, &listing[v], nullptr));
  }
  EXPECT_NE(listing[0].find("hp -9999 "), std::string::npos) << listing[0];
  EXPECT_EQ(listing[1].find("hp -9999 "), std::string::npos) << listing[1];
}

TEST(BattleCaseReader, DamagedStatementsNameTheirLine) {
  const std::string head = "unit a party player\nunit b enemy\n";
  const std::string skill = "skill group 0 type 0 kind 0 element 0 category 0 hits 1 power 100\n";
  struct Case {
    std::string text;
    int32_t line;
    const char* reason;
  };
  const Case cases[] = {
      {"hp 1 1\n", 1, "before any unit"},
      {head + "hp 5 3\n", 3, "above the maximum"},
      {head + "ability 129 1\n", 3, "outside 0..128"},
      {head + [] {
         std::string many;
         for (int32_t i = 0; i <= 30; ++i) many += "ability " + std::to_string(i) + " 1\n";
         return many;
       }(),
       33, "at most 30"},
      {head + "param 3 12x\n", 3, "not a number"},
      {head + "unit a enemy\n", 3, "described twice"},
      {head + "skill group 0 type 0 kind 0 element 0 category 0 hits 1\n", 3, "no power"},
      {head + "skill group 0 type 0 kind 1 element 0 category 0 hits 1 power 1 special 9\n", 3, "kind 6"},
      {head + skill + "action a b:3\n", 4, "facing"},
      {head + skill + "action a c\n", 4, "no unit c"},
      {head + skill + "action a b b b b b b b b b b b b b b b\n", 4, "more than 14"},
      {head + skill, 3, "no action"},
      {"unit a party player last\nhp 1 1\nunit b party player\nhp 1 1\n" + skill + "action a b\n", 1, "marked last"},
      {head + "frobnicate 1\n", 3, "unknown statement"},
  };
  for (const Case& c : cases) {
    qvtools::BattleCaseError error;
    EXPECT_FALSE(qvtools::parseBattleCase(c.text, nullptr, &error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
  }
  qvtools::BattleCase parsed;
  ASSERT_TRUE(qvtools::parseBattleCase(head + "param 3 0x10 # hex\n" + skill + "action a b:2\n", &parsed, nullptr));
  EXPECT_EQ(parsed.units[1].params[3], 16);  // the last unit line owns it
  EXPECT_EQ(parsed.targets[0].facing, 2);
}

}  // namespace
