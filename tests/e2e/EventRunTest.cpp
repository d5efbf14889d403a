// A new game on the sample data plays the opening event from its script to its end, whose end rule
// chains the second event in the same scene, whose end rule hands play to the world base (or, while
// the game has none, the scene flow's way back to the title, where the run quits).

#include <gtest/gtest.h>

#include <string>

#include "LogOrder.h"
#include "NewGameRun.h"
#include "SampleProgram.h"

namespace {

using qvtest::inOrder;

class EventRun : public qvtest::SampleDataTest {};

TEST_F(EventRun, ANewGamePlaysTheOpeningEventAndTheOneItsEndRuleChains) {
  const qvtest::ToolResult r = qvtest::runNewGame(dir_, data(), "newgame", 6000, qvtest::quitAtTitleInput());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(inOrder(r.err, {"events: the event system is ready", "title: new game", "scene flow: event 1",
                              "event 1: loading \"/EVENT/SCRIPT/0001/main.CL3\"", "event 1: the script runs from \"main\"",
                              "event 1: the script has ended", "event 1: end rule of kind 5 (2, 0, 0)",
                              "event 1: event 2 follows in the same part",
                              "event 2: loading \"/EVENT/SCRIPT/0002/main.CL3\"", "event 2: the script runs from \"main\"",
                              "event 2: the script has ended", "event 2: end rule of kind 1"}))
      << r.err;
  EXPECT_EQ(r.err.find("game core: no event scenes yet"), std::string::npos);
  EXPECT_EQ(r.err.find("ends without flag"), std::string::npos) << r.err;
  if (r.err.find("scene flow: no world base yet") != std::string::npos) {
    EXPECT_TRUE(inOrder(r.err, {"event 2: end rule of kind 1", "scene flow: the world base did not start; back to the title",
                                "title: started", "title: quitting"}))
        << r.err;
  }
}

}  // namespace
