// The camp menu's help command on the sample data after a new game: the sample's second event
// unlocks help entries 1 to 3 (and the flag that shows the command); at the world base the menu's
// library level offers help, and the list's first entry shows page 0 with its picture.

#include <gtest/gtest.h>

#include <string>

#include "LogOrder.h"
#include "NewGameRun.h"
#include "PngRead.h"
#include "SampleProgram.h"

namespace {

using qvtest::inOrder;

// From the first command (items) three steps reach the library; on its wheel help follows plans.
std::string helpScript(const std::string& shot) {
  return qvtest::openingEventInput() + "wait world base: world base ready\n40 Triangle\nwait main menu: open\n" +
         "90 Down\n110 Down\n130 Down\n160 Circle\nwait main menu: command 4\n" +
         "90 Down\n120 Circle\nwait help: the list is open\n" +
         "30 Circle\nwait help: entry 1 page 0 of 3 shown\n45 shot " + shot + "\n50 quit\n";
}

class HelpRun : public qvtest::SampleDataTest {};

TEST_F(HelpRun, TheCampMenusHelpShowsTheFirstPageOfEntryOneWithItsPicture) {
  const std::string shot = dir_.file("help.png");
  const qvtest::ToolResult r = qvtest::runNewGame(dir_, data(), "help", 16000, helpScript(shot));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(inOrder(r.err, {"event 2: end rule of kind 1", "world base: world base ready", "main menu: open",
                              "main menu: command 4", "help: the list is open", "help: entry 1 opened from the list",
                              "help: entry 1 page 0 of 3 shown with its picture", "screenshot: wrote"}))
      << r.err;
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(shot, picture));
  // The page picture lies at the top left at half its stored size (120 x 68 of the 960 x 544 screen);
  // inside its frame it is a light blue.
  const uint32_t x = picture.width * 90 / 960, y = picture.height * 20 / 544;
  const uint8_t* c = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
  EXPECT_GT(c[2], c[0] + 50) << "rgb " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
  EXPECT_GT(c[2], 150);
}

}  // namespace
