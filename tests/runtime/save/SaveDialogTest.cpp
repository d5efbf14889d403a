// The save-data service as the game's save flow drives it: result codes, and the slot list dialog
// over a scripted slot list.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "LogCapture.h"
#include "SaveTestSupport.h"
#include "SlotFileWriter.h"
#include "TempStore.h"
#include "runtime/save/SaveDataService.h"
#include "runtime/save/SlotFile.h"
#include "runtime/window/LibWin.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The slot list the window framework will provide: answers the scripted row after `openFor` steps.
struct ScriptedList {
  // -1 stands for a list that is still open, -2 for a cancel, and 1 or more for a chosen row,
  // where row n is slot n - 1.
  static inline int32_t row = -1;
  static inline int openFor = 0;
  static inline int opened = 0;
  static inline int closed = 0;
  static inline bool lastIsSave = false;
  static bool open(bool isSave) {
    ++opened;
    lastIsSave = isSave;
    return true;
  }
  // The answer depends on how often it is asked: with `openFor` 2 and `row` 4, the first two calls
  // give -1 and the third gives 4. Further calls repeat the row.
  static int32_t step() { return openFor-- > 0 ? -1 : row; }
  static void close() { ++closed; }
};

// Puts the scripted list in as the service's slot list host for the length of one test. The list's
// state is static and outlives a test, so SetUp has to reset it, or one test's row and counts
// would show up in the next.
class SaveDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedList::row = -1;
    ScriptedList::openFor = 0;
    ScriptedList::opened = ScriptedList::closed = 0;
    SaveSlotListHost host;
    host.open = ScriptedList::open;
    host.step = ScriptedList::step;
    host.close = ScriptedList::close;
    saveSetSlotListHost(host);
  }
  // An empty host takes the scripted functions out again, so later tests in the same process do
  // not reach them.
  void TearDown() override { saveSetSlotListHost(SaveSlotListHost{}); }

  // Opens the dialog, steps it until the list ends and reads the result.
  SaveDialogResult run(int32_t displayType, int32_t row, SaveDialogSlotInfo* slotInfo) {
    ScriptedList::row = row;
    ScriptedList::openFor = 2;
    SaveDialogParam param;
    param.displayType = displayType;
    EXPECT_EQ(sceSaveDataDialogInit(&param), 0);
    int steps = 0;
    // Each saveDialogGetStatus call moves the list on by one step, so a list that stays open for
    // two steps ends on the third. The status is still 1 on that last call; the end shows in the
    // sub-status alone. The limit of 10 turns a dialog that does not end into a failed count
    // instead of a hang.
    while (saveDialogGetSubStatus() != 2 && steps < 10) {
      EXPECT_EQ(saveDialogGetStatus(), 1);
      ++steps;
    }
    EXPECT_EQ(steps, 3);
    SaveDialogResult result;
    // The caller's slot information is reached through this pointer, so it must be set before the
    // result is read.
    result.slotInfo = slotInfo;
    EXPECT_EQ(saveDialogGetResult(&result), 0);
    EXPECT_EQ(saveDialogTerm(), 0);
    return result;
  }

  qvtest::TempStore store_;
};

TEST_F(SaveDialog, SaveModeReportsTheChosenSlotOrACancel) {
  SaveDialogSlotInfo slotInfo;
  SaveDialogResult r = run(1, 1, &slotInfo);
  EXPECT_TRUE(ScriptedList::lastIsSave);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.button, 1);
  EXPECT_EQ(r.slot, 0);  // row 1 is slot 0: data0000.sav and data0000.savslot
  EXPECT_EQ(slotInfo.flag, 1);
  EXPECT_EQ(ScriptedList::closed, 1);

  r = run(1, -2, &slotInfo);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.button, 2);
  EXPECT_EQ(r.slot, -1);
}

