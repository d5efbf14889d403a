#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

}  // namespace
