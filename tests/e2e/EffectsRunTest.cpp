// The program makes the screen-effect system, the fade, the time-leap effect and the game speed at
// start-up, fades in from black over the first frames with the fade's overlay drawn by the frame,
// and releases them at shutdown.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "RunQvtool.h"
#include "TempDir.h"

namespace {

TEST(ProgramEffects, TheStartUpFadeIsDrawnByTheFrame) {
  qvtest::TempDir dir;
  const std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QV_FRAME_CLOCK=1 QUORVALE_COUNTRY=US " +
                              qvtest::quoted(QV_QUORVALE_PATH) + " --frames 20 --store " +
                              qvtest::quoted(dir.file("store"));
  const qvtest::ToolResult r = qvtest::runCommand(command, dir, "run");
  ASSERT_EQ(r.status, 0) << r.err;
  // The game core makes the fade with its draw phases and starts the veil.
  EXPECT_NE(r.err.find("effects: screen effects ready"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("game core: screen fade fading in"), std::string::npos) << r.err;
  const std::string drawn = "effects: the screen fade was drawn on ";
  const size_t at = r.err.find(drawn);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_GE(std::strtol(r.err.c_str() + at + drawn.size(), nullptr, 10), 1);
  EXPECT_EQ(r.err.find("no DrawScreen phase"), std::string::npos) << r.err;
}

}  // namespace
