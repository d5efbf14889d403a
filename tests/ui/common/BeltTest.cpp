// The message belt: its panel grows with an attached choice list, the count-down runs 500 units a
// second whatever the frame rate, long timers saturate, progress glides toward its target, and the
// list goes with the belt; its gauge fills in two greens. The custom scroll window moves only when
// its content overflows, by its speed scaled to the frame rate.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../UiFixture.h"
#include "FakePad.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/PadSample.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiBelt.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"

namespace {

struct Quad {
  float y0, y1;
  float x0, x1;
  float r, g, b, a;
};
std::vector<Quad> gQuads;
float gRate = 60.0f;

bool recordDraw(int32_t, const PrimVertex* v, int32_t, TextureRecord*) {
  gQuads.push_back({v[0].y, v[2].y, v[0].x, v[2].x, v[0].r, v[0].g, v[0].b, v[0].a});
  return true;
}
bool noDrawEx(int32_t, const PrimVertexEx*, int32_t, TextureRecord*) { return true; }
int32_t noSprite(const PrimSprite*, float, float, float) { return 1; }
void ignore(int32_t) {}
const UiPrimOps kRecorder = {recordDraw, noDrawEx, noSprite, ignore, ignore, ignore};
float rate() { return gRate; }

class Belt : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    uiSetPrimOps(&kRecorder);
    gRate = 60.0f;
    frameRateSetSource(rate);
  }
  void TearDown() override {
    wndDestroyAll();
    frameRateSetSource(nullptr);
    uiSetPrimOps(nullptr);
    system_.reset();
  }
  // The panel's three bands drawn by the belt before its frame: top to bottom.
  static float panelHeight(WndObject* belt) {
    gQuads.clear();
    wndSendMessage(belt, kWndMsgDrawBeforeBack, 0, 0);
    EXPECT_GE(gQuads.size(), 3u);
    return gQuads.size() >= 3 ? gQuads[2].y1 - gQuads[0].y0 : 0.0f;
  }
  static int32_t framesUntilTimeUp(WndObject* belt) {
    int32_t n = 0;
    while (!uiBeltIsTimeUp(belt) && n < 10000) {
      wndSendMessage(belt, kWndMsgInput, 0, 0);
      ++n;
    }
    return n;
  }
  std::unique_ptr<uitest::WindowSystem> system_;
};

TEST_F(Belt, ThePanelIsTheClientPlus24AndWithAListOf64TheClientPlus98) {
  WndObject* belt = uiBeltWindowCreate("CheckedChapSave", "Save your progress?", 0.5f);
  ASSERT_NE(belt, nullptr);
  const float client = wndGetClientH(belt);
  EXPECT_FLOAT_EQ(panelHeight(belt), client + 24.0f);
  EXPECT_EQ(gQuads.size(), 3u) << "no gauge with value 0";

  WndObject* list = uiAttachBeltSelect(belt);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(uiBeltGetSelect(belt), list);
  EXPECT_EQ(wndGetUserData(list), belt);
  wndSetSize(list, 200.0f, 64.0f);
  EXPECT_FLOAT_EQ(panelHeight(belt), client + 98.0f) << "the list, 10 between, and the two edges";

  // Closing keeps the list's height for the roll-up and takes the list down at once.
  wndClose(belt);
  EXPECT_FALSE(wndIsAlive(list));
  EXPECT_EQ(wndGetValue(belt), 64);
  EXPECT_EQ(uiBeltGetSelect(belt), nullptr);
}

TEST_F(Belt, ACountDownOfTwoSecondsLasts125FramesAt60And63At30) {
  WndObject* belt = uiBeltWindowCreate("SystemLoading", "Saving", 0.5f);
  ASSERT_NE(belt, nullptr);
  EXPECT_FALSE(uiBeltIsTimeUp(belt)) << "value 0: owners wait for decide";
  uiBeltSetTimer(belt, 2.0f);
  EXPECT_EQ(static_cast<uint32_t>(wndGetValue(belt)), (1000u << 16) | 1000u);
  gQuads.clear();
  wndSendMessage(belt, kWndMsgDrawBeforeBack, 0, 0);
  EXPECT_EQ(gQuads.size(), 6u) << "the panel and the gauge's three quads";
  EXPECT_EQ(framesUntilTimeUp(belt), 125);
  EXPECT_TRUE(wndIsFinished(belt));

  gRate = 30.0f;
  uiBeltSetTimer(belt, 2.0f);
  EXPECT_EQ(framesUntilTimeUp(belt), 63);

  uiBeltSetTimer(belt, 600.0f);
  EXPECT_EQ(static_cast<uint32_t>(wndGetValue(belt)) >> 16, 0xFFFEu) << "saturated, not wrapped";
  EXPECT_EQ(static_cast<uint32_t>(wndGetValue(belt)) & 0xFFFFu, 0xFFFEu) << "and not taken for progress mode";
  EXPECT_FALSE(uiBeltIsTimeUp(belt));
}

