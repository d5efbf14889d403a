// The program brings the script loader, the script host and the work system up during start-up, runs
// the work frame from its task every frame and releases them at shutdown.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "RunQvtool.h"
#include "TempDir.h"

namespace {

TEST(ProgramScripts, TheHostRunsEveryFrame) {
  qvtest::TempDir dir;
  const std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QV_FRAME_CLOCK=1 QUORVALE_COUNTRY=US " +
                              qvtest::quoted(QV_QUORVALE_PATH) + " --frames 20 --store " +
                              qvtest::quoted(dir.file("store"));
  const qvtest::ToolResult r = qvtest::runCommand(command, dir, "run");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("script: host ready with 1600 threads and 2000 priorities"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("frame task MgsCoreStart runs the work frame"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("script: loader pool of 512 slots"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("work: JS_SYS ready with 1600 works and 6400 sub-works, 3 joint-run worker threads"),
            std::string::npos)
      << r.err;
  // The keyframe and effects layer registers every part the work system starts with.
  EXPECT_EQ(r.err.find("work: nothing is registered"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("cwd: loader pool of 256 slots"), std::string::npos) << r.err;
  const size_t at = r.err.find("script: host stopped after ");
  ASSERT_NE(at, std::string::npos) << r.err;
  const long passes = std::strtol(r.err.c_str() + at + 27, nullptr, 10);
  EXPECT_GE(passes, 15);  // one pass a frame, more when frames were made up for
}

}  // namespace
