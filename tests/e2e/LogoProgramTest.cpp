// The program on the sample data plays the start-up logos in order after the save check, and one
// press during a logo skips it and every one after it (checked on the title flow run, TitleFlowRun.h).

#include <gtest/gtest.h>

#include <string>

#include "E2eRun.h"
#include "LogOrder.h"
#include "TitleFlowRun.h"

namespace {

TEST(LogoProgram, TheLogosPlayInOrderAfterTheSaveCheck) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  // Nothing is pressed; the run ends once the last logo (the notice picture) shows.
  spec.frameLimit = 3000;
  spec.script = "wait logos: 4 \"/protect/copy.tid\"\n0 quit\n";
  const qvtest::E2eRun r = own.run("logos", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(qvtest::inOrder(r.err, {"logos: save check done (no save)", "logos: 0 \"/LOGO/logo00.usm\"",
                                       "logos: 1 \"/LOGO/logo01.usm\"", "logos: 2 \"/LOGO/logo02.usm\"",
                                       "logos: 3 \"/LOGO/logo03.usm\"", "logos: 4 \"/protect/copy.tid\""}))
      << r.err;
  EXPECT_EQ(r.err.find("cannot be shown"), std::string::npos) << r.err;
}

TEST(LogoProgram, OnePressSkipsTheCurrentLogoAndTheRest) {
  // Presses from early on; those before the first logo shows change nothing.
  const qvtest::E2eRun& r = qvtest::titleFlowRun();
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t first = r.err.find("logos: 0 \"/LOGO/logo00.usm\"");
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("logos: skipped at logo 0", first), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("logos: 1 "), std::string::npos) << "no logo after the skipped one\n" << r.err;
  EXPECT_NE(r.err.find("boot: the game is initialised after "), std::string::npos) << r.err;
}

}  // namespace
