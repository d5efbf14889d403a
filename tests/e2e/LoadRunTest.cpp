// The program on the sample data loads a game from the title: two saves are put into the store folder
// through the program's own save path, the title's cursor starts on load, the player backs out of the
// slot list once, then picks the older save three rows down (the list hides the title's logo behind
// it); the log shows that save applied and the game resuming by the scene mode it was saved in: the
// world base opens, and the run ends there. The script waits for the program's log lines rather than
// counting frames, and the clock is frame-driven, so a loaded machine only makes the run slower.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "GoldenPicture.h"
#include "HookLines.h"
#include "LogOrder.h"
#include "SaveImageWriter.h"

namespace {

using qvtest::inOrder;
using qvtest::quoted;

// Saved at the world base, and later a second game saved in a dungeon.
constexpr int kWorldSlot = 3;
constexpr int kDungeonSlot = 0;

std::string loadScript() {
  std::string s = "# skip the logos and the opening movie\n";
  for (int f = 40; f <= 3000; f += 20) s += std::to_string(f) + " Cross\n";
  s += "wait title: the menu takes input\n# the cursor starts on load: decide until the slot list opens\n";
  for (int f = 10; f <= 1500; f += 10) s += std::to_string(f) + " Circle\n";
  s += "wait title: load\n20 shot @/list.png\n# back out of the list\n";
  for (int f = 30; f <= 1500; f += 10) s += std::to_string(f) + " Cross\n";
  s += "wait title: the load ended without a save\n# open it again\n";
  for (int f = 10; f <= 1500; f += 10) s += std::to_string(f) + " Circle\n";
  s += "wait title: load\n# the latest save (slot 0) is the first row: three rows down to slot 3, decide\n"
       "30 Down\n40 Down\n50 Down\n";
  for (int f = 70; f <= 1500; f += 10) s += std::to_string(f) + " Circle\n";
  s += "wait save: slot list message 5\n# the load runs; the game resumes at the world base\n";
  s += "wait world base: world base ready\n1 quit\n";
  return s;
}

class LoadRun : public ::testing::Test {
 protected:
  // A save image of the scene mode put into the slot by `qvtool save put`.
  void putSave(int slot, int32_t sceneMode, const std::string& name) {
    qvtools::SaveImageSpec spec;
    spec.sceneMode = sceneMode;
    spec.title = name;
    const qvtest::ToolResult put =
        qvtest::putSaveImage(qvtools::writeSaveImage(spec), store(), slot, name, own_.folder("run"));
    ASSERT_EQ(put.status, 0) << put.err;
  }
  std::string store() const { return own_.folder("run") + "/store"; }
  qvtest::E2eOwnRun own_;
};

TEST_F(LoadRun, TheTitleLoadsThePickedSaveAndTheGameResumesWhereItWasSaved) {
  ASSERT_TRUE(qvtest::writeSampleData(own_.folder("run")));
  std::filesystem::create_directories(store());
  putSave(kWorldSlot, 3, "Wanderer");
  putSave(kDungeonSlot, 7, "Delver");
  qvtest::E2eSpec spec;
  spec.args = " --seed 7";
  spec.frameLimit = 8000;
  spec.script = loadScript();
  const qvtest::E2eRun r = qvtest::runProgramIn(own_.folder("run"), spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  const std::string slot = "slot " + std::to_string(kWorldSlot);
  EXPECT_TRUE(inOrder(r.err, {"title: menu ready, cursor on entry 1",
                              "save: the slot list is open for loading",
                              "title: the load ended without a save",
                              "save: the slot list is open for loading",
                              "save: slot list message 2 (" + slot + ")",
                              "save: " + slot + " read",
                              "save: " + slot + " loaded into the game",
                              "title: a save was loaded",
                              "scene flow: resuming the loaded game",
                              "scene flow: the loaded game resumes by scene mode 3",
                              "world base: world base started", "world base: map loaded",
                              "world base: world base ready"}))
      << r.err;
  EXPECT_EQ(r.err.find("slot " + std::to_string(kDungeonSlot) + " read"), std::string::npos) << "the other save";
  EXPECT_EQ(r.err.find("resumes by scene mode 7"), std::string::npos);
  // The list's body hides the title's logo behind it: one even colour right of the rows' words.
  qvtest::PngImage list;
  ASSERT_TRUE(qvtest::readPng(r.file("list.png"), list));
  const qvtest::DominantColour body = qvtest::dominantColour(list, 420, 115, 700, 160, 8);
  EXPECT_GT(body.share, 0.95) << "the logo shows through";
  // The detail box under the list describes the save under the cursor (put there by qvtool, as the
  // game's own save would be): under its name, the lines of its file number, place and play time.
  size_t letters = 0, all = 0;
  for (uint32_t y = list.height * 394 / 544; y < list.height * 460 / 544; ++y)
    for (uint32_t x = list.width * 225 / 960; x < list.width * 500 / 960; ++x, ++all) {
      const uint8_t* p = &list.rgba[(static_cast<size_t>(y) * list.width + x) * 4];
      letters += std::min({p[0], p[1], p[2]}) > 200 ? 1 : 0;
    }
  EXPECT_GT(static_cast<double>(letters) / static_cast<double>(all), 0.01) << "the save's detail lines";
}

}  // namespace
