// The archive's wheel over a small museum table: cancel leaves at once, the sound test runs under the
// frame's title 19 and the wheel comes back on its command, a screen that cannot open is refused
// instead of being waited for; the class change opens the equipment screen in mode 3 for the first
// party member and gives the camera and lights back.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../ui/common/MenuFixture.h"
#include "../menu/PreviewTestWorld.h"
#include "database/state/DbUnlocks.h"
#include "game/core/GameCore.h"
#include "game/library/ArchiveMain.h"
#include "game/menu/MenuEquip.h"
#include "game/world/SlgBase.h"
#include "runtime/memory/MlMemory.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiBgWindow.h"
#include "ui/common/UiMenuCommand.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiUnderExp.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

// Opens the archive over three museum tracks and its help texts, and drives it frame by frame with
// the pad. Each frame also asks the archive whether it is still open, and open_ keeps the answer.
// Tests move the wheel with tap(), let it settle with run(), and then look at the archive's state,
// its wheel, its child screen and its frame.
class ArchiveTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    std::vector<qvtools::DbRecordDraft> tracks;
    for (int32_t t = 1; t <= 3; ++t) tracks.push_back(qvtools::dbDraft(kDbMuseum).set("flag", t).setText("text", "Track"));
    records(kDbMuseum, tracks);
    strings(kDbStrSystemHelp, {{24, "Replay events"}, {25, "See pictures"}, {26, "Hear music"}});
    bindTables();
    savedInput_ = wndGetDefaultInput();
    // Windows that use the default input see no buttons, so a tap() reaches only code that gets
    // its keys another way. The former callback is put back in TearDown, because it is global.
    wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
    win_ = ArchiveMainWindow();
    ASSERT_NE(win_, nullptr);
  }
  void TearDown() override {
    ArchiveMainWindowClose(win_);
    wndSetDefaultInput(savedInput_);
    MenuTest::TearDown();
  }
  // Once the archive has answered that it is closed it is not asked again, so open_ stays false
  // however many frames follow.
  void poll() {
    if (open_) open_ = ArchiveMainWindowIsOpen(win_);
  }
  void run(int32_t n) {
    for (int32_t i = 0; i < n; ++i) frame([&] { poll(); });
  }
  // One frame with the buttons down and one with them up, so that two taps of the same key count
  // as two presses.
  void tap(uint32_t buttons) {
    pad_.setButtons(buttons);
    run(1);
    pad_.setButtons(0);
    run(1);
  }
  const MenuCommandResource* wheel() const { return uiMenuCommandGetResource(archiveMainGetWheel(win_)); }

  WndInputFn savedInput_ = nullptr;
  WndObject* win_ = nullptr;
  bool open_ = true;
};

TEST_F(ArchiveTest, CancelOnTheWheelPlaysTwoAtOnceAndFinishesOnTheNextFrame) {
  // The opening needs some frames; state 2 is the wheel ready for keys, and the tests wait for it
  // before the first press.
  run(30);
  ASSERT_EQ(archiveMainGetState(win_), 2);
  ASSERT_NE(wheel(), nullptr);
  EXPECT_EQ(wheel()->count, 3);
  EXPECT_EQ(uiMenuCommandGetCurrent(archiveMainGetWheel(win_)), kArchiveCmdEventViewer);
  EXPECT_EQ(uiMenuFrameGetTitle(archiveMainGetFrame(win_)), 16);
  // Cancel and decide go down in the same frame. The sound and state 3 show that cancel won; the
  // archive still reports itself open in this frame and lets go of its wheel and frame in the
  // next.
  pad_.setButtons(padCancelMask | padDecideMask);
  run(1);
  EXPECT_EQ(menutest::sounds().back(), 2);
  EXPECT_EQ(archiveMainGetState(win_), 3) << "cancel is read before the wheel";
  EXPECT_TRUE(open_);
  pad_.setButtons(0);
  run(1);
  EXPECT_FALSE(open_);
  EXPECT_EQ(archiveMainGetWheel(win_), nullptr);
  EXPECT_EQ(archiveMainGetFrame(win_), nullptr);
}

