// The program boots the sample data set: the archives bound on the boot's own thread, the frame
// skeleton, the game tables and the window art, in that order (checked on the title flow run,
// TitleFlowRun.h); a missing archive stops the boot with one line naming it, and a damaged archive
// shows the reading-error message, from which the player can quit.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "LogOrder.h"
#include "TitleFlowRun.h"

namespace {

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(BootProgram, TheSampleDataBootsStepByStepToTheTitle) {
  // The start-up logos are skipped: presses from early on, those before a logo shows change nothing.
  const qvtest::E2eRun& r = qvtest::titleFlowRun();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> steps = {
      "boot: binding the archives on \"EntryArchive\"",
      "boot: archives bound (volumes 0 to 4)",
      "logos: save check done (no save)",
      "boot: database ready after ",
      "window art: frames, list cursor, 343 icons and the trademark tags registered",
      "boot: the game is initialised after ",
      "title: started",
      "database: released",
  };
  ASSERT_TRUE(qvtest::inOrder(r.err, steps)) << r.err;
  EXPECT_EQ(r.err.find("file error:"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("boot: add-on"), std::string::npos) << "no add-ons in the sample";
  EXPECT_EQ(r.err.find("no party formation is chosen"), std::string::npos) << "the sample's formation 1 is chosen";
}

TEST(BootProgram, AMissingOrBrokenArchiveStopsTheBootWithOneLineNamingIt) {
  qvtest::E2eOwnRun own;
  const std::string folder = own.folder("run");
  ASSERT_TRUE(qvtest::writeSampleData(folder));
  // Missing: the program refuses the data folder before anything starts.
  std::filesystem::rename(folder + "/data/data/GAME2.cpk", folder + "/GAME2.cpk");
  qvtest::E2eSpec spec;
  spec.frameLimit = 30;
  qvtest::E2eRun r = qvtest::runProgramIn(folder, spec);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(count(r.err, "GAME2"), 1u) << r.err;
  EXPECT_EQ(r.err.find("boot:"), std::string::npos) << r.err;

  // Present but unreadable: the boot's thread cannot bind it and the boot stops, saying which.
  std::filesystem::rename(folder + "/GAME2.cpk", folder + "/data/data/GAME2.cpk");
  std::filesystem::resize_file(folder + "/data/data/GAME2.cpk", 8);
  spec.frameLimit = 2000;
  spec.script = "wait file error: A reading error occurred.\n0 quit\n";
  r = qvtest::runProgramIn(folder, spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("boot: the archive \"app0:/data/GAME2.CPK\" is broken; the game cannot start"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(count(r.err, "boot: the archive"), 1u) << r.err;
  EXPECT_EQ(r.err.find("boot: archives bound"), std::string::npos);
  EXPECT_EQ(r.err.find("database: released"), std::string::npos) << "no database was made";
  EXPECT_NE(r.err.find("file error: A reading error occurred."), std::string::npos) << "the player is told";
}

TEST(BootProgram, ADamagedArchiveShowsTheReadingErrorAndThePlayerCanQuit) {
  qvtest::E2eOwnRun own;
  const std::string folder = own.folder("run");
  ASSERT_TRUE(qvtest::writeSampleData(folder));
  // The GAME archive's data file keeps only its first 4 KiB: its index still binds, but the members
  // that lay beyond cannot be read, whatever order the sample's files come in.
  const std::string pac = folder + "/data/data/GAME00000.pac";
  ASSERT_TRUE(std::filesystem::exists(pac));
  std::filesystem::resize_file(pac, 4096);
  qvtest::E2eSpec spec;
  spec.frameLimit = 3000;
  // The first presses may land on the start-up logos (and skip them); a later one meets the message.
  spec.script = qvtest::e2ePresses("Circle", 150, 3000, 100) + "wait file error: A reading error occurred.\n" +
                qvtest::e2ePresses("Circle", 10, 3000, 10) + "wait file error: the player quits\n30 quit\n";
  const qvtest::E2eRun r = qvtest::runProgramIn(folder, spec);
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t shown = r.err.find("file error: A reading error occurred.");
  ASSERT_NE(shown, std::string::npos) << r.err;
  const size_t quit = r.err.find("file error: the player quits", shown);
  EXPECT_NE(quit, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("no message window"), std::string::npos) << "the message is on screen";
}

}  // namespace
