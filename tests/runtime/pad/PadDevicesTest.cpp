// The pad layer over the real chain (null devices -> bindings -> samples -> pad state), and the
// touch panels the middle mouse button drives.

#include <gtest/gtest.h>

#include "FakeInputHost.h"
#include "platform/input/NullInput.h"
#include "runtime/pad/Pad.h"
#include "runtime/pad/Touch.h"
#include "sources/ctrl/MouseState.h"

namespace {

namespace pi = platform::input;

constexpr int kKeyK = 0x25;

// Both layers run for real over the null devices, so a test scripts only key, button and cursor
// state and reads the result after frame(). Teardown goes in reverse order of setup: touch first,
// then pads.
class PadDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(padInit(0, 32));
    ASSERT_TRUE(touchInit());
    pi::nullInputSetCursor(480.0f, 136.0f);
    for (int i = 0; i < 4; ++i) frame();  // the pointer's warm-up
  }
  void TearDown() override {
    touchTerm();
    padTerm();
  }

  // One game frame: pads first, then the touch panels. The result is touchUpdate's alone.
  bool frame() {
    padUpdateAll(60.0f, 0);
    return touchUpdate();
  }

  qvtest::FakeInputHost host;
};

// The key is down and up again before any update reads it, so the press has to be latched to be
// seen at all. The second frame shows that it does not stick as a hold.
TEST_F(PadDevices, AKeyTappedWithinOneFrameStillTriggers) {
  pi::nullInputTapKey(kKeyK);
  frame();
  EXPECT_NE(padGetTrigger(padGet(0), padDecideMask), 0u);
  frame();
  EXPECT_EQ(padGetTrigger(padGet(0), padDecideMask), 0u);
  EXPECT_EQ(padGetHold(padGet(0), padDecideMask), 0u);
}

TEST_F(PadDevices, TheRightMouseButtonIsCancel) {
  pi::nullInputSetMouseButton(1, true);
  int triggers = 0;
  for (int f = 0; f < 10; ++f) {
    frame();
    EXPECT_NE(padGetHold(padGet(0), padCancelMask), 0u) << f;
    if (padGetTrigger(padGet(0), padCancelMask) != 0) ++triggers;
  }
  EXPECT_EQ(triggers, 1);
}

TEST_F(PadDevices, TheMiddleButtonTouchesBothPanelsAtThePointer) {
  pi::nullInputSetMouseButton(2, true);
  ASSERT_TRUE(frame());
  for (int p = 0; p < kTouchPanelCount; ++p) {
    const TouchPanelRecord* r = touchGetPanel(p);
    EXPECT_EQ(r->pressed, 1);
    EXPECT_EQ(r->heldFrames, 1);
    EXPECT_EQ(r->pressActive, 1);
    // 480 of 960 gives 0.5 and 136 of 544 gives 0.25: positions are fractions of the picture, the
    // same on both panels.
    EXPECT_FLOAT_EQ(r->x, 480.0f / 960.0f);
    EXPECT_FLOAT_EQ(r->pressStartY, 136.0f / 544.0f);
    EXPECT_FLOAT_EQ(r->force, 128.0f / 255.0f);
  }
  // pressed marks only the frame of the press, while heldFrames goes on counting.
  frame();
  EXPECT_EQ(touchGetPanel(0)->pressed, 0);
  EXPECT_EQ(touchGetPanel(1)->heldFrames, 2);
  pi::nullInputSetMouseButton(2, false);
  frame();
  touchUpdateGestures();
  for (int p = 0; p < kTouchPanelCount; ++p) {
    const TouchPanelRecord* r = touchGetPanel(p);
    EXPECT_EQ(r->released, 1);
    EXPECT_EQ(r->pressActive, 0);
    EXPECT_EQ(r->heldFrames, 0);
    for (const TouchGestureSlot& g : r->gestures) EXPECT_EQ(g.valid, 0);
  }
  // released also lasts a single frame. A panel index past the last one yields null, so callers
  // must check it.
  frame();
  EXPECT_EQ(touchGetPanel(0)->released, 0);
  EXPECT_EQ(touchGetPanel(2), nullptr);
}

TEST_F(PadDevices, ATouchWithoutAPointerLiesOffThePanel) {
  // The picture starts at y = 100, so a cursor at y = 50 is outside it and has no position. The
  // press still registers, which means a negative x, not pressed, tells that a touch hit nothing.
  host.picture = CtrlPictureRect{0.0f, 100.0f, 960.0f, 544.0f};
  pi::nullInputSetCursor(480.0f, 50.0f);  // on the bar above the picture
  pi::nullInputSetMouseButton(2, true);
  frame();
  EXPECT_EQ(mouseState().x, -1.0f);
  EXPECT_EQ(touchGetPanel(0)->pressed, 1);
  EXPECT_LT(touchGetPanel(0)->x, 0.0f);
}

}  // namespace