// Goes there and back: two steps down to the sound test, decide, then cancel. While the child runs
// its state is 1 and the wheel does not exist; once it has closed the state is -1 and a new wheel
// must stand on the command that was chosen, not on the first one.
TEST_F(ArchiveTest, TheSoundTestRunsUnderTitle19AndTheWheelReturnsOnItsCommand) {
  run(30);
  tap(kPadDown);
  // The wheel needs these frames to finish its turn before the next tap.
  run(15);
  tap(kPadDown);
  run(15);
  ASSERT_EQ(uiMenuCommandGetCurrent(archiveMainGetWheel(win_)), kArchiveCmdSoundTest);
  tap(padDecideMask);
  EXPECT_EQ(archiveMainGetLastCommand(win_), kArchiveCmdSoundTest);
  EXPECT_EQ(archiveMainGetChildState(win_), 1);
  ASSERT_NE(archiveMainGetChild(win_), nullptr);
  EXPECT_EQ(archiveMainGetWheel(win_), nullptr) << "the wheel closes while a screen runs";
  EXPECT_EQ(uiMenuFrameGetTitle(archiveMainGetFrame(win_)), 19);
  run(10);
  tap(padCancelMask);
  run(2);
  EXPECT_EQ(archiveMainGetChildState(win_), -1) << "back on the wheel";
  EXPECT_EQ(archiveMainGetChild(win_), nullptr);
  run(30);
  EXPECT_TRUE(open_);
  EXPECT_EQ(archiveMainGetState(win_), 2);
  ASSERT_NE(wheel(), nullptr);
  EXPECT_EQ(uiMenuCommandGetCurrent(archiveMainGetWheel(win_)), kArchiveCmdSoundTest);
  EXPECT_EQ(wheel()->fromTop, 0) << "reopened without the first opening's direction";
  EXPECT_EQ(uiMenuFrameGetTitle(archiveMainGetFrame(win_)), 16);
}

