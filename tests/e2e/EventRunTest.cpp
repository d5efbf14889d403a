// A new game on the sample data plays the opening event from its script to its end: the event commands
// are registered, the resource root makes its managers and loads the event font, frame and cursor
// before "main" runs, and the script hands over its line table and plays a line. Its end rule chains
// the second event in the same scene, whose end rule hands play to the world base, where the run
// quits.

#include <gtest/gtest.h>

#include <string>

#include "LogOrder.h"
#include "NewGameRun.h"
#include "SampleProgram.h"

namespace {

using qvtest::inOrder;

class EventRun : public qvtest::SampleDataTest {};

TEST_F(EventRun, ANewGamePlaysTheOpeningEventAndTheOneItsEndRuleChains) {
  const qvtest::ToolResult r = qvtest::runNewGame(dir_, data(), "newgame", 6000, "wait world base: world base ready\n1 quit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(inOrder(r.err, {"events: the event system is ready", "title: new game", "scene flow: event 1",
                              "event 1: loading \"/EVENT/SCRIPT/0001/main.CL3\"", "event 1: the script runs from \"main\"",
                              "event 1: the script has ended", "event 1: end rule of kind 5 (2, 0, 0)",
                              "event 1: event 2 follows in the same part",
                              "event 2: loading \"/EVENT/SCRIPT/0002/main.CL3\"", "event 2: the script runs from \"main\"",
                              "event 2: the script has ended", "event 2: end rule of kind 1",
                              "world base: world base started", "world base: world base ready"}))
      << r.err;
  EXPECT_TRUE(inOrder(r.err, {"events: 55 event commands registered", "event 1: loading",
                              "events: the resource root made 10 of its 10 managers",
                              "events: the resource root is ready (font slot 2, frame, cursor)",
                              "event 1: the script runs from \"main\"",
                              "events: line of 1 (name 0): The road north opens at dawn.",
                              "event 1: the script has ended"}))
      << r.err;
  EXPECT_EQ(r.err.find("not built yet"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("did not load"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("game core: no event scenes yet"), std::string::npos);
  EXPECT_EQ(r.err.find("ends without flag"), std::string::npos) << r.err;
}

}  // namespace
