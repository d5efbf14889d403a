// The program sets the sprite-animation runtime up before the game starts, with its work block streamed
// to the GPU and its programs made, and releases it at the end.

#include <gtest/gtest.h>

#include <string>

#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;

qvtest::ToolResult run(const qvtest::TempDir& dir, const std::string& options) {
  return qvtest::runCommand("env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QV_FRAME_CLOCK=1 QUORVALE_COUNTRY=US " +
                                quoted(QV_QUORVALE_PATH) + " --store " + quoted(dir.file("store")) + " " + options,
                            dir, "run");
}

TEST(ProgramSsa, TheRuntimeIsReadyForTheGameAndReleasedAfterIt) {
  qvtest::TempDir dir;
  const qvtest::ToolResult r = run(dir, "--frames 5");
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t ready = r.err.find("ssa: runtime ready (work block of 524288 bytes streamed to the GPU, programs made)");
  ASSERT_NE(ready, std::string::npos) << r.err;
  const size_t released = r.err.find("ssa: runtime released");
  ASSERT_NE(released, std::string::npos) << r.err;
  EXPECT_LT(ready, released);
  EXPECT_EQ(r.err.find("ssa: the programs"), std::string::npos) << "no program failed to compile";
}

}  // namespace
