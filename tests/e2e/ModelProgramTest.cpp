// The program takes the model instances' memory from the resource heap once the heaps exist, and
// checks at shutdown, before the graphics layer goes, that no instance was left behind.

#include <gtest/gtest.h>

#include <string>

#include "RunQvtool.h"
#include "TempDir.h"

namespace {

TEST(ProgramModels, InstanceMemoryComesFromTheResourceHeapAndNoInstanceOutlivesTheRun) {
  qvtest::TempDir dir;
  const std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QV_FRAME_CLOCK=1 QUORVALE_COUNTRY=US " +
                              qvtest::quoted(QV_QUORVALE_PATH) + " --frames 3 --store " +
                              qvtest::quoted(dir.file("store"));
  const qvtest::ToolResult r = qvtest::runCommand(command, dir, "run");
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t memory = r.err.find("model: instance memory comes from memResource");
  const size_t check = r.err.find("model: no model instance left at shutdown");
  ASSERT_NE(memory, std::string::npos) << r.err;
  ASSERT_NE(check, std::string::npos) << r.err;
  EXPECT_LT(memory, check);
}

}  // namespace
