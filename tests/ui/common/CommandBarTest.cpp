// The tab bar: tab placement with the one-pixel overlap and the 16-tab limit, shoulder-button moves
// (wrapping presses, stopping repeats), clicks, cursor by id, label placement in both encodings, and
// the bouncing end arrows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "../sprite/SpriteRecorder.h"
#include "FakePad.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiCommandBar.h"
#include "ui/common/UiText.h"
#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

float frameRate() { return 60.0f; }
// Global because the sound hook is a plain function. SetUp empties it, so each test sees only its
// own sounds.
std::vector<int32_t> gSounds;
int32_t recordSound(int32_t id, int32_t) {
  gSounds.push_back(id);
  return 0;
}

// Time and input are kept apart here: frame() advances and draws the windows without reading the
// pad, while press() reads the pad without advancing them. Tests can therefore check an arrow
// angle right after a move, before a frame has changed it.
class CommandBarFixture : public spritetest::SpriteRecorderTest {
 protected:
  void SetUp() override {
    SpriteRecorderTest::SetUp();
    mouseState() = MouseState();
    gSounds.clear();
    ASSERT_EQ(mlMemory::Setup(8u << 20, 256, 4u << 20, 256), 0);
    system_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(system_->ok());
    wndSetSoundHook(recordSound);
    ASSERT_TRUE(padInit(0, 32));
    frameRateSetSource(frameRate);
    // The language is global and decides how label bytes are counted. It is set to 0, the two-byte
    // encoding, here and again in TearDown, because one test switches it.
    kernelSetLanguage(0);
  }
  void TearDown() override {
    wndDestroyAll();
    kernelSetLanguage(0);
    frameRateSetSource(nullptr);
    padTerm();
    wndSetSoundHook(nullptr);
    system_.reset();
    mlMemory::Release();
    mouseState() = MouseState();
    SpriteRecorderTest::TearDown();
  }

