// The save slot list in the running program (--save-dialog) with scripted pad input: three rows down
// and decide saves the game to slot 3 in the store folder; the files read back as a usable slot, and
// a second run loads from the row the cursor starts on (the latest save). A save to a full store keeps
// the old save and tells the player on screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "GoldenPicture.h"
#include "NewGameRun.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "SampleProgram.h"
#include "SaveImageWriter.h"
#include "StandInArt.h"
#include "TempDir.h"
#include "TempStore.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"

namespace {

using qvtest::quoted;
using qvtest::readWholeFile;

// The runs share one folder: the same sample data and store.
class SaveDialogRun : public ::testing::Test {
 protected:
  // The slot list in `mode`; the script's buttons count from the frame after it opens, and the run
  // ends once `end` is logged.
  qvtest::E2eRun run(const std::string& mode, const std::string& buttons, const std::string& end) {
    qvtest::E2eSpec spec;
    spec.args = " --save-dialog " + mode;
    spec.frameLimit = 2000;
    const std::string opened = mode == "save" ? "saving" : "loading";
    spec.script = "wait save dialog preview: the slot list is open for " + opened + "\n" + buttons + "wait " + end +
                  "\n0 quit\n";
    return qvtest::runProgramIn(own_.folder("run"), spec);
  }
  std::string store() const { return own_.folder("run") + "/store"; }
  qvtest::E2eOwnRun own_;
};

TEST_F(SaveDialogRun, ScriptedButtonsSaveToSlot3AndTheSlotReadsBack) {
  const qvtest::E2eRun saved =
      run("save", "# rows 1 -> 4, then decide\n5 shot @/opening.png\n10 Down\n14 Down\n18 Down\n20 shot @/open.png\n"
                  "24 Circle\n",
          "save dialog preview: slot 3 saved");
  ASSERT_EQ(saved.status, 0) << saved.err;
  // The windows' words open with them: five frames in, while the frames still fade in, the title and
  // the rows already read.
  {
    qvtest::PngImage opening;
    ASSERT_TRUE(qvtest::readPng(saved.file("opening.png"), opening));
    const auto light = [&opening](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
      size_t n = 0;
      for (uint32_t y = y0 * opening.height / 544; y < y1 * opening.height / 544; ++y)
        for (uint32_t x = x0 * opening.width / 960; x < x1 * opening.width / 960; ++x) {
          const uint8_t* px = &opening.rgba[(static_cast<size_t>(y) * opening.width + x) * 4];
          n += std::min({px[0], px[1], px[2]}) > 120 ? 1 : 0;
        }
      return n;
    };
    EXPECT_GT(light(420, 20, 540, 50), 20u) << "SAVE";
    EXPECT_GT(light(225, 80, 400, 330), 200u) << "the rows";
  }
  // The list wears its window art from its first frames, as in the game's own flow: its dark blue
  // body fills the rows' right half (below the cursor's row), not the bare screen.
  {
    qvtest::PngImage open;
    ASSERT_TRUE(qvtest::readPng(saved.file("open.png"), open));
    const qvtest::DominantColour body = qvtest::dominantColour(open, 600, 200, 720, 330, 12);
    EXPECT_GT(body.rgb[2], body.rgb[0] + 20) << int{body.rgb[0]} << " " << int{body.rgb[1]} << " " << int{body.rgb[2]};
    EXPECT_GT(body.share, 0.9);
    // The 50 slots scroll: the bar at the list's right (x 734 to 744) shows its thumb, a light knob over
    // the first fifth of its track, and the dark track below it.
    const auto lightKnob = [](const uint8_t* c) { return std::min({c[0], c[1], c[2]}) > 150; };
    const size_t knobBox = qvtest::pixelsWhere(open, 737, 90, 741, 125, [](const uint8_t*) { return true; });
    EXPECT_GT(qvtest::pixelsWhere(open, 737, 90, 741, 125, lightKnob), knobBox * 8 / 10) << "the scroll bar's thumb";
    EXPECT_EQ(qvtest::pixelsWhere(open, 737, 200, 741, 300, lightKnob), 0u) << "the track below the thumb";
  }
  const size_t opened = saved.err.find("save dialog preview: the slot list is open for saving");
  const size_t done = saved.err.find("save dialog preview: slot 3 saved (data0003.sav, 878576 bytes)");
  ASSERT_NE(opened, std::string::npos) << saved.err;
  ASSERT_NE(done, std::string::npos) << saved.err;
  EXPECT_LT(opened, done);

  const std::string data = readWholeFile(store() + "/data0003.sav");
  const std::string slot = readWholeFile(store() + "/data0003.savslot");
  EXPECT_EQ(data.size(), 878576u);
  ASSERT_EQ(slot.size(), kSlotFileSize);
  for (const char* other : {"/data0000.sav", "/data0002.savslot", "/data0004.sav"})
    EXPECT_TRUE(readWholeFile(store() + other).empty()) << other;

  // Read back through the save service from a store of our own holding the two files.
  {
    qvtest::TempStore check;
    check.put("data0003.sav", data);
    check.put("data0003.savslot", slot);
    uint8_t info[kSlotInfoSize];
    std::vector<uint8_t> image;
    ASSERT_EQ(saveLoadSlot(3, info, image), SlotState::Usable);
    EXPECT_EQ(std::string(image.begin(), image.end()), data);
    EXPECT_EQ(slotInfoText(info, SlotText::Title), "quorvale");
    EXPECT_GE(slotInfoSaveTime(info).year, 2024);
  }

  // The next run starts on the latest save, row 4, and loads it on decide.
  const qvtest::E2eRun loaded = run("load", "14 Circle\n", "save dialog preview: slot 3 loaded");
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_NE(loaded.err.find("save dialog preview: slot 3 loaded (878576 bytes)"), std::string::npos) << loaded.err;
}

TEST_F(SaveDialogRun, CancelSavesNothingAndAnUnknownModeIsRefused) {
  const qvtest::E2eRun cancelled = run("save", "10 Cross\n", "save dialog preview: cancelled");
  ASSERT_EQ(cancelled.status, 0) << cancelled.err;
  EXPECT_NE(cancelled.err.find("save dialog preview: cancelled (result 1, button 2, slot -1)"), std::string::npos)
      << cancelled.err;
  EXPECT_TRUE(readWholeFile(store() + "/data0000.savslot").empty());

  const qvtest::E2eRun bad = run("delete", "", "never");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--save-dialog takes save or load, not \"delete\""), std::string::npos) << bad.err;
}

