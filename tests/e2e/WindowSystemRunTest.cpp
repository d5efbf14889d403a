// The program sets the window system up during start-up (screen = the display size it starts with)
// and takes it down at shutdown; the game's window tasks run the window passes in between.

#include <gtest/gtest.h>

#include <string>

#include "RunQvtool.h"
#include "TempDir.h"

namespace {

TEST(ProgramWindows, TheWindowSystemStartsAndStopsWithTheProgram) {
  qvtest::TempDir dir;
  const std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QV_FRAME_CLOCK=1 QUORVALE_COUNTRY=US " +
                              qvtest::quoted(QV_QUORVALE_PATH) + " --frames 5 --store " +
                              qvtest::quoted(dir.file("store"));
  const qvtest::ToolResult r = qvtest::runCommand(command, dir, "run");
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t ready = r.err.find("window: system ready: 96 windows, 3072 letters, 3 font slots, screen 1280 x 720");
  const size_t stopped = r.err.find("window: system stopped (0 windows were still open)");
  ASSERT_NE(ready, std::string::npos) << r.err;
  ASSERT_NE(stopped, std::string::npos) << r.err;
  EXPECT_LT(ready, r.err.find("system: frame loop started"));
  const size_t tasks = r.err.find("window: the game's window tasks tick, update and draw the windows every frame");
  EXPECT_NE(tasks, std::string::npos) << r.err;
  EXPECT_LT(ready, tasks);
  EXPECT_GT(stopped, r.err.find("system: frame loop started"));
}

}  // namespace