TEST_F(SaveDialog, LoadModeHandsOverUsableSlotsOnly) {
  const Bytes image = qvtools::writeSequencedImage(1, 64);
  ASSERT_EQ(saveWriteSlotImage(3, savetest::infoWith("Harbour").data(), image.data(), image.size()),
            SaveWrite::Ok);
  const Bytes data = qvtools::writeSequencedImage(2, 64);
  Bytes broken = qvtools::writeSlotFile(savetest::infoWith("Cave"), data);
  // The bit is flipped after the digests were made: the file keeps its right size but no longer
  // matches them, so slot 4 is damaged rather than missing.
  broken[100] ^= 1;
  store_.put(savetest::slotName(4), std::string(broken.begin(), broken.end()));
  store_.put(savetest::dataName(4), std::string(data.begin(), data.end()));

  struct Case {
    int32_t row;
    int32_t result, button, flag;
    const char* subtitle;
  };
  // Result 0 with button 1 is a choice, result 1 with button 2 a cancel. A damaged slot comes back
  // as a cancel, while an empty one counts as chosen with flag 0, so a caller must look at the
  // flag before using the information.
  const Case cases[] = {
      {4, 0, 1, 1, "Harbour"},  // slot 3
      {5, 1, 2, 0, nullptr},    // slot 4: damaged
      {6, 0, 1, 0, nullptr},    // slot 5: empty, nothing to hand over
      {-2, 1, 2, 0, nullptr},   // cancelled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The 0xAB filling shows whether the dialog wrote into the buffer at all.
    Bytes info(kSlotInfoSize, 0xAB);
    SaveDialogSlotInfo slotInfo;
    slotInfo.info = info.data();
    const SaveDialogResult r = run(2, c.row, &slotInfo);
    EXPECT_FALSE(ScriptedList::lastIsSave);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.button, c.button);
    EXPECT_EQ(slotInfo.flag, c.flag);
    if (c.subtitle != nullptr) {
      EXPECT_EQ(slotInfoText(info.data(), SlotText::Subtitle), c.subtitle);
    } else {
      EXPECT_EQ(info[0], 0xAB);  // untouched
    }
  }
}

TEST_F(SaveDialog, WithoutASlotListTheDialogEndsCancelled) {
  saveSetSlotListHost(SaveSlotListHost{});
  qvtest::LogCapture log;
  SaveDialogParam param;
  param.displayType = 1;
  ASSERT_EQ(sceSaveDataDialogInit(&param), 0);
  EXPECT_EQ(saveDialogGetStatus(), 1);
  EXPECT_EQ(saveDialogGetSubStatus(), 2);
  SaveDialogResult result;
  saveDialogGetResult(&result);
  EXPECT_EQ(result.result, 1);
  EXPECT_EQ(result.slot, -1);
  EXPECT_TRUE(log.contains("no slot list", qv::LogLevel::Warn));
}

TEST_F(SaveDialog, QuittingEndsTheDialog) {
  ScriptedList::openFor = 1000;
  SaveDialogParam param;
  ASSERT_EQ(sceSaveDataDialogInit(&param), 0);
  saveDialogGetStatus();
  EXPECT_EQ(saveDialogGetSubStatus(), 1);
  libWinRequestQuit();
  // No status call comes between the request and this check, so the sub-status itself has to
  // notice the quit; the list would stay open for hundreds of steps more.
  EXPECT_EQ(saveDialogGetSubStatus(), 2);
  libWinSetAppParams(nullptr, nullptr, 0, 0, nullptr);
}

TEST(SaveService, CallsWithNothingToDoSucceed) {
  // The 7 here and the 5 below are there to be overwritten: both outputs must become 0, the second
  // one even though a save without a file fails.
  int32_t value = 7;
  EXPECT_EQ(sceAppUtilSystemParamGetInt(1, &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(saveSvcSlotCreate(0, nullptr, "savedata0"), 0);
  EXPECT_EQ(saveSvcSlotSetParam(0, nullptr, "savedata0"), 0);
  EXPECT_EQ(sceAppUtilSaveDataDataRemove(0, nullptr, 0, "savedata0"), 0);
  EXPECT_EQ(saveSvcFinish(), 0);
  EXPECT_EQ(saveSvcShutdown(), 0);
  uint64_t required = 5;
  EXPECT_EQ(saveSvcDataSave(nullptr, nullptr, 0, "savedata0", &required), kSaveErrWriteFailed);
  EXPECT_EQ(required, 0u);
}

}  // namespace