// The text the help bar under the wheel shows.
std::string helpBarText(WndObject* bar) {
  WndObject* text = uiUnderExpGetMessageWindow(bar);
  if (text == nullptr) return "<no text window>";
  std::vector<char> markup(kWndMarkupSize, '\0');
  // The window writes its text into the buffer whose address travels as the last argument. The
  // buffer is zeroed first, so it reads as an empty string if nothing is written.
  wndSendMessage(text, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
  return markup.data();
}

TEST_F(ArchiveTest, TheHelpBarSaysWhatTheCommandUnderTheCursorOpens) {
  run(30);
  ASSERT_EQ(archiveMainGetState(win_), 2);
  WndObject* bar = archiveMainGetHelpBar(win_);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(helpBarText(bar), "Replay events");
  tap(kPadDown);
  run(15);
  ASSERT_EQ(uiMenuCommandGetCurrent(archiveMainGetWheel(win_)), kArchiveCmdGallery);
  EXPECT_EQ(helpBarText(bar), "See pictures");
  tap(kPadDown);
  run(15);
  EXPECT_EQ(helpBarText(bar), "Hear music");
}

// The place in the window order, or -1 if the window is not in it. The backdrop test takes a lower
// index as lying further down.
int32_t windowIndex(const WndObject* win) {
  for (int32_t i = 0; i < wndCountWindows(); ++i)
    if (wndGetWindowAt(i) == win) return i;
  return -1;
}

// The picture number of a backdrop window; -1 for any other window.
int32_t backdropNumber(const WndObject* win) {
  // The name is checked before the cast, since the user data has this type only for backdrop
  // windows.
  if (win == nullptr || std::strcmp(wndGetName(win), "UiBgWindow") != 0) return -1;
  const auto* bg = static_cast<const UiBgWindowData*>(wndGetUserData(win));
  return bg != nullptr ? bg->background : -1;
}

// The event viewer and the sound test each stand in a room of their own, laid right over the study and
// under the banner; the gallery keeps the study. Leaving the screen takes its room away again.
TEST_F(ArchiveTest, TheEventViewerAndTheSoundTestShowTheirOwnBackdropsOverTheStudy) {
  struct Case {
    int32_t downs, command, backdrop;
  };
  run(30);
  // `downs` counts the taps from the top of the wheel. The gallery has no room of its own, so its
  // background is null, which backdropNumber() also turns into -1.
  for (const Case c : {Case{0, kArchiveCmdEventViewer, 7}, Case{1, kArchiveCmdGallery, -1}, Case{2, kArchiveCmdSoundTest, 6}}) {
    SCOPED_TRACE(c.command);
    for (int32_t i = 0; i < c.downs; ++i) {
      tap(kPadDown);
      run(15);
    }
    ASSERT_EQ(uiMenuCommandGetCurrent(archiveMainGetWheel(win_)), c.command);
    tap(padDecideMask);
    run(10);
    ASSERT_EQ(archiveMainGetChildState(win_), 1);
    const WndObject* room = archiveMainGetScreenBackground(win_);
    EXPECT_EQ(backdropNumber(room), c.backdrop);
    if (room != nullptr) {
      const int32_t study = windowIndex(room) - 1;
      ASSERT_GE(study, 0);
      EXPECT_EQ(backdropNumber(wndGetWindowAt(study)), 8) << "right over the archive's own";
      EXPECT_LT(windowIndex(room), windowIndex(archiveMainGetFrame(win_))) << "under the banner";
    }
    // A screen may take more than one cancel to leave, so it is tapped until the child is gone,
    // ten times at most.
    for (int32_t i = 0; i < 10 && archiveMainGetChildState(win_) != -1; ++i) tap(padCancelMask);
    run(60);
    ASSERT_EQ(archiveMainGetState(win_), 2);
    EXPECT_EQ(archiveMainGetScreenBackground(win_), nullptr);
    // Looks through all windows, not just the archive's pointer, because a room could be forgotten
    // by the archive and still be drawn. Only the study, number 8, may remain.
    for (int32_t i = 0; i < wndCountWindows(); ++i) {
      const int32_t n = backdropNumber(wndGetWindowAt(i));
      EXPECT_TRUE(n == -1 || n == 8) << "backdrop " << n << " left behind";
    }
    // Back on the wheel's top for the next case.
    for (int32_t i = 0; i < c.downs; ++i) {
      tap(kPadUp);
      run(15);
    }
  }
}

TEST_F(ArchiveTest, AScreenThatCannotOpenIsRefusedAndTheWheelRebuilt) {
  run(30);
  tap(kPadDown);
  run(15);
  ASSERT_EQ(uiMenuCommandGetCurrent(archiveMainGetWheel(win_)), kArchiveCmdGallery);
  // The interface heap full: the gallery's block cannot be had.
  std::vector<void*> hog;
  // Takes blocks of 1 MiB until none is left, then halves the size, down to 64 bytes, so that even
  // small gaps are filled and the gallery's allocation has to fail.
  for (size_t size = 1u << 20; size >= 64; size /= 2)
    while (void* p = mlMemory::AllocInterface(size, "hog")) hog.push_back(p);
  pad_.setButtons(padDecideMask);
  run(2);
  pad_.setButtons(0);
  // The memory goes back right after the attempt, before the checks, so that the wheel can be
  // built again in the frames that follow.
  for (void* p : hog) mlMemory::FreeInterface(p);
  EXPECT_EQ(archiveMainGetChild(win_), nullptr);
  EXPECT_EQ(menutest::sounds().back(), 6);
  run(30);
  EXPECT_TRUE(open_);
  EXPECT_EQ(archiveMainGetState(win_), 2);
  ASSERT_NE(archiveMainGetWheel(win_), nullptr);
  EXPECT_EQ(uiMenuCommandGetCurrent(archiveMainGetWheel(win_)), kArchiveCmdGallery);
}

TEST_F(ArchiveTest, TheBaseReachesBothFacilities) {
  // The hooks are global. They are emptied first, so that the checks see only what
  // archiveRegister() puts in, and the saved set is restored afterwards.
  const SlgBaseHooks saved = slgBaseGetHooks();
  slgBaseSetHooks(SlgBaseHooks{});
  archiveRegister();
  EXPECT_EQ(slgBaseGetHooks().archive.open, &ArchiveMainWindow);
  EXPECT_EQ(slgBaseGetHooks().classChange.open, &ClassChangeMainWindow);
  slgBaseSetHooks(saved);
  EXPECT_FALSE(ArchiveMainWindowIsOpen(nullptr));
  EXPECT_FALSE(ClassChangeMainWindowIsOpen(nullptr));
}

}  // namespace

