// The save and load slot list over real slot files in a fresh store: where the cursor starts, what a
// row and the detail box show, saving, loading, the overwrite question, the remembered row, and the
// save service driving the list to a cancel.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../runtime/save/SaveTestSupport.h"
#include "../UiFixture.h"
#include "FakePad.h"
#include "TempStore.h"
#include "runtime/pad/Pad.h"
#include "runtime/save/SaveDataService.h"
#include "runtime/save/SaveSlots.h"
#include "sources/ctrl/Controller/CtrlMouseState.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiSaveDialog.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

std::vector<int32_t>& saveDialogUiSounds() {
  static std::vector<int32_t> played;
  return played;
}
int32_t saveDialogUiRecordSound(int32_t id, int32_t) {
  saveDialogUiSounds().push_back(id);
  return 0;
}

class SaveDialogUi : public ::testing::Test {
 protected:
  void SetUp() override {
    mouseState() = MouseState();
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    ASSERT_TRUE(padInit(0, 32));
    wndSetSoundHook(saveDialogUiRecordSound);
    saveDialogUiSounds().clear();
    saveDialogUiForgetChoice();
  }
  void TearDown() override {
    saveDialogUiClose();
    saveSetSlotListHost(SaveSlotListHost{});
    saveDialogUiForgetChoice();
    wndDestroyAll();
    system_.reset();
    padTerm();
  }

  // Slot s saved at the given date (noon), with the place as its subtitle.
  void saveAt(int32_t slot, int year, int month, int day, const std::string& place = "Harbour") {
    savetest::FixedLocalTime clock(year, month, day, 12, 0, 0);
    const std::vector<uint8_t> image(64, static_cast<uint8_t>(slot));
    ASSERT_EQ(saveWriteSlotImage(slot, savetest::infoWith(place).data(), image.data(), image.size()), SaveWrite::Ok);
  }

  // One game frame: the pad, the window tick, the dialog's step, the window update and draw.
  int32_t frame() {
    padUpdateAll(60.0f, 0);
    wndTickAll();
    const int32_t row = saveDialogUiStep();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return row;
  }
  // A frame with the buttons newly pressed, then frames until the dialog is steady again; the step's
  // answer in the pressed frame, or the first answer other than "open" after it.
  int32_t press(uint32_t buttons) {
    pad_.setButtons(buttons);
    int32_t row = frame();
    pad_.setButtons(0);
    for (int i = 0; i < 20; ++i) {
      const int32_t later = frame();
      if (row == kSaveDialogRowOpen) row = later;
    }
    return row;
  }
  bool open(bool isSave) {
    if (!saveDialogUiOpen(isSave)) return false;
    for (int i = 0; i < 30; ++i) frame();  // the windows finish opening
    return true;
  }
  static int32_t cursorRow() { return wndListGetSelection(saveDialogUiListWindow()); }
  static void moveTo(int32_t row) { wndListSetIndex(saveDialogUiListWindow(), row - 1); }
  static std::string rowText(int32_t row) {
    char buf[256] = "";
    saveDialogUiComposeRow(buf, sizeof buf, row);
    return buf;
  }
  static std::string detailText() {
    const WndObject* detail = saveDialogUiDetailWindow();
    return detail != nullptr && detail->head.text != nullptr ? detail->head.text : "";
  }

  qvtest::TempStore store_;
  qvtest::FakePad pad_;
  std::unique_ptr<uitest::WindowSystem> system_;
};

TEST_F(SaveDialogUi, TheCursorStartsOnTheLatestSave) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> saves;  // slot, year, month, day
    int32_t wantRow;
  };
  const Case cases[] = {
      {"1 May beats 30 April", {{3, 2026, 5, 1}, {10, 2026, 4, 30}}, 4},
      {"a later year beats an earlier month", {{0, 2025, 12, 31}, {20, 2026, 1, 1}}, 21},
      {"only a strictly later save replaces an earlier slot", {{5, 2026, 3, 3}, {8, 2026, 3, 3}}, 6},
      {"no saves", {}, 1},
  };
  for (const Case& c : cases) {
    for (int32_t slot = 0; slot < kSaveSlotCount; ++slot) {
      std::remove(store_.file(savetest::dataName(slot)).c_str());
      std::remove(store_.file(savetest::slotName(slot)).c_str());
    }
    for (const auto& s : c.saves) saveAt(s[0], s[1], s[2], s[3]);
    ASSERT_TRUE(open(true)) << c.what;
    EXPECT_EQ(cursorRow(), c.wantRow) << c.what;
    saveDialogUiClose();
  }
}

