// The sample game played as a new user would. First in two runs that share one store. The first starts a
// new game from the title, passes the opening events (which unlock the help entries), opens and
// closes the camp menu on the world map, enters the sample cave (decided by a click on its symbol), whose quick help opens by itself
// and is read, saves to slot 1 at its save point, walks into the field enemy, fights the battle to
// victory, opens and closes the camp menu in the dungeon and quits. The second loads
// slot 1 from the title and resumes inside the cave. Then the story to its end in one run: the chapter
// end, the second cave's warden, the last event, the ending and the next game started from its clear
// data. Every step waits on the scene lines the program logs, never on a number of frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "BattleWalk.h"
#include "HookLines.h"
#include "LogOrder.h"
#include "NewGameRun.h"
#include "PngRead.h"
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
  // The slimes walk up to Ayla and Corin. Ayla strikes the one beside her until it falls, then ends her
  // turn, since the other stands beyond her walk; Corin strikes that one where it bumped him.
  s += "wait player command for\n30 shot " + shots + "/command.png\n" + taps("Circle", 40, 1500, 12);
  s += "wait battle: actor 101 is knocked out\nwait battle: player command for Ayla\n10-14 R\n" + taps("Circle", 40, 6000, 12);
  s += "wait battle result: experience\n30 shot " + shots + "/result.png\n" + taps("Circle", 40, 6000, 12);
  s += "wait battle: ended (\n";
  s += taps("Triangle", 60, 3000, 60) + "wait menu: opened\n" + taps("Cross", 40, 2000, 40) + "wait menu: closed\n";
  s += "20 quit\n";
  return s;
}