namespace qvtest {
namespace {

// Runs the class change in the preview world, with the default window input silenced so that only
// the pad steers it.
class ClassChangeTest : public PreviewTestWorld {
 protected:
  void SetUp() override {
    PreviewTestWorld::SetUp();
    wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
  }
  void TearDown() override {
    wndSetDefaultInput(nullptr);
    PreviewTestWorld::TearDown();
  }
  // Runs up to `frames` frames and stops at the first one in which the class change reports itself
  // closed. The result tells whether it is still open.
  bool poll(WndObject* win, int32_t frames) {
    bool open = true;
    for (int32_t i = 0; i < frames && open; ++i) {
      wndTickAll();
      open = ClassChangeMainWindowIsOpen(win);
      wndUpdateAll(60.0f);
      wndDrawAll(60.0f);
      settle(1);
    }
    return open;
  }
};

// The camera and lights are saved before the window opens and changed after it has taken its copy.
// Distance 7 must therefore be 42 again at the end, and the white light must have its old color
// back.
TEST_F(ClassChangeTest, TheEquipmentScreenRunsInMode3AndTheCameraAndLightsComeBack) {
  bindWorld();
  gameCoreSetCameraDistance(42.0f);
  gameCoreSetLightColor(0.5f, 0.25f, 0.5f, 3.0f);
  settle(2);  // the derived matrices follow the settings
  GameCamera before{};
  GameLightBlock lightsBefore{};
  ASSERT_TRUE(gameCoreSaveCamera(&before));
  ASSERT_TRUE(gameCoreSaveLights(&lightsBefore));

  WndObject* win = ClassChangeMainWindow();
  ASSERT_NE(win, nullptr);
  // Changed before the equipment screen takes its own copy: only the class change's copy undoes it.
  gameCoreSetCameraDistance(7.0f);
  gameCoreSetLightColor(1.0f, 1.0f, 1.0f, 1.0f);
  ASSERT_TRUE(poll(win, 10));
  ASSERT_EQ(classChangeGetState(win), 1);
  const MenuEquipData* equip = menuEquipGetData(classChangeGetEquip(win));
  ASSERT_NE(equip, nullptr);
  EXPECT_EQ(equip->mode, kMenuEquipClass);
  EXPECT_EQ(equip->charaId, 1);
  // Leave the equipment screen; the class change finishes with it.
  bool open = true;
  // Cancel is down on even frames and up on odd ones, so each one is a new press; 120 frames bound
  // the wait if the screen never closes.
  for (int32_t i = 0; i < 120 && open; ++i) {
    pad->setButtons(i % 2 == 0 ? padCancelMask : 0);
    open = poll(win, 1);
  }
  pad->setButtons(0);
  EXPECT_FALSE(open);
  EXPECT_EQ(classChangeGetEquip(win), nullptr);
  ClassChangeMainWindowClose(win);
  GameCamera after{};
  GameLightBlock lightsAfter{};
  ASSERT_TRUE(gameCoreSaveCamera(&after));
  ASSERT_TRUE(gameCoreSaveLights(&lightsAfter));
  // A byte comparison covers the whole blocks, the derived values included, not just the settings
  // changed above.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(std::memcmp(&lightsBefore, &lightsAfter, sizeof lightsBefore), 0);
}

}  // namespace
}  // namespace qvtest
