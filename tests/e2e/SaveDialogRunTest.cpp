// The save slot list in the running program (--save-dialog) with scripted pad input: three rows down
// and decide saves the game to slot 3 in the store folder; the files read back as a usable slot, and
// a second run loads from the row the cursor starts on (the latest save).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2eRun.h"
#include "TempStore.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"

namespace {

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
  const qvtest::E2eRun saved = run("save", "# rows 1 -> 4, then decide\n10 Down\n14 Down\n18 Down\n24 Circle\n",
                                   "save dialog preview: slot 3 saved");
  ASSERT_EQ(saved.status, 0) << saved.err;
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

}  // namespace