// The story from a new game to its end: the opening events, the chapter end's prompt (pictured, then
// saved to slot 1), the world base, the time leap to area 1, Sample Cave 2's hall whose entry event
// shows the hall (pictured) and brings its warden's battle (pictured, fought to victory), the last
// event (pictured), the ending's question (pictured, then the clear data saved to slot 2), and from the
// title the clear data loaded, which starts the next game's opening. Pictures go to `shots`.
std::string storyRunScript(const std::string& shots) {
  std::string s = "wait events: line of 3 (name 1)\n200 Circle\n" + qvtest::openingEventRest();
  s += "wait main menu: open (mode 1)\n60 Cross\nwait main menu: asking whether to leave the event's menu\n";
  s += "40 Up\n60 Circle\nwait main menu: closed\n";
  s += "wait gameChapSave: started\n30 shot " + shots + "/chapter.png\n40 Circle\n";
  s += "wait save: the slot list is open for saving\n" + taps("Circle", 30, 600, 60) + "wait save: slot 1 written\n";
  s += "wait world base: world base ready\n60-75 LStickRight\nwait cursor on \"Timekeeper\"\n20 Circle\n";
  s += "wait world base: time leap offers\n30 Circle\nwait world base: time leap to \"\n30 Up\n50 Circle\n";
  s += "wait world base: area base ready\n30 Circle\nwait world base: enter \"Sample Cave 2\"?\n30 Circle\n";
  s += "wait scene: dungeon 2 entered\nwait events: line of -1 (name 1): Something huge\n150 shot " + shots +
       "/hall.png\n160 Circle\n200 Circle\n";
  // Ayla walks up to the warden and strikes until her turn is spent. In every later turn the hero steps
  // forward and strikes when that brings the warden into reach; Corin, Bren and Mira step forward without
  // reaching it (Ayla stands in the way of two of them) and end their turns guarding. The warden falls in
  // Ayla's third turn, the ninth of the battle.
  s += "wait battle: started (formation\nwait player command for Ayla\n30 shot " + shots + "/warden.png\n" +
       qvtest::walkIntoReach("Ayla", "LStickUp LStickRight", 40, 340) + taps("Circle", 10, 600, 12) + "wait battle: turn of\n";
  for (int turn = 2; turn <= 9; ++turn) {
    s += "wait battle: player command for\n20-80 LStickUp\n" + taps("Circle", 100, 600, 12);
    if (turn < 9) s += taps("R", 700, 1500, 30) + "wait battle: turn of\n";
  }
  s += "wait battle result: experience\n" + taps("Circle", 40, 6000, 12);
  s += "wait battle: ended (\nwait scene: event 5 started\nwait events: line of -1 (name 1)\n150 shot " + shots +
       "/last.png\n160 Circle\n200 Circle\nwait events: line of -1 (name 2)\n150 Circle\n200 Circle\n";
  s += "wait gameEnding: started\n30 shot " + shots + "/ending.png\n40 Circle\n";
  // The slot list's cursor stands on the latest save: down to slot 2.
  s += "wait save: the slot list is open for saving\n30 Down\n60 Circle\n" + taps("Circle", 90, 600, 60) +
       "wait save: slot 2 written\n";
  // The title's cursor starts on the entry it took as the program started (new game: there were no
  // saves then): right to load.
  s += "wait title: the menu takes input\n10 Right\nwait title: cursor on entry 1\n" + taps("Circle", 10, 1500, 10) +
       "wait save: the slot list is open for loading\n";
  s += taps("Circle", 40, 1500, 30) + "wait scene: event 1 started\n10 quit\n";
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
  // Each hero strikes only a slime that came into its reach.
  EXPECT_TRUE(inOrder(first.err, {"battle: Cave Slime walks", "battle: Ayla's combo reaches Cave Slime",
                                  "battle: Ayla attacks (combo 1)", "battle: actor 101 is knocked out",
                                  "battle: turn of Corin", "battle: Corin's combo reaches Cave Slime",
                                  "battle: Corin attacks (combo 1)", "battle: every enemy is down"}))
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

// Pixels light enough to be a prompt's letters.
bool lettering(const uint8_t* c) { return c[0] > 180 && c[1] > 180 && c[2] > 180; }
// Whether `at` (on the 960 x 544 screen) shows the caves' stone: lit, and with the spread of light and
// dark of its stones and joints, where an undrawn model leaves the black void and one drawn without its
// picture the flat colour of its light.
bool showsStone(const qvtest::PngImage& img, const qvtest::Region& at) {
  const double sx = img.width / 960.0, sy = img.height / 544.0;
  double n = 0, sum = 0, squares = 0;
  for (auto y = static_cast<uint32_t>(at.y0 * sy); y < static_cast<uint32_t>(at.y1 * sy) && y < img.height; ++y)
    for (auto x = static_cast<uint32_t>(at.x0 * sx); x < static_cast<uint32_t>(at.x1 * sx) && x < img.width; ++x) {
      const uint8_t* c = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
      const double luma = (c[0] * 3 + c[1] * 6 + c[2]) / 10.0;
      n += 1;
      sum += luma;
      squares += luma * luma;
    }
  if (n == 0) return false;
  const double mean = sum / n, spread = std::sqrt(std::max(0.0, squares / n - mean * mean));
  return mean > 40 && spread > 10;
}

TEST_F(PlaythroughRun, ANewGameReachesTheEndingThroughTheChapterEndAndTheWardenAndItsClearDataStartsTheNext) {
  const qvtest::ToolResult r = play("story", qvtest::newGameInput(storyRunScript(dir_.path())), 20000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("still waiting for"), std::string::npos) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  // The hall's music among them: every track the story asked for is a cue of the sample's sound project.
  EXPECT_EQ(r.err.find("cannot be played"), std::string::npos) << r.err;
  for (const std::string& fault : qvtest::sampleArtFaults(r.err, data(), dir_)) ADD_FAILURE() << fault;
  EXPECT_TRUE(inOrder(r.err, {"scene: event 2 started", "events: the chapter save starts", "scene: event 2 ended",
                              "gameChapSave: started", "gameChapSave: the slot list opens", "save: slot 1 written",
                              "gameChapSave: saved", "gameChapSave: over; the story goes on by key 1",
                              "scene: world base", "scene: area base 1", "scene: dungeon 2 entered",
                              "dungeon: entry event 4", "scene: event 4 started", "events: the dungeon scene plays",
                              "battle: started (formation 9)", "battle result: experience 120",
                              "battle result: handed out money 200", "battle: ended (victory)", "scene: event 4 ended",
                              "scene: event 5 started", "events: the ending starts", "scene: event 5 ended",
                              "gameEnding: started", "save: slot 2 written", "gameEnding: saved",
                              "gameEnding: over; to the title", "scene: title", "title: load",
                              "scene flow: the loaded game resumes by scene mode 10", "scene flow: event 1",
                              "scene: event 1 started"}))
      << r.err;
  EXPECT_EQ(programLines(r.err, "scene: event 4 started"), 1) << "the warden's event plays once" << r.err;
  // Ayla's blows reach the warden only once she has walked up to it.
  EXPECT_TRUE(inOrder(r.err, {"battle: started (formation 9)", "battle: player command for Ayla",
                              "battle: Ayla moves from (2.4, -1.2) (cost 200)", "battle: Ayla's combo reaches Slime Warden",
                              "battle: Ayla attacks (combo 1)", "battle: every enemy is down"}))
      << r.err;

  // The chapter's save resumes by the chapter's key; the clear data is the next game's start, its clear
  // count risen, the money the warden paid carried over (100 and 500 from the opening, 200 from it).
  const qvtest::ToolResult chapter = qvtest::runQvtool("save dump " + quoted(dir_.file("store/data0000.sav")), dir_);
  EXPECT_EQ(chapter.status, 0) << chapter.out << chapter.err;
  for (const char* line : {"scene mode     11\n", "title          \"Into the Caves\"\n", "clear count    0\n"})
    EXPECT_NE(chapter.out.find(line), std::string::npos) << line << chapter.out;
  const qvtest::ToolResult clear = qvtest::runQvtool("save dump " + quoted(dir_.file("store/data0001.sav")), dir_);
  EXPECT_EQ(clear.status, 0) << clear.out << clear.err;
  for (const char* line : {"scene mode     10\n", "clear count    1\n", "money 800\n"})
    EXPECT_NE(clear.out.find(line), std::string::npos) << line << clear.out;

  qvtest::PngImage chapterPrompt, hall, warden, last, ending;
  ASSERT_TRUE(qvtest::readPng(dir_.file("chapter.png"), chapterPrompt));
  ASSERT_TRUE(qvtest::readPng(dir_.file("hall.png"), hall));
  ASSERT_TRUE(qvtest::readPng(dir_.file("warden.png"), warden));
  ASSERT_TRUE(qvtest::readPng(dir_.file("last.png"), last));
  ASSERT_TRUE(qvtest::readPng(dir_.file("ending.png"), ending));
  const auto share = [](const qvtest::PngImage& img, const qvtest::Region& at, bool (*keep)(const uint8_t*)) {
    const double pixels = (at.x1 - at.x0) * (at.y1 - at.y0) * (img.width / 960.0) * (img.height / 544.0);
    return static_cast<double>(qvtest::countIn(img, at, keep)) / pixels;
  };
  // Both prompts ask their question on the belt across the screen's middle.
  EXPECT_GT(qvtest::countIn(chapterPrompt, {200, 255, 760, 300}, lettering), 400u) << "the chapter end's question";
  EXPECT_GT(qvtest::countIn(ending, {200, 255, 760, 285}, lettering), 400u) << "the ending's question";
  // The hall stands in its drawn stone, walls and floor, as the entry event shows it and as its battle
  // is fought in it.
  EXPECT_TRUE(showsStone(hall, {0, 0, 100, 150})) << "the hall's west wall";
  EXPECT_TRUE(showsStone(hall, {860, 0, 960, 150})) << "the hall's east wall";
  EXPECT_TRUE(showsStone(hall, {300, 200, 660, 300})) << "the hall's floor";
  EXPECT_TRUE(showsStone(warden, {0, 250, 200, 420})) << "the hall's floor under the battle";
  // The last event: home at dawn, its sky light over the message window.
  EXPECT_GT(share(last, {0, 0, 960, 200}, [](const uint8_t* c) { return c[0] > 90; }), 0.8) << "the dawn sky";
}

}  // namespace
