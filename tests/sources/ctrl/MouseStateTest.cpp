// The pointer record: warm-up, mapping through the shown picture, the right button as cancel, and
// clicks on the key-guide bar's icons.

#include <gtest/gtest.h>

#include "FakeInputHost.h"
#include "platform/input/NullInput.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlMouseState.h"
#include "sources/ctrl/Controller/CtrlPad.h"
#include "sources/ctrl/MouseState.h"
#include "sources/kernel/Kernel.h"

namespace {

namespace pi = platform::input;

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    language_ = kernelGetLanguage();
    kernelSetLanguage(0);
    ctrlInit();
  }
  void TearDown() override { kernelSetLanguage(language_); }

  PadSample frame() {
    PadSample s;
    ctrlReadPad(0, &s, 1);
    return s;
  }
  void warmUp() {
    for (int i = 0; i < 4; ++i) frame();
  }

  qvtest::FakeInputHost host;
  int32_t language_ = 0;
};

TEST_F(Mouse, PointerStaysSilentForTheFirstFramesAndWhileInactive) {
  pi::nullInputSetCursor(100.0f, 200.0f);
  for (int f = 0; f < 3; ++f) {
    frame();
    EXPECT_EQ(mouseState().x, -1.0f) << f;
  }
  frame();
  EXPECT_EQ(mouseState().x, 100.0f);
  EXPECT_EQ(mouseState().y, 200.0f);
  host.active = false;
  frame();
  EXPECT_EQ(mouseState().x, -1.0f);
  host.active = true;
  // The warm-up does not start while the left button (the click that brought the window back) is held.
  pi::nullInputSetMouseButton(0, true);
  for (int f = 0; f < 6; ++f) frame();
  EXPECT_EQ(mouseState().warmUp, 0);
  EXPECT_EQ(mouseState().x, -1.0f);
  pi::nullInputSetMouseButton(0, false);
  for (int f = 0; f < 4; ++f) frame();
  EXPECT_EQ(mouseState().x, 100.0f);
}

TEST_F(Mouse, PointerFollowsThePictureShownInWideAndTallWindows) {
  struct Case {
    const char* what;
    CtrlPictureRect picture;
    float cursorX, cursorY;
    float x, y;
  };
  const CtrlPictureRect pillarbox{320.0f, 0.0f, 1920.0f, 1080.0f};  // 2560 x 1080 window
  const CtrlPictureRect letterbox{0.0f, 152.0f, 1280.0f, 720.0f};   // 1280 x 1024 window
  const Case cases[] = {
      {"pillarbox left edge", pillarbox, 320.0f, 0.0f, 0.0f, 0.0f},
      {"pillarbox middle", pillarbox, 1280.0f, 540.0f, 480.0f, 272.0f},
      {"left bar", pillarbox, 319.0f, 500.0f, -1.0f, -1.0f},
      {"right bar", pillarbox, 2240.0f, 500.0f, -1.0f, -1.0f},
      {"letterbox top edge", letterbox, 640.0f, 152.0f, 480.0f, 0.0f},
      {"top bar", letterbox, 640.0f, 151.0f, -1.0f, -1.0f},
      {"last row", letterbox, 0.0f, 871.0f, 0.0f, 719.0f * 544.0f / 720.0f},
      {"bottom edge is off the screen", letterbox, 0.0f, 872.0f, -1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float x = 0.0f, y = 0.0f;
    host.picture = c.picture;
    EXPECT_EQ(ctrlCursorToLogical(c.cursorX, c.cursorY, x, y), c.x >= 0.0f);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
  }
  host.picture = letterbox;
  pi::nullInputSetCursor(640.0f, 512.0f);
  warmUp();
  EXPECT_FLOAT_EQ(mouseState().x, 480.0f);
  EXPECT_FLOAT_EQ(mouseState().y, 272.0f);
  // Outside the window (windowed) there is no pointer.
  pi::nullInputSetCursor(640.0f, 512.0f, false);
  frame();
  EXPECT_EQ(mouseState().x, -1.0f);
}

TEST_F(Mouse, ButtonsClicksRightButtonCancelAndWheel) {
  warmUp();
  pi::nullInputSetMouseButton(1, true);
  PadSample s = frame();
  EXPECT_NE(s.buttons & kPadFaceBottom, 0u);
  EXPECT_EQ(mouseState().click[1], 1);
  EXPECT_EQ(mouseState().down[1], 1);
  s = frame();
  EXPECT_NE(s.buttons & kPadFaceBottom, 0u);  // held, not just pressed
  EXPECT_EQ(mouseState().click[1], 0);
  pi::nullInputSetMouseButton(1, false);
  s = frame();
  EXPECT_EQ(s.buttons & kPadFaceBottom, 0u);
  EXPECT_EQ(mouseState().up[1], 1);

  pi::nullInputTapMouseButton(0);  // a click shorter than a frame
  frame();
  EXPECT_EQ(mouseState().click[0], 1);
  frame();
  EXPECT_EQ(mouseState().down[0], 0);

  pi::nullInputTurnWheel(-512);  // two notches towards the player
  frame();
  EXPECT_EQ(mouseState().wheelSteps, 2);
  frame();
  EXPECT_EQ(mouseState().wheelSteps, 0);
}

TEST_F(Mouse, KeyGuideIconsTurnClicksIntoButtonsAndStickPushes) {
  // Widths 72 (direction icon), 62 (left stick icon), 84 (shoulder pair): the bar starts at
  // 960 - 218 - 20 = 722, so the icons lie at 722, 794 and 856 (+32 for the second shoulder).
  ctrlKeyGuidePush(40.0f, 11);
  ctrlKeyGuidePush(30.0f, 52);
  ctrlKeyGuidePush(20.0f, 16);
  ctrlKeyGuidePush(10.0f, 90);  // no such help id: ignored
  ASSERT_EQ(ctrlKeyGuideCount(), 3);
  warmUp();

  struct Case {
    const char* what;
    float x, y;
    uint32_t buttons;
  };
  const Case cases[] = {
      {"top triangle", 735.0f, 518.0f, kPadUp},  {"left triangle", 724.0f, 528.0f, kPadLeft},
      {"first shoulder", 869.0f, 527.0f, kPadL}, {"second shoulder", 900.0f, 527.0f, kPadR},
      {"between icons", 760.0f, 527.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pi::nullInputSetCursor(c.x, c.y);
    pi::nullInputSetMouseButton(0, true);
    PadSample s = frame();
    EXPECT_EQ(s.buttons, c.buttons);
    const bool hit = c.buttons != 0;
    // The bar took the click: the window system sees neither pointer nor click.
    EXPECT_EQ(mouseState().x == -1.0f, hit);
    EXPECT_EQ(mouseState().click[0] == 0, hit);
    s = frame();
    EXPECT_EQ(s.buttons, 0u);  // a button fires on the click, not while held
    pi::nullInputSetMouseButton(0, false);
    frame();
  }

  // A stick icon stays pushed while the button is held on it.
  pi::nullInputSetCursor(819.0f, 527.0f);  // right of the centre
  pi::nullInputSetMouseButton(0, true);
  for (int f = 0; f < 3; ++f) {
    const PadSample s = frame();
    EXPECT_EQ(s.leftX, 255);
    EXPECT_EQ(s.leftY, 128);
  }
  pi::nullInputSetMouseButton(0, false);
  const PadSample s = frame();
  EXPECT_EQ(s.leftX, 128);
  EXPECT_EQ(s.leftY, 127);
}

}  // namespace