// The title, the list and the details wear the game's window art, not the flat built-in boxes.
TEST_F(SaveDialogUi, ItsWindowsWearTheGamesWindowArt) {
  ASSERT_TRUE(open(false));
  for (const WndObject* win : {saveDialogUiTitleWindow(), saveDialogUiListWindow(), saveDialogUiDetailWindow()}) {
    ASSERT_NE(win, nullptr);
    EXPECT_GE(wndGetFrameType(win), 4) << wndGetName(win);
  }
  saveDialogUiClose();
}

TEST_F(SaveDialogUi, RowsShowTheSaveDateAndADamagedOrMissingSlotShowsNone) {
  saveAt(1, 2026, 5, 1, "Old Mill");
  saveAt(2, 2026, 4, 30);
  std::string data = store_.get(savetest::dataName(2));
  data[10] ^= 0x40;  // the data file no longer matches its digest
  store_.put(savetest::dataName(2), data);

  ASSERT_TRUE(open(false));
  EXPECT_EQ(rowText(2), "#FontPos[0,@]FILE 02   2026/05/01");
  EXPECT_EQ(rowText(3), "#FontPos[0,@]FILE 03   NONE");
  EXPECT_EQ(rowText(50), "#FontPos[0,@]FILE 50   NONE");
  EXPECT_EQ(rowText(51), "");

  EXPECT_EQ(cursorRow(), 2) << "the damaged slot is not a candidate for the start";
  frame();
  EXPECT_EQ(detailText(), "Old Mill\n");
  moveTo(3);
  frame();
  EXPECT_EQ(detailText(), "NONE");
  EXPECT_EQ(press(kPadFaceRight), kSaveDialogRowOpen) << "a damaged slot cannot be loaded";
  EXPECT_TRUE(saveDialogUiSounds().empty());
  moveTo(2);
  EXPECT_EQ(press(kPadFaceRight), 2);
  EXPECT_EQ(saveDialogUiSounds(), std::vector<int32_t>{1});
}

TEST_F(SaveDialogUi, SavingOntoAnEmptySlotChoosesItAndTheRowIsRememberedAfterClosing) {
  saveAt(0, 2026, 6, 1);
  ASSERT_TRUE(open(true));
  moveTo(7);
  EXPECT_EQ(press(kPadFaceRight), 7);
  EXPECT_EQ(saveDialogUiLastChoice(), 7);
  saveDialogUiClose();
  EXPECT_EQ(saveDialogUiStep(), kSaveDialogRowCancelled) << "a closed dialog never keeps a caller waiting";

  ASSERT_TRUE(open(true));
  EXPECT_EQ(cursorRow(), 7) << "the remembered row wins over the latest save";
  EXPECT_EQ(press(kPadFaceBottom), kSaveDialogRowCancelled);
  EXPECT_EQ(saveDialogUiSounds(), (std::vector<int32_t>{1, 2}));
}

TEST_F(SaveDialogUi, ItsKeyGuideShowsDecideAndCancelAndGoesWithIt) {
  ASSERT_TRUE(open(false));
  WndObject* guide = saveDialogUiKeyGuide();
  ASSERT_NE(guide, nullptr);
  EXPECT_STREQ(wndGetName(guide), "ifKeyAssign");
  EXPECT_EQ(ctrlKeyGuideCount(), 2) << "decide and cancel answer clicks";
  saveDialogUiClose();
  EXPECT_EQ(saveDialogUiKeyGuide(), nullptr);
  EXPECT_EQ(ctrlKeyGuideCount(), 0) << "nothing clickable stays behind";
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FALSE(wndIsAlive(guide));
}