// Bright pixels (text) in rows [y0, y1) of a picture.
size_t brightPixels(const qvtest::PngImage& p, uint32_t y0, uint32_t y1) {
  size_t n = 0;
  for (uint32_t y = y0; y < y1 && y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      n += px[0] > 160 && px[1] > 160 && px[2] > 160;
    }
  return n;
}

// The store is a small file system of its own (a tmpfs mounted in a user and mount namespace of the
// run's shell) that holds one save but has no room for a second copy: saving over the save fails for
// want of space, the old save stays byte for byte, and the player sees why on screen.
class SaveDialogFullStore : public qvtest::SampleDataTest {
 protected:
  std::string store() const { return dir_.file("store"); }
};

TEST_F(SaveDialogFullStore, ASaveToAFullStoreKeepsTheOldSaveAndSaysSoOnScreen) {
  const std::string probe = dir_.file("probe");
  const qvtest::ToolResult can = qvtest::runCommand(
      "mkdir -p " + quoted(probe) + " && unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs \"$1\"' sh " +
          quoted(probe),
      dir_, "probe");
  if (can.status != 0) GTEST_SKIP() << "a tmpfs cannot be mounted here (unshare -rm, mount): " << can.err;

  qvtools::SaveImageSpec spec;
  spec.title = "Wanderer";
  const std::vector<uint8_t> image = qvtools::writeSaveImage(spec);
  std::ofstream(dir_.file("old.img"), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // The cursor starts on the only save; decide asks before saving over it, and decide again says yes.
  std::ofstream(dir_.file("keys.txt")) << "wait save dialog preview: the slot list is open for saving\n10 Circle\n"
                                          "wait save dialog: asks before saving over a save\n"
                                          "10 Circle\n20 Circle\n30 Circle\n40 Circle\n50 Circle\n60 Circle\n"
                                          "wait save dialog: shows\n60 quit\n";
  const std::string full = store();
  const std::string script =
      "set -e\nmkdir -p " + quoted(full) + "\nmount -t tmpfs -o size=1200k tmpfs " + quoted(full) + "\n" +
      quoted(QV_QVTOOL_PATH) + " save put " + quoted(full) + " 3 " + quoted(dir_.file("old.img")) + "\n" +
      "cp " + quoted(full + "/data0003.sav") + " " + quoted(dir_.file("old.sav")) + "\ncp " +
      quoted(full + "/data0003.savslot") + " " + quoted(dir_.file("old.savslot")) + "\n" +
      "status=0\n" + qvtest::headlessProgram() + " --frames 3000 --data " + quoted(data()) + " --store " + quoted(full) +
      " --log-file " + quoted(dir_.file("full.log")) + " --input " + quoted(dir_.file("keys.txt")) +
      " --save-dialog save --screenshot " + quoted(dir_.file("full.png")) + " 2>" + quoted(dir_.file("program.err")) +
      " || status=$?\n" + "cp " + quoted(full + "/data0003.sav") + " " + quoted(dir_.file("after.sav")) + "\ncp " +
      quoted(full + "/data0003.savslot") + " " + quoted(dir_.file("after.savslot")) + "\nls -a " + quoted(full) +
      "\nexit $status\n";
  std::ofstream(dir_.file("full.sh")) << script;
  const qvtest::ToolResult r = qvtest::runCommand("unshare -rm bash " + quoted(dir_.file("full.sh")), dir_, "full");
  const std::string log = readWholeFile(dir_.file("full.log"));
  ASSERT_EQ(r.status, 0) << r.err << readWholeFile(dir_.file("program.err"));

  EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
  EXPECT_NE(log.find("save dialog: shows \"There is not enough free space. The game was not saved."),
            std::string::npos)
      << log;
  EXPECT_EQ(readWholeFile(dir_.file("after.sav")), readWholeFile(dir_.file("old.sav")));
  EXPECT_EQ(readWholeFile(dir_.file("after.savslot")), readWholeFile(dir_.file("old.savslot")));
  EXPECT_EQ(readWholeFile(dir_.file("old.sav")).size(), 878576u);
  EXPECT_EQ(r.out.find(".new"), std::string::npos) << "no pending file is left: " << r.out;

  // The message is what the last frame shows: text across the middle of the screen, nothing above.
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(dir_.file("full.png"), picture));
  const uint32_t h = picture.height;
  EXPECT_GT(brightPixels(picture, h * 2 / 5, h * 3 / 5), 500u);
  EXPECT_EQ(brightPixels(picture, 0, h / 3), 0u);
}

}  // namespace

