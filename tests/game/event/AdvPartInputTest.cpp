// The player's keys in a running event on the fakes: which modes each key may switch, the settings
// screen and the backlog as overlays, the confirm dialogs of a dungeon part and of a replay, and the
// message advance by decide.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../ui/UiFixture.h"
#include "EventTestKit.h"
#include "FakeDb.h"
#include "FakePad.h"
#include "database/tables/DbTableDefs.h"
#include "game/core/GameCore.h"
#include "game/core/GameCoreHooks.h"
#include "game/event/AdvIcon.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTalk.h"
#include "runtime/pad/Pad.h"
#include "runtime/pad/Touch.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

// The openSettings hook captures nothing, so it counts its calls in this global. SetUp and each
// row of the settings test put it back to 0.
int g_settingsOpened = 0;

// wndDescInit fills the description before the name is put in. The result may be null: the test
// that uses up the windows loops until it is.
WndObject* inputTestWindow(const char* name) {
  WndCreateDesc d;
  wndDescInit(&d);
  d.name = name;
  return wndCreate(&d);
}

// Fixture with one event already running on top of the window system, the database and the pad.
// Tests press keys through press(), which also runs the frames, and read the outcome from the
// part's playMode bits. Several tests write playMode, partMode or the locks straight into part_ to
// reach a situation without playing up to it.
class EventInput : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // Windows come up before the event and go down last in TearDown, so they exist for as long as
    // the event may use them.
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    db_ = std::make_unique<qvtest::FakeDb>();
    db_->string(kDbStrEvent, kAdvTextSkipEvent, "Skip this event?");
    db_->string(kDbStrEvent, kAdvTextQuitReplay, "Quit the replay?");
    ASSERT_TRUE(db_->bind());
    ASSERT_TRUE(padInit(0, 32));
    frameRateSetSource([] { return 60.0f; });
    g_settingsOpened = 0;
    AdvScreenHooks hooks{};
    hooks.openSettings = [] {
      ++g_settingsOpened;
      return inputTestWindow("settings");
    };
    // Answers true each time, so the fake screen never reports an end of its own. In the settings
    // test it closes on the second press of Start.
    hooks.settingsRunning = [](WndObject*) { return true; };
    hooks.closeSettings = [](WndObject* w) { wndDestroy(w); };
    advSetScreenHooks(&hooks);
    qvtest::FakeEventScript script;
    // Far more frames than the tests here run, so the event does not finish by itself under a
    // test.
    script.runFrames = 1000000;
    fake_->addScript(1, script);
    ASSERT_TRUE(advStartEvent(1));
    // The part needs some frames to load and settle; 20 ticks bound the wait, and the assert below
    // tells a part that never got there.
    for (int i = 0; i < 20 && advGetPartWork()->state != kAdvPartWaiting; ++i) tick();
    part_ = advGetPartWork();
    ASSERT_EQ(part_->state, kAdvPartWaiting);
    // Set by hand. A second advStartEvent moves a waiting part to the same state, which the
    // EventPart tests check.
    part_->state = kAdvPartRunning;
  }
  void TearDown() override {
    advSetScreenHooks(nullptr);
    // The event is shut down while the database, the pad and the windows still exist; those go
    // afterwards.
    advShutdown();
    db_.reset();
    frameRateSetSource(nullptr);
    EventTest::TearDown();
    padTerm();
    windows_.reset();
  }
  // One whole frame: the event steps first, then the windows tick, update and draw, so they work
  // on what the event did in the same frame. The 60.0f matches the frame rate source set in SetUp.
  void tick() {
    frame();
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  // One frame with these buttons newly down, then one with none.
  void press(uint32_t buttons) {
    pad_.setButtons(buttons);
    padUpdateAll(60.0f, 0);
    tick();
    // The release needs a pad update of its own, or a second press of the same button would count
    // as held and not as newly down. One press() therefore costs two ticks.
    pad_.setButtons(0);
    padUpdateAll(60.0f, 0);
    tick();
  }
  uint32_t modes() const { return part_->playMode; }
  // Gives -99 when there is no icon work, so a null is not read.
  int32_t iconKind() {
    auto* icon = static_cast<AdvIconWork*>(advTaskWork(advGetResourceWork()->icon));
    return icon != nullptr ? icon->shownKind : -99;
  }
  // Answers the open confirm: yes moves the cursor up first.
  void answer(bool yes) {
    // Gives the dialog up to 10 ticks to become ready before a key is sent. The caller must have
    // opened the confirm first.
    for (int i = 0; i < 10 && !uiAnswerCheckWindowIsReady(part_->confirm.dialog); ++i) tick();
    if (yes) {
      press(kPadUp);
      press(padDecideMask);
    } else {
      // No is given with the cancel key, so the cursor's place does not matter.
      press(padCancelMask);
    }
  }

  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeDb> db_;
  qvtest::FakePad pad_;
  AdvPartWork* part_ = nullptr;
};

