// The program makes the game-data block at game start, waits for it in the start-up task until every
// table, string file, shared picture and shared animation of the sample data set is in (the shared
// scripts load through the script loader beside it), and releases it at the end (checked on the title
// flow run, TitleFlowRun.h).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "E2eRun.h"
#include "TitleFlowRun.h"

namespace {

TEST(DatabaseProgram, TheSampleDatabaseIsReadyDuringStartUpAndReleasedAtTheEnd) {
  // The tables start loading once the start-up logos are over; presses skip them.
  const qvtest::E2eRun& r = qvtest::titleFlowRun();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("database: ready (14 items, 15 skills, 6 monsters, 2 shared animations)"), std::string::npos)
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
TEST(DatabaseProgram, WithoutDataNoDatabaseIsMade) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.sample = false;
  spec.frameLimit = 2000;
  spec.script = "wait boot: the archive \"app0:/data/SYSTEM.CPK\" is missing\n60 quit\n";
  const qvtest::E2eRun r = own.run("run", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("boot: the archive \"app0:/data/SYSTEM.CPK\" is missing"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("database: ready"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("database: released"), std::string::npos) << r.err;
}

}  // namespace