namespace {

// Share of the pixels in a box of the 960 x 544 screen that pass `is`.
template <typename Is>
double shareOf(const qvtest::PngImage& img, int x0, int y0, int x1, int y1, Is is) {
  size_t hit = 0, all = 0;
  for (int y = y0 * static_cast<int>(img.height) / 544; y < y1 * static_cast<int>(img.height) / 544; ++y)
    for (int x = x0 * static_cast<int>(img.width) / 960; x < x1 * static_cast<int>(img.width) / 960; ++x, ++all)
      hit += is(&img.rgba[(static_cast<size_t>(y) * img.width + static_cast<size_t>(x)) * 4]) ? 1 : 0;
  return all == 0 ? 0.0 : static_cast<double>(hit) / static_cast<double>(all);
}

// Down on the camp menu's command wheel from command `from` to `to`, then decide.
std::string wheelTo(int from, int to) {
  std::string s;
  for (int c = from + 1, first = 60; c <= to; ++c, first = 30)
    s += std::to_string(first) + " Down\nwait main menu: cursor on command " + std::to_string(c) + "\n";
  return s + "30 Circle\nwait main menu: command " + std::to_string(to) + "\n";
}

// Through the game's own flow: a new game to the world base, the camp menu's save into the first file,
// then a second save onto the same file, which asks first; its first answer saves over the file.
TEST(SaveOverRun, SavingOverAFileAsksItsQuestionAndItsFirstAnswerSaves) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --seed 7";
  spec.smallWindow = false;  // the pictures are looked at
  spec.frameLimit = 8000;
  spec.script = qvtest::newGameInput(qvtest::openingEventInput() +
                                     "wait world base: world base ready\n60 Triangle\n"
                                     "wait main menu: cursor on command 1\n" + wheelTo(1, 5) +
                                     "30 shot @/system.png\n60 Circle\nwait save: the slot list is open for saving\n"
                                     "60 Circle\nwait main menu: save ended\n"
                                     "60 Circle\nwait save: the slot list is open for saving\n60 Circle\n"
                                     "wait save dialog: asks before saving over a save\n30 shot @/question.png\n60 Circle\n"
                                     "wait main menu: save ended\n30 quit\n");
  const qvtest::E2eRun r = own.run("over", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;
  const size_t first = r.err.find("save: slot 0 saved");
  const size_t asked = r.err.find("save dialog: asks before saving over a save");
  ASSERT_NE(first, std::string::npos) << r.err;
  ASSERT_NE(asked, std::string::npos) << r.err;
  EXPECT_LT(first, asked);
  EXPECT_NE(r.err.find("save: slot 0 saved", asked), std::string::npos) << "the first answer saves over the file";
  EXPECT_FALSE(readWholeFile(r.store() + "/data0000.sav").empty());
  // The question's text is the dialog's top line, light letters on its dark ground.
  {
    qvtest::PngImage img;
    ASSERT_TRUE(qvtest::readPng(r.file("question.png"), img));
    const auto light = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    EXPECT_GT(shareOf(img, 390, 232, 570, 247, light), 0.04) << "the question's text";
  }
  // The menu's name plate: its cyan mark stands left of the name, which starts at x 38.
  {
    qvtest::PngImage img;
    ASSERT_TRUE(qvtest::readPng(r.file("system.png"), img));
    const auto cyan = [](const uint8_t* p) { return p[0] < 120 && p[1] > 150 && p[2] > 150; };
    EXPECT_GT(shareOf(img, 6, 12, 30, 38, cyan), 0.08) << "the name mark";
    EXPECT_LT(shareOf(img, 31, 12, 38, 38, cyan), 0.01) << "nothing of the mark where the name starts";
  }
}

}  // namespace