TEST_F(EventInput, TheSettingsScreenOpensOnlyWhenNoModeOverlayOrLockStandsInTheWay) {
  struct Case {
    const char* what;
    uint32_t modes;
    uint32_t locks;
    uint8_t inputOff;
    bool help;
    bool opens;
  };
  // Every row but the first raises a single obstacle, so a row that fails names the check that is
  // gone. Only the first row, with no obstacle, expects the screen.
  const Case cases[] = {
      {"nothing", 0, 0, 0, false, true},
      {"auto", kAdvPlayAuto, 0, 0, false, false},
      {"skip", kAdvPlaySkip, 0, 0, false, false},
      {"backlog", kAdvPlayBacklog, 0, 0, false, false},
      {"hidden scene", kAdvPlayHidden, 0, 0, false, false},
      {"help", 0, 0, 0, true, false},
      {"lock 0x1", 0, kAdvLockBacklog, 0, false, false},
      {"input off", 0, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_settingsOpened = 0;
    // The state is written directly and not reached by keys, so a row does not depend on how the
    // other keys behave.
    part_->playMode = c.modes;
    part_->inputLocks = c.locks;
    part_->inputOff = c.inputOff;
    AdvResourceWork* res = advGetResourceWork();
    if (c.help) res->help = inputTestWindow("help");
    press(kPadStart);
    EXPECT_EQ(g_settingsOpened, c.opens ? 1 : 0);
    if (c.opens) {
      EXPECT_NE(part_->settings, nullptr);
      EXPECT_NE(modes() & kAdvPlaySuspended, 0u) << "the scene waits under the screen";
      press(kPadStart);
      EXPECT_EQ(part_->settings, nullptr);
      EXPECT_EQ(modes() & kAdvPlaySuspended, 0u);
    }
    // The help window belongs to the test, and the pointer is cleared so that the next row does
    // not find a destroyed window.
    if (c.help) {
      wndDestroy(res->help);
      res->help = nullptr;
    }
    advLogClose(&advGetSystemWork()->log);
    part_->inputOff = 0;
    part_->inputLocks = 0;
    part_->playMode = 0;
  }
}

TEST_F(EventInput, InAHiddenSceneAutoOrSkipSwitchTheModeAndShowTheScene) {
  struct Case {
    const char* what;
    uint32_t key;
    uint32_t mode;
    int32_t icon;
  };
  // The first cancel press hides the scene and the row's key is the second. For Select the masked
  // modes go from kAdvPlayHidden to kAdvPlayAuto alone: comparing all three bits at once also
  // proves that the hidden bit fell.
  for (const Case& c : {Case{"auto", kPadSelect, kAdvPlayAuto, kAdvIconAuto},
                        Case{"skip", kPadFaceLeft, kAdvPlaySkip, kAdvIconSkip},
                        Case{"cancel", padCancelMask, 0u, kAdvIconNone}}) {
    SCOPED_TRACE(c.what);
    press(padCancelMask);
    ASSERT_EQ(modes() & kAdvPlayHidden, kAdvPlayHidden);
    EXPECT_EQ(iconKind(), kAdvIconStop);
    press(c.key);
    EXPECT_EQ(modes() & (kAdvPlayHidden | kAdvPlayAuto | kAdvPlaySkip), c.mode);
    EXPECT_EQ(iconKind(), c.icon);
    EXPECT_TRUE(advPartIsSceneVisible(part_));
    // Clears auto or skip, so that the next row's cancel press starts from a plain scene.
    advPartClearModes(part_);
  }
}

TEST_F(EventInput, TheInEventMenuOpensOverAShownSceneWithAutoAndSkipOff) {
  for (const uint32_t key : {padCancelMask, kPadSelect, kPadFaceLeft}) {  // hide, auto, skip
    SCOPED_TRACE(key);
    press(key);
    ASSERT_NE(modes() & (kAdvPlayHidden | kAdvPlayAuto | kAdvPlaySkip), 0u);
    advClearPlayModesForMenu();
    EXPECT_EQ(modes() & (kAdvPlaySuspended | kAdvPlayHidden | kAdvPlayAuto | kAdvPlaySkip), 0u);
    EXPECT_EQ(iconKind(), kAdvIconNone);
    EXPECT_TRUE(advPartIsSceneVisible(part_));
  }
}

TEST_F(EventInput, LockedKeysAreSwallowedAndTheMinimisedWindowTurnsAutoOff) {
  part_->inputLocks = kAdvLockAuto | kAdvLockHide;
  press(kPadSelect);
  press(padCancelMask);
  EXPECT_EQ(modes() & (kAdvPlayAuto | kAdvPlayHidden), 0u);
  // The same key with the lock gone now works, which shows that the lock held it back before.
  part_->inputLocks = 0;
  press(kPadSelect);
  ASSERT_NE(modes() & kAdvPlayAuto, 0u);
  // The game core reaches the event only through this hook, so the test installs it for the call
  // and puts empty hooks back afterwards.
  GameCoreSceneHooks hooks{};
  hooks.advStopAutoModes = advStopAutoModes;
  gameCoreSetSceneHooks(hooks);
  gameCoreStopAdvAutoModes(false);
  EXPECT_EQ(modes() & kAdvPlayAuto, 0u);
  gameCoreSetSceneHooks(GameCoreSceneHooks{});
}

TEST_F(EventInput, TheSkipKeyInADungeonPartAsksFirstAndNoResumesTheScene) {
  // The fixture's event is an ordinary one; both the part mode and the play mode bit are set to
  // make it a dungeon part.
  part_->partMode = kAdvPartModeDungeon;
  part_->playMode |= kAdvPlayDungeon;
  press(kPadFaceLeft);
  ASSERT_NE(part_->confirm.dialog, nullptr);
  EXPECT_NE(modes() & kAdvPlaySkipConfirm, 0u);
  EXPECT_EQ(modes() & kAdvPlaySkip, 0u) << "nothing skips before the answer";
  ASSERT_FALSE(fake_->scriptRunFlags.empty());
  EXPECT_EQ(fake_->scriptRunFlags.back(), "01") << "the script waits for the answer";
  answer(false);
  EXPECT_EQ(modes() & (kAdvPlaySkipConfirm | kAdvPlaySkip), 0u);
  EXPECT_EQ(fake_->scriptRunFlags.back(), "00");

  press(kPadFaceLeft);
  answer(true);
  // Three bits are masked and two expected: skipping is on and marked as confirmed, and the
  // question's own bit is gone.
  EXPECT_EQ(modes() & (kAdvPlaySkipConfirm | kAdvPlaySkip | kAdvPlaySkipConfirmed),
            kAdvPlaySkip | kAdvPlaySkipConfirmed);
  EXPECT_GE(fake_->scriptSoundStops, 1);
}

TEST_F(EventInput, AConfirmThatCannotOpenLeavesNothingPaused) {
  part_->partMode = kAdvPartModeDungeon;
  part_->playMode |= kAdvPlayDungeon;
  std::vector<WndObject*> filler;
  // Makes windows until wndCreate returns null, so none is left when the skip key asks for its
  // dialog. The checks then go through each thing the question would have paused: mode bit,
  // script, sounds and scene.
  for (WndObject* w = inputTestWindow("filler"); w != nullptr; w = inputTestWindow("filler")) filler.push_back(w);
  press(kPadFaceLeft);
  EXPECT_EQ(part_->confirm.dialog, nullptr);
  EXPECT_EQ(modes() & kAdvPlaySkipConfirm, 0u);
  ASSERT_FALSE(fake_->scriptRunFlags.empty());
  EXPECT_EQ(fake_->scriptRunFlags.back(), "00") << "the script runs again";
  EXPECT_FALSE(fake_->scriptSoundsPaused);
  EXPECT_TRUE(advPartIsSceneVisible(part_));
  for (WndObject* w : filler) wndDestroy(w);
}

TEST_F(EventInput, ReplayQuitAsksAndYesEndsTheScene) {
  part_->playMode |= kAdvPlayReplay;
  press(kPadL);
  EXPECT_EQ(part_->confirm.dialog, nullptr) << "replay quit is a key of the hidden scene";
  // Cancel hides the scene, so the second press of L meets the state in which the key counts.
  press(padCancelMask);
  press(kPadL);
  ASSERT_NE(part_->confirm.dialog, nullptr);
  EXPECT_NE(modes() & kAdvPlayQuitConfirm, 0u);
  answer(true);
  EXPECT_NE(modes() & kAdvPlayQuit, 0u);
  EXPECT_EQ(modes() & kAdvPlayQuitConfirm, 0u);
  EXPECT_TRUE(advGetPartWork() == nullptr || advGetPartWork()->state == kAdvPartEnd);
}

TEST_F(EventInput, TheBacklogOpensOverTheDimmedSceneAndClosesBackToIt) {
  advLogCommitLine(&advGetSystemWork()->log, "An old line.", "");
  press(kPadFaceTop);
  EXPECT_NE(modes() & kAdvPlayBacklog, 0u);
  EXPECT_NE(modes() & kAdvPlaySuspended, 0u);
  EXPECT_TRUE(advLogIsOpen(&advGetSystemWork()->log));
  press(kPadSelect);
  EXPECT_EQ(modes() & kAdvPlayAuto, 0u) << "keys go to the backlog while it is open";
  press(padCancelMask);
  // The hidden bit is in the mask because cancel also hides a shown scene: the press that closes
  // the backlog must not do that as well.
  EXPECT_EQ(modes() & (kAdvPlayBacklog | kAdvPlaySuspended | kAdvPlayHidden), 0u);
  EXPECT_FALSE(advLogIsOpen(&advGetSystemWork()->log));
}

TEST_F(EventInput, DecideFinishesTheTextThenDismissesTheLine) {
  // advTalkLine keeps its progress in step, so the same variable goes into both calls. The last
  // call returns 1 because the line has been dismissed.
  int32_t step = 0;
  advTalkLine(&step, 1, 0, -1, "A line typed out letter by letter.", -1);
  WndObject* text = advTalkTextWindow(advTalkGetWork());
  for (int i = 0; i < 60 && wndCountLines(text, nullptr) == 0; ++i) tick();
  // Letters must still be pending here, or the first press would dismiss the line and not complete
  // it.
  ASSERT_GT(wndLettersPending(text), 0);
  press(padDecideMask);
  EXPECT_EQ(wndLettersPending(text), 0);
  EXPECT_EQ(advTalkTextWindow(advTalkGetWork()), text) << "the first press only completes it";
  press(padDecideMask);
  EXPECT_EQ(advTalkTextWindow(advTalkGetWork()), nullptr);
  EXPECT_EQ(advTalkLine(&step, 1, 0, -1, "", -1), 1);
}

// A new touch on the front panel passes lines as decide does; input off ignores it.
TEST_F(EventInput, AFrontPanelTouchPassesTheLine) {
  TouchPanelRecord* front = touchGetPanel(0);
  ASSERT_NE(front, nullptr);
  // Writes the panel record directly, without the pad. The flag is up for one tick and down for
  // the next, so each call is a new touch.
  auto touch = [&] {
    front->pressed = 1;
    tick();
    front->pressed = 0;
    tick();
  };
  int32_t step = 0;
  advTalkLine(&step, 1, 0, -1, "A line typed out letter by letter.", -1);
  WndObject* text = advTalkTextWindow(advTalkGetWork());
  for (int i = 0; i < 60 && wndCountLines(text, nullptr) == 0; ++i) tick();
  part_->inputOff = 1;
  touch();
  EXPECT_GT(wndLettersPending(text), 0) << "input off";
  part_->inputOff = 0;
  touch();
  EXPECT_EQ(wndLettersPending(text), 0);
  touch();
  EXPECT_EQ(advTalkTextWindow(advTalkGetWork()), nullptr);
}

}  // namespace