TEST_F(Belt, ProgressGlidesTowardItsTargetOrJumps) {
  WndObject* belt = uiBeltWindowCreate("SystemLoading", "Loading", 0.5f);
  ASSERT_NE(belt, nullptr);
  uiBeltSetFraction(belt, 0.0f, true);
  EXPECT_FLOAT_EQ(uiBeltGetFraction(belt), 0.0f);
  uiBeltSetFraction(belt, 1.0f, false);
  wndSendMessage(belt, kWndMsgInput, 0, 0);
  EXPECT_NEAR(uiBeltGetFraction(belt), 0.1f, 1e-4f);
  for (int i = 0; i < 200; ++i) wndSendMessage(belt, kWndMsgInput, 0, 0);
  EXPECT_NEAR(uiBeltGetFraction(belt), 1.0f, 1e-3f);
  EXPECT_FALSE(uiBeltIsTimeUp(belt)) << "progress is no count-down";
  uiBeltSetFraction(belt, 0.25f, true);
  wndSendMessage(belt, kWndMsgInput, 0, 0);
  EXPECT_NEAR(uiBeltGetFraction(belt), 0.25f, 1e-4f);
}

TEST_F(Belt, TheCustomScrollWindowKeepsStillWhileItsContentFits) {
  WndObject* win = uiCustomScrollCreate(10, 10, 200, 100);
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(uiCustomScrollSetHeight(win, 50.0f));
  EXPECT_TRUE(uiCustomScrollSetSpeed(win, 8.0f));
  for (int i = 0; i < 10; ++i) wndSendMessage(win, kWndMsgTick, 0, 0);
  EXPECT_FLOAT_EQ(uiCustomScrollGetPos(win), 0.0f);
  ASSERT_NE(uiCustomScrollPosRef(win), nullptr);
  EXPECT_FALSE(uiCustomScrollSetHeight(nullptr, 10.0f));
  EXPECT_EQ(uiCustomScrollPosRef(nullptr), nullptr);
}

// The belt's gauge: a dark track of the full size, then the filled part in two greens, the lighter
// one over the upper half.
TEST_F(Belt, TheGaugeFillsItsFractionInTwoGreensOverADarkTrack) {
  WndObject* belt = uiBeltWindowCreate("SystemLoading", "Loading", 0.5f);
  ASSERT_NE(belt, nullptr);
  wndSetFrameColour(belt, 1.0f, 1.0f, 1.0f, 0.5f);
  struct Case {
    float fraction, filled;
  };
  for (const Case& c : {Case{0.5f, 408.0f}, Case{1.5f, 816.0f}}) {
    gQuads.clear();
    uiDrawBeltGauge(belt, c.fraction, 72.0f, 100.0f, 0.0f, 816.0f, 6.0f);
    ASSERT_EQ(gQuads.size(), 3u) << c.fraction;
    const Quad& track = gQuads[0];
    EXPECT_FLOAT_EQ(track.x1 - track.x0, 816.0f);
    EXPECT_FLOAT_EQ(track.y1 - track.y0, 6.0f);
    EXPECT_FLOAT_EQ(track.b, 0.15f);
    EXPECT_FLOAT_EQ(track.a, 0.5f) << "the frame's alpha";
    const Quad& upper = gQuads[1];
    const Quad& lower = gQuads[2];
    EXPECT_FLOAT_EQ(upper.x1 - upper.x0, c.filled) << c.fraction;
    EXPECT_FLOAT_EQ(lower.x1 - lower.x0, c.filled) << c.fraction;
    EXPECT_FLOAT_EQ(upper.y0, 100.0f);
    EXPECT_FLOAT_EQ(upper.y1, 103.0f);
    EXPECT_FLOAT_EQ(lower.y0, 103.0f);
    EXPECT_FLOAT_EQ(lower.y1, 106.0f);
    EXPECT_FLOAT_EQ(upper.g, 0.7f);
    EXPECT_FLOAT_EQ(lower.g, 0.5f);
  }
}

// A custom scroll window whose content overflows moves speed x 60 / frame rate pixels a frame while
// up or down is held and it took input, and stops at either end.
TEST_F(Belt, TheCustomScrollWindowMovesByTheFrameRateAndStopsAtTheEnds) {
  qvtest::FakePad pad;
  ASSERT_TRUE(padInit(0, 32));
  WndObject* win = uiCustomScrollCreate(10, 10, 200, 100);
  ASSERT_NE(win, nullptr);
  ASSERT_TRUE(uiCustomScrollSetHeight(win, 300.0f));
  const float client = wndGetClientH(win);
  const auto tick = [&](uint32_t held, bool input = true) {
    pad.setButtons(held);
    padUpdateAll(gRate, 0);
    if (input) wndSetState(win, kWndStateInputTaken);
    wndSendMessage(win, kWndMsgTick, 0, 0);
    wndClearState(win, kWndStateInputTaken);
  };
  tick(kPadDown);
  EXPECT_FLOAT_EQ(uiCustomScrollGetPos(win), 4.0f) << "speed 4 at 60 frames a second";
  gRate = 30.0f;
  tick(kPadDown);
  EXPECT_FLOAT_EQ(uiCustomScrollGetPos(win), 12.0f) << "twice as far a frame at 30";
  tick(kPadDown, false);
  EXPECT_FLOAT_EQ(uiCustomScrollGetPos(win), 12.0f) << "not without input";
  for (int i = 0; i < 100; ++i) tick(kPadDown);
  EXPECT_FLOAT_EQ(uiCustomScrollGetPos(win), 300.0f - client);
  for (int i = 0; i < 100; ++i) tick(kPadUp);
  EXPECT_FLOAT_EQ(uiCustomScrollGetPos(win), 0.0f);
  padTerm();
}

}  // namespace
