// The program makes the game-data block at game start, waits for it in the start-up task until every
// table, string file, shared picture and shared animation of the sample data set is in (the shared
// scripts load through the script loader beside it), and releases it at the end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;

class DatabaseProgram : public ::testing::Test {
 protected:
  qvtest::ToolResult run(const std::string& data, int frames) {
    return qvtest::runCommand("env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QUORVALE_COUNTRY=US " +
                                  quoted(QV_QUORVALE_PATH) + " --frames " + std::to_string(frames) + data + " --store " +
                                  quoted(dir_.file("store")),
                              dir_, "run");
  }
  qvtest::TempDir dir_;
};

TEST_F(DatabaseProgram, TheSampleDatabaseIsReadyDuringStartUpAndReleasedAtTheEnd) {
  const qvtest::ToolResult sample =
      qvtest::runCommand(quoted(QV_QVTOOL_PATH) + " sample " + quoted(dir_.file("data")), dir_, "sample");
  ASSERT_EQ(sample.status, 0) << sample.err;
  // The tables start loading once the start-up logos are over; presses skip them.
  const std::string input = dir_.file("skip.txt");
  {
    std::ofstream keys(input);
    for (int frame = 4; frame < 120; frame += 4) keys << frame << " Circle\n";
  }
  const qvtest::ToolResult r = run(" --data " + quoted(dir_.file("data")) + " --input " + quoted(input), 360);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("database: ready (10 items, 4 skills, 3 monsters, 2 shared animations)"), std::string::npos)
      << r.err;
  const size_t waited = r.err.find("database: start-up waited ");
  ASSERT_NE(waited, std::string::npos) << r.err;
  EXPECT_GE(std::strtol(r.err.c_str() + waited + 26, nullptr, 10), 1);
  EXPECT_NE(r.err.find("database: released"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("database: 13 of 13 shared scripts were loaded"), std::string::npos) << r.err;
  // The UI sprite table is filled from the database's textures once they are loaded, and the sample
  // holds every global texture it lays pieces on.
  EXPECT_NE(r.err.find("ui sprite: table filled (0 of its global textures missing"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("is not ready; its pieces draw untextured"), std::string::npos) << r.err;
  for (const char* wired : {"the script loader", "the sprite-animation players", "the UI sprite table"})
    EXPECT_EQ(r.err.find(std::string("nothing is registered for ") + wired), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("database: stItem does not start"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("dropped"), std::string::npos) << "every sample table part loads:\n" << r.err;
}

// The tables are read once the boot has bound the archives; without any there is no database, and the
// program still runs its frames and ends cleanly.
TEST_F(DatabaseProgram, WithoutDataNoDatabaseIsMade) {
  const qvtest::ToolResult r = run("", 120);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("boot: the archive \"app0:/data/SYSTEM.CPK\" is missing"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("database: ready"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("database: released"), std::string::npos) << r.err;
}

}  // namespace
