// The program on the sample data plays the start-up logos in order after the save check, and one
// press during a logo skips it and every one after it.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "LogOrder.h"
#include "RunQvtool.h"
#include "SampleProgram.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;

class LogoProgram : public qvtest::SampleDataTest {
 protected:
  qvtest::ToolResult run(const std::string& name, int frames, const std::string& extra = "") {
    return runProgram(name, frames, extra);
  }
};

TEST_F(LogoProgram, TheLogosPlayInOrderAfterTheSaveCheck) {
  const qvtest::ToolResult r = run("logos", 450);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(qvtest::inOrder(r.err, {"logos: save check done (no save)", "logos: 0 \"/LOGO/logo00.usm\"",
                                       "logos: 1 \"/LOGO/logo01.usm\"", "logos: 2 \"/LOGO/logo02.usm\"",
                                       "logos: 3 \"/LOGO/logo03.usm\"", "logos: 4 \"/protect/copy.tid\""}))
      << r.err;
  EXPECT_EQ(r.err.find("cannot be shown"), std::string::npos) << r.err;
}

TEST_F(LogoProgram, OnePressSkipsTheCurrentLogoAndTheRest) {
  const std::string input = dir_.file("skip.txt");
  // Presses from early on; those before the first logo shows change nothing.
  std::ofstream keys(input);
  for (int frame = 4; frame < 200; frame += 4) keys << frame << " Circle\n";
  keys.close();
  const qvtest::ToolResult r = run("skip", 300, " --input " + quoted(input));
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t first = r.err.find("logos: 0 \"/LOGO/logo00.usm\"");
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("logos: skipped at logo 0", first), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("logos: 1 "), std::string::npos) << "no logo after the skipped one\n" << r.err;
  EXPECT_NE(r.err.find("boot: the game is initialised after "), std::string::npos) << r.err;
}

}  // namespace