  // A bar at (161, 111), shown, with tabs of these widths and ids 1, 2, ...
  WndObject* bar(std::initializer_list<float> widths, uint32_t kind = kCommandBarArrows) {
    WndObject* b = uiCommandBarCreate(kind);
    EXPECT_NE(b, nullptr);
    int32_t id = 1;
    for (float w : widths) {
      // The string has to be in labels_ before its pointer is passed on, since the bar goes on
      // using that pointer.
      labels_.push_back("Tab" + std::to_string(id));
      EXPECT_TRUE(uiCommandBarAdd(b, labels_.back().c_str(), id, w));
      ++id;
    }
    uiCommandBarSetPos(b, 161, 111);
    uiCommandBarSetAlpha(b, 1);
    return b;
  }
  // The cast is unchecked, so the window must be a command bar.
  static CommandBarData* block(const WndObject* b) { return static_cast<CommandBarData*>(uiCommonData(b)); }
  void frame() {
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  void press(uint32_t buttons) {
    // Sets the whole button state. A button still held from the last call counts as held, so tests
    // call press(0) in between to get a new press.
    pad_.setButtons(buttons);
    padUpdateAll(60.0f, 0);
  }
  void click(float x, float y) {
    mouseState().x = x;
    mouseState().y = y;
    // Nothing in this fixture's frame() clears the flag; a test that needs no click resets it by
    // hand.
    mouseState().click[kMouseButtonLeft] = 1;
  }
  static std::string compose(WndObject* button) {
    std::vector<char> markup(kWndMarkupSize, '\0');
    // Sends the compose message straight to the button's procedure, with the buffer as its last
    // argument, so the markup can be compared without drawing. The buffer is filled with zeros, so
    // it reads as an empty string if nothing is written.
    uiCommandBarButtonProc(button, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
    return markup.data();
  }

  qvtest::FakePad pad_;
  std::unique_ptr<uitest::WindowSystem> system_;
  // A deque leaves existing strings in place when it grows. In a vector, short strings store their
  // characters inside the object and would move, leaving the bar with dangling pointers.
  std::deque<std::string> labels_;  // the bar keeps the label pointers
};

using CommandBar = CommandBarFixture;

TEST_F(CommandBar, TabsOverlapByOnePixelAndTheSeventeenthIsRefused) {
  WndObject* b = bar({161, 161});
  const CommandBarData* d = block(b);
  ASSERT_EQ(d->count, 2u);
  EXPECT_FLOAT_EQ(d->commands[0].offset, 0);
  EXPECT_FLOAT_EQ(d->commands[1].offset, 160);
  // Each tab adds its width less one: 160 for the first and 160 for the second.
  EXPECT_FLOAT_EQ(d->totalWidth, 320);
  frame();
  // The selected plate (275..277) is 29 high, the other (278..280) 22, both standing on the baseline.
  ASSERT_EQ(of(275).size(), 1u);
  EXPECT_FLOAT_EQ(of(275)[0].left(), 161);
  EXPECT_FLOAT_EQ(of(275)[0].top(), 111 - 29);
  ASSERT_EQ(of(278).size(), 1u);
  EXPECT_FLOAT_EQ(of(278)[0].left(), 321);
  EXPECT_FLOAT_EQ(of(278)[0].top(), 111 - 22);

  WndObject* full = uiCommandBarCreate(0);
  for (int32_t i = 0; i < kCommandBarMax; ++i) EXPECT_TRUE(uiCommandBarAdd(full, "x", i, 50)) << i;
  // Counted before the refused call, to show that a failed add leaves no button window behind.
  const int32_t windows = wndCountWindows();
  EXPECT_FALSE(uiCommandBarAdd(full, "extra", 99, 50));
  EXPECT_EQ(block(full)->count, static_cast<uint32_t>(kCommandBarMax));
  EXPECT_EQ(wndCountWindows(), windows);
  EXPECT_FALSE(uiCommandBarAdd(nullptr, "x", 0, 50));
}

TEST_F(CommandBar, ShoulderPressesWrapAndHeldRepeatsStopAtTheEnds) {
  WndObject* b = bar({161, 87, 87});
  // Holding right walks to the last tab and stays there.
  pad_.setButtons(kPadR);
  // The press moves from tab 1 to 2 and the first repeat to 3. The remaining updates of the 180
  // must add neither a move nor a sound.
  std::vector<int32_t> moves;
  for (int i = 0; i < 180; ++i) {
    padUpdateAll(60.0f, 0);
    if (uiCommandBarInput(b)) moves.push_back(uiCommandBarGetCurrent(b));
  }
  EXPECT_EQ(moves, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(gSounds, (std::vector<int32_t>{3, 3}));
  EXPECT_FLOAT_EQ(block(b)->rightAngle, 0) << "the right arrow restarts its bounce";
  // A new press wraps to the first; a press to the left from there wraps to the last.
  press(0);
  press(kPadR);
  EXPECT_TRUE(uiCommandBarInput(b));
  EXPECT_EQ(uiCommandBarGetCurrent(b), 1);
  press(0);
  press(kPadL);
  EXPECT_TRUE(uiCommandBarInput(b));
  EXPECT_EQ(uiCommandBarGetCurrent(b), 3);
  EXPECT_FLOAT_EQ(block(b)->leftAngle, 0);
  // Holding left stops on the first.
  for (int i = 0; i < 180; ++i) {
    // The left button is still down from the press above, so these updates continue that hold from
    // tab 3.
    padUpdateAll(60.0f, 0);
    uiCommandBarInput(b);
  }
  EXPECT_EQ(uiCommandBarGetCurrent(b), 1);
}

TEST_F(CommandBar, ASingleTabNeverMovesOrSounds) {
  WndObject* b = bar({161});
  press(kPadR);
  EXPECT_FALSE(uiCommandBarInput(b));
  click(161 + 80, 100);
  // The click does hit the only tab, as the next check confirms, but it is already the current one
  // and so there is no move.
  EXPECT_FALSE(uiCommandBarMouse(b));
  EXPECT_TRUE(uiCommandBarIsCurrentClicked(b));
  EXPECT_TRUE(gSounds.empty());
  WndObject* empty = uiCommandBarCreate(0);
  EXPECT_FALSE(uiCommandBarInput(empty));
  // -1 marks that there is no current tab; an empty bar and a null handle both give it.
  EXPECT_EQ(uiCommandBarGetCurrent(empty), -1);
  EXPECT_EQ(uiCommandBarGetCurrent(nullptr), -1);
}

TEST_F(CommandBar, AClickMovesToAnotherTabButNotToTheCurrentOne) {
  // The tabs start at x 161, 321 and 481. The clicks at 241, 401 and 171 therefore hit the first,
  // second and first again.
  WndObject* b = bar({161, 161, 161});
  click(161 + 80, 100);
  EXPECT_FALSE(uiCommandBarMouse(b)) << "the current tab";
  EXPECT_TRUE(gSounds.empty());
  click(161 + 160 + 80, 100);
  EXPECT_TRUE(uiCommandBarMouse(b));
  EXPECT_EQ(uiCommandBarGetCurrent(b), 2);
  EXPECT_FLOAT_EQ(block(b)->rightAngle, 0);
  EXPECT_FLOAT_EQ(block(b)->leftAngle, 180);
  click(161 + 10, 100);
  EXPECT_TRUE(uiCommandBarMouse(b));
  EXPECT_EQ(uiCommandBarGetCurrent(b), 1);
  EXPECT_FLOAT_EQ(block(b)->leftAngle, 0) << "a hit left of the old cursor bounces the left arrow";
  EXPECT_EQ(gSounds, (std::vector<int32_t>{3, 3}));
  // Above the 20-pixel band, on the baseline, and without a click nothing is hit.
  for (float y : {90.0f, 111.0f}) {
    // x is 561, inside the third tab, which is not the current one. Only the height can make these
    // clicks miss: the band runs from 91 up to but not including 111.
    click(161 + 400, y);
    EXPECT_FALSE(uiCommandBarMouse(b)) << y;
  }
  mouseState().click[kMouseButtonLeft] = 0;
  // Position and tab would now be a hit, so the missing click is the only reason for the refusal.
  mouseState().y = 100;
  EXPECT_FALSE(uiCommandBarMouse(b));
}

TEST_F(CommandBar, OwnersKeepingTheIndexGetItBackWithTheMarkedTab) {
  WndObject* b = bar({161, 161});
  int32_t index = 0;
  click(161 + 80, 100);
  EXPECT_FALSE(uiCommandBarMouseSelect(b, &index));
  click(161 + 240, 100);
  EXPECT_TRUE(uiCommandBarMouseSelect(b, &index));
  // The caller's variable receives the index, not the id: the second tab has index 1 and id 2. The
  // window's value and the cursor must agree with it.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(wndGetValue(b), 1);
  EXPECT_EQ(uiCommandBarGetCursor(b), 1);
}

TEST_F(CommandBar, TheCursorFollowsIdsAndFallsBackToTheFirst) {
  WndObject* b = bar({161, 87, 87, 161, 161});
  uiCommandBarSetCursorById(b, 4);
  EXPECT_EQ(uiCommandBarGetCursor(b), 3);
  uiCommandBarSetCursorById(b, 42);
  EXPECT_EQ(uiCommandBarGetCursor(b), 0) << "no such id: the first";
  // Id 5 is at index 4. The unknown id that follows must leave the cursor there, where
  // uiCommandBarSetCursorById would go back to 0.
  uiCommandBarSelect(b, 5);
  uiCommandBarSelect(b, 42);
  EXPECT_EQ(uiCommandBarGetCursor(b), 4) << "select keeps the cursor without a match";
  uiCommandBarSetCursorById(b, -1);
  EXPECT_EQ(uiCommandBarGetCurrent(b), 1);
}

TEST_F(CommandBar, LabelsAreCentredByTheirCellsInEitherEncoding) {
  WndObject* b = uiCommandBarCreate(0);
  const char* utf8 = "\xE8\xAE\xBE\xE7\xBD\xAE";  // two wide characters, six bytes
  ASSERT_TRUE(uiCommandBarAdd(b, "Party", 0, 161));
  ASSERT_TRUE(uiCommandBarAdd(b, utf8, 1, 161));
  ASSERT_TRUE(uiCommandBarAdd(b, "", 2, 161));
  uiCommandBarSetPos(b, 161, 111);
  const CommandBarData* d = block(b);
  // Selected: size 18, 9 per cell, centre 241.5, row 111 - 14, text 11 above it.
  EXPECT_EQ(compose(d->commands[0].button), "#EdgingOn#FontColor[7]#FontPos[219,86]#FontSize[18,22]Party");
  // Must change before the second label is composed, because its width depends on the language: 4
  // cells of 8 make 32, and 401.5 - 16 = 385.5 is cut to 385.
  kernelSetLanguage(2);
  EXPECT_EQ(uiTextCells(utf8), 4);
  // Not selected: size 16, 8 per cell, centre 401.5, row 111 - 11, text 10 above it.
  EXPECT_EQ(compose(d->commands[1].button),
            std::string("#EdgingOn#FontColor[7]#FontPos[385,90]#FontSize[16,20]") + utf8);
  kernelSetLanguage(0);
  EXPECT_EQ(uiTextCells(utf8), 6) << "two-byte encoding: a byte per cell";
  // An empty label is composed as a single space and centred as one cell: 561.5 - 4 = 557.5, cut
  // to 557.
  EXPECT_EQ(compose(d->commands[2].button), "#EdgingOn#FontColor[7]#FontPos[557,90]#FontSize[16,20] ");
  EXPECT_EQ(d->commands[2].id, 2);
}

TEST_F(CommandBar, ArrowsBounceOutAndBackOnlyOnKindZero) {
  WndObject* b = bar({161, 161});
  frame();
  ASSERT_EQ(of(271).size(), 1u);
  EXPECT_NEAR(of(271)[0].left(), 161 - 18, 1e-3);  // sin 180 = 0
  EXPECT_NEAR(of(272)[0].left(), 161 + 320 + 3, 1e-3);
  press(kPadR);
  // The move sets the right arrow's angle to 0, so the first frame below shows it at 30 degrees.
  // The seventh shows that it stays at rest after reaching 180.
  ASSERT_TRUE(uiCommandBarInput(b));
  std::vector<float> offsets;
  for (int i = 0; i < 7; ++i) {
    // Without this, of(272)[0] would still be the quad of an earlier frame.
    drawn().clear();
    frame();
    offsets.push_back(of(272)[0].left() - (161 + 320 + 3));
  }
  // 30 degrees a frame: 8 sin 30, 8 sin 60, 8, ... back to rest at 180.
  const std::vector<float> want{4, 6.9282f, 8, 6.9282f, 4, 0, 0};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(offsets[i], want[i], 1e-3) << i;

  WndObject* plain = bar({161}, 1);
  drawn().clear();
  frame();
  EXPECT_EQ(of(271).size(), 1u) << "only the first bar draws arrows";
  EXPECT_EQ(uiCommandBarClose(plain), nullptr);
}

TEST_F(CommandBar, ClearAndCloseRemoveTheTabWindows) {
  WndObject* b = bar({161, 161, 161});
  // Three tab buttons and the bar itself.
  EXPECT_EQ(wndCountWindows(), 4);
  uiCommandBarClear(b);
  // The windows are counted after a frame, both here and after the close below.
  frame();
  EXPECT_EQ(wndCountWindows(), 1);
  EXPECT_EQ(block(b)->count, 0u);
  EXPECT_FLOAT_EQ(block(b)->totalWidth, 0);
  EXPECT_TRUE(uiCommandBarAdd(b, "again", 7, 100));
  // The offset starts at 0 again, so a cleared bar can be filled anew without being recreated.
  EXPECT_FLOAT_EQ(block(b)->commands[0].offset, 0);
  EXPECT_EQ(uiCommandBarClose(b), nullptr);
  frame();
  EXPECT_EQ(wndCountWindows(), 0);
}

}  // namespace
