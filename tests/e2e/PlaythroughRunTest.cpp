// The sample game played as a new user would, in two runs that share one store. The first starts a
// new game from the title, passes the opening events (which unlock the help entries), opens and
// closes the camp menu on the world map, enters the sample cave (decided by a click on its symbol), whose quick help opens by itself
// and is read, saves to slot 1 at its save point, walks into the field enemy, fights the battle to
// victory, opens and closes the camp menu in the dungeon and quits. The second loads
// slot 1 from the title and resumes inside the cave. Every step waits on the scene lines the program
// logs, never on a number of frames.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "HookLines.h"
#include "LogOrder.h"
#include "NewGameRun.h"
#include "RunQvtool.h"
#include "SampleArtCheck.h"
#include "SampleProgram.h"

namespace {

using qvtest::inOrder;
using qvtest::quoted;

// Presses of NAME every `step` frames from `first` to `last`, held 4 frames: taps repeated until the
// wait line below them ends them.
std::string taps(const char* name, int first, int last, int step) {
  std::string out;
  for (int f = first; f <= last; f += step) out += std::to_string(f) + "-" + std::to_string(f + 3) + " " + name + "\n";
  return out;
}

// Pictures go to `shots` (title.png, event.png, world.png, menu.png, cave.png, command.png, result.png),
// for a look.
std::string firstRunScript(const std::string& shots) {
  // The title's menu (before new game is chosen 10 frames after it takes input) and the opening event's
  // first line, typed out.
  std::string s = "5 shot " + shots + "/title.png\n";
  s += "wait events: line of 3 (name 1)\n150 shot " + shots + "/event.png\n200 Circle\n" + qvtest::openingEventRest() +
       qvtest::campEventMenuInput();
  s += "wait scene: world base\nwait world base: world base ready\n20 shot " + shots + "/world.png\n";
  s += "40 Triangle\nwait menu: opened\n40 shot " + shots + "/menu.png\n" + taps("Cross", 60, 2000, 40) +
       "wait menu: closed\n";
  s += "60-75 LStickRight\nwait cursor on \"Timekeeper\"\n20-35 LStickLeft\n";
  // The cave under the cursor, which stands in the middle of the screen: a click decides it.
  s += "wait cursor on \"Sample Cave 1\"\n40 Click 480 262\nwait world base: enter \"Sample Cave 1\"?\n30 Circle\n";
  s += "wait scene: dungeon 1 entered\nwait dungeon: DungeonMain state 9\n" + qvtest::caveQuickHelpInput();
  s += "20 shot " + shots + "/cave.png\n";
  // The save point lies west of the entrance: right on the stick.
  s += "30-3000 LStickRight\nwait dungeon: guide prompt for RD_SAVE\n10 Circle\n";
  s += "wait save: the slot list is open for saving\n" + taps("Circle", 30, 600, 60) + "wait save: slot 1 written\n";
  // The leader is back where it stood by the save point: sweep enemy 0's territory until it is met.
  s += taps("Cross", 30, 1500, 20) + "wait dungeon player: rebound\n";
  s += qvtest::caveSweepToEnemyInput() + "wait battle: started (formation\n";
  s += "wait player command for\n30 shot " + shots + "/command.png\n" + taps("Circle", 40, 6000, 12);
  s += "wait battle result: experience\n30 shot " + shots + "/result.png\n" + taps("Circle", 40, 6000, 12);
  s += "wait battle: ended (\n";
  s += taps("Triangle", 60, 3000, 60) + "wait menu: opened\n" + taps("Cross", 40, 2000, 40) + "wait menu: closed\n";
  s += "20 quit\n";
  return s;
}

std::string loadRunScript() {
  std::string s = "# skip the logos and the opening movie\n" + taps("Cross", 40, 3000, 20);
  s += "wait title: the menu takes input\n# the cursor starts on load: decide until the slot list opens\n";
  s += taps("Circle", 10, 1500, 10) + "wait title: load\n# slot 1 is the first row\n";
  s += taps("Circle", 30, 1500, 10) + "wait scene: dungeon 1 entered\nwait dungeon: DungeonMain state 9\n20 quit\n";
  return s;
}

// How many of the program's info lines carry `text` (the input script's own lines, which quote what it
// waits for, are not counted).
int programLines(const std::string& log, const std::string& text) {
  const std::string needle = "info: " + text;
  int n = 0;
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
  return n;
}

class PlaythroughRun : public qvtest::SampleDataTest {
 protected:
  qvtest::ToolResult play(const std::string& name, const std::string& script, int frames) {
    const std::string input = dir_.file(name + ".txt");
    std::ofstream(input) << script;
    return runProgram(name, frames, " --seed 7 --input " + quoted(input), qvtest::scriptedRunEnv(script));
  }
};

TEST_F(PlaythroughRun, ANewGameIsPlayedIntoTheCaveSavedAndLoadedBack) {
  const qvtest::ToolResult first = play("first", qvtest::newGameInput(firstRunScript(dir_.path())), 40000);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err.find("still waiting for"), std::string::npos) << first.err;
  // What the title, the events, the map, the camp menu, the cave and the battle showed: interface
  // pieces drawn as what they stand for and real sentences, and music and voices that play.
  size_t pieces = 0, texts = 0;
  const std::vector<std::string> faults = qvtest::sampleArtFaults(first.err, data(), dir_, &pieces, &texts);
  EXPECT_GT(pieces, 40u) << "the pieces the run used are logged";
  EXPECT_GT(texts, 20u) << "the texts the run used are logged";
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
  EXPECT_EQ(first.err.find("cannot be played"), std::string::npos) << first.err;
  EXPECT_EQ(first.err.find("cannot be decoded"), std::string::npos) << first.err;
  EXPECT_TRUE(inOrder(first.err, {"scene: title", "scene: event 1 started", "scene: event 1 ended",
                                  "scene: event 2 started", "scene: event 2 ended", "scene: world base",
                                  "menu: opened", "menu: closed",
                                  "world base: decided on \"Sample Cave 1\" (kind 4) by a click",
                                  "scene: dungeon 1 entered",
                                  "dungeon: quick help 5 open", "help: entry 3 opened from the list",
                                  "dungeon: quick help closed", "save: slot 1 written",
                                  "battle: started (formation", "battle: ended (victory)", "main menu: open (mode 0)",
                                  "menu: closed"}))
      << first.err;
  // Each scene line once per change: the camp menu is opened and closed three times (over the camp event,
  // on the world map and in the cave), everything else once.
  for (const auto& [line, times] : {std::pair{"scene: title", 1}, {"scene: event 1 started", 1},
                                    {"scene: event 1 ended", 1}, {"scene: event 2 started", 1},
                                    {"scene: event 2 ended", 1}, {"scene: world base", 1}, {"menu: opened", 3},
                                    {"menu: closed", 3}, {"scene: dungeon 1 entered", 1}, {"save: slot 1 written", 1},
                                    {"battle: started (formation", 1}, {"battle: ended (", 1}})
    EXPECT_EQ(programLines(first.err, line), times) << line << "\n" << first.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(first.err), "") << first.err;

  const qvtest::ToolResult second = play("second", loadRunScript(), 20000);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err.find("still waiting for"), std::string::npos) << second.err;
  EXPECT_TRUE(inOrder(second.err, {"scene: title", "title: load", "scene: dungeon 1 entered",
                                   "dungeon: DungeonMain state 9 (running)"}))
      << second.err;
  EXPECT_EQ(second.err.find("scene: event 1 started"), std::string::npos) << "a loaded game replays no opening";
  EXPECT_EQ(programLines(second.err, "scene: title"), 1) << second.err;
  EXPECT_EQ(programLines(second.err, "scene: dungeon 1 entered"), 1) << second.err;
  EXPECT_EQ(second.err.find("dungeon: quick help"), std::string::npos) << "the saved game has read the cave's help";
  EXPECT_EQ(qvtest::unregisteredHookLines(second.err), "") << second.err;
}

}  // namespace
