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
      {head + "ability 1 1\nability 2 1\nability 3 1\nability 4 1\nability 5 1\nability 6 1\n", 8, "at most 5"},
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