TEST_F(SaveDialogUi, SavingOverASaveAsksFirst) {
  saveAt(4, 2026, 6, 1);
  ASSERT_TRUE(open(true));
  ASSERT_EQ(cursorRow(), 5);
  EXPECT_EQ(press(kPadFaceRight), kSaveDialogRowOpen);
  EXPECT_TRUE(uiSaveConfirmIsOpen());
  EXPECT_EQ(press(kPadDown), kSaveDialogRowOpen) << "the list does not move under the question";
  EXPECT_EQ(cursorRow(), 5);

  // No (the second answer): the list stays open and nothing is chosen.
  EXPECT_EQ(press(kPadFaceRight), kSaveDialogRowOpen);
  EXPECT_FALSE(uiSaveConfirmIsOpen());
  EXPECT_EQ(saveDialogUiLastChoice(), -1);
  // Backing out of the question is a no as well.
  EXPECT_EQ(press(kPadFaceRight), kSaveDialogRowOpen);
  EXPECT_EQ(press(kPadFaceBottom), kSaveDialogRowOpen);
  EXPECT_FALSE(uiSaveConfirmIsOpen());
  EXPECT_TRUE(saveDialogUiIsOpen());
  // Yes: the row is chosen.
  EXPECT_EQ(press(kPadFaceRight), kSaveDialogRowOpen);
  EXPECT_EQ(press(kPadFaceRight), 5);
  EXPECT_EQ(saveDialogUiLastChoice(), 5);
  // The question's own cursor move sounds too (3).
  EXPECT_EQ(saveDialogUiSounds(), (std::vector<int32_t>{1, 3, 2, 1, 2, 1, 1}));
}

TEST_F(SaveDialogUi, LoadingIgnoresEmptyRowsAndLeftOrRightOnlySounds) {
  saveAt(9, 2026, 6, 1);
  ASSERT_TRUE(open(false));
  moveTo(1);
  EXPECT_EQ(press(kPadFaceRight), kSaveDialogRowOpen);
  EXPECT_EQ(press(kPadRight), kSaveDialogRowOpen);
  EXPECT_EQ(cursorRow(), 1);
  EXPECT_EQ(saveDialogUiSounds(), std::vector<int32_t>{3});
  moveTo(10);
  EXPECT_EQ(press(kPadFaceRight), 10);
}

TEST_F(SaveDialogUi, TheSaveServiceDrivesTheListToACancel) {
  saveDialogUiRegister();
  SaveDialogParam param;
  param.displayType = 1;
  ASSERT_EQ(sceSaveDataDialogInit(&param), 0);
  ASSERT_TRUE(saveDialogUiIsOpen());
  const WndObject* title = saveDialogUiTitleWindow();
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->head.text, "SAVE");

  int frames = 0;
  while (saveDialogGetSubStatus() != 2 && frames < 60) {
    pad_.setButtons(frames == 30 ? kPadFaceBottom : 0);
    padUpdateAll(60.0f, 0);
    wndTickAll();
    EXPECT_EQ(saveDialogGetStatus(), 1);
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    ++frames;
  }
  EXPECT_EQ(frames, 31);
  SaveDialogResult result;
  ASSERT_EQ(saveDialogGetResult(&result), 0);
  EXPECT_EQ(result.result, 1);
  EXPECT_EQ(result.button, 2);
  EXPECT_EQ(result.slot, -1);
  EXPECT_EQ(saveDialogTerm(), 0);
  EXPECT_FALSE(saveDialogUiIsOpen());
}

// A failed save or load is said on screen, and the message stays until the player closes it with
// decide or cancel.
TEST_F(SaveDialogUi, AFailureMessageStaysUntilThePlayerClosesIt) {
  struct Case {
    bool isSave;
    int32_t code;
    const char* says;
    uint32_t closeWith;
  };
  const Case cases[] = {
      {true, kSaveErrNoSpace, "There is not enough free space. The game was not saved.\nThe save needs 879460 bytes",
       padDecideMask},
      {true, kSaveErrWriteFailed, "The game could not be saved (error 0x80010009).", padCancelMask},
      {false, kSaveErrSlotNotFound, "The save could not be loaded (error 0x80100641).", padDecideMask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    char text[256];
    uiSaveFailureText(c.isSave, c.code, 879460, text, sizeof text);
    EXPECT_EQ(std::string(text).rfind(c.says, 0), 0u) << text;
    ASSERT_TRUE(uiSaveMessageOpen(text));
    const auto* shown = static_cast<const AnswerCheckData*>(uiCommonData(uiSaveMessageWindow()));
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->text, text);
    auto messageFrame = [] {
      padUpdateAll(60.0f, 0);
      wndTickAll();
      const int32_t state = uiSaveMessagePoll();
      wndUpdateAll(60.0f);
      wndDrawAll(60.0f);
      return state;
    };
    for (int i = 0; i < 60; ++i) ASSERT_EQ(messageFrame(), 1) << "nothing closes it but the player";
    pad_.setButtons(c.closeWith);
    EXPECT_EQ(messageFrame(), 2);
    pad_.setButtons(0);
    EXPECT_FALSE(uiSaveMessageIsOpen());
    EXPECT_EQ(messageFrame(), 0);
  }
}

}  // namespace
